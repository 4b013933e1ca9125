# SPDX-License-Identifier: GPL-3.0-or-later
"""Velmor on a desktop with a window manager.

The real program runs on the private X server that under_openbox.sh started
with openbox on it. The tests press real keys (xdotool), close windows as a
taskbar would (wmctrl), and read back what a reader sees: the windows, their
stacking, frames and states (xprop, xwininfo), the pixels on the screen, the
clipboard (xclip) and what a screen reader is told (AT-SPI).
"""

import contextlib
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import pyatspi
from PIL import ImageGrab

DISPLAY = os.environ.get("DISPLAY", "")
PROGRAM = os.environ.get("VELMOR_PROGRAM", "")
DB_TOOL = os.environ.get("VELMOR_DB_TOOL", "")
SAMPLE_BOOK = os.environ.get("VELMOR_SAMPLE_BOOK", "")
# The printing module as built, and where an installed program takes it from,
# seen from the program's folder: a copied program is laid out as installed.
PRINT_MODULE = os.environ.get("VELMOR_PRINT_MODULE", "")
INSTALLED_MODULE_DIR = os.environ.get("VELMOR_INSTALLED_MODULE_DIR", "")
# The window manager that under_openbox.sh started.
WM_PID = int(os.environ.get("VELMOR_WM_PID", "0"))

ARABIC_CAPTION = "Velmor Words: From the Arabic"


# Every tool runs with a time limit, so that none can hang the tests.
def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False, timeout=30).stdout


def wait_for(predicate, timeout=15.0, interval=0.05):
    """The first true value of predicate() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def key(*keys):
    """Real key presses, sent to the window that has the keyboard focus."""
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=30)
    time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=30)
    time.sleep(0.3)


# --- the X server ------------------------------------------------------------

def root_property(name):
    return run("xprop", "-root", name)


def window_ids(text):
    return [int(h, 16) for h in re.findall(r"0x[0-9a-fA-F]+", text)]


def stacking():
    """Managed windows, bottom to top."""
    return window_ids(root_property("_NET_CLIENT_LIST_STACKING").split("#", 1)[-1])


def screen_stacking():
    """Every window on the root window, managed frames and unmanaged windows
    alike, bottom to top (xwininfo lists them top first)."""
    listing = run("xwininfo", "-root", "-children").split("children:", 1)[-1]
    return [int(h, 16) for h in re.findall(r"^\s+(0x[0-9a-fA-F]+)", listing, re.M)][::-1]


def active_window():
    ids = window_ids(root_property("_NET_ACTIVE_WINDOW").split("#", 1)[-1])
    return ids[0] if ids else None


class Window:
    """One top-level window of the program as the X server knows it."""

    def __init__(self, wid):
        self.id = wid
        props = run("xprop", "-id", hex(wid), "WM_NAME", "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE",
                    "_NET_WM_STATE", "_NET_FRAME_EXTENTS", "_NET_WM_PID")
        m = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props) or \
            re.search(r'WM_NAME\(\w+\) = "(.*)"', props)
        self.title = m.group(1) if m else ""
        self.types = re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", props)
        self.states = re.findall(r"_NET_WM_STATE_(\w+)", props)
        m = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)", props)
        self.extents = tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)
        m = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", props)
        self.pid = int(m.group(1)) if m else None
        info = run("xwininfo", "-id", hex(wid))
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        try:
            self.client = (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                           field("Width"), field("Height"))
            self.viewable = "IsViewable" in info
        except AttributeError:  # gone meanwhile
            self.client = (0, 0, 0, 0)
            self.viewable = False

    @property
    def frame(self):
        """Left, top, width, height of the window with its frame."""
        x, y, w, h = self.client
        left, right, top, bottom = self.extents
        return (x - left, y - top, w + left + right, h + top + bottom)

    def __repr__(self):
        return f"<{hex(self.id)} {self.title!r} {self.types} {self.states} {self.client}>"


def program_windows(pid):
    """The program's visible top-level windows (the managed ones), bottom to top."""
    windows = [Window(wid) for wid in stacking()]
    return [w for w in windows if w.pid == pid and w.viewable]


def splash_windows(pid, mapped=True):
    """The program's window of the splash type, once it is mapped (or only made)."""
    visible = ["--onlyvisible"] if mapped else []
    ids = run("xdotool", "search", *visible, "--pid", str(pid), "--name", "^Velmor$").split()
    found = []
    for wid in ids:
        w = Window(int(wid))
        if "SPLASH" in w.types and (w.viewable or not mapped):
            found.append(w)
    return found


def frame_of(window):
    """The id of the window the window manager put window into: its frame."""
    m = re.search(r"Parent window id: (0x[0-9a-fA-F]+)", run("xwininfo", "-tree", "-id", hex(window.id)))
    return int(m.group(1), 16) if m else None


class RootEvents:
    """What the X server reports of the windows on the root window (the
    frames), from the moment this is made, in xev's words."""

    def __init__(self, test):
        self.log = tempfile.NamedTemporaryFile("w+", prefix="velmor-xev-", suffix=".log")
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
            stdout=self.log, stderr=subprocess.DEVNULL)
        # xev reports a change of a root property once it listens.
        def listening():
            run("xprop", "-root", "-f", "_VELMOR_TEST_READY", "8s", "-set", "_VELMOR_TEST_READY", "1")
            return "_VELMOR_TEST_READY" in self.text()
        if not wait_for(listening, 5, interval=0.1):
            self.close()
            test.fail("xev did not start")

    def text(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def positions_from_map(self, window_id):
        """Each place the window had from its mapping on: where it was mapped,
        then where it was moved to."""
        positions, mapped = [], False
        for block in self.text().split("\n\n"):
            m = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+)", block)
            if not m or int(m.group(1), 16) != window_id:
                continue
            if block.startswith("MapNotify"):
                mapped = True
                positions = positions[-1:]
            elif block.startswith("ConfigureNotify"):
                place = tuple(int(v) for v in re.search(r"\((-?\d+),(-?\d+)\)", block).groups())
                positions = positions + [place] if mapped else [place]
        return positions if mapped else []

    def close(self):
        self.process.kill()
        self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def screen_size():
    info = run("xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", info).group(1)),
            int(re.search(r"Height:\s+(\d+)", info).group(1)))


def grab(rect):
    x, y, w, h = rect
    return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=DISPLAY).convert("RGB")


def count_pixels(image, test):
    return sum(1 for p in image.getdata() if test(p))


def splash_navy(p):
    """The deep blue of the splash picture's background."""
    r, g, b = p
    return r < 60 and g < 100 and b > 130


def splash_gold(p):
    """The gold of the splash picture's sun."""
    r, g, b = p
    return r > 200 and g > 150 and b < 90


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=10, check=False).stdout


# --- AT-SPI ------------------------------------------------------------------

def accessible_app(pid):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        return None
    return wait_for(find, timeout=10)


