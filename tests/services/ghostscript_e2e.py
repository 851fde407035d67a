"""PostScript as a user meets it: pemu under Xvfb with a real ghostscript
child drawing into the page window. Literal code and figure files land at
the current point; compressed figures, headers, safe mode, shell specials,
the child's output, its death, a hung child and a missing interpreter."""

import os
import re
import shutil
import signal
import subprocess
import unittest

import dvigen as dv
import xharness as xh

PAPER = "1.5x1in"  # 900 x 600 pixels at -s 1
BLUE = (0, 0, 255)
RED = (255, 0, 0)
DEBUG_PS = str(0x20)

FIGURE = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 72 36
0 0 1 setrgbcolor newpath 0 0 moveto 72 0 lineto 72 36 lineto 0 36 lineto closepath fill
"""


def px(n):
    return dv.pixels_to_dvi(n)


def blue_square(size=50):
    return ("gsave 0 0 1 setrgbcolor 0 0 rmoveto %d 0 rlineto 0 %d rlineto %d 0 rlineto closepath fill "
            "grestore" % (size, size, -size))


def colour_box(img, colour):
    """(x0, y0, x1, y1) of the pixels of that colour (inclusive), or None."""
    xs, ys = [], []
    for y in range(img.height):
        for x in range(img.width):
            if img.get(x, y)[:3] == colour:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def gs_children(pemu_pid):
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(pemu_pid)], capture_output=True, text=True).stdout
    return [int(line.split()[0]) for line in out.splitlines() if line.split()[1:] == ["gs"]]


class PostScriptCase(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_tool("gs", "ghostscript")

    def document(self, *specials, at=(100, 200), pages=1):
        """A page with the specials at pixel (at) of the drawing area at -s 1 and -offsets 0."""
        doc = dv.DviWriter()
        for n in range(pages):
            p = doc.page(n + 1)
            p.push().right(px(at[0] - 1)).down(px(at[1] - 1))
            for s in specials:
                p.special(s)
            p.pop()
        return doc

    def open(self, doc, *options, name="doc.dvi", shrink="1"):
        path = self.path(name)
        doc.write(path)
        pemu = self.start_pemu("-q", "-expertmode", "0", "-s", shrink, "-offsets", "0in", "-paper", PAPER,
                               *options, path)
        window = pemu.wait_window(title=re.compile("^pemuk:"))
        return pemu, window

    def area(self, window, shrink=1):
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), shrink)
        return self.x.wait_child(window, width=w, height=h)

    def wait_colour(self, window, colour, shrink=1):
        area = self.area(window, shrink)
        img = self.x.wait_image(area, lambda im: colour_box(im, colour) is not None, visible=True)
        return colour_box(img, colour)


class LiteralAndFigure(PostScriptCase):
    def test_literal_fill_lands_at_the_current_point(self):
        pemu, window = self.open(self.document("ps: " + blue_square()))
        self.assertEqual(self.wait_colour(window, BLUE), (100, 200, 149, 249))
        self.assertEqual(len(gs_children(pemu.pid)), 1)
        self.assertNotIn("gs:", pemu.stdout)


if __name__ == "__main__":
    unittest.main()
