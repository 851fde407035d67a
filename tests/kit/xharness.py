"""The X harness: a private Xvfb, the viewer started in a clean environment,
windows found, input sent, properties read and written, pixels captured.
Everything that waits polls with a time-out; nothing sleeps a fixed time.

    class Paging(xharness.PemuTestCase):
        def test_next_page(self):
            p = self.start_pemu("-s", "4", self.write_dvi(doc))
            win = p.wait_window()
            self.x.key(win, "n")
            ...

PemuTestCase starts one X server per test class (x_per_test = True for one
per test), gives every test a fresh HOME and TMPDIR, and stops what it
started. Outside unittest, use XServer and Pemu directly.
"""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import fontgen
import refimage
import xproto
from runner import missing

DEFAULT_TIMEOUT = float(os.environ.get("PEMU_TEST_TIMEOUT", "60"))

# Variables of the caller's environment that would change what the viewer
# does; the harness drops them and sets its own.
SCRUBBED_ENV = ("DISPLAY", "HOME", "TMPDIR", "TEXMF", "TEXMFCNF", "TEXMFHOME", "TEXMFVAR",
                "TEXMFCONFIG", "TEXMFLOCAL", "TEXMFMAIN", "TEXMFDIST", "TEXINPUTS", "KPATHSEA_DEBUG",
                "XAUTHORITY", "XENVIRONMENT", "XAPPLRESDIR", "XFILESEARCHPATH",
                "XUSERFILESEARCHPATH", "XEDITOR", "VISUAL", "EDITOR", "BROWSER", "WWWBROWSER",
                "PRINTER", "PEMUDEBUG", "MAILCAPS", "EXTENSIONMAPS", "LANG", "LANGUAGE", "LC_ALL",
                "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC", "GHOSTVIEW", "SESSION_MANAGER", "PEMUINPUTS")


# The first line of a report of AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: \w*Sanitizer|^.*: runtime error: |^SUMMARY: \w*Sanitizer", re.M)


class Timeout(AssertionError):
    """A condition that was waited for did not come true in time."""


def resource_entries(text):
    """name -> value of a resource file such as ~/.pemurc (continued lines
    joined, "\\n" a newline)."""
    entries = {}
    for line in text.replace("\\\n", "").splitlines():
        if line.startswith("!") or ":" not in line:
            continue
        name, value = line.split(":", 1)
        entries[name.strip()] = value.lstrip(" \t").replace("\\n", "\n")
    return entries


def wait_for(condition, timeout=DEFAULT_TIMEOUT, interval=0.02, what="condition"):
    """Calls condition() until it returns a true value, which is returned;
    raises Timeout after `timeout` seconds. The interval grows to at most
    0.2 s so that long waits stay cheap."""
    deadline = time.monotonic() + timeout
    while True:
        v = condition()
        if v:
            return v
        if time.monotonic() >= deadline:
            raise Timeout("timed out after %.1f s waiting for %s" % (timeout, what))
        select.select([], [], [], interval)
        interval = min(interval * 1.5, 0.2)


# ---------------------------------------------------------------------------
# Paths and environment

def source_dir():
    return os.environ.get("PEMU_SOURCE_DIR") or os.path.abspath(
        os.path.join(os.path.dirname(__file__), "..", ".."))


def shared_dir():
    """$PEMU_SHARED, default ../shared from the source root."""
    return os.path.abspath(os.environ.get("PEMU_SHARED") or os.path.join(source_dir(), "..", "shared"))


def shared_texmf():
    return os.path.join(shared_dir(), "texmf")


def require_shared(*relpaths):
    """The shared directory; skips the test (`missing`: a failure in CI)
    when its texmf tree, or one of the given paths below the shared
    directory, is missing."""
    d = shared_dir()
    for p in ("texmf",) + relpaths:
        if not os.path.exists(os.path.join(d, p)):
            missing("shared test data: no %s (set PEMU_SHARED_DIR)" % os.path.join(d, p))
    return d


def shared_dvi(name):
    """Path of one of the shared documents (skips when missing)."""
    d = require_shared(os.path.join("dvi", name))
    return os.path.join(d, "dvi", name)


