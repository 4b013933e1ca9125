#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package that tests/packaging built with lintian, unpacks
# it into a scratch root and checks it as an installed desktop program: the
# package's fields, dependencies and changelog, the hardening of its programs
# and printing module, the manual pages, the book tool velmor-db, the desktop
# entry, the AppStream metainfo and the icons, and that the installed program,
# started from a directory without a database,
# finds the installed sample book in <root>/usr/share/velmor and, before it, a
# reader's own book in $XDG_DATA_HOME/velmor.
#
# The program has no options of its own, so what it found is read from the
# outside, on a private X server: once the first page is drawn from the
# database the main window's title is "Velmor Words: From the Arabic"; when no
# database is found the program shows its failure message in a box titled
# "Velmor" instead. The same observation with the sample book taken away must
# show that box, so the check cannot pass by accident. The reader's own book is
# told from the sample by a word only it holds, in a passage of the Persian
# section: typed into the search box (real key presses under openbox), Enter
# finds it and the caption turns to "Velmor Words: From the Persian".
#
# usage: installed_program.sh <package-dir> <project-version>
# Exit status 77 (skipped) when there is no package (its build was skipped)
# or the Debian packaging tools are missing.
set -uo pipefail

# A desktop has a session bus. Without one every Qt program starts dbus-launch
# for its accessibility bridge and waits for it, which can hang on a busy
# machine; so the test brings a private one, as a session would.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi

package_dir=$1
version=$2
app_id=example.lanternfield.Velmor
arabic_caption="Velmor Words: From the Arabic"
persian_caption="Velmor Words: From the Persian"
own_word=quillowmere
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; }

for tool in dpkg-deb file readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (dpkg-dev, file, binutils)"; exit 77; }
done
debs=("$package_dir"/velmor_*.deb)
[ -f "${debs[0]}" ] || { echo "SKIP: no velmor_*.deb in $package_dir (see the test package_build)"; exit 77; }
deb=${debs[0]}
dbgsyms=("$package_dir"/velmor-dbgsym_*.deb)
[ -f "${dbgsyms[0]}" ] || fail "no velmor-dbgsym_*.deb beside $(basename "$deb"): the debug symbols were not packaged"
changes=("$package_dir"/velmor_*.changes)

scratch=$(mktemp -d)
# shellcheck source=../../scripts/lib/private_xvfb.sh
. "$source_dir/scripts/lib/private_xvfb.sh"
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- the package ------------------------------------------------------------
echo "package: $(basename "$deb"), $(basename "${dbgsyms[0]}")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmor ] || fail "Package is '$(field Package)', not velmor"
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
# Print support is the printing module's, so this also shows it was scanned.
for dep in fonts-liberation libqt6widgets6 libqt6gui6 libqt6core6 libqt6printsupport6 libc6; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

if command -v lintian >/dev/null; then
  # The whole upload: both packages and the build's record. Overridden tags
  # carry their reason in the package and are not shown.
  lintian --pedantic "${changes[0]}" >"$scratch/lintian.out" 2>"$scratch/lintian.err"
  lintian_status=$?
  if [ -s "$scratch/lintian.out" ] || [ "$lintian_status" -ne 0 ]; then
    cat "$scratch/lintian.out" "$scratch/lintian.err" >&2
    fail "lintian --pedantic reports the package (status $lintian_status)"
  fi
  echo "lintian --pedantic: no tags"
else
  skip "lintian is not installed (lintian)"
fi

root=$scratch/root
dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack the package"

