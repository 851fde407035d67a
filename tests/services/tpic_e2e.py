"""tpic graphics as a user meets them: pemu under Xvfb at -s 1 on kit pages.
A figure measured against an independent rendering (dvisvgm, then
rsvg-convert); dashes and dots where they belong; the warnings and the page
going on after them; a page given up by key presses in the middle of a long
path, and drawn by many exposures, ends as drawn whole; hostile numbers."""

import math
import re
import struct
import unittest

import dvigen as dv
import xharness as xh
from specials_e2e import Viewer, reference_pages

PAPER = "1.5x1in"  # 900 x 600 pixels
PAPER_BP = (108, 72)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

# Milli-inches from the DVI origin, which is pixel (1, 1) of the drawing area.
POLYGON = ["pa 100 100", "pa 500 100", "pa 500 350", "pa 100 350", "pa 100 100", "fp"]
DASHED = ["pa 100 450", "pa 700 450", "da 0.1"]
DOTTED = ["pa 100 550", "pa 700 550", "dt 0.05"]
ELLIPSE = ["ar 1100 250 250 150 0 6.283"]
HALF_ARC = ["ar 1100 650 250 150 0 3.14159"]
WRAPPED_ARC = ["ar 300 800 150 150 4.71239 1.5708"]  # from the top through angle 0 to the bottom
SPLINE = ["pa 550 680", "pa 650 950", "pa 780 680", "sp"]
FIGURE = POLYGON + DASHED + DOTTED + ELLIPSE + HALF_ARC + WRAPPED_ARC + SPLINE


def pixels(mi):
    return int(mi * 0.6 + 0.5) + 1


def page_of(specials, marker=False):
    doc = dv.DviWriter()
    p = doc.page()
    for s in specials:
        p.special(s)
    if marker:  # a 10 x 10 rule at (800, 500) pixels: the page went on
        p.right(dv.pixels_to_dvi(800)).down(dv.pixels_to_dvi(500)).set_rule(dv.pixels_to_dvi(10),
                                                                            dv.pixels_to_dvi(10))
    return doc


def ink(img):
    ox, oy = img.origin
    return {(x + ox - 1, y + oy - 1) for y in range(img.height) for x in range(img.width)
            if img.get(x, y) not in (WHITE,) and 0 < x + ox < 901 and 0 < y + oy < 601}


def within(points, p, r):
    return any((p[0] + i, p[1] + j) in points for i in range(-r, r + 1) for j in range(-r, r + 1))


def has_marker(im):
    return im.get(805 - im.origin[0] + 1, 495 - im.origin[1] + 1) == BLACK


def drawn_image(v, condition=lambda im: ink(im)):
    """The page once condition holds and the drawing has settled."""
    v.x.wait_image(v.area(), condition, visible=True)
    return v.image()


