"""A damaged page under Xvfb: its format error ends the drawing of that page
only. The message goes to standard error, the status line (standard output
with -expertmode 0) and a popup; the viewer stays, the other pages draw, and
a reload of the mended file draws the page."""

import re
import signal
import unittest

import dvigen as dv
import refimage as ri
import xharness as xh

PAPER = "3x2in"
OFFSET = 60
PAGES = 5
BROKEN = 2  # the third page


def good_page(p, k):
    # a rule of its own width per page, so that each page shows which it is
    p.push().set_rule(dv.pixels_to_dvi(12), dv.pixels_to_dvi(20 + 15 * k)).pop()


def document(damage=None):
    doc = dv.DviWriter()
    for k in range(PAGES):
        p = doc.page()
        good_page(p, k)
        if k == BROKEN and damage is not None:
            damage(p)
    return doc


# What breaks the page, and the message (behind the program name) that says
# where, as a regular expression; None for the file's offset of the fault.
DAMAGE = [
    ("stray POP", lambda p: p.pop(), r"dvi-draw\.cpp:\d+: draw_part: more POPs than PUSHes, offset %d"),
    ("undefined opcode", lambda p: p.raw(bytes([252])), r"unknown op-code 252, offset %d"),
    ("character before any font", lambda p: p.set_char(65),
     r"set_no_char: attempt to set character of unknown font, offset %d"),
]


class DamagedPage(xh.PemuTestCase):
    def start(self, doc, *args):
        path = self.write_dvi(doc, "doc.dvi")
        pemu = self.start_pemu("-q", "-expertmode", "0", "-s", "1", "-paper", PAPER, "-offsets", "0.1in",
                               *args, path)
        win = pemu.wait_window()
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
        return pemu, win, self.x.wait_child(win, width=w, height=h)

    def wait_page(self, area, doc, k):
        expected = ri.render_page(doc, k, fonts=None, xoffset=OFFSET, yoffset=OFFSET).black

        def shows(im):
            # within the page frame
            region = (1 - im.origin[0], 1 - im.origin[1], im.width - 2, im.height - 2)
            return not ri.compare(im, expected, offset=(-im.origin[0], -im.origin[1]), region=region)
        self.x.wait_image(area, shows, visible=True)

    def close_error_popup(self):
        popup = self.x.wait_popup("Pemu Error")
        self.x.key(popup, "Escape")
        self.x.wait_gone(popup)

    def test_the_viewer_outlives_a_damaged_page(self):
        for what, damage, message in DAMAGE:
            with self.subTest(what):
                doc = document(damage)
                fault = doc.build().bop_offsets[BROKEN] + 45 + len(document().pages[BROKEN].buf)
                pattern = "^pemu: " + message % fault + "$"
                pemu, win, area = self.start(doc)
                self.wait_page(area, doc, 0)
                self.x.key(area, "n", "n")
                pemu.wait_output(re.compile(pattern, re.M), stream="stderr")
                pemu.wait_output(re.compile("^pemu: Page 3: " + message % fault + "$", re.M), stream="stdout")
                self.close_error_popup()
                self.assertTrue(pemu.running())

                self.x.key(area, "n")
                self.wait_page(area, doc, 3)
                self.x.key(area, "p", "p")
                self.wait_page(area, doc, 1)
                # Back on the page: the status line again, no second report.
                self.x.key(area, "n")
                xh.wait_for(lambda: len(re.findall("^pemu: Page 3: ", pemu.stdout, re.M)) >= 2,
                            what="the status line on the second visit")
                self.assertEqual(len(re.findall(pattern, pemu.stderr, re.M)), 1, pemu.stderr)
                self.assertEqual(self.x.find_windows(title="Pemu Error"), [])

                mended = document()
                self.write_dvi(mended, "doc.dvi")
                pemu.signal(signal.SIGUSR1)
                pemu.wait_output("pemu: File reloaded.\n", stream="stdout")
                self.wait_page(area, mended, BROKEN)
                self.assertEqual(pemu.stop(), 0)

    def test_a_damaged_page_asked_for_at_start_up_still_opens_the_window(self):
        doc = document(lambda p: p.pop())
        pemu, win, area = self.start(doc, "+3")
        self.close_error_popup()
        self.x.key(area, "n")
        self.wait_page(area, doc, 3)
        self.assertEqual(pemu.stop(), 0)


if __name__ == "__main__":
    unittest.main()
