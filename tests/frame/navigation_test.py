"""Paging, the numeric prefix and scrolling, as a user meets them: pemu under
Xvfb, driven with keys; status texts read from standard output (the status
line is hidden), the current page from the "files" debug lines, the view
from the drawing area's place in its clip window."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from pemu_session import XServer, write_dvi

BINARY = os.environ.get("PEMU_BINARY", "")
SHARED = os.environ.get("PEMU_SHARED", "")
TUTORIAL = os.path.join(SHARED, "dvi", "tutorial.dvi")  # 60 pages
DEBUG_FILES = str(0x80000)
TIMEOUT = 15


def have_tools():
    return all(shutil.which(t) for t in ("Xvfb", "xdotool", "xwininfo"))


def poll(condition, timeout=TIMEOUT, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Viewer:
    """One pemu process with a 600x500 window; keys go to the page."""

    def __init__(self, xserver, dvi, *options):
        self.display = xserver.display
        self.home = tempfile.mkdtemp(prefix="pemu-nav-")
        env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                   TEXMFCNF=os.path.join(SHARED, "texmf", "web2c"), TEXMF=os.path.join(SHARED, "texmf"))
        self.out_path = os.path.join(self.home, "stdout")
        self.err_path = os.path.join(self.home, "stderr")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(
                [BINARY, "-q", "-expertmode", "0", "-debug", DEBUG_FILES, "-geometry", "600x500",
                 *options, dvi], stdout=out, stderr=err, env=env)
        self.offsets = {"out": 0, "err": 0}
        self.window = poll(lambda: self._find_window("^pemuk:"), what="the main window")
        self.expect_page(None)
        self.pointer(300, 250)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=TIMEOUT)
        shutil.rmtree(self.home, ignore_errors=True)

    def run(self, *args):
        return subprocess.run(list(args), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=TIMEOUT).stdout

    def _find_window(self, name):
        ids = self.run("xdotool", "search", "--name", name).split()
        return ids[0] if ids else None

    def windows_named(self, name):
        return self.run("xdotool", "search", "--name", name).split()

    def keys(self, *names):
        self.run("xdotool", "key", "--delay", "30", *names)

    def pointer(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y))

    def click(self, x, y):
        self.pointer(x, y)
        self.run("xdotool", "click", "1")

    def text(self, stream):
        with open(self.out_path if stream == "out" else self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def expect(self, stream, pattern):
        """The next match of pattern in stream behind what was matched before."""
        regex = re.compile(pattern, re.M)

        def find():
            return regex.search(self.text(stream), self.offsets[stream])
        match = poll(find, what=repr(pattern))
        self.offsets[stream] = match.end()
        return match

    def expect_status(self, text):
        self.expect("out", "^pemu: " + re.escape(text) + "$")

    def expect_page(self, page):
        """The page drawn next; returns its index."""
        number = r"\d+" if page is None else str(page)
        match = self.expect("err", r"FILES: redraw_page: current_page = (" + number + ")$")
        return int(match.group(1))

    def pages_drawn(self):
        return [int(n) for n in re.findall(r"redraw_page: current_page = (\d+)$", self.text("err"), re.M)]

    def sync(self):
        """Every key sent so far has been handled once this returns."""
        self.keys("ctrl+r")
        self.expect_status("Page redrawn.")

    def _tree(self):
        """The windows below the main window: (depth, w, h, x, y, root x, root y)."""
        nodes = []
        for line in self.run("xwininfo", "-tree", "-id", self.window).splitlines():
            m = re.match(r"^(\s*)0x[0-9a-f]+ .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)", line)
            if m:
                nodes.append((len(m.group(1)), *map(int, m.groups()[1:])))
        # The drawing area is the largest window (the page exceeds the view),
        # inside the clip window; the scroll bars are the clip's siblings.
        parents = [next((j for j in range(i - 1, -1, -1) if nodes[j][0] < nodes[i][0]), None)
                   for i in range(len(nodes))]
        page = max(range(len(nodes)), key=lambda i: nodes[i][1] * nodes[i][2])
        clip = parents[page]
        siblings = [nodes[i] for i in range(len(nodes)) if parents[i] == parents[clip] and i != clip]
        return nodes[page], nodes[clip], siblings

    def view(self):
        """Scroll position and sizes: (x, y, clip w, clip h, page w, page h)."""
        page, clip, _ = self._tree()
        return -page[3], -page[4], clip[1], clip[2], page[1], page[2]

    def vertical_bar(self):
        """The vertical scroll bar's root position and size: (x, y, w, h)."""
        _, _, siblings = self._tree()
        bar = max((n for n in siblings if n[1] < n[2]), key=lambda n: n[2])
        return bar[5], bar[6], bar[1], bar[2]

    def wait_view(self, x=None, y=None):
        def matches():
            v = self.view()
            return v if (x is None or v[0] == x) and (y is None or v[1] == y) else None
        return poll(matches, what="view at %s, %s" % (x, y))

    def exit_status(self):
        return self.proc.wait(timeout=TIMEOUT)