def find_accessible(root, role=None, name=None, depth=0):
    """The first node below root with that role name and name; list items are skipped."""
    if root is None or depth > 12:
        return None
    try:
        named = name is None or (name(root.name) if callable(name) else root.name == name)
        if (role is None or root.getRoleName() == role) and named:
            return root
        if root.getRoleName() == "list":
            return None
        for child in root:
            found = find_accessible(child, role, name, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def accessible_frames(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


# --- the program ---------------------------------------------------------------

BOOK_HEAD = """record 1 200
header "From the Arabic"
body "The opening paragraph."
"""


def book_source(*bodies, first_id=1):
    """A book whose records after the opening paragraph hold these bodies."""
    lines = [BOOK_HEAD]
    for i, body in enumerate(bodies):
        lines.append(f'record {i + 2} {first_id + i}\nheader "Header {i + 1}"\nbody "{body}"\n')
    return "".join(lines)


class Program:
    """The program started in a scratch directory of its own.

    The program file is copied into the scratch directory, so that no book
    lies beside it, with its printing module where an installed program has
    it unless print_module is false; the book (a path, or None for none) is put into the
    current directory, and the settings file into a private XDG_CONFIG_HOME.
    The data directories are empty ones, so that neither a reader's own
    book nor an installed one stands in for a missing book.
    """

    def __init__(self, book=SAMPLE_BOOK, settings=None, args=(), env=None, print_module=True):
        self.dir = tempfile.mkdtemp(prefix="velmor-wm-")
        self.cwd = os.path.join(self.dir, "cwd")
        self.config = os.path.join(self.dir, "config")
        os.makedirs(self.cwd)
        os.makedirs(os.path.join(self.config, "Velmor"))
        os.makedirs(os.path.join(self.dir, "bin"))
        self.program = os.path.join(self.dir, "bin", "velmor")
        shutil.copy(PROGRAM, self.program)
        if print_module:
            modules = os.path.normpath(os.path.join(self.dir, "bin", INSTALLED_MODULE_DIR))
            os.makedirs(modules)
            shutil.copy(PRINT_MODULE, modules)
        if book:
            shutil.copy(book, os.path.join(self.cwd, "VELMOR.MDB"))
        if settings is not None:
            with open(self.settings_path, "w", encoding="utf-8") as f:
                f.write(settings)
        no_data = os.path.join(self.dir, "no-data")
        os.makedirs(no_data)
        environment = dict(os.environ, XDG_CONFIG_HOME=self.config, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_RUNTIME_DIR=self.dir,
                           XDG_DATA_HOME=no_data, XDG_DATA_DIRS=no_data, **(env or {}))
        self.log = open(os.path.join(self.dir, "velmor.log"), "w+")
        self.process = subprocess.Popen([self.program, *args], cwd=self.cwd, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    @property
    def settings_path(self):
        return os.path.join(self.config, "Velmor", "Velmor.ini")

    def settings(self):
        with open(self.settings_path, encoding="utf-8") as f:
            return f.read()

    def windows(self):
        return program_windows(self.pid)

    def wait_window(self, predicate, timeout=15.0):
        def find():
            for w in reversed(self.windows()):
                if predicate(w):
                    return w
            return None
        return wait_for(find, timeout)

    def wait_title(self, title, timeout=15.0):
        return self.wait_window(lambda w: w.title == title, timeout)

    def wait_main(self, timeout=15.0):
        return self.wait_title(ARABIC_CAPTION, timeout)

    def wait_message(self, timeout=15.0):
        return self.wait_window(lambda w: w.title == "Velmor" and "DIALOG" in w.types, timeout)

    def wait_exit(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def activate(self, window):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id)], check=False, timeout=30)
        time.sleep(0.3)

    def accessible(self):
        return accessible_app(self.pid)

    def output(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def make_book(source_text):
    """A VELMOR.MDB written by the project's own writer from a book source."""
    directory = tempfile.mkdtemp(prefix="velmor-book-")
    source = os.path.join(directory, "book.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(source_text)
    out = os.path.join(directory, "VELMOR.MDB")
    # A sanitizer build of the writer on a loaded machine takes minutes on a big book.
    subprocess.run([DB_TOOL, "build", source, out], check=True, timeout=300)
    return out


class WindowManagerTest(unittest.TestCase):
    def start(self, **kwargs):
        """The program, ended when the test ends."""
        program = Program(**kwargs)
        self.addCleanup(program.close)
        return program

    def started(self, **kwargs):
        program = self.start(**kwargs)
        main = program.wait_main()
        self.assertIsNotNone(main, "the main window did not appear:\n" + program.output())
        return program, main


# --- start-up messages -------------------------------------------------------

class StartUpMessages(WindowManagerTest):
    """Every message box of a failing start is on top, readable and focused."""

    CASES = [
        # name, book contents (None: no file), settings, how each message in turn begins
        ("missing book", None, None,
         [r'The file ".*VELMOR\.MDB" does not exist\.', r"Error: The file "]),
        ("not an Access file", b"this is not an Access file" * 100, None,
         [r'The file ".*VELMOR\.MDB" .*not an Access database', r"Error: "]),
        ("stored page size 11", "sample", "[Settings]\nParagraphsPerPage=11\n",
         [r"Error:\r?\n\r?\nYou need Sarvanex"]),
    ]

    def test_messages_are_on_top_and_take_the_keys(self):
        for name, contents, settings, texts in self.CASES:
            with self.subTest(name):
                book = None
                if contents == "sample":
                    book = SAMPLE_BOOK
                elif contents is not None:
                    book = os.path.join(tempfile.mkdtemp(), "VELMOR.MDB")
                    with open(book, "wb") as f:
                        f.write(contents)
                with Program(book=book, settings=settings) as program:
                    self.check_messages(program, texts)

    def check_messages(self, program, texts):
        """Each box in turn: on top, focused, closed with Enter; then the program ends."""
        for text in texts:
            box = program.wait_message()
            self.assertIsNotNone(box, f"no message box reading {text!r}:\n" + program.output())
            self.check_box_on_top(program, box, text)
            key("Return")
            wait_for(lambda: box.id not in [w.id for w in program.windows()], 5)
        self.assertEqual(program.wait_exit(), 0, "the program did not end after its messages")

    def check_box_on_top(self, program, box, text):
        # The window manager may take a moment to give the new box the focus.
        self.assertTrue(wait_for(lambda: active_window() == box.id, 5),
                        f"the message box {box} does not have the keyboard focus "
                        f"(active: {active_window()})")
        order = stacking()
        self.assertEqual(order[-1], box.id, f"the message box is not on top: {order}")
        # The splash picture must not show anywhere inside the box.
        box = Window(box.id)
        image = grab(box.client)
        self.assertEqual(count_pixels(image, lambda p: splash_navy(p) or splash_gold(p)), 0,
                         "the splash picture shows through the message box")
        label = find_accessible(program.accessible(), role="label",
                                name=lambda n: re.match(text, n) is not None)
        self.assertIsNotNone(label, f"no label of the box reads {text!r}")


# --- the splash ----------------------------------------------------------------

class Splash(WindowManagerTest):
    CASES = [
        # name, how long the window manager is held up once the splash is made (seconds)
        ("window manager at its own pace", 0),
        # A stopped window manager maps no window it manages: a splash that
        # waited for it, and was painted only when the program happened to
        # see its exposure in time, would stay black while the book loads.
        ("window manager slow to map the splash", 0.1),
    ]

    def test_splash_shows_its_picture_while_a_large_book_loads(self):
        rows = ["record 1 200\nheader \"From the Arabic\"\nbody \"Opening.\"\n"]
        for i in range(2, 300001):
            rows.append(f'record {i} {i if i < 200 else 300}\nheader "Header {i}"\n'
                        f'body "Body text of passage {i}, long enough to take some room."\n')
        book = make_book("".join(rows))
        for name, hold_up in self.CASES:
            with self.subTest(name), self.window_manager_held_up(book, hold_up) as program:
                splash = wait_for(lambda: splash_windows(program.pid), 15)
                self.assertTrue(splash, "no splash window appeared:\n" + program.output())
                splash = splash[0]
                painted = False
                while not painted:
                    image = grab(splash.client)
                    painted = (count_pixels(image, splash_gold) > 200 and
                               count_pixels(image, splash_navy) > 5000)
                    if not splash_windows(program.pid) or \
                            any(w.title == ARABIC_CAPTION for w in program.windows()):
                        break
                self.assertTrue(painted, "the splash stayed unpainted until the first page was drawn")
                self.assertIsNotNone(program.wait_main(timeout=180))

    def test_splash_lies_over_the_main_window_until_it_is_gone(self):
        # Slowed down, the program is stopped most of the time, and the window
        # manager may map its main window while the splash still stands; a
        # start that removes the splash first shows nothing, so a few are tried.
        # The stacking is read from the X server: a main window mapped over the
        # splash but not yet painted would still show the splash's pixels.
        seen_together = False
        for _ in range(8):
            program = Program()
            try:
                with slowed_down(program.pid, share=0.02):
                    self.assertTrue(wait_for(lambda: splash_windows(program.pid), 15),
                                    "no splash window appeared:\n" + program.output())
                    while splash := splash_windows(program.pid):
                        main = [w for w in program.windows() if w.title == ARABIC_CAPTION]
                        frame = frame_of(main[0]) if main else None
                        order = screen_stacking()
                        if frame in order and splash[0].id in order:
                            seen_together = True
                            self.assertGreater(order.index(splash[0].id), order.index(frame),
                                               "the main window lies over the splash")
                self.assertIsNotNone(program.wait_main())
            finally:
                program.close()
            if seen_together:
                break
        self.assertTrue(seen_together, "the main window never stood beside the splash")

    @contextlib.contextmanager
    def window_manager_held_up(self, book, seconds):
        """The program on that book, with the window manager stopped from before
        the start until the splash window has been made and for seconds more."""
        stopped = False
        program = None
        try:
            if seconds:
                self.assertGreater(WM_PID, 0, "VELMOR_WM_PID names no window manager")
                os.kill(WM_PID, signal.SIGSTOP)
                stopped = True
            program = Program(book=book)
            with slowed_down(program.pid):
                made = wait_for(lambda: splash_windows(program.pid, mapped=False), 60)
                if seconds:
                    time.sleep(seconds)
                    os.kill(WM_PID, signal.SIGCONT)
                    stopped = False
                self.assertTrue(made, "no splash window was made:\n" + program.output())
                yield program
        finally:
            if stopped:
                os.kill(WM_PID, signal.SIGCONT)
            if program is not None:
                program.close()


@contextlib.contextmanager
def slowed_down(pid, share=0.1, period=0.05):
    """The process runs for share of every period, from its start: the book
    loads ahead of the splash in a fraction of a second, and slowed down the
    splash stands long enough to be seen made, and read while it stands."""
    done = threading.Event()

    def throttle():
        while not done.is_set():
            try:
                os.kill(pid, signal.SIGSTOP)
                time.sleep(period * (1 - share))
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                return
            time.sleep(period * share)

    thread = threading.Thread(target=throttle, daemon=True)
    thread.start()
    try:
        yield
    finally:
        done.set()
        thread.join()
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


# --- centring ----------------------------------------------------------------

class Centring(WindowManagerTest):
    CASES = [
        # name, keys that open the window, its title (None: the main window)
        ("main window", [], None),
        ("options", ["ctrl+o"], "Options"),
        ("all headers", ["ctrl+h"], "All Headers from the Velmor Words"),
        ("temporary window", ["ctrl+n"], "Temporary Window"),
        ("About box", ["alt+h", "a"], "About..."),
    ]

    # The frame is drawn in the screen's pixels and the program places its
    # windows in device-independent ones: a pixel of those is the tolerance.
    SCALES = ["1", "1.5", "2"]

    def test_framed_windows_are_centred(self):
        width, height = screen_size()
        for scale in self.SCALES:
            tolerance = math.ceil(float(scale))
            with self.subTest(scale=scale), RootEvents(self) as events, \
                    Program(env={"QT_SCALE_FACTOR": scale}) as program:
                main = program.wait_main()
                self.assertIsNotNone(main, "the main window did not appear:\n" + program.output())
                for name, keys, title in self.CASES:
                    with self.subTest(name):
                        program.activate(main)
                        if keys:
                            key(*keys)
                            window = program.wait_title(title, 10)
                            self.assertIsNotNone(window, f"{name} did not open: {program.windows()}")
                        else:
                            window = main
                        window = wait_for(lambda: self.settled(window), 5) or Window(window.id)
                        x, y, w, h = window.frame
                        self.assertNotEqual(window.extents, (0, 0, 0, 0), f"{name} has no frame")
                        self.assertLessEqual(abs(x - (width - x - w)), tolerance,
                                             f"{name}: frame {window.frame} is not centred across")
                        self.assertLessEqual(abs(y - (height - y - h)), tolerance,
                                             f"{name}: frame {window.frame} is not centred up and down")
                        # Placed once: the window is mapped where it stays.
                        places = events.positions_from_map(frame_of(window))
                        self.assertTrue(places, f"{name}: its frame's mapping was not seen")
                        self.assertEqual(len(set(places)), 1,
                                         f"{name}: its frame moved after it was mapped, through {places}")
                        if keys:
                            key("Escape")
                            wait_for(lambda: all(v.id != window.id for v in program.windows()), 5)

    @staticmethod
    def settled(window):
        """The window once its frame is known and it has stopped moving."""
        first = Window(window.id)
        time.sleep(0.2)
        second = Window(window.id)
        if second.extents != (0, 0, 0, 0) and first.frame == second.frame:
            return second
        return None



# --- keys in the main window -------------------------------------------------

def page_text(app):
    return text_of(find_accessible(app, role="text", name="Passage text"))


class ScrollBarKeys(WindowManagerTest):
    # Each key in turn, from the first value: the value it leaves.
    STEPS = [
        ("Right", 2),
        ("Right", 3),
        ("Left", 2),
        ("Next", 7),   # Page Down
        ("Prior", 2),  # Page Up
        ("End", 159),
        ("Left", 158),
        ("Home", 1),
        ("Left", 1),
    ]

    def test_keys_move_the_value_the_way_they_point(self):
        program, main = self.started()
        app = program.accessible()
        bar = find_accessible(app, role="scroll bar", name="Passage counter")
        self.assertIsNotNone(bar, "no scroll bar named 'Passage counter'")
        bar.queryComponent().grabFocus()
        time.sleep(0.3)
        value = bar.queryValue()
        self.assertEqual(value.currentValue, 1)
        for keys, expected in self.STEPS:
            with self.subTest(keys):
                key(keys)
                wait_for(lambda: int(value.currentValue) == expected, 3)
                self.assertEqual(int(value.currentValue), expected)
        key("Right")
        self.assertTrue(wait_for(lambda: page_text(app).startswith("1. The Open Door"), 3),
                        "the page did not follow the scroll bar to mycounter 2")

    def test_wheel_keeps_its_direction(self):
        program, main = self.started()
        bar = find_accessible(program.accessible(), role="scroll bar", name="Passage counter")
        x, y = bar.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        w, h = bar.queryComponent().getSize()
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], check=True, timeout=30)
        # A notch moves three small changes; down moves towards the end.
        for button, expected in (("5", 4), ("5", 7), ("4", 4)):
            with self.subTest(f"wheel button {button}"):
                subprocess.run(["xdotool", "click", button], check=True, timeout=30)
                wait_for(lambda: int(bar.queryValue().currentValue) == expected, 3)
                self.assertEqual(int(bar.queryValue().currentValue), expected)


# --- the options dialog's font chooser -----------------------------------------

class FontChooser(WindowManagerTest):
    CASES = [
        # name, stored settings, what the chooser opens on, what is stored after OK, OK, Exit
        ("default face", None, ["Liberation Serif", "Regular", "12"],
         {"FontName": "Times New Roman", "FontSize": "12", "FontBold": "0", "FontItalic": "0"}),
        ("bold italic Arial", "[Settings]\nFontName=Arial\nFontSize=14\nFontBold=-1\n"
                              "FontItalic=-1\n",
         ["Liberation Sans", "Bold Italic", "14"],
         {"FontName": "Arial", "FontSize": "14", "FontBold": "-1", "FontItalic": "-1"}),
    ]

    def test_ok_without_a_change_keeps_the_stored_face(self):
        for name, settings, opens_on, stored in self.CASES:
            with self.subTest(name), Program(settings=settings) as program:
                self.assertIsNotNone(program.wait_main())
                key("ctrl+o")
                self.assertIsNotNone(program.wait_title("Options", 10), "no options dialog")
                key("alt+f")
                chooser = program.wait_window(
                    lambda w: w.title not in ("Options", ARABIC_CAPTION), 10)
                self.assertIsNotNone(chooser, "the font chooser did not open")
                frame = next((f for f in accessible_frames(program.accessible())
                              if f.name == chooser.title), None)
                texts = []
                self.collect_texts(frame, texts)
                for text in opens_on:
                    self.assertIn(text, texts, "the chooser does not open on the face, style "
                                               "and size the page shows")
                key("Return")  # the chooser's OK
                self.assertIsNotNone(
                    wait_for(lambda: all(w.id != chooser.id for w in program.windows()), 5))
                key("Return")  # the options dialog's Ok
                key("ctrl+x")  # Exit saves the settings
                self.assertEqual(program.wait_exit(), 0)
                saved = program.settings()
                for field, value in stored.items():
                    self.assertRegex(saved, rf"(?m)^{field}={re.escape(value)}\r?$")

    def collect_texts(self, node, texts, depth=0):
        if node is None or depth > 10:
            return
        if node.getRoleName() == "text":
            texts.append(text_of(node))
        if node.getRoleName() != "list":
            for child in node:
                self.collect_texts(child, texts, depth + 1)


# --- the all-headers list ------------------------------------------------------

class HeadersList(WindowManagerTest):
    TITLE = "All Headers from the Velmor Words"

    def open_headers(self, program):
        key("ctrl+h")
        window = program.wait_title(self.TITLE, 10)
        self.assertIsNotNone(window, "the all-headers window did not open")
        frame = wait_for(lambda: find_accessible(program.accessible(), name=self.TITLE), 5)
        return window, find_accessible(frame, role="list")

    @staticmethod
    def selected(listbox):
        return [item.name for item in listbox
                if item.getState().contains(pyatspi.STATE_SELECTED)]

    def test_first_key_selects_from_the_row_shown(self):
        # The page shows the opening paragraph, whose row is the first.
        for first_key, row, then in (("Down", "1: The Open Door", []),
                                     ("Home", "-------ARABIC--------", ["Down"])):
            with self.subTest(first_key), Program() as program:
                self.assertIsNotNone(program.wait_main())
                window, listbox = self.open_headers(program)
                self.assertEqual(self.selected(listbox), [])
                key(first_key)
                wait_for(lambda: self.selected(listbox), 3)
                self.assertEqual(self.selected(listbox), [row])
                key(*then, "Return")
                self.assertIsNotNone(
                    wait_for(lambda: all(w.id != window.id for w in program.windows()), 5),
                    "Enter on a header did not close the list")
                self.assertTrue(wait_for(lambda: page_text(program.accessible()).startswith(
                    "1. The Open Door"), 3), "Enter did not jump to the passage")

    def test_shortcut_restores_a_minimised_window(self):
        for shortcut, title in (("ctrl+h", self.TITLE), ("ctrl+n", "Temporary Window")):
            with self.subTest(title), Program() as program:
                main = program.wait_main()
                key(shortcut)
                window = program.wait_title(title, 10)
                self.assertIsNotNone(window)
                subprocess.run(["xdotool", "windowminimize", "--sync", str(window.id)], check=True, timeout=30)
                self.assertIsNotNone(wait_for(lambda: "HIDDEN" in Window(window.id).states, 5))
                program.activate(main)
                key(shortcut)
                shown = program.wait_window(lambda w: w.title == title and "HIDDEN" not in w.states, 5)
                self.assertIsNotNone(shown, f"{title} stayed minimised")
                self.assertTrue(wait_for(lambda: active_window() == shown.id, 5),
                                f"{title} is not the active window")


# --- windows that go with the main window --------------------------------------

class ClosingTheMainWindow(WindowManagerTest):
    def test_options_and_about_do_not_keep_the_program_running(self):
        for name, keys, title in (("options", ["ctrl+o"], "Options"),
                                  ("About box", ["alt+h", "a"], "About...")):
            with self.subTest(name), Program() as program:
                main = program.wait_main()
                key(*keys)
                self.assertIsNotNone(program.wait_title(title, 10))
                # As a taskbar closes a window: through the window manager.
                subprocess.run(["wmctrl", "-i", "-c", hex(main.id)], check=True, timeout=30)
                self.assertEqual(program.wait_exit(), 0,
                                 f"the program kept running with {name} open: {program.windows()}")
                self.assertIn("[Settings]", program.settings())

    def test_temporary_window_keeps_the_program_running(self):
        program, main = self.started()
        key("ctrl+n")
        temp = program.wait_title("Temporary Window", 10)
        self.assertIsNotNone(temp)
        subprocess.run(["wmctrl", "-i", "-c", hex(main.id)], check=True, timeout=30)
        self.assertIsNone(program.wait_exit(2))
        subprocess.run(["wmctrl", "-i", "-c", hex(temp.id)], check=True, timeout=30)
        self.assertEqual(program.wait_exit(), 0)


# --- printing -------------------------------------------------------------------

class Printing(WindowManagerTest):
    """The print command loads its module on the first print."""

    @staticmethod
    def mapped(program, library):
        """Whether a library whose file name starts with library is loaded in the program."""
        with open(f"/proc/{program.pid}/maps", encoding="utf-8", errors="replace") as maps:
            return any(os.path.basename(line.split()[-1]).startswith(library)
                       for line in maps if "/" in line)

    @staticmethod
    def module_folder(program):
        return os.path.normpath(os.path.join(program.dir, "bin", INSTALLED_MODULE_DIR))

    def test_print_opens_the_chooser_or_says_why_it_cannot(self):
        # name, module laid out, what is done to its place, the reason shown (None: the chooser)
        nobody = 65534
        cases = (
            ("module beside the program", True, None, None),
            ("no module", False, None, "No such file"),
            ("its folder anyone may write", True,
             lambda p: os.chmod(self.module_folder(p), 0o777), "may be changed by other users"),
            ("lib/ beside the program another user's", True,
             lambda p: os.chown(os.path.join(p.dir, "lib"), nobody, nobody),
             "belongs to another user"),
        )
        for name, print_module, plant, reason in cases:
            with self.subTest(name), Program(print_module=print_module) as program:
                main = program.wait_main()
                self.assertIsNotNone(main, "the main window did not appear:\n" + program.output())
                for library in ("libQt6PrintSupport", "libvelmor-print"):
                    self.assertFalse(self.mapped(program, library), f"{library} is loaded at start-up")
                if plant:
                    if os.geteuid() != 0 and "another user" in name:
                        self.skipTest("giving a folder to another user needs root")
                    plant(program)
                key("ctrl+p")
                if reason is None:
                    shown = program.wait_window(lambda w: w.title == "Print" and "DIALOG" in w.types, 10)
                    self.assertIsNotNone(shown, "the printer chooser did not open:\n" + program.output())
                    self.assertIsNone(program.wait_message(1), "a message box came with the chooser")
                    self.assertTrue(self.mapped(program, "libvelmor-print"), "the module is not loaded")
                    key("Escape")
                else:
                    shown = program.wait_message(10)
                    self.assertIsNotNone(shown, "no message says printing is not available")
                    label = find_accessible(program.accessible(), role="label",
                                            name=lambda n: n.startswith("Printing is not available"))
                    self.assertIsNotNone(label, "the message box does not say why nothing prints")
                    self.assertIn(reason, label.name)
                    self.assertFalse(self.mapped(program, "libvelmor-print"), "a refused module was loaded")
                    key("Return")
                self.assertTrue(wait_for(lambda: all(w.id != shown.id for w in program.windows()), 5),
                                f"{shown} did not close")
                self.assertTrue(wait_for(lambda: active_window() == main.id, 5),
                                "the main window did not get the keys back")
                self.assertIsNone(program.process.poll(), "the program ended")

    QUEUE = "VelmorPDF"

    @staticmethod
    def cups_pdf_folders():
        """Where cups-pdf writes this user's jobs: its Out folder, and the one for anonymous jobs."""
        out, anonymous = "${HOME}/PDF", "/var/spool/cups-pdf/ANONYMOUS"
        with contextlib.suppress(OSError), open("/etc/cups/cups-pdf.conf", encoding="utf-8") as conf:
            for line in conf:
                words = line.split()
                if len(words) == 2 and words[0] == "Out":
                    out = words[1]
                elif len(words) == 2 and words[0] == "AnonDirName":
                    anonymous = words[1]
        out = out.replace("${HOME}", os.path.expanduser("~")).replace("${USER}", os.environ.get("USER", ""))
        return [out, anonymous]

    def test_the_job_is_named_after_the_caption(self):
        """The chooser proposes the caption for a file; printed, the job bears it."""
        if subprocess.run(["lpstat", "-p", self.QUEUE], capture_output=True, check=False,
                          timeout=30).returncode != 0:
            self.skipTest(f"no CUPS queue {self.QUEUE}: run scripts/cups-pdf-queue.sh as root")
        folders = self.cups_pdf_folders()

        def pdfs():
            return {os.path.join(f, n) for f in folders if os.path.isdir(f)
                    for n in os.listdir(f) if n.endswith(".pdf")}

        before = pdfs()
        program, main = self.started()
        key("ctrl+p")
        chooser = program.wait_window(lambda w: w.title == "Print" and "DIALOG" in w.types, 10)
        self.assertIsNotNone(chooser, "the printer chooser did not open:\n" + program.output())
        dialog = find_accessible(program.accessible(), role="dialog", name="Print")
        printer = find_accessible(dialog, role="combo box", name=self.QUEUE)
        self.assertIsNotNone(printer, f"the chooser does not offer {self.QUEUE} first")
        output = find_accessible(dialog, role="text", name="Output file:")
        self.assertIsNotNone(output, "the chooser has no output file field")
        self.assertEqual(os.path.basename(text_of(output)), ARABIC_CAPTION + ".pdf",
                         "the file proposed for Print to File")
        key("Return")

        # cups-pdf names the file after the job, each other character an
        # underscore, and adds what it likes after it (its job number). Other
        # tests may print to the queue meanwhile.
        stem = re.sub(r"[^A-Za-z0-9]", "_", ARABIC_CAPTION)
        new = wait_for(lambda: sorted(p for p in pdfs() - before if os.path.basename(p).startswith(stem)), 60)
        self.assertIsNotNone(new, f"no PDF named after the caption ({stem}...) in {folders} within 60 s: "
                                  f"{sorted(pdfs() - before)}")
        for pdf in new:
            self.addCleanup(os.remove, pdf)
        self.assertEqual(len(new), 1, new)
        title = re.search(r"^Title:[ \t]*\(?(.*?)\)?\s*$", run("pdfinfo", new[0]), re.MULTILINE)
        self.assertEqual(title and title.group(1), ARABIC_CAPTION, "the PDF's title")


# --- no command line -----------------------------------------------------------

class NoCommandLine(WindowManagerTest):
    ARGUMENTS = [
        ["-reverse"],
        ["-style", "windows"],
        ["-geometry", "300x200+0+0"],
        ["-platform", "offscreen"],
        ["VELMOR.MDB", "--help"],
    ]

    def picture(self, program, main):
        """The main window's client area, without the search box and its blinking cursor."""
        app = program.accessible()
        find = find_accessible(app, role="text", name="Text to look for")
        fx, fy = find.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        fw, fh = find.queryComponent().getSize()
        main = wait_for(lambda: Centring.settled(main), 5) or main
        image = grab(main.client)
        x, y = main.client[:2]
        image.paste((255, 0, 255), (fx - x, fy - y, fx - x + fw, fy - y + fh))
        return main.frame, image

    def test_arguments_change_nothing(self):
        program, main = self.started()
        frame, expected = self.picture(program, main)
        program.close()
        for args in self.ARGUMENTS:
            with self.subTest(" ".join(args)), Program(args=args) as other:
                other_main = other.wait_main()
                self.assertIsNotNone(other_main, "no main window on the display:\n" + other.output())
                other_frame, image = self.picture(other, other_main)
                self.assertEqual(other_frame, frame)
                self.assertEqual(image.tobytes(), expected.tobytes(),
                                 "the main window looks different")


# --- what a screen reader is told ----------------------------------------------

class ScreenReader(WindowManagerTest):
    def test_windows_are_frames_or_dialogs(self):
        program, main = self.started()
        for keys, title in ((["ctrl+h"], HeadersList.TITLE), (["ctrl+n"], "Temporary Window"),
                            (["ctrl+o"], "Options"), (["alt+h", "a"], "About...")):
            with self.subTest(title):
                program.activate(main)
                key(*keys)
                self.assertIsNotNone(program.wait_title(title, 10))
                node = wait_for(lambda: next((f for f in accessible_frames(program.accessible())
                                              if f.name == title), None), 5)
                self.assertIsNotNone(node)
                self.assertIn(node.getRoleName(), ("frame", "dialog"))
                key("Escape")

    def test_drop_down_lists_say_what_they_are(self):
        program, main = self.started()
        app = program.accessible()
        combo = find_accessible(app, role="combo box", name="Passage number")
        self.assertIsNotNone(combo, "the passage-number list has no name of its own")
        key("ctrl+o")
        self.assertIsNotNone(program.wait_title("Options", 10))
        combo = wait_for(lambda: find_accessible(program.accessible(), role="combo box",
                                                 name="Paragraphs per page"), 5)
        self.assertIsNotNone(combo, "the paragraphs-per-page list has no name of its own")


class OptionCircles(WindowManagerTest):
    def test_circles_draw_whole_at_every_scale(self):
        for scale in ("1", "1.25", "1.5", "2"):
            with self.subTest(scale), Program(env={"QT_SCALE_FACTOR": scale}) as program:
                self.assertIsNotNone(program.wait_main())
                time.sleep(0.5)
                app = program.accessible()
                for name in ("Arabic", "Persian"):
                    option = find_accessible(app, role="radio button", name=name)
                    # AT-SPI speaks in device-independent pixels.
                    x, y = option.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
                    w, h = option.queryComponent().getSize()
                    f = float(scale)
                    rect = (round(x * f), round(y * f), round(w * f), round(h * f))
                    image = grab(rect)
                    background = image.getpixel((image.width - 1, image.height - 1))
                    circle_columns = range(0, round(16 * f))
                    for row in (0, image.height - 1):
                        cut = [c for c in circle_columns if image.getpixel((c, row)) != background]
                        self.assertEqual(cut, [], f"{name}: the circle is cut at row {row}")

# --- the selection in the page -------------------------------------------------

class LineBreaks(WindowManagerTest):
    # A body with each form of line break, and a word after it to find.
    BODIES = [
        ("CR CR LF", r"aa\r\r\nbb target1 here", "target1"),
        ("lone CR", r"aa\rbb target2 here", "target2"),
        ("lone LF", r"aa\nbb target3 here", "target3"),
        ("CR LF", r"aa\r\nbb target4 here", "target4"),
        ("a run of them", r"aa\n\r\r\n\r\n\rbb\n\ncc target5 here", "target5"),
    ]

    def test_found_text_is_selected_and_copied_exactly(self):
        book = make_book(book_source(*(body for _, body, _ in self.BODIES)))
        program, main = self.started(book=book)
        app = program.accessible()
        page = find_accessible(app, role="text", name="Passage text")
        search_box = find_accessible(app, role="text", name="Text to look for")
        for name, _, word in self.BODIES:
            with self.subTest(name):
                search_box.queryComponent().grabFocus()
                key("ctrl+a")
                type_text(word)
                key("Return")  # Next
                text = page.queryText()
                wait_for(lambda: text.getNSelections() == 1, 3)
                self.assertEqual(text.getNSelections(), 1)
                start, end = text.getSelection(0)
                self.assertEqual(text.getText(start, end), word)
                key("ctrl+c")
                wait_for(lambda: clipboard() == word, 3)
                self.assertEqual(clipboard(), word)



# --- on a real desktop, part two ---------------------------------------------

def device_rect(node, scale=1.0):
    """Where node lies on the screen, in device pixels (AT-SPI speaks in
    device-independent ones)."""
    x, y = node.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
    w, h = node.queryComponent().getSize()
    return (round(x * scale), round(y * scale), round(w * scale), round(h * scale))


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def selection_highlight(p):
    """The blue in which the style marks a selection or a highlighted title;
    not the grey or blue of letters drawn on white or on blue."""
    r, g, b = p
    return b > 150 and 100 < g < 190 and r < 120 and b - r > 80 and g - r > 40 and b - g > 30


def ink(p):
    """The dark of a caption's letters."""
    return sum(p) < 300


def primary_selection():
    return subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True,
                          text=True, timeout=10, check=False).stdout