def texmf_env(texmf):
    """TEXMFCNF and TEXMF for a tree (a path or a fontgen tree)."""
    if hasattr(texmf, "env"):
        return texmf.env()
    texmf = os.path.abspath(texmf)
    return {"TEXMFCNF": os.path.join(texmf, "web2c"), "TEXMF": texmf}


def shared_env():
    require_shared()
    return texmf_env(shared_texmf())


def pemu_binary():
    """$PEMU_BINARY, else the build directory's pemu; skips when missing."""
    b = os.environ.get("PEMU_BINARY")
    if not b:
        b = os.path.join(os.environ.get("PEMU_BUILD_DIR") or os.path.join(source_dir(), "build"), "pemu")
    if not os.access(b, os.X_OK):
        missing("pemu binary: none at %s" % b)
    return b


def have_tool(name):
    return shutil.which(name) is not None


def require_tool(name, package):
    """Skips the test (`missing`) when a program is not installed."""
    if not have_tool(name):
        missing("%s: not installed (package %s)" % (name, package))


def require_file(path, what):
    """Skips the test (`missing`) when a file the test needs, such as a
    driver binary of the build, does not exist."""
    if not path or not os.path.exists(path):
        missing("%s: no %s" % (what, path or "path given"))


def end_process(proc, timeout=10):
    """Ends a child that still runs: SIGTERM, then SIGKILL after `timeout`
    seconds. True when it took SIGKILL."""
    if proc.poll() is not None:
        return False
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
        return False
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return True


# Window dumps: the first of these that is installed.
CAPTURE_TOOLS = ("xwd", "import")

# The window managers the kit can start on its server, by name: program,
# package and configuration. twm reparents every window into a frame with a
# title bar, dialogs (transients) too, and places new windows itself instead
# of letting the user drag an outline; its fonts are the server's own. "twm"
# honours the places that programs ask for; "twm-placing" chooses every
# place itself (from 50, 50 on), as when no position is asked for.
TWM_COMMON = ('RandomPlacement\nDecorateTransients\nNoGrabServer\nNoTitleFocus\nNoIconManagers\n'
              'TitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\n'
              'IconManagerFont "fixed"\n')
WINDOW_MANAGERS = {
    "twm": ("twm", "twm", TWM_COMMON + 'UsePPosition "on"\n'),
    "twm-placing": ("twm", "twm", TWM_COMMON + 'UsePPosition "off"\n'),
}
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20


# ---------------------------------------------------------------------------
# The X server


class OutputReader:
    """Reads a viewer's standard output and error in order: each expectation
    starts behind the last match in its stream. Needs self.pemu and
    self.offsets ({"stdout": 0, "stderr": 0}); the current page comes from the
    "files" debug lines."""

    def text(self, stream):
        return self.pemu.stdout if stream == "stdout" else self.pemu.stderr

    def expect(self, stream, pattern):
        """The next match of pattern in stream behind what was matched before."""
        regex = re.compile(pattern, re.M)
        match = wait_for(lambda: regex.search(self.text(stream), self.offsets[stream]),
                         what="%r on %s" % (pattern, stream))
        self.offsets[stream] = match.end()
        return match

    def expect_status(self, text):
        self.expect("stdout", "^pemu: " + re.escape(text) + "$")

    def expect_page(self, page):
        """The page drawn next; returns its index."""
        number = r"\d+" if page is None else str(page)
        return int(self.expect("stderr", r"FILES: redraw_page: current_page = (" + number + ")$").group(1))