# --- the installed files ----------------------------------------------------
[ -x "$root/usr/bin/velmor" ] || fail "usr/bin/velmor is missing or not executable"
print_modules=("$root"/usr/lib/*/velmor/libvelmor-print.so)
[ -f "${print_modules[0]}" ] || fail "usr/lib/<triplet>/velmor/libvelmor-print.so (the printing module) is missing"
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
changelog=$root/usr/share/doc/velmor/changelog.Debian.gz
[ -f "$changelog" ] || fail "usr/share/doc/velmor/changelog.Debian.gz is missing"
newest=$(gzip -dc "$changelog" | head -n1)
[[ $newest == "velmor ($(field Version)) "* ]] ||
  fail "the changelog's newest entry is not the packaged version $(field Version): $newest"

# --- hardening -----------------------------------------------------------------
# The package's ELF files are the two programs and the printing module,
# wherever and under whatever name the package installs the module.
elf_files=()
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' && elf_files+=("$f")
done < <(find "$root" -type f -print0 | sort -z)
programs=0 modules=0
for f in "${elf_files[@]}"; do
  case "${f#"$root"/}" in
    usr/bin/velmor | usr/bin/velmor-db) programs=$((programs + 1)) ;;
    usr/lib/*.so) modules=$((modules + 1)) ;;
    *) fail "an ELF file the package should not hold: ${f#"$root"/}" ;;
  esac
done
if [ "$programs" -ne 2 ] || [ "$modules" -ne 1 ]; then
  fail "the package's ELF files are not the two programs and one module: ${elf_files[*]#"$root"/}"
fi
# PIE, the stack protector, read-only relocations and immediate binding show
# in the ELF files. Two flags do not: the linker drops the CET note that
# -fcf-protection writes because Debian 12's crti.o has none, and fortified
# calls appear only where a buffer's size is known when compiling. These two,
# and the stack protector and stack clash protection, are read from the
# debug symbols: each compilation's recorded options, and glibc's fortified
# headers, which are included only under _FORTIFY_SOURCE.
if command -v hardening-check >/dev/null; then
  hardening-check --quiet --nofortify --nocfprotection "${elf_files[@]}" ||
    fail "hardening-check finds a program or the module without PIE, stack protector, RELRO or BIND_NOW"
else
  skip "hardening-check is not installed (devscripts): only the debug symbols were read"
fi
debug_root=$scratch/dbgsym
dpkg -x "${dbgsyms[0]}" "$debug_root" || fail "dpkg -x could not unpack the debug symbols"
for f in "${elf_files[@]}"; do
  id=$(readelf -n "$f" 2>/dev/null | awk '/Build ID:/ {print $3}')
  debug=$debug_root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -n "$id" ] || fail "${f#"$root"/} has no build ID"
  [ -f "$debug" ] || fail "${f#"$root"/} has no debug file in the dbgsym package (build ID $id)"
  readelf --debug-dump=line "$debug" 2>/dev/null | grep -E '(string_fortified|stdio2|bits/unistd)\.h' >/dev/null ||
    fail "${f#"$root"/} was not compiled with _FORTIFY_SOURCE: no fortified glibc header in its debug lines"
done
producers=$(find "$debug_root/usr/lib/debug" -type f -name '*.debug' -print0 |
  xargs -0 -n1 readelf -z -p .debug_str 2>/dev/null | grep -o 'GNU C[^]]*' | sort -u)
[ -n "$producers" ] || fail "the debug symbols record no compiler options"
for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
  unflagged=$(grep -v -e "$flag" <<<"$producers")
  [ -z "$unflagged" ] || fail "compiled without $flag: $unflagged"
done
echo "hardening: ${elf_files[*]#"$root"/}: PIE, RELRO, BIND_NOW, stack protector, fortify, stack clash and CET protection"

# --- the manual pages ----------------------------------------------------------
for page in velmor velmor-db; do
  gz=$root/usr/share/man/man1/$page.1.gz
  [ -f "$gz" ] || fail "usr/share/man/man1/$page.1.gz is missing"
  gzip -t "$gz" || fail "$page.1.gz is not a whole gzip file"
  if command -v man >/dev/null; then
    [ "$(man -M "$root/usr/share/man" -w "$page")" = "$gz" ] || fail "man does not find $page(1)"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  fi
done
if command -v man >/dev/null; then
  echo "manual pages: man finds velmor(1) and velmor-db(1) and renders them without a warning"
else
  skip "man is not installed (man-db): the pages were not rendered"
fi

# --- the book tool ---------------------------------------------------------------
velmor_db=$root/usr/bin/velmor-db
[ -x "$velmor_db" ] || fail "usr/bin/velmor-db is missing or not executable"
[ "$("$velmor_db" tables "$root/usr/share/velmor/VELMOR.MDB")" = tblMain ] ||
  fail "the installed velmor-db does not list tblMain in the installed sample book"
echo "book tool: usr/bin/velmor-db lists tblMain in the installed sample book"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
else
  skip "desktop-file-validate is not installed (desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  # The tree check ties the metainfo to the desktop entry and the icon.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"
else
  skip "appstreamcli is not installed (appstream)"
fi
# Every picture of docs/screenshots is listed at its size, with a caption, and
# nothing else (scripts/screenshots.sh may retake them at another size).
listed=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" |
  sed -E 's|.* width="([0-9]+)" height="([0-9]+)">.*/([^/]*)</image>$|\3:\1x\2|' | sort)
shipped=$(cd "$source_dir/docs/screenshots" && for png in *.png; do
  file -b "$png" | sed -nE "s|^PNG image data, ([0-9]+) x ([0-9]+),.*|$png:\1x\2|p"
done | sort)
[ "$listed" = "$shipped" ] ||
  fail "the metainfo's screenshots ($(echo $listed)) are not those of docs/screenshots ($(echo $shipped))"
[ "$(grep -c '<screenshot[ >]' "$metainfo")" = "$(grep -c '<caption>' "$metainfo")" ] ||
  fail "a screenshot in the metainfo has no caption"
for entry in "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
             "<binary>velmor</binary>" "<binary>velmor-db</binary>"; do
  grep -qF "$entry" "$metainfo" || fail "the metainfo lacks $entry"
done
echo "metainfo: $(echo $listed) with captions, the launchable and both programs"

# --- the installed program finds its book ------------------------------------
if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
  skip "Xvfb or xwininfo is not installed (xvfb, x11-utils): the program was not started"
  exit 0
fi

start_private_xvfb "$scratch" 1280x1024x24 || fail "Xvfb did not start"
display=$xvfb_display

# No data directory holds a book unless a case puts one there: only
# ../share/velmor beside the unpacked program finds the sample.
mkdir -p "$scratch/no-data"

# start_program NAME DATA_HOME starts the installed program from an empty
# directory with fresh settings and XDG_DATA_HOME=DATA_HOME.
start_program() {
  local cwd=$scratch/cwd-$1
  mkdir -p "$cwd" "$scratch/xdg-$1"
  (cd "$cwd" && exec env DISPLAY="$display" XDG_CONFIG_HOME="$scratch/xdg-$1" \
      XDG_DATA_HOME="$2" XDG_DATA_DIRS="$scratch/no-data" \
      QT_QPA_PLATFORM=xcb "$root/usr/bin/velmor" >"$scratch/velmor-$1.log" 2>&1) &
  program_pid=$!
  program_cwd=$cwd
}
stop_program() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
  [ -z "$(ls -A "$program_cwd")" ] || fail "the program wrote into its current directory: $(ls -A "$program_cwd")"
}

