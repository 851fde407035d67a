"""A page is given up for a more important request and drawn again whole:
SIGUSR1 (reload) while a page of 50,000 rules is drawn is served at once;
on a page that takes seconds to draw, a reload or a key press is served
in a small part of that time, and the page then completes."""

import re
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



# The slow page: a million rules over one square, then a small mark that
# shows the page is complete; page 2 has another mark only, where page 1
# has nothing.
SLOW_PAPER = "1x1in"
DONE_MARK = (371, 351)  # a pixel of the last rule on page 1
PAGE2_MARK = (470, 500)


def slow_document(rules=1000000):
    doc = dv.DviWriter()
    p = doc.page()
    p.down(dv.pixels_to_dvi(260))
    start = len(p.buf)
    p.put_rule(dv.pixels_to_dvi(250), dv.pixels_to_dvi(250))
    p.raw(bytes(p.buf[start:]) * (rules - 1))
    p.right(dv.pixels_to_dvi(300)).down(dv.pixels_to_dvi(40))
    p.set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(20))
    p2 = doc.page()
    p2.down(dv.pixels_to_dvi(450)).right(dv.pixels_to_dvi(400))
    p2.set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(20))
    return doc


def black(im, at):
    return im.get(*at) == (0, 0, 0)


class SlowPage(xh.PemuTestCase):
    def test_reload_and_key_are_served_in_a_fraction_of_the_drawing_time(self):
        pemu, win = self.open_dvi(slow_document(), "-s", "1", "-expertmode", "0", "-paper", SLOW_PAPER,
                                  "-offsets", "0.1in")
        w, h = dv.page_pixel_size(*dv.paper_pixels(SLOW_PAPER), 1)
        area = self.x.wait_child(win, min_width=w, min_height=h)
        long_wait = 30 * xh.DEFAULT_TIMEOUT

        def wait_drawing(done):
            """Until the page is complete (done) or cleared for a new drawing."""
            self.x.wait_image(area, lambda im: black(im, DONE_MARK) == done, timeout=long_wait)
            return time.monotonic()

        def reload(n):
            pemu.signal(signal.SIGUSR1)
            pemu.wait_output(re.compile("(File reloaded.*){%d}" % n, re.S), stream="stdout", timeout=long_wait)

        wait_drawing(True)
        whole = self.x.capture(area)
        self.assertFalse(black(whole, PAGE2_MARK))

        # How long the page takes when nothing interrupts it.
        reload(1)
        started = wait_drawing(False)
        drawing_time = wait_drawing(True) - started
        self.assertGreater(drawing_time, 2.0, "the page draws too fast to show an interruption: make it larger")

        # A reload in the middle of the drawing.
        reload(2)
        wait_drawing(False)
        sent = time.monotonic()
        reload(3)
        served = time.monotonic() - sent
        self.assertLess(served, drawing_time / 10, "reload served after %.2f s of a %.2f s drawing"
                        % (served, drawing_time))
        wait_drawing(True)
        self.assertEqual(self.x.capture(area).rgb, whole.rgb)

        # A key press in the middle of the drawing: the next page shows
        # (seen on the screen, behind what the server still has to draw).
        reload(4)
        wait_drawing(False)
        sent = time.monotonic()
        self.x.key(win, "n")
        page2 = self.x.wait_image(area, lambda im: black(im, PAGE2_MARK), timeout=long_wait)
        served = time.monotonic() - sent
        self.assertLess(served, drawing_time / 5, "next page shown after %.2f s of a %.2f s drawing"
                        % (served, drawing_time))
        self.assertFalse(black(page2, DONE_MARK))


if __name__ == "__main__":
    unittest.main()