class RightToLeftPassages(WindowManagerTest):
    """An Arabic or Persian paragraph stands at the right margin, a Latin one
    at the left, each on its own, on one page and in the temporary window."""

    ARABIC = "في البدء كانت الكلمة والكلمة كانت عند الطالب الذي يقرأ كل صباح " * 4
    PERSIAN = "سخن کوتاه"
    WORD = "کوتاه"

    @staticmethod
    def paragraph_starts(text_node):
        """The x of the first character of each paragraph with text, and
        whether its text is right to left."""
        text = text_node.queryText()
        whole = text.getText(0, text.characterCount)
        starts, offset = [], 0
        for paragraph in whole.split("\n"):
            if paragraph.strip():
                x = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)[0]
                rtl = "\u0600" <= paragraph.strip()[0] <= "\u06ff"
                starts.append((x, rtl))
            offset += len(paragraph) + 1
        return starts

    def check_margins(self, text_node, where, right_to_left=2):
        starts = self.paragraph_starts(text_node)
        left = [x for x, rtl in starts if not rtl]
        right = [x for x, rtl in starts if rtl]
        self.assertTrue(left and len(right) == right_to_left, f"{where}: paragraphs {starts}")
        width = text_node.queryComponent().getSize()[0]
        self.assertLessEqual(max(left) - min(left), 2, f"{where}: Latin paragraphs {starts}")
        self.assertLessEqual(max(right) - min(right), 3,
                             f"{where}: right-to-left paragraphs do not share the right margin: "
                             f"{starts}")
        self.assertGreater(min(right) - max(left), width * 0.6,
                           f"{where}: right-to-left paragraphs are not at the right margin: {starts}")

    def test_each_paragraph_stands_at_its_own_margin(self):
        book = make_book(book_source(self.ARABIC, self.PERSIAN, "Latin after it"))
        # Black on white, so that only the highlight is blue.
        program, main = self.started(book=book, settings="[Settings]\nParagraphsPerPage=4\n"
                                                          "ForeColor=0\nBackColor=16777215\n")
        app = program.accessible()
        page = find_accessible(app, role="text", name="Passage text")
        self.check_margins(page, "main window")

        # The found word is selected and highlighted where it stands.
        search_box = find_accessible(app, role="text", name="Text to look for")
        search_box.queryEditableText().setTextContents(self.WORD)
        search_box.queryComponent().grabFocus()
        key("Return")
        text = page.queryText()
        self.assertTrue(wait_for(lambda: text.getNSelections() == 1, 3), "nothing was selected")
        start, end = text.getSelection(0)
        self.assertEqual(text.getText(start, end), self.WORD)
        self.check_margins(page, "page of the found word", right_to_left=1)
        # The word lies between the cursor places before and after it, in
        # whichever order its direction puts them.
        places = [text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)[0]
                  for i in range(start, end + 1)]
        word_left, word_right = min(places), max(places)
        image = grab(device_rect(page))
        columns = [x for x in range(image.width) for y in range(0, image.height, 2)
                   if selection_highlight(image.getpixel((x, y)))]
        self.assertTrue(columns, "the found word is not highlighted")
        px = device_rect(page)[0]
        self.assertLessEqual(abs(px + min(columns) - word_left), 4,
                             f"the highlight starts at {px + min(columns)}, the word at {word_left}")
        self.assertLessEqual(abs(px + max(columns) + 1 - word_right), 4,
                             f"the highlight ends at {px + max(columns) + 1}, the word at {word_right}")

        key("ctrl+n")
        self.assertIsNotNone(program.wait_title("Temporary Window", 10))
        scratch = wait_for(lambda: find_accessible(program.accessible(), role="text",
                                                   name="Page text"), 5)
        self.assertIsNotNone(scratch)
        self.check_margins(scratch, "temporary window", right_to_left=1)


