"""A page is given up for a more important request and drawn again whole:
SIGUSR1 (reload) while a page of 50,000 rules is drawn is served at once."""

import signal
import time
import unittest

import dvigen as dv
import refimage as ri
import xharness as xh

PAPER = "3x2in"


def grid_of_rules(rows=200, cols=250):
    doc = dv.DviWriter()
    p = doc.page()
    for row in range(rows):
        p.push()
        p.down(dv.pixels_to_dvi(3 * row))
        for _ in range(cols):
            p.put_rule(dv.pixels_to_dvi(2), dv.pixels_to_dvi(2))
            p.right(dv.pixels_to_dvi(3))
        p.pop()
    return doc


class InterruptedDrawing(xh.PemuTestCase):
    def test_reload_signal_is_served_while_drawing_and_the_page_completes(self):
        doc = grid_of_rules()
        # Without a status line the viewer's messages go to standard output.
        pemu, win = self.open_dvi(doc, "-s", "1", "-expertmode", "0", "-paper", PAPER, "-offsets", "0.1in")
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
        # The drawing area: at least the page (the document may be larger).
        area = self.x.wait_child(win, min_width=w, min_height=h)
        expected = ri.render_page(doc, 0, fonts=None, xoffset=60, yoffset=60).black
        self.assertEqual(len(expected), 50000 * 4)
        self.x.wait_image(area, lambda im: im.ink(), visible=True)

        # Each reload redraws the page; the signals that follow land in
        # those drawings.
        for n in range(1, 6):
            sent = time.monotonic()
            pemu.signal(signal.SIGUSR1)
            xh.wait_for(lambda: pemu.stdout.count("File reloaded.") >= n, timeout=1.0,
                        what="reload %d served" % n)
            self.assertLess(time.monotonic() - sent, 1.0)
            time.sleep(0.005 * n)  # vary where in the drawing the next one lands

        img = self.x.wait_stable(area, visible=True)
        # Inside the page frame, right of where the (hidden) page list's
        # place may cover the drawing area.
        left = 100
        ri.assert_same(self, img, expected, offset=(-img.origin[0], -img.origin[1]),
                       region=(left, 1, img.width - left, img.height - 1))
        self.assertGreater(len([p for p in expected if p[0] >= left]), 150000)
        self.assertTrue(pemu.running())


if __name__ == "__main__":
    unittest.main()