class XServer:
    """A private Xvfb on a free display (chosen by the server: -displayfd).
    depth 8 with pseudocolor=True gives an 8-bit PseudoColor default visual."""

    def __init__(self, width=1280, height=1024, depth=24, pseudocolor=False, args=()):
        self.width, self.height, self.depth = width, height, depth
        self.pseudocolor = pseudocolor
        self.args = list(args)
        self.proc = None
        self.display = None
        self._conn = None
        self.logdir = None
        self.wm = None
        self.wm_name = None

    def start(self, timeout=DEFAULT_TIMEOUT):
        if not have_tool("Xvfb"):
            missing("Xvfb: not installed (package xvfb)")
        self.logdir = tempfile.mkdtemp(prefix="pemu-xvfb-")
        r, w = os.pipe()
        cmd = ["Xvfb", "-displayfd", str(w), "-screen", "0",
               "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"]
        if self.pseudocolor:
            cmd += ["-cc", "3"]
        cmd += self.args
        self.log = open(os.path.join(self.logdir, "xvfb.log"), "wb")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     pass_fds=(w,), start_new_session=True)
        os.close(w)
        buf = b""
        deadline = time.monotonic() + timeout
        try:
            while not buf.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise RuntimeError("Xvfb did not start: " + self.server_log())
                ready, _, _ = select.select([r], [], [], left)
                if ready:
                    chunk = os.read(r, 64)
                    if not chunk:
                        raise RuntimeError("Xvfb did not start: " + self.server_log())
                    buf += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(r)
        self.display = ":" + buf.decode().strip()
        return self

    def server_log(self):
        try:
            with open(os.path.join(self.logdir, "xvfb.log"), "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def start_window_manager(self, name="twm", timeout=DEFAULT_TIMEOUT):
        """Starts a window manager (a name of WINDOW_MANAGERS) on this
        server and waits until it manages the screen; `missing` when it is
        not installed. It stops with the server."""
        program, package, config = WINDOW_MANAGERS[name]
        require_tool(program, package)
        rc = os.path.join(self.logdir, name + "rc")
        with open(rc, "w") as f:
            f.write(config)
        self.wm_log = open(os.path.join(self.logdir, name + ".log"), "wb")
        env = dict(os.environ, DISPLAY=self.display, HOME=self.logdir)
        env.pop("XAUTHORITY", None)
        self.wm = subprocess.Popen([program, "-f", rc], env=env, stdin=subprocess.DEVNULL, stdout=self.wm_log,
                                   stderr=self.wm_log, start_new_session=True)
        self.wm_name = name

        def managing():
            if self.wm.poll() is not None:
                with open(os.path.join(self.logdir, name + ".log"), "rb") as f:
                    raise RuntimeError("%s ended with %s: %s" % (name, self.wm.returncode,
                                                                  f.read().decode("latin-1")))
            return self.conn.all_event_masks(self.conn.root) & SUBSTRUCTURE_REDIRECT_MASK
        wait_for(managing, timeout, what="%s to manage the screen" % name)
        return self

    def stop_window_manager(self):
        if self.wm is None:
            return
        end_process(self.wm)
        self.wm_log.close()
        self.wm = None

    def stop(self):
        self.stop_window_manager()
        if self._conn:
            try:
                self._conn.close()
            except OSError:
                pass
            self._conn = None
        if self.proc:
            end_process(self.proc)
            self.log.close()
        self.proc = None
        if self.logdir:
            shutil.rmtree(self.logdir, ignore_errors=True)
            self.logdir = None

    def __enter__(self):
        return self.start() if self.proc is None else self

    def __exit__(self, *exc):
        self.stop()

    def env(self):
        return {"DISPLAY": self.display}

    @property
    def conn(self):
        """A protocol connection of the harness (xproto.XConnection)."""
        if self._conn is None:
            self._conn = xproto.XConnection(self.display)
        return self._conn

    def run(self, *cmd, timeout=DEFAULT_TIMEOUT, check=True, input=None):
        """Runs an X client on this display; returns its standard output."""
        env = dict(os.environ)
        for k in ("XAUTHORITY",):
            env.pop(k, None)
        env["DISPLAY"] = self.display
        r = subprocess.run(cmd, env=env, capture_output=True, timeout=timeout, input=input)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), r.returncode,
                                                       r.stderr.decode("latin-1")))
        return r.stdout

    # -- windows
    def tree(self):
        return self.conn.tree()

    def windows(self, mapped_only=False):
        """All windows below the root (WindowNode), depth first."""
        ws = list(self.tree().walk())[1:]
        return [w for w in ws if w.mapped] if mapped_only else ws

    def toplevels(self, mapped_only=True):
        """Windows that carry WM_CLASS (the shells of applications)."""
        return [w for w in self.windows(mapped_only) if w.wm_class is not None]

    def find_windows(self, wm_class=None, title=None, instance=None, mapped=True, pid=None):
        """Top-level windows matching every criterion given; title may be a
        string (exact) or a compiled regular expression."""
        out = []
        for w in self.toplevels(mapped_only=mapped):
            if wm_class is not None and w.wm_class != wm_class:
                continue
            if instance is not None and w.instance != instance:
                continue
            if title is not None:
                if hasattr(title, "search"):
                    if w.title is None or not title.search(w.title):
                        continue
                elif w.title != title:
                    continue
            if pid is not None:
                p = self.conn.get_property(w.id, "_NET_WM_PID")
                if p is not None and p.value and p.value[0] != pid:
                    continue
            out.append(w)
        return out

    def wait_window(self, wm_class=None, title=None, instance=None, timeout=DEFAULT_TIMEOUT, pid=None):
        """The first mapped top-level window that matches (see find_windows)."""
        found = wait_for(lambda: self.find_windows(wm_class, title, instance, True, pid), timeout,
                         what="window class=%r title=%r" % (wm_class, title))
        return found[0]

    def wait_popup(self, title, timeout=DEFAULT_TIMEOUT):
        """A mapped top-level window with that title (string or regex)."""
        return self.wait_window(title=title, timeout=timeout)

    def wait_gone(self, window, timeout=DEFAULT_TIMEOUT):
        """Waits until the window is unmapped or destroyed."""
        wid = getattr(window, "id", window)

        def gone():
            try:
                return self.conn.attributes(wid)[0] != "viewable"
            except xproto.XError:
                return True
        wait_for(gone, timeout, what="window 0x%x to go" % wid)

    def frame(self, window):
        """The root's child that holds a window: the window manager's frame
        around it, or the window itself when nothing reparented it. A fresh
        WindowNode, with abs_x, abs_y on the screen (border outside)."""
        wid = self._wid(window)
        parent, _ = self.conn.query_tree(wid)
        while parent != self.conn.root:
            wid = parent
            parent, _ = self.conn.query_tree(wid)
        node = self.refresh(xproto.WindowNode(wid, None))
        return node

    def outer_rect(self, window):
        """(x, y, width, height) on the screen of what a user sees of a
        top-level window: its frame with the frame's border."""
        f = self.frame(window)
        return f.abs_x - f.border, f.abs_y - f.border, f.width + 2 * f.border, f.height + 2 * f.border

    def move_window(self, window, x, y):
        """Asks for a top-level window at (x, y) on the screen, as a user's
        drag does, and returns its outer rectangle once it has moved. On a
        plain server its corner is there; a window manager may put its
        frame's border around that corner (twm does)."""
        wid = self._wid(window)
        before = self.outer_rect(wid)
        self.conn.move_window(wid, x, y)

        def moved():
            r = self.outer_rect(wid)
            return r if r != before or r[:2] == (x, y) else None
        return wait_for(moved, what="window 0x%x moved to %d, %d" % (wid, x, y))

    def window(self, wid):
        """The current WindowNode of a window id (with its subtree)."""
        return self.conn.tree(wid) if wid else None

    def refresh(self, window):
        """A fresh WindowNode for a window (geometry and children change)."""
        node = xproto.WindowNode(window.id, None)
        self.conn._fill(node, 0, 0)
        node.abs_x, node.abs_y = self.conn.translate(window.id)
        self._fix_abs(node)
        return node

    def _fix_abs(self, node):
        for c in node.children:
            c.abs_x, c.abs_y = node.abs_x + c.x + c.border, node.abs_y + c.y + c.border
            self._fix_abs(c)

    def find_child(self, window, width=None, height=None, min_width=None, min_height=None,
                   predicate=None, mapped=True):
        """Descendants of a window that match the size criteria, largest
        first. Geometry is what the tree says now."""
        root = self.refresh(window)
        out = []
        for w in list(root.walk())[1:]:
            if mapped and not w.mapped:
                continue
            if width is not None and w.width != width:
                continue
            if height is not None and w.height != height:
                continue
            if min_width is not None and w.width < min_width:
                continue
            if min_height is not None and w.height < min_height:
                continue
            if predicate is not None and not predicate(w):
                continue
            out.append(w)
        out.sort(key=lambda w: -w.width * w.height)
        return out

    def wait_child(self, window, timeout=DEFAULT_TIMEOUT, **criteria):
        return wait_for(lambda: self.find_child(window, **criteria), timeout,
                        what="child window %r" % (criteria,))[0]

    # -- properties
    def get_property(self, window, name):
        """xproto.Property or None; window may be a WindowNode, an id, or
        "root"."""
        return self.conn.get_property(self._wid(window), name)

    def set_property(self, window, name, value, type=None, format=None, mode=xproto.REPLACE):
        self.conn.set_property(self._wid(window), name, value, type, format, mode)

    def delete_property(self, window, name):
        self.conn.delete_property(self._wid(window), name)

    def wait_property(self, window, name, condition=lambda p: p is not None, timeout=DEFAULT_TIMEOUT):
        """Waits until condition(property or None) holds; returns the property."""
        holder = []

        def check():
            p = self.get_property(window, name)
            if condition(p):
                holder.append(p)
                return True
            return False
        wait_for(check, timeout, what="property %s" % name)
        return holder[0]

    def send_delete(self, window):
        """What a window manager's close does: a WM_DELETE_WINDOW message."""
        conn = self.conn
        wid = self._wid(window)
        data = struct.pack("<BBHII", 33, 32, 0, wid, conn.atom("WM_PROTOCOLS"))
        data += struct.pack("<5I", conn.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0)
        conn.request(25, 0, struct.pack("<II", wid, 0) + data, False)  # SendEvent
        conn.sync()

    def xprop(self, window, *args):
        """Runs xprop on a window (or "root") and returns its output text."""
        target = ["-root"] if window == "root" else ["-id", str(self._wid(window))]
        return self.run("xprop", *target, *args).decode("latin-1")

    def _wid(self, window):
        if window == "root":
            return self.conn.root
        return getattr(window, "id", window)

    # -- input (XTEST through xdotool)
    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(self._wid(window)))

    def key(self, window, *keys, delay=None):
        """Presses keys (xdotool names: "n", "Next", "ctrl+q", "shift+Tab")
        with the keyboard focus on the window."""
        if window is not None:
            self.focus(window)
        extra = ["--delay", str(delay)] if delay is not None else []
        self.run("xdotool", "key", *extra, *keys)

    def type_text(self, window, text, delay=None):
        if window is not None:
            self.focus(window)
        extra = ["--delay", str(delay)] if delay is not None else []
        self.run("xdotool", "type", *extra, "--", text)

    def move_pointer(self, window, x, y):
        """Moves the pointer to (x, y) relative to the window (or the root)
        and waits until the server has it there. (xdotool's own --sync waits
        for the pointer to change, which it never does when it is there
        already.)"""
        if window is None or window == "root":
            rx, ry = x, y
        else:
            rx, ry = self.conn.translate(self._wid(window), x, y)
        # The server keeps the pointer on the screen.
        target = (min(max(rx, 0), self.conn.width - 1), min(max(ry, 0), self.conn.height - 1))
        if self.pointer() == target:
            return
        self.run("xdotool", "mousemove", str(target[0]), str(target[1]))
        wait_for(lambda: self.pointer() == target, what="the pointer at %d, %d" % target)

    def pointer(self):
        """Where the pointer is on the screen: (x, y)."""
        return self.conn.query_pointer()[:2]

    def click(self, window, x, y, button=1, repeat=1):
        self.move_pointer(window, x, y)
        self.run("xdotool", "click", "--repeat", str(repeat), str(button))

    def button_down(self, window, x, y, button=1):
        self.move_pointer(window, x, y)
        self.run("xdotool", "mousedown", str(button))

    def button_up(self, button=1):
        self.run("xdotool", "mouseup", str(button))

    def drag(self, window, x0, y0, x1, y1, button=1):
        self.button_down(window, x0, y0, button)
        self.move_pointer(window, x1, y1)
        self.button_up(button)

    # -- pixels
    def capture(self, window="root", x=0, y=0, width=None, height=None, tool=None):
        """refimage.Image of a window's contents (or a part of it), without
        its border. Uses xwd when installed, else ImageMagick's import (or
        the `tool` named); both give the same XWD dump."""
        wid = self._wid(window)
        tool = tool or next((t for t in CAPTURE_TOOLS if have_tool(t)), None)
        if tool is None:
            missing("no capture tool: install x11-apps (xwd) or imagemagick (import)")
        if tool == "xwd":
            # -nobdrs: import leaves the border out too
            data = self.run("xwd", "-silent", "-nobdrs", "-id", str(wid))
        else:
            data = self.run("import", "-silent", "-window", str(wid), "xwd:-")
        im = refimage.read_xwd(data)
        if x or y or width is not None or height is not None:
            im = im.crop(x, y, im.width - x if width is None else width,
                         im.height - y if height is None else height)
        return im

    def visible_rect(self, window):
        """(x, y, width, height) on the screen of the part of a window that
        its ancestors and the screen leave visible; None when nothing is."""
        wid = self._wid(window)
        node = next((n for n in self.tree().walk() if n.id == wid), None)
        if node is None:
            return None
        x0, y0, x1, y1 = node.abs_x, node.abs_y, node.abs_x + node.width, node.abs_y + node.height
        a = node.parent
        while a is not None:
            x0, y0 = max(x0, a.abs_x), max(y0, a.abs_y)
            x1, y1 = min(x1, a.abs_x + a.width), min(y1, a.abs_y + a.height)
            a = a.parent
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, self.conn.width), min(y1, self.conn.height)
        if x1 <= x0 or y1 <= y0:
            return None
        return x0, y0, x1 - x0, y1 - y0, x0 - node.abs_x, y0 - node.abs_y

    def capture_visible(self, window):
        """The visible part of a window (for one that is larger than its
        scrolled parent, like a page in a viewer), taken from the screen.
        The image's `origin` is the window coordinate of its top left pixel:
        compare(img, page_pixels, offset=(-img.origin[0], -img.origin[1]))."""
        r = self.visible_rect(window)
        if r is None:
            raise AssertionError("window 0x%x is not visible" % self._wid(window))
        x, y, w, h, ox, oy = r
        im = self.capture("root", x, y, w, h)
        im.origin = (ox, oy)
        return im

    def _grab(self, window, visible, region):
        return self.capture_visible(window) if visible else self.capture(window, **region)

    def wait_image(self, window, condition, timeout=DEFAULT_TIMEOUT, visible=False, **region):
        """Captures until condition(image) holds; returns that image. With
        visible=True only the visible part is taken (see capture_visible)."""
        holder = []

        def check():
            im = self._grab(window, visible, region)
            holder[:] = [im]
            return condition(im)
        try:
            wait_for(check, timeout, interval=0.05, what="window contents")
        except Timeout as e:
            if holder:
                e.last_image = holder[0]
            raise
        return holder[0]

    def wait_stable(self, window, timeout=DEFAULT_TIMEOUT, settle=2, visible=False, **region):
        """Captures until `settle` consecutive captures agree (drawing is
        done); returns the image."""
        last = [None, 0]

        def check():
            im = self._grab(window, visible, region)
            same = last[0] is not None and (im.width, im.height, im.rgb) == (
                last[0].width, last[0].height, last[0].rgb)
            last[:] = [im, last[1] + 1 if same else 0]
            return last[1] >= max(settle - 1, 1)
        wait_for(check, timeout, interval=0.05, what="window contents to settle")
        return last[0]