@unittest.skipUnless(BINARY and os.path.exists(TUTORIAL) and have_tools(), "needs pemu, Xvfb and the shared documents")
class ViewerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def start(self, *options, dvi=TUTORIAL):
        viewer = Viewer(self.xserver, dvi, *options)
        self.addCleanup(viewer.close)
        return viewer


class Paging(ViewerTest):
    def test_number_and_g_go_there_and_q_leaves_it_current(self):
        v = self.start()
        for keys, page in ((("1", "2", "g"), 11), (("3", "n"), 14), (("minus", "4", "n"), 10), (("b",), 9),
                           (("g",), 59), (("less",), 0), (("greater",), 59), (("7", "p"), 52)):
            v.keys(*keys)
            self.assertEqual(v.expect_page(None), page, keys)
        v.keys("q")
        self.assertEqual(v.exit_status(), 0)
        self.assertEqual(v.pages_drawn()[-1], 52)

    def test_ends_of_the_document(self):
        v = self.start()
        v.keys("b")
        v.expect_status("First page of DVI file")
        v.keys("g")
        v.expect_page(59)
        for keys in (("n",), ("5", "n"), ("minus", "5", "n")):
            v.keys(*keys)
            v.expect_status("Last page of DVI file")
        v.keys("9", "9", "g")
        v.expect_status("Can't go to page 99, going to last page (60) instead")
        v.keys("1", "g")
        v.expect_page(0)
        v.keys("minus", "3", "n")
        v.expect_status("Can't go to page -2, going to first page instead")
        v.sync()
        self.assertEqual(v.pages_drawn()[-1], 0)

    def test_prefix_maximum_and_huge_counts(self):
        v = self.start()
        v.keys("5", "g")
        v.expect_page(4)
        v.keys(*"2147483647", "3")
        v.expect_status("numerical prefix: 2147483647: no larger value possible")
        v.keys("n")
        v.expect_status("Can't go to page 2147483652, going to last page (60) instead")
        self.assertEqual(v.expect_page(None), 59)
        v.keys(*"2147483647", "b")
        v.expect_status("Can't go to page -2147483587, going to first page instead")
        self.assertEqual(v.expect_page(None), 0)

    def test_ctrl_r_redraws_the_same_page(self):
        v = self.start()
        v.keys("8", "g")
        v.expect_page(7)
        v.keys("ctrl+r")
        v.expect_status("Page redrawn.")
        self.assertEqual(v.expect_page(None), 7)

    def test_too_many_parameters_warn_and_the_first_counts(self):
        v = self.start("-xrm", "pemu.mainTranslations: <Key>z: goto-page(7, 9)")
        v.keys("z")
        v.expect("err", r'^pemu: Warning: Too many parameters \(2\) for action "goto-page\(\)", '
                        r'ignoring all after "7"$')
        self.assertEqual(v.expect_page(None), 6)

    def test_quit_confirm_asks_once_and_ok_exits(self):
        v = self.start("-xrm", "pemu.mainTranslations: <Key>Q: quit-confirm()")
        v.keys("Q")
        first = poll(lambda: v.windows_named("^Pemu Question$"), what="the question")
        self.assertEqual(len(first), 1)
        # Asked again: the old question goes, one stays.
        v.pointer(150, 400)
        v.keys("Q")
        second = poll(lambda: [w for w in v.windows_named("^Pemu Question$") if w not in first] or None,
                      what="a new question")
        self.assertEqual(v.windows_named("^Pemu Question$"), second)
        self.assertIsNone(v.proc.poll())
        geometry = v.run("xdotool", "getwindowgeometry", second[0])
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
        v.pointer(x + 10, y + 10)
        v.keys("Return")
        self.assertEqual(v.exit_status(), 0)


class TexPageNumbers(ViewerTest):
    def test_g_goes_by_tex_number(self):
        directory = tempfile.mkdtemp(prefix="pemu-tex-")
        self.addCleanup(shutil.rmtree, directory, True)
        dvi = os.path.join(directory, "numbered.dvi")
        # Five pages numbered 3 to 7: "5 g" means index 2, though 5 - 1 is the last index.
        write_dvi(dvi, numbers=[3, 4, 5, 6, 7])
        v = self.start("-useTeXpages", dvi=dvi)
        for keys, page in ((("5", "g"), 2), (("7", "g"), 4), (("3", "g"), 0), (("4", "g"), 1)):
            v.keys(*keys)
            self.assertEqual(v.expect_page(None), page, keys)
        v.keys("9", "g")
        v.expect_status("Can't go to page 9, going to last page instead")
        self.assertEqual(v.expect_page(None), 4)
        v.keys("T")
        v.expect_status('Using physical page numbers for "g", goto-page()')
        v.keys("2", "g")
        self.assertEqual(v.expect_page(None), 1)


