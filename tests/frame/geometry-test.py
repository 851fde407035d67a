"""The size of the main window at start-up, under Xvfb on a screen 1700
pixels wide: a page that fits gets a window without scroll bars whether or
not -geometry gives a position, and a page wider than the screen gets a
window that stays on it, scroll bars and all."""

import unittest

import dvigen as dv
import xharness as xh

SCREEN_W, SCREEN_H = 1700, 1100


def one_page():
    doc = dv.DviWriter()
    doc.page().set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(20))
    return doc


class StartupSize(xh.PemuTestCase):
    screen = (SCREEN_W, SCREEN_H, 24)

    def open(self, shrink, paper, *args):
        """(pemu, top-level window, drawing area, its clip window, mapped
        scroll bars)."""
        pemu, win = self.open_dvi(one_page(), "-s", shrink, "-paper", paper, *args)
        w, h = dv.page_pixel_size(*dv.paper_pixels(paper), int(shrink))
        area = self.x.wait_child(win, width=w, height=h)
        clip = area.parent
        scrolled = clip.parent
        # scroll bars that are not needed are moved outside the scrolled window
        bars = [b for b in scrolled.children if b.id != clip.id and b.mapped and b.x < scrolled.width
                and b.y < scrolled.height]
        return pemu, self.x.refresh(win), area, clip, bars

    def test_a_position_alone_leaves_the_size_that_fits_the_page(self):
        pemu, plain, area, clip, bars = self.open("2", "3x2in")
        self.assertEqual(bars, [])
        self.assertGreaterEqual(clip.width, area.width)
        self.assertGreaterEqual(clip.height, area.height)
        self.assertEqual(pemu.stop(), 0)

        pemu, placed, _, _, bars = self.open("2", "3x2in", "-geometry", "+100+200")
        self.assertEqual((placed.width, placed.height), (plain.width, plain.height))
        xh.wait_for(lambda: (lambda w: (w.abs_x, w.abs_y) == (100, 200))(self.x.refresh(placed)),
                    what="the window at +100+200")
        self.assertEqual(bars, [])
        self.assertEqual(pemu.stop(), 0)

        # a size that the text gives is taken as given
        _, sized, _, _, _ = self.open("2", "3x2in", "-geometry", "500x400+10+10")
        self.assertEqual((sized.width, sized.height), (500, 400))

    def test_without_the_page_list_nothing_lies_over_the_page(self):
        for mode in ("0", "1", "2"):
            with self.subTest(expertmode=mode):
                pemu, win, area, clip, _ = self.open("2", "3x2in", "-expertmode", mode)
                scrolled = clip.parent
                over = [w for w in scrolled.parent.children if w.id != scrolled.id and w.mapped]
                self.assertEqual(over, [])
                self.assertEqual(scrolled.x, 0)
                self.assertEqual(pemu.stop(), 0)

    def test_a_page_wider_than_the_screen_keeps_the_window_on_it(self):
        for shrink in ("1", "2", "3"):
            with self.subTest(shrink=shrink):
                pemu, win, area, clip, bars = self.open(shrink, "letter")
                self.assertGreater(area.width, SCREEN_W - 2)
                self.assertLessEqual(win.abs_x + win.width + 2 * win.border, SCREEN_W)
                self.assertTrue(bars)
                for bar in bars:
                    self.assertLessEqual(bar.abs_x + bar.width, SCREEN_W, "scroll bar off the screen")
                    self.assertLessEqual(bar.abs_y + bar.height, SCREEN_H, "scroll bar off the screen")
                self.assertEqual(pemu.stop(), 0)


if __name__ == "__main__":
    unittest.main()