class FocusShown(WindowManagerTest):
    """A control that has the keys shows it, at every scale."""

    SCALES = ["1", "1.5", "2"]

    def test_scroll_bar_and_headers_list_show_the_focus(self):
        for scale in self.SCALES:
            with self.subTest(scale=scale), Program(env={"QT_SCALE_FACTOR": scale}) as program:
                self.assertIsNotNone(program.wait_main())
                app = program.accessible()
                # Shift+Tab from the search box reaches the blank strip, Tab
                # from there the scroll bar.
                for name, role, keys in (("Blank strip", None, "shift+Tab"),
                                         ("Passage counter", "scroll bar", "Tab")):
                    with self.subTest(name):
                        control = find_accessible(app, role=role, name=name)
                        rect = device_rect(control, float(scale))
                        without = grab(rect)
                        for _ in range(15):
                            if focused(control):
                                break
                            key(keys)
                        self.assertTrue(focused(control), f"{keys} never reached {name}")
                        time.sleep(0.3)
                        self.assertNotEqual(grab(rect).tobytes(), without.tobytes(),
                                            f"{name} has the keys and shows nothing of it")

                key("ctrl+h")
                self.assertIsNotNone(program.wait_title(HeadersList.TITLE, 10))
                frame = wait_for(lambda: find_accessible(program.accessible(),
                                                         name=HeadersList.TITLE), 5)
                listbox = find_accessible(frame, role="list")
                self.assertTrue(wait_for(lambda: focused(listbox), 5), "the list has no focus")
                rect = device_rect(listbox, float(scale))
                time.sleep(0.3)
                with_focus = grab(rect)
                key("Tab")
                self.assertTrue(wait_for(lambda: not focused(listbox), 3))
                time.sleep(0.3)
                self.assertNotEqual(grab(rect).tobytes(), with_focus.tobytes(),
                                    "the list has the keys as it opens and shows nothing of it")


