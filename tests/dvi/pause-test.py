"""The pause special as a user meets it: with -pause a page shows up to its
first pause, and each space shows one more part; then space goes on to the
next page."""
import re
import unittest

import dvigen as dv
import xharness as xh

PAPER = "3x2in"


def paused_document():
    doc = dv.DviWriter()
    p = doc.page(1)
    for part in range(3):
        if part:
            p.special("pemu:pause")
        p.push().right(dv.pixels_to_dvi(100 * part)).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(40)).pop()
    doc.page(2).set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(10))
    return doc


class Pause(xh.PemuTestCase):
    def open(self, *args):
        pemu, win = self.open_dvi(paused_document(), "-s", "2", "-paper", PAPER, "-offsets", "0.2in",
                                  "-expertmode", "0", "-debug", "files", *args)
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 2)
        area = self.x.wait_child(win, width=w, height=h)
        return pemu, area

    @staticmethod
    def parts_shown(img):
        # rule n covers x 60+50n .. 80+50n, y 40 .. 60 at shrink 2
        return [img.get(70 + 50 * n, 50) != img.background() for n in range(3)]

    def wait_parts(self, area, expected):
        return self.x.wait_image(area, lambda im: self.parts_shown(im) == expected, visible=True)

    def test_each_space_shows_one_more_part(self):
        pemu, area = self.open("-pause")
        self.wait_parts(area, [True, False, False])
        self.x.key(area, "space")
        self.wait_parts(area, [True, True, False])
        self.x.key(area, "space")
        self.wait_parts(area, [True, True, True])
        self.x.key(area, "space")
        xh.wait_for(lambda: "redraw_page: current_page = 1" in pemu.stderr, what="the next page")

    def test_without_pause_the_whole_page_shows(self):
        pemu, area = self.open()
        self.wait_parts(area, [True, True, True])
        self.assertFalse(re.search(r"current_page = 1", pemu.stderr))


if __name__ == "__main__":
    unittest.main()
