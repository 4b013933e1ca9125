#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch root
# and checks it as an installed desktop program: the package's fields and
# dependencies, the desktop entry, the AppStream metainfo and the icons, and
# that the installed program, started from a directory without a database,
# finds the installed sample book in <root>/usr/share/velmor.
#
# The program has no options of its own, so what it found is read from the
# outside, on a private X server: once the first page is drawn from the
# database the main window's title is "Velmor Words: From the Arabic"; when no
# database is found the program shows its failure message in a box titled
# "Velmor" instead. The same observation with the sample book taken away must
# show that box, so the check cannot pass by accident.
#
# usage: installed_program.sh <build-dir>
# Exit status 77 (skipped) when the Debian packaging tools are missing.
set -uo pipefail

build=$(cd "$1" && pwd)
app_id=example.lanternfield.Velmor
arabic_caption="Velmor Words: From the Arabic"

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; }

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (dpkg-dev, cmake, file)"; exit 77; }
done
[ -x "$build/velmor" ] || fail "$build/velmor is not built"

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- the package ------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB did not build the package"
fi
debs=("$scratch"/pkg/velmor_*.deb)
[ -f "${debs[0]}" ] || { cat "$scratch/cpack.log" >&2; fail "no velmor_*.deb was written"; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmor ] || fail "Package is '$(field Package)', not velmor"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
case "$(field Version)" in
  "$version" | "$version"-*) ;;
  *) fail "Version '$(field Version)' is not the project's $version" ;;
esac
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# Named packages and the ones dpkg-shlibdeps must have found in the program.
for dep in fonts-liberation libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack the package"

# --- the installed files ----------------------------------------------------
[ -x "$root/usr/bin/velmor" ] || fail "usr/bin/velmor is missing or not executable"
[ -f "$root/usr/share/velmor/VELMOR.MDB" ] ||
  fail "usr/share/velmor/VELMOR.MDB is missing (the data room's install rule)"
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "the desktop entry $app_id.desktop is missing"
[ -f "$metainfo" ] || fail "the metainfo $app_id.metainfo.xml is missing"
grep -qx "Exec=velmor" "$desktop" || fail "the desktop entry does not start plain 'velmor'"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "icon ${size}x${size} is missing"
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "icon ${size}x${size} is not a $size x $size PNG: $(file -b "$png")"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "the scalable icon is missing"
[ -f "$root/usr/share/doc/velmor/copyright" ] || fail "usr/share/doc/velmor/copyright is missing"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  skip "desktop-file-validate is not installed (desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  # The tree check ties the metainfo to the desktop entry and the icon.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"
else
  skip "appstreamcli is not installed (appstream)"
fi

# --- the installed program finds the installed book --------------------------
if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
  skip "Xvfb or xwininfo is not installed (xvfb, x11-utils): the program was not started"
  exit 0
fi

# shellcheck source=../../scripts/lib/private_xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/private_xvfb.sh"
start_private_xvfb "$scratch" 1280x1024x24 || fail "Xvfb did not start"
display=$xvfb_display

# Starts the installed program from an empty directory with fresh settings and
# sets seen_title to what it shows within 20 seconds: the main window's section
# caption, or "Velmor" for a message box, or nothing. Windows without a title of
# their own (the splash) are also called "Velmor" on X11, so a message box is
# told by its dialog window type.
seen_title=
message_box_shown() {
  local id
  for id in $(grep -F '"Velmor": (' <<<"$1" | awk '{print $1}'); do
    xprop -display "$display" -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null |
      grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
  done
  return 1
}
observe_title() {
  local cwd=$scratch/cwd-$1 tree
  mkdir -p "$cwd" "$scratch/xdg-$1"
  (cd "$cwd" && exec env DISPLAY="$display" XDG_CONFIG_HOME="$scratch/xdg-$1" \
      QT_QPA_PLATFORM=xcb "$root/usr/bin/velmor" >"$scratch/velmor-$1.log" 2>&1) &
  program_pid=$!
  seen_title=
  for _ in $(seq 200); do
    tree=$(xwininfo -display "$display" -root -tree 2>/dev/null)
    if grep -qF "\"$arabic_caption\"" <<<"$tree"; then
      seen_title=$arabic_caption
      break
    fi
    if message_box_shown "$tree"; then
      seen_title=Velmor
      break
    fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
  [ -z "$(ls -A "$cwd")" ] || fail "the program wrote into its current directory: $(ls -A "$cwd")"
}

observe_title installed
if [ "$seen_title" != "$arabic_caption" ]; then
  cat "$scratch/velmor-installed.log" >&2
  fail "the installed program did not draw the first page from usr/share/velmor/VELMOR.MDB (title seen: '${seen_title:-none}')"
fi
echo "installed program: the main window reads \"$arabic_caption\""

# Without the installed book the same observation must see the failure message.
mv "$root/usr/share/velmor/VELMOR.MDB" "$scratch/VELMOR.MDB.aside"
observe_title without-book
[ "$seen_title" = Velmor ] ||
  fail "without the installed book the program should show its message box (title seen: '${seen_title:-none}')"
echo "without the installed book: the message box titled 'Velmor' appears"
echo "PASS"