# wait_for_title CAPTION sets seen_title to what the program shows within 20
# seconds: CAPTION once a window bears it, or "Velmor" for a message box, or
# nothing. Windows without a title of their own (the splash) are also called
# "Velmor" on X11, so a message box is told by its dialog window type.
seen_title=
message_box_shown() {
  local id
  for id in $(grep -F '"Velmor": (' <<<"$1" | awk '{print $1}'); do
    xprop -display "$display" -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null |
      grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
  done
  return 1
}
wait_for_title() {
  local tree
  seen_title=
  for _ in $(seq 200); do
    tree=$(xwininfo -display "$display" -root -tree 2>/dev/null)
    if grep -qF "\"$1\"" <<<"$tree"; then
      seen_title=$1
      return
    fi
    if message_box_shown "$tree"; then
      seen_title=Velmor
      return
    fi
    kill -0 "$program_pid" 2>/dev/null || return
    sleep 0.1
  done
}

start_program installed "$scratch/no-data"
wait_for_title "$arabic_caption"
stop_program
if [ "$seen_title" != "$arabic_caption" ]; then
  cat "$scratch/velmor-installed.log" >&2
  fail "the installed program did not draw the first page from usr/share/velmor/VELMOR.MDB (title seen: '${seen_title:-none}')"