class Figure(xh.PemuTestCase):
    def open(self, doc, *options):
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER, *options)
        v.wait_drawn(0)
        return v

    def test_the_figure_lies_on_the_reference_stroke(self):
        v = self.open(page_of(FIGURE))
        drawn = ink(drawn_image(v))
        # dvisvgm draws dashes and dots its own way, and arcs other than from
        # angle 0 mirrored: the reference has solid lines there, and the
        # wrapped arc is measured against its circle below.
        ref_doc = page_of(POLYGON + DASHED[:2] + ["fp"] + DOTTED[:2] + ["fp"] + ELLIPSE + HALF_ARC + SPLINE)
        w, h, rows = reference_pages(self, self.write_dvi(ref_doc, "ref.dvi"), 1, PAPER_BP)[0]
        stroke = {(x, y) for y in range(h) for x in range(w) if rows[y][x][3] >= 128}
        self.assertGreater(len(stroke), 10000)

        def on_wrapped_arc(p):
            return p[0] < 290 and p[1] > 380

        # Every drawn pixel within 2 pixels of the stroke.
        far = [p for p in drawn if not on_wrapped_arc(p) and not within(stroke, p, 2)]
        self.assertEqual(far[:10], [])
        # The stroke (1bp, 8 pixels wide) has a drawn pixel within 2 pixels of
        # its middle all along, but where dashes and dots leave gaps; the
        # chords of the half arc (21 a round) cut up to 3.3 pixels inside it.
        def reach(p):
            return 8 if p[0] > 480 and p[1] > 380 else 6

        gaps = [p for p in stroke if not (250 <= p[1] <= 350 and p[0] < 440) and not within(drawn, p, reach(p))]
        self.assertEqual(gaps[:10], [])

        # The wrapped arc: on its circle (radius 90 pixels about (180, 480)),
        # within its chords' reach, and through angle 0, not angle pi.
        arc = [p for p in drawn if on_wrapped_arc(p)]
        self.assertGreater(len(arc), 250)
        for p in arc:
            self.assertLess(abs(math.hypot(p[0] - 180, p[1] - 480) - 90), 5, p)
            self.assertGreaterEqual(p[0], 178, p)

        # Dashes: 4 of 0.1 inch on 0.6 inch (60 pixels, gaps of 40); dots: 13,
        # 30 pixels apart; single pixels.
        def runs(y):
            xs = sorted(x for x, yy in drawn if yy == y)
            out = []
            for x in xs:
                if out and out[-1][1] == x - 1:
                    out[-1][1] = x
                else:
                    out.append([x, x])
            return out

        y = pixels(450) - 1
        self.assertEqual(runs(y), [[60, 120], [160, 220], [260, 320], [360, 420]])
        y = pixels(550) - 1
        self.assertEqual(runs(y), [[60 + 30 * i, 60 + 30 * i] for i in range(13)])
        self.assertEqual(len([p for p in drawn if abs(p[1] - y) <= 3]), 13)

    def test_warnings_draw_nothing_else_and_the_page_goes_on(self):
        doc = page_of(["pn x", "pa 0 0", "da 0.1", "pa 1000 0", "fp", "pa 0 100", "pa 100 100", "dt 0",
                       "ip", "ar 1 2 3", "pa 1 x", "ar 0 0 9 9 0 nan"], marker=True)
        v = self.open(doc)
        drawn = ink(drawn_image(v, has_marker))
        self.assertEqual(re.findall(r"^pemu: Warning: .*$", v.pemu.stderr, re.M), [
            "pemu: Warning: invalid .ps command format:  x",
            "pemu: Warning: invalid conditions for dotted/dashed line",
            "pemu: Warning: invalid conditions for dotted/dashed line",
            "pemu: Warning: invalid arc specification:  1 2 3",
            "pemu: Warning: Malformed path command",
            "pemu: Warning: invalid arc specification:  0 0 9 9 0 nan"])
        # The path the refused "da" kept is drawn by "fp"; nothing else but
        # the marker.
        line = {(x, 0) for x in range(0, 601)}
        marker = {(x, y) for x in range(800, 810) for y in range(491, 501)}
        self.assertEqual(drawn, line | marker)
        self.assertTrue(v.pemu.running())

    def test_hostile_numbers_leave_the_viewer_drawing(self):
        doc = page_of(["ar 0 0 100 100 0 100", "ar 0 0 -5 -5 0 7", "ar 0 0 9 9 1e30 2e30",
                       "pa 0 0", "pa 10000 0", "da 1e-30", "pa 0 0", "pa 10000 0", "dt 1e-30",
                       "pa 2000000000 0", "pa -2000000000 300", "pa 0 -2000000000", "fp",
                       "pa 0 0", "pa 1000000000 0", "pa 0 1000000000", "pa -1000000000 500", "sp"], marker=True)
        v = self.open(doc)
        drawn_image(v, has_marker)
        self.assertTrue(v.pemu.running())
        self.assertNotIn("Fatal", v.pemu.stderr)

    def test_colour_and_shrink(self):
        doc = page_of(["color push rgb 1 0 0", "pa 0 0", "pa 1000 0", "pa 1000 500", "fp", "color pop",
                       "pa 0 200", "pa 800 600", "fp"])
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER, "-s", "4")
        v.wait_drawn(0)
        v.size = dv.page_pixel_size(*dv.paper_pixels(PAPER), 4)
        img = drawn_image(v)
        colours = {}
        for y in range(img.height):
            for x in range(img.width):
                c = img.get(x, y)
                if c != WHITE and 0 < x + img.origin[0] < v.size[0] - 1 and 0 < y + img.origin[1] < v.size[1] - 1:
                    colours.setdefault(c, set()).add((x + img.origin[0], y + img.origin[1]))
        self.assertEqual(set(colours), {(255, 0, 0), BLACK})
        red, black = colours[(255, 0, 0)], colours[BLACK]
        # 600 by 300 pixels at shrink 1 are 150 by 75 at 4, one pixel wide.
        self.assertEqual(len(red), 151 + 75)
        self.assertEqual(len({x for x, _ in black}), len(black))
        self.assertEqual(len(black), 121)


def long_path_document():
    """Page 1: 200 points, each after 2,000 small rules (drawing steps), then
    the path drawn and a marker; page 2: a rule."""
    doc = dv.DviWriter()
    p = doc.page()
    rules = dv.DviCommands()
    for i in range(40):
        rules.put_rule(dv.pixels_to_dvi(1), dv.pixels_to_dvi(1)).right(dv.pixels_to_dvi(1))
    rules.right(dv.pixels_to_dvi(-40))
    block = bytes(rules.buf) * 50
    p.push().right(dv.pixels_to_dvi(820)).down(dv.pixels_to_dvi(20))
    for i in range(200):
        p.raw(block)
        p.special("pa %d %d" % (i * 7 % 1300, 30 + i * 4 + (i % 2) * 40))
    p.pop()
    p.special("fp")
    p.right(dv.pixels_to_dvi(800)).down(dv.pixels_to_dvi(500)).set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(10))
    doc.page().set_rule(dv.pixels_to_dvi(5), dv.pixels_to_dvi(5))
    return doc


class GivenUp(xh.PemuTestCase):
    def test_key_presses_and_exposures_end_in_the_whole_page(self):
        v = Viewer(self, self.write_dvi(long_path_document()), "-paper", PAPER)
        v.wait_drawn(0)
        whole = drawn_image(v, has_marker)
        area = v.area()
        slow = 10 * xh.DEFAULT_TIMEOUT
        # Next page and back while the page is drawn, again and again.
        for _ in range(4):
            v.keys("n", "p")
            v.wait_drawn(0)
        v.x.wait_image(area, lambda im: im.rgb == whole.rgb, visible=True, timeout=slow)
        self.assertTrue(v.pemu.running())
        self.assertNotIn("Too many points", v.pemu.stderr)

        # Ten exposures of all of it, each cleared first.
        conn = self.x.conn
        for _ in range(10):
            conn.request(61, 1, struct.pack("<I", area.id) + struct.pack("<hhHH", 0, 0, 0, 0), False)
            conn.sync()
            v.x.wait_image(area, lambda im: im.rgb == whole.rgb, visible=True, timeout=slow)
        self.assertTrue(v.pemu.running())


if __name__ == "__main__":
    unittest.main()