class MenuBarByKeyboard(WindowManagerTest):
    @staticmethod
    def highlighted_titles(app):
        bar = find_accessible(app, role="menu bar")
        titles = []
        for title in bar:
            image = grab(device_rect(title))
            if count_pixels(image, selection_highlight) > 20:
                titles.append(title.name)
        return titles

    def test_alt_highlights_a_title_and_f10_opens_the_first_menu(self):
        program, main = self.started()
        app = program.accessible()
        self.assertEqual(self.highlighted_titles(app), [])
        for keys, title in (("alt", "File"), ("Right", "Edit"), ("Right", "View"),
                            ("Left", "Edit")):
            with self.subTest(keys):
                key(keys)
                self.assertTrue(wait_for(lambda: self.highlighted_titles(app) == [title], 3),
                                f"after {keys}: highlighted {self.highlighted_titles(app)}")
        key("alt")
        self.assertTrue(wait_for(lambda: self.highlighted_titles(app) == [], 3))

        key("F10")
        item = wait_for(lambda: find_accessible(program.accessible(), role="menu item",
                                                name="Exit"), 5)
        self.assertIsNotNone(item, "F10 opened no menu")
        self.assertTrue(wait_for(lambda: item.getState().contains(pyatspi.STATE_SHOWING), 3),
                        "F10 did not open the File menu")
        key("x")  # E&xit
        self.assertEqual(program.wait_exit(), 0, "the File menu's Exit did not end the program")
        self.assertIn("[Settings]", program.settings())