class Scrolling(ViewerTest):
    """A 400x400 window on a page that exceeds it both ways; the home
    margins of one inch are 75 pixels at the default shrink factor 8."""

    def start_scrolled(self, *options):
        v = self.start("-margins", "1in", "-geometry", "400x400", *options)
        _, _, cw, ch, pw, ph = v.view()
        self.assertGreater(pw, cw)
        self.assertGreater(ph, ch)
        self.cw, self.ch, self.range_x, self.range_y = cw, ch, pw - cw, ph - ch
        self.home = (min(self.range_x // 2, 75), min(self.range_y // 2, 75))
        v.keys("asciicircum")
        v.wait_view(*self.home)
        return v

    def test_keys_move_by_their_steps(self):
        v = self.start_scrolled()
        cw, ch = self.cw, self.ch
        x, y = self.home
        for key, dx, dy in (("d", 0, 2 * ch // 3), ("Down", 0, int(0.015 * ch)), ("u", 0, -(2 * ch // 3)),
                            ("Up", 0, -int(0.015 * ch)), ("u", 0, -(2 * ch // 3)),
                            ("r", 2 * cw // 3, 0), ("r", 2 * cw // 3, 0), ("Left", -int(0.015 * cw), 0),
                            ("l", -(2 * cw // 3), 0), ("Right", int(0.015 * cw), 0)):
            x = max(0, min(self.range_x, x + dx))
            y = max(0, min(self.range_y, y + dy))
            v.keys(key)
            v.wait_view(x, y)

    def test_home_top_and_bottom(self):
        v = self.start_scrolled()
        home = self.home
        v.keys("d", "r")
        v.wait_view(min(self.range_x, home[0] + 2 * self.cw // 3), None)
        v.keys("asciicircum")
        v.wait_view(*home)
        v.keys("End")
        v.wait_view(self.range_x, self.range_y)
        v.keys("Home")
        v.wait_view(*home)
        v.keys("k")  # keep the position: top and bottom keep the horizontal place
        v.expect_status("Keeping position when switching pages")
        kept = min(self.range_x, home[0] + 2 * self.cw // 3)
        v.keys("r", "End")
        v.wait_view(kept, self.range_y)
        v.keys("Home")
        v.wait_view(kept, 0)

    def test_space_and_delete_cross_pages(self):
        v = self.start_scrolled()
        home, ch = self.home, self.ch
        y = home[1]
        while y < self.range_y:
            v.keys("space")
            y = min(self.range_y, y + 2 * ch // 3)
            v.wait_view(None, y)
        v.keys("space")
        self.assertEqual(v.expect_page(None), 1)
        v.wait_view(*home)
        v.keys("Delete")
        v.wait_view(None, 0)
        v.keys("Delete")
        self.assertEqual(v.expect_page(None), 0)
        v.wait_view(None, self.range_y)  # the previous page from its bottom
        v.keys("g")
        v.expect_page(59)
        v.wait_view(*home)
        v.keys("End", "space")
        v.expect_status("At bottom of last page")
        v.keys("1", "g")
        v.expect_page(0)
        v.wait_view(*home)
        v.keys("u", "Delete")
        v.expect_status("At top of first page")

    def test_scroll_bar_follows_the_keys(self):
        v = self.start_scrolled()
        after_keys = self.home[1] + 2 * self.ch // 3
        v.keys("d")
        v.wait_view(None, after_keys)
        # One step down from the bar's lower arrow starts where the keys left the bar.
        x, y, w, h = v.vertical_bar()
        v.click(x + w // 2, y + h - w // 2)
        moved = poll(lambda: v.view()[1] != after_keys and v.view(), what="the bar's step")
        self.assertGreater(moved[1], after_keys)
        self.assertLess(moved[1], after_keys + self.ch // 2)

    def test_resize_changes_the_step(self):
        v = self.start_scrolled()
        v.run("xdotool", "windowsize", v.window, "350", "250")
        ch = poll(lambda: v.view()[3] < self.ch and v.view()[3], what="the smaller window")
        v.pointer(100, 100)
        v.keys("u", "d")
        v.wait_view(None, 2 * ch // 3)

    def test_center_keeps_the_point_under_the_pointer(self):
        v = self.start_scrolled()
        x0, y0 = self.home
        v.pointer(300, 300)
        v.keys("c")

        def moved():
            x, y = v.view()[:2]
            return (x, y) if (x, y) != (x0, y0) else None
        x, y = poll(moved, what="the view to move")
        location = v.run("xdotool", "getmouselocation", "--shell")
        px = int(re.search(r"X=(-?\d+)", location).group(1))
        py = int(re.search(r"Y=(-?\d+)", location).group(1))
        self.assertEqual((px - 300, py - 300), (x0 - x, y0 - y))


if __name__ == "__main__":
    unittest.main()