# ---------------------------------------------------------------------------
# The viewer as a process

class Pemu:
    """A running pemu (or any program: `binary`). Standard output and error
    go to files, readable at any time as .stdout and .stderr (text)."""

    def __init__(self, server, args=(), env=None, cwd=None, binary=None, home=None, tmpdir=None,
                 texmf=None, stdin=None, expect_status=None):
        self.server = server
        self.binary = binary or pemu_binary()
        # What close() accepts when the test has not read the status itself:
        # the viewer ends with 0 on SIGTERM; other programs are not judged.
        self.expect_status = expect_status if expect_status is not None else (0 if binary is None else None)
        self.status_seen = False
        self.hung = False
        self.closed = False
        self.args = [str(a) for a in args]
        self.workdir = tempfile.mkdtemp(prefix="pemu-run-")
        self.home = home or os.path.join(self.workdir, "home")
        self.tmpdir = tmpdir or os.path.join(self.workdir, "tmp")
        for d in (self.home, self.tmpdir):
            os.makedirs(d, exist_ok=True)
        full = {k: v for k, v in fontgen.without_tex_variables(os.environ).items() if k not in SCRUBBED_ENV}
        full.update({"HOME": self.home, "TMPDIR": self.tmpdir, "LANG": "C"})
        if server is not None:
            full["DISPLAY"] = server.display
        if texmf is not None:
            full.update(texmf_env(texmf))
        elif os.path.isdir(shared_texmf()):
            full.update(texmf_env(shared_texmf()))
        full.update({k: str(v) for k, v in (env or {}).items() if v is not None})
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
        self.env = full
        self._out = open(os.path.join(self.workdir, "stdout"), "wb")
        self._err = open(os.path.join(self.workdir, "stderr"), "wb")
        self.proc = subprocess.Popen([self.binary] + self.args, env=full, cwd=cwd or self.workdir,
                                     stdin=stdin if stdin is not None else subprocess.DEVNULL,
                                     stdout=self._out, stderr=self._err, start_new_session=True)
        self.pid = self.proc.pid

    def _read(self, name):
        with open(os.path.join(self.workdir, name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    @property
    def stdout(self):
        return self._read("stdout")

    @property
    def stderr(self):
        return self._read("stderr")

    @property
    def returncode(self):
        rc = self.proc.poll()
        self.status_seen |= rc is not None
        return rc

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit status (negative: killed by that signal)."""
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("pemu did not exit within %.1f s; stderr:\n%s" % (timeout, self.stderr))
        self.status_seen = True
        return rc

    def wait_output(self, pattern, stream="stderr", timeout=DEFAULT_TIMEOUT):
        """Waits until the stream contains the text (or matches the compiled
        regular expression); returns the match (or the text)."""
        def check():
            text = self.stdout if stream == "stdout" else self.stderr
            if hasattr(pattern, "search"):
                return pattern.search(text)
            return pattern if pattern in text else None
        try:
            return wait_for(check, timeout, what="%r on %s" % (pattern, stream))
        except Timeout as e:
            raise Timeout("%s\nstdout:\n%s\nstderr:\n%s" % (e, self.stdout, self.stderr))

    def wait_window(self, wm_class="Pemu", title=None, instance="pemu", timeout=DEFAULT_TIMEOUT):
        """The viewer's top-level window (WM_CLASS "pemu", "Pemu": dialogs
        carry the class too, with their own instance names); fails early
        when the process ends."""
        def check():
            if not self.running():
                raise AssertionError("pemu exited with %s before showing a window; stderr:\n%s"
                                     % (self.returncode, self.stderr))
            ws = self.server.find_windows(wm_class=wm_class, title=title, instance=instance,
                                          pid=self.pid)
            return ws[0] if ws else None
        try:
            return wait_for(check, timeout, what="pemu's window")
        except Timeout as e:
            raise Timeout("%s\nstderr:\n%s" % (e, self.stderr))

    def signal(self, sig):
        if self.running():
            os.kill(self.pid, sig)

    def stop(self, timeout=10):
        """Ends the process if it still runs (SIGTERM, then SIGKILL); the
        status. A process that needed SIGKILL is `hung`."""
        self.hung = end_process(self.proc, timeout)
        return self.proc.returncode

    def exit_faults(self):
        """What was wrong with the way the process ended, as texts: a
        sanitizer report always; for a program with an expected status
        (the viewer) whose status the test did not read itself, death by a
        signal, a hang or another status."""
        faults = []
        m = SANITIZER_REPORT.search(self.stderr)
        if m:
            faults.append("a sanitizer report: %s" % self.stderr[m.start():].splitlines()[0])
        rc = self.proc.returncode
        if self.expect_status is None or self.status_seen:
            pass
        elif self.hung:
            faults.append("it did not end within 10 s of SIGTERM")
        elif rc < 0:
            faults.append("it was killed by signal %d (%s)" % (-rc, signal.Signals(-rc).name))
        elif rc != self.expect_status:
            faults.append("it exited with status %s, not %s" % (rc, self.expect_status))
        return faults

    def close(self, keep_files=False):
        """Stops the process and fails (AssertionError) when it ended badly
        (exit_faults). Closing twice does nothing."""
        if self.closed:
            return
        self.closed = True
        self.stop()
        faults = self.exit_faults()
        report = ""
        if faults:
            report = "%s %s: %s\nstderr:\n%s" % (os.path.basename(self.binary), " ".join(self.args),
                                                "; ".join(faults), self.stderr[-8000:])
        self._out.close()
        self._err.close()
        if not keep_files and not os.environ.get("PEMU_KEEP_TMP"):
            shutil.rmtree(self.workdir, ignore_errors=True)
        if report:
            raise AssertionError(report)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_pemu(args=(), env=None, timeout=DEFAULT_TIMEOUT, server=None, **kw):
    """Runs pemu to its end (for options that exit at once and for errors);
    returns (status, stdout, stderr)."""
    p = Pemu(server, args, env=env, **kw)
    try:
        rc = p.wait_exit(timeout)
        return rc, p.stdout, p.stderr
    finally:
        p.close()


# ---------------------------------------------------------------------------
# Test base class

class PemuTestCase(unittest.TestCase):
    """Base class for end-to-end tests. Attributes that a subclass may set:
    screen = (width, height, depth), pseudocolor, x_per_test, server_args (further
    Xvfb options, such as ("-extension", "MIT-SHM") to switch one off),
    window_manager (a name of WINDOW_MANAGERS, started on each server)."""

    screen = (1280, 1024, 24)
    pseudocolor = False
    x_per_test = False
    server_args = ()
    window_manager = None
    x = None
    # Root-window properties that a viewer of an earlier test may have left
    # on a shared server (the instance list).
    clean_root_properties = ("PEMU_WINDOWS",)

    @classmethod
    def _new_server(cls):
        w, h, d = cls.screen
        server = XServer(w, h, d, cls.pseudocolor, args=cls.server_args).start()
        if cls.window_manager:
            try:
                server.start_window_manager(cls.window_manager)
            except BaseException:
                server.stop()
                raise
        return server

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not cls.x_per_test:
            cls.x = cls._new_server()

    @classmethod
    def tearDownClass(cls):
        if not cls.x_per_test and cls.x is not None:
            cls.x.stop()
            cls.x = None
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        if self.x_per_test:
            self.x = self._new_server()
            self.addCleanup(self.x.stop)
        else:
            for name in self.clean_root_properties:
                self.x.delete_property("root", name)
        self.tmp = tempfile.mkdtemp(prefix="pemu-test-")
        if not os.environ.get("PEMU_KEEP_TMP"):
            self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = os.path.join(self.tmp, "home")
        self.tmpdir = os.path.join(self.tmp, "tmp")
        os.makedirs(self.home)
        os.makedirs(self.tmpdir)

    def path(self, *parts):
        """A path inside the test's own directory."""
        return os.path.join(self.tmp, *parts)

    def write_file(self, name, data):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data if isinstance(data, (bytes, bytearray)) else data.encode())
        return p

    def write_dvi(self, doc, name="test.dvi", **build):
        """Writes a dvigen.DviWriter (or bytes) into the test directory."""
        data = doc.data(**build) if hasattr(doc, "data") else bytes(doc)
        return self.write_file(name, data)

    def font_tree(self, name="texmf"):
        return fontgen.FontTree(self.path(name))

    def start_pemu(self, *args, env=None, texmf=None, cwd=None, binary=None, expect_status=None):
        """Starts pemu with the test's HOME and TMPDIR; it is stopped at the
        end of the test, which fails when it ended badly (Pemu.close)."""
        p = Pemu(self.x, args, env=env, cwd=cwd or self.tmp, binary=binary, home=self.home,
                 tmpdir=self.tmpdir, texmf=texmf, expect_status=expect_status)
        self.addCleanup(p.close)
        return p

    def open_dvi(self, doc, *args, texmf=None, env=None, name="test.dvi"):
        """Writes a document (DviWriter or bytes), starts pemu on it with
        the options given and the font tree (a fontgen tree or a path;
        default the shared tree) and waits for its window:
        (Pemu, top-level WindowNode)."""
        path = self.write_dvi(doc, name) if not isinstance(doc, str) else doc
        p = self.start_pemu(*args, path, env=env, texmf=texmf)
        return p, p.wait_window()

    def run_pemu(self, *args, env=None, texmf=None, timeout=DEFAULT_TIMEOUT, with_display=True,
                 binary=None):
        """Runs pemu to its end: (status, stdout, stderr)."""
        return run_pemu(args, env=env, timeout=timeout, server=self.x if with_display else None,
                        home=self.home, tmpdir=self.tmpdir, texmf=texmf, cwd=self.tmp, binary=binary)