class SearchBoxKey(WindowManagerTest):
    def test_ctrl_f_returns_to_the_search_box_with_its_text_selected(self):
        program, main = self.started()
        app = program.accessible()
        search_box = find_accessible(app, role="text", name="Text to look for")
        page = find_accessible(app, role="text", name="Passage text")
        type_text("Door")
        key("Return")
        self.assertTrue(wait_for(lambda: focused(page), 3), "the search did not leave the page the keys")
        key("ctrl+f")
        self.assertTrue(wait_for(lambda: focused(search_box), 3), "Ctrl+F did not reach the search box")
        text = search_box.queryText()
        self.assertEqual(text.getNSelections(), 1)
        self.assertEqual(text.getSelection(0), (0, 4))
        type_text("Well")
        self.assertEqual(text_of(search_box), "Well")
        self.assertTrue(page_text(app).startswith("1. The Open Door"), "the page changed")


class HeadersFirstKey(WindowManagerTest):
    # keys on the scroll bar before the list opens, the first key in the list,
    # and which row it selects (a test on the list's rows)
    CASES = [
        ("End from the opening", [], "End", lambda rows, i: i == len(rows) - 1),
        ("Page Down from the opening", [], "Next", lambda rows, i: i > 2),
        ("Down from passage 3", ["Right"] * 3, "Down", lambda rows, i: rows[i].startswith("4: ")),
        ("Up from passage 3", ["Right"] * 3, "Up", lambda rows, i: rows[i].startswith("2: ")),
    ]

    def test_first_key_moves_from_the_passage_shown(self):
        for name, moves, first_key, expected in self.CASES:
            with self.subTest(name), Program() as program:
                self.assertIsNotNone(program.wait_main())
                if moves:
                    bar = find_accessible(program.accessible(), role="scroll bar",
                                          name="Passage counter")
                    bar.queryComponent().grabFocus()
                    time.sleep(0.3)
                    key(*moves)
                    self.assertTrue(wait_for(lambda: page_text(program.accessible()).startswith(
                        "3. "), 3))
                key("ctrl+h")
                self.assertIsNotNone(program.wait_title(HeadersList.TITLE, 10))
                frame = wait_for(lambda: find_accessible(program.accessible(),
                                                         name=HeadersList.TITLE), 5)
                listbox = find_accessible(frame, role="list")
                rows = [item.name for item in listbox]
                key(first_key)
                wait_for(lambda: HeadersList.selected(listbox), 3)
                selected = HeadersList.selected(listbox)
                self.assertEqual(len(selected), 1, f"{first_key} selected {selected}")
                index = rows.index(selected[0])
                self.assertTrue(expected(rows, index), f"{first_key} selected row {index}: {selected}")


