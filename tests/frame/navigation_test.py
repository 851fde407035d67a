"""Paging, the numeric prefix and scrolling, as a user meets them: pemu under
Xvfb, driven with keys; status texts read from standard output (the status
line is hidden), the current page from the "files" debug lines, the view
from the drawing area's place in its clip window."""

import re
import unittest

import dvigen
import xharness as xh

DEBUG_FILES = str(0x80000)


class Viewer(xh.OutputReader):
    """One pemu with a window of the given size; keys go to the page."""

    def __init__(self, test, dvi, *options, size="600x500"):
        self.x = test.x
        self.pemu = test.start_pemu("-q", "-expertmode", "0", "-debug", DEBUG_FILES, "-geometry", size,
                                    *options, dvi)
        self.window = self.pemu.wait_window()
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_page(None)
        self.pointer(300, 250)

    def keys(self, *names):
        self.x.key(None, *names, delay=30)

    def pointer(self, x, y):
        # Without --sync: xdotool waits for a motion that never comes when the
        # pointer is already there. The server keeps motion and keys in order.
        self.x.run("xdotool", "mousemove", str(self.window.abs_x + x), str(self.window.abs_y + y))

    def questions(self):
        return self.x.find_windows(title="Pemu Question")

    def pages_drawn(self):
        return [int(n) for n in re.findall(r"redraw_page: current_page = (\d+)$", self.pemu.stderr, re.M)]

    def sync(self):
        """Every key sent before has been handled once this returns."""
        self.keys("ctrl+r")
        self.expect_status("Page redrawn.")

    def _page_window(self):
        # The drawing area is the largest window (the page exceeds the view);
        # its parent is the clip window, whose siblings are the scroll bars.
        return self.x.find_child(self.window)[0]

    def view(self):
        """Scroll position and sizes: (x, y, clip w, clip h, page w, page h)."""
        page = self._page_window()
        return -page.x, -page.y, page.parent.width, page.parent.height, page.width, page.height

    def vertical_bar(self):
        clip = self._page_window().parent
        return max((w for w in clip.parent.children if w is not clip and w.mapped and w.width < w.height),
                   key=lambda w: w.height)

    def wait_view(self, x=None, y=None):
        def matches():
            v = self.view()
            return v if (x is None or v[0] == x) and (y is None or v[1] == y) else None
        return xh.wait_for(matches, what="view at %s, %s" % (x, y))


class ViewerTest(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.tutorial = xh.shared_dvi("tutorial.dvi")  # 60 pages

    def start(self, *options, dvi=None, size="600x500"):
        return Viewer(self, dvi or self.tutorial, *options, size=size)


class Paging(ViewerTest):
    def test_number_and_g_go_there_and_q_leaves_it_current(self):
        v = self.start()
        for keys, page in ((("1", "2", "g"), 11), (("3", "n"), 14), (("minus", "4", "n"), 10), (("b",), 9),
                           (("g",), 59), (("less",), 0), (("greater",), 59), (("7", "p"), 52)):
            v.keys(*keys)
            self.assertEqual(v.expect_page(None), page, keys)
        v.keys("q")
        self.assertEqual(v.pemu.wait_exit(), 0)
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
        v.expect("stderr", r'^pemu: Warning: Too many parameters \(2\) for action "goto-page\(\)", '
                        r'ignoring all after "7"$')
        self.assertEqual(v.expect_page(None), 6)

    def test_quit_confirm_asks_once_and_ok_exits(self):
        v = self.start("-xrm", "pemu.mainTranslations: <Key>Q: quit-confirm()")
        v.keys("Q")
        first = xh.wait_for(v.questions, what="the question")
        self.assertEqual(len(first), 1)
        # Asked again (the pointer back on the page): the old question goes, one stays.
        v.pointer(150, 400)
        v.keys("Q")
        second = xh.wait_for(lambda: [w for w in v.questions() if w.id != first[0].id],
                             what="a new question")
        self.assertEqual([w.id for w in v.questions()], [second[0].id])
        self.assertTrue(v.pemu.running())
        # OK is the default button.
        v.pointer(second[0].abs_x - v.window.abs_x + 10, second[0].abs_y - v.window.abs_y + 10)
        v.keys("Return")
        self.assertEqual(v.pemu.wait_exit(), 0)


class TexPageNumbers(ViewerTest):
    def test_g_goes_by_tex_number(self):
        # Five pages numbered 3 to 7: "5 g" means index 2, though 5 - 1 is the last index.
        doc = dvigen.DviWriter()
        for number in range(3, 8):
            doc.page(number)
        v = self.start("-useTeXpages", dvi=self.write_dvi(doc))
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
        v = self.start("-margins", "1in", *options, size="400x400")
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
        # expertMode 2: the scroll bars and nothing else.
        v = self.start_scrolled("-expertmode", "2")
        after_keys = self.home[1] + 2 * self.ch // 3
        v.keys("d")
        v.wait_view(None, after_keys)
        # One step down from the bar's lower arrow starts where the keys left the bar.
        bar = v.vertical_bar()
        self.x.click(bar, bar.width // 2, bar.height - bar.width // 2)
        moved = xh.wait_for(lambda: v.view()[1] != after_keys and v.view(), what="the bar's step")
        self.assertGreater(moved[1], after_keys)
        self.assertLess(moved[1], after_keys + self.ch // 2)

    def test_resize_changes_the_step(self):
        v = self.start_scrolled()
        self.x.run("xdotool", "windowsize", str(v.window.id), "350", "250")
        ch = xh.wait_for(lambda: v.view()[3] < self.ch and v.view()[3], what="the smaller window")
        v.pointer(100, 100)
        v.keys("u", "d")
        v.wait_view(None, 2 * ch // 3)

    def test_center_keeps_the_point_under_the_pointer(self):
        v = self.start_scrolled()
        x0, y0 = self.home
        v.pointer(300, 300)
        before = self.pointer_position()
        v.keys("c")

        def moved():
            x, y = v.view()[:2]
            return (x, y) if (x, y) != (x0, y0) else None
        x, y = xh.wait_for(moved, what="the view to move")
        # The page moved by (x - x0, y - y0) under the pointer; the pointer went with it.
        after = self.pointer_position()
        self.assertEqual((after[0] - before[0], after[1] - before[1]), (x0 - x, y0 - y))

    def pointer_position(self):
        location = self.x.run("xdotool", "getmouselocation", "--shell").decode()
        return tuple(int(re.search(name + r"=(-?\d+)", location).group(1)) for name in ("X", "Y"))

if __name__ == "__main__":
    unittest.main()