fi
echo "installed program: the main window reads \"$arabic_caption\""

# The reader's own book: 80 records, made by the installed velmor-db; only its
# passage 7 of the Persian section (mycounter 80) holds the word.
if command -v openbox >/dev/null && command -v xdotool >/dev/null; then
  start_openbox "$scratch" "$display" || fail "openbox did not start"
  own_source=$scratch/own-book.txt
  {
    echo 'record 1 200'
    echo 'header "From the Arabic"'
    echo 'body "The opening paragraph of a reader'"'"'s own book."'
    for n in $(seq 2 80); do
      if [ "$n" -eq 73 ]; then
        printf 'record 73 200\nheader "From the Persian"\nbody "Its second opening paragraph."\n'
      else
        id=$((n < 73 ? n - 1 : n - 73))
        body="Passage $id of the reader's own book."
        [ "$n" -eq 80 ] && body="Passage $id holds the word $own_word."
        printf 'record %d %d\nheader "Passage %d"\nbody "%s"\n' "$n" "$id" "$id" "$body"
      fi
    done
  } >"$own_source"
  own_home=$scratch/data-home
  mkdir -p "$own_home/velmor"
  # A lower-case name: the letter case of the name does not matter.
  "$velmor_db" build "$own_source" "$own_home/velmor/velmor.mdb" >"$scratch/own-book.log" 2>&1 ||
    { cat "$scratch/own-book.log" >&2; fail "the installed velmor-db could not build the reader's own book"; }
  ! "$velmor_db" dump "$root/usr/share/velmor/VELMOR.MDB" tblMain | grep -qi "$own_word" ||
    fail "the sample book holds '$own_word', so it cannot tell the books apart"

  start_program own-book "$own_home"
  wait_for_title "$arabic_caption"
  if [ "$seen_title" != "$arabic_caption" ]; then
    stop_program
    cat "$scratch/velmor-own-book.log" >&2
    fail "with a book in XDG_DATA_HOME the program did not draw a first page (title seen: '${seen_title:-none}')"
  fi
  window=$(DISPLAY=$display xdotool search --onlyvisible --name "^$arabic_caption\$" 2>/dev/null | head -n1)
  [ -n "$window" ] || { stop_program; fail "no visible window is called \"$arabic_caption\""; }
  DISPLAY=$display timeout 10 xdotool windowactivate --sync "$window" ||
    { stop_program; fail "openbox did not activate the main window"; }
  DISPLAY=$display xdotool type --delay 20 "$own_word"
  DISPLAY=$display xdotool key Return
  wait_for_title "$persian_caption"
  [ "$seen_title" = "$persian_caption" ] || {
    stop_program
    fail "searching '$own_word' did not reach the reader's own book's Persian passage (title seen: '${seen_title:-none}'): the book in XDG_DATA_HOME was not the one read"
  }
  echo "reader's own book in XDG_DATA_HOME: read before the installed one ('$own_word' found in the Persian section)"
  # The print command loads the installed printing module: Qt's printer
  # chooser opens, where a missing module brings a message box instead.
  DISPLAY=$display xdotool key ctrl+p
  wait_for_title Print
  DISPLAY=$display xdotool key Escape
  stop_program
  [ "$seen_title" = Print ] ||
    fail "the print command did not open the printer chooser (seen: '${seen_title:-none}'): the installed printing module was not loaded"
  echo "print command: the installed printing module opens the printer chooser"
else
  skip "openbox or xdotool is not installed: the reader's own book was not tried"
fi

# Without the installed book the same observation must see the failure message.
mv "$root/usr/share/velmor/VELMOR.MDB" "$scratch/VELMOR.MDB.aside"
start_program without-book "$scratch/no-data"
wait_for_title "$arabic_caption"
stop_program
[ "$seen_title" = Velmor ] ||
  fail "without the installed book the program should show its message box (title seen: '${seen_title:-none}')"
echo "without the installed book: the message box titled 'Velmor' appears"
echo "PASS"