class OnTheScreen(WindowManagerTest):
    """At a scale that makes the windows larger than the screen, none starts
    off it: a larger one stands at its top-left corner."""

    WINDOWS = [
        ("main window", [], None),
        ("options", ["ctrl+o"], "Options"),
        ("all headers", ["ctrl+h"], HeadersList.TITLE),
        ("temporary window", ["ctrl+n"], "Temporary Window"),
        ("About box", ["alt+h", "a"], "About..."),
    ]

    # The frame is drawn in the screen's pixels and the program places its
    # windows in device-independent ones: a pixel of those is the tolerance.
    SCALE = 3

    def test_windows_larger_than_the_screen_start_at_its_corner(self):
        width, height = screen_size()
        slack = self.SCALE
        with Program(env={"QT_SCALE_FACTOR": str(self.SCALE)}) as program:
            main = program.wait_main(30)
            self.assertIsNotNone(main, "the main window did not appear:\n" + program.output())
            larger_seen = False
            for name, keys, title in self.WINDOWS:
                with self.subTest(name):
                    program.activate(main)
                    window = main
                    if keys:
                        key(*keys)
                        window = program.wait_title(title, 10)
                        self.assertIsNotNone(window, f"{name} did not open")
                    window = wait_for(lambda: Centring.settled(window), 5) or Window(window.id)
                    x, y, w, h = window.frame
                    larger_seen = larger_seen or w > width or h > height
                    self.assertGreaterEqual(x, -slack, f"{name}: frame {window.frame} starts off the screen")
                    self.assertGreaterEqual(y, -slack, f"{name}: frame {window.frame} starts off the screen")
                    if w > width:
                        self.assertLessEqual(abs(x), slack,
                                             f"{name}: frame {window.frame} is wider than the screen")
                    if h > height:
                        self.assertLessEqual(abs(y), slack,
                                             f"{name}: frame {window.frame} is taller than the screen")
                    if keys:
                        key("Escape")
                        wait_for(lambda: all(v.id != window.id for v in program.windows()), 5)
            self.assertTrue(larger_seen, "no window was larger than the screen")


class SmallThings(WindowManagerTest):
    def test_persian_label_is_whole_at_every_scale(self):
        for scale in ("1", "1.25", "1.5", "1.75", "2"):
            with self.subTest(scale), Program(env={"QT_SCALE_FACTOR": scale}) as program:
                self.assertIsNotNone(program.wait_main())
                time.sleep(0.5)
                app = program.accessible()
                f = float(scale)
                list_left = device_rect(find_accessible(app, role="combo box",
                                                        name="Passage number"), f)[0]
                for name in ("Arabic", "Persian"):
                    x, y, w, h = device_rect(find_accessible(app, role="radio button", name=name), f)
                    room = min(w, list_left - x)
                    image = grab((x, y, room, h))
                    columns = [c for c in range(image.width) for r in range(image.height)
                               if ink(image.getpixel((c, r)))]
                    self.assertTrue(columns, f"{name}: no caption drawn")
                    self.assertLess(max(columns), room - 1,
                                    f"{name}: the caption runs to the list or the edge "
                                    f"(column {max(columns)} of {room})")

    def test_fatal_message_has_an_icon_and_the_address_whole(self):
        with Program(book=None) as program:
            # The first message belongs to the main window and shows its icon.
            first = program.wait_message()
            self.assertIsNotNone(first, "no message box")
            program_icon = run("xprop", "-id", hex(first.id), "_NET_WM_ICON")
            self.assertIn("Icon (", program_icon)
            key("Return")
            box = wait_for(lambda: next((w for w in program.windows() if w.title == "Velmor" and
                                         "DIALOG" in w.types and find_accessible(
                                             program.accessible(), role="label",
                                             name=lambda n: n.startswith("Error: "))), None), 10)
            self.assertIsNotNone(box, "no fatal message")
            self.assertEqual(run("xprop", "-id", hex(box.id), "_NET_WM_ICON"), program_icon,
                             "the fatal message does not show the program's icon")
            label = find_accessible(program.accessible(), role="label",
                                    name=lambda n: n.startswith("Error: "))
            self.assertIn("help@lanternfield-press.example", label.name)
            # The lines of the text, as bands of ink: the last one holds the
            # whole address, not the part after its hyphen.
            image = grab(device_rect(label))
            bands, inside = [], False
            for row in range(image.height):
                columns = [c for c in range(image.width) if ink(image.getpixel((c, row)))]
                if columns and not inside:
                    bands.append([min(columns), max(columns)])
                elif columns:
                    bands[-1] = [min(bands[-1][0], min(columns)), max(bands[-1][1], max(columns))]
                inside = bool(columns)
            widths = [right - left + 1 for left, right in bands]
            self.assertGreater(widths[-1], 0.4 * max(widths),
                               f"the last line is short, the address broken: line widths {widths}")
            key("Return")
            self.assertEqual(program.wait_exit(), 0)

    def test_check_mark_items_are_checkable(self):
        program, main = self.started()
        key("alt+t", "p")
        app = program.accessible()
        one = wait_for(lambda: find_accessible(app, name="1", role="check box"), 5)
        self.assertIsNotNone(one, "the passages-per-page items are not check boxes")
        self.assertTrue(one.getState().contains(pyatspi.STATE_CHECKED))
        two = find_accessible(app, name="2", role="check box")
        self.assertIsNotNone(two)
        self.assertFalse(two.getState().contains(pyatspi.STATE_CHECKED))
        key("Escape", "Escape")
        key("alt+t", "f")
        small = wait_for(lambda: find_accessible(program.accessible(), name="Small",
                                                 role="check box"), 5)
        self.assertIsNotNone(small, "the font-size items are not check boxes")

    # Qt's text box leaves the primary selection alone when the program
    # selects in it; this keeps it so.
    def test_found_text_leaves_the_primary_selection_alone(self):
        program, main = self.started()
        owner = subprocess.Popen(["xclip", "-i", "-selection", "primary", "-loops", "1"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        owner.communicate(b"the reader's own words", timeout=10)
        self.assertTrue(wait_for(lambda: True, 0.3))
        type_text("Door")
        key("Return")
        page = find_accessible(program.accessible(), role="text", name="Passage text")
        text = page.queryText()
        self.assertTrue(wait_for(lambda: text.getNSelections() == 1, 3), "nothing was found")
        start, end = text.getSelection(0)
        self.assertEqual(text.getText(start, end), "Door")
        self.assertEqual(primary_selection(), "the reader's own words")


if __name__ == "__main__":
    unittest.main(verbosity=2)
