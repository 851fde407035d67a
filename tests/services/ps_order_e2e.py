"""PostScript in page order, as a user sees it: pemu under Xvfb with a real
ghostscript child. What the DVI file sets after a PostScript drawing lies on
top of it; what it sets before, inside the drawing's box but off its ink,
stays. Both hold for rules and for the characters of a real font, at -s 1
and at the default shrink, and the PostScript ink stays as it is drawn
alone."""

import re
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

PAPER = "1.5x1.5in"
DEFAULT_SHRINK = 8
BLUE = (0, 0, 255)
RED = (255, 0, 0)
BLACK = (0, 0, 0)

# Both figures are 72 x 36 bp, shown an inch wide (rwi=720): 600 x 300
# pixels at -s 1.
FILL = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 72 36
0 0 1 setrgbcolor newpath 0 0 moveto 72 0 lineto 72 36 lineto 0 36 lineto closepath fill
"""
# A thin frame 3 bp inside the box: what lies within it is off its ink.
FRAME = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 72 36
1 0 0 setrgbcolor 0.5 setlinewidth newpath 3 3 moveto 69 3 lineto 69 33 lineto 3 33 lineto closepath stroke
"""
FIGURE = "psfile=%s llx=0 lly=0 urx=72 ury=36 rwi=720"

# Lower-left corners of the figures, pixels at -s 1 from the page's corner;
# a rule and two characters of cmr10 go inside each, 60 pixels up.
FILL_AT = (60, 360)
FRAME_AT = (60, 800)
RULE = (24, 200)  # height, width in pixels at -s 1
TEXT = "Ag"


def px(n):
    return dv.pixels_to_dvi(n)


def at(p, x, y):
    """Moves from the page's corner to pixel (x, y) at -s 1 (inside a push)."""
    p.push().right(px(x - 1)).down(px(y - 1))


def document(postscript=True, dvi=True):
    """The fill, then a rule and characters on it; a rule and characters,
    then the frame around them. Without postscript or without dvi the same
    page lacks the figures or the rest, which moves nothing."""
    doc = dv.DviWriter()
    doc.define_font(0, "cmr10")
    p = doc.page(1)
    p.font(0)
    if postscript:
        at(p, *FILL_AT)
        p.special(FIGURE % "fill.eps").pop()
    for x, y in (FILL_AT, FRAME_AT):
        if dvi:
            at(p, x + 60, y - 60)
            p.set_rule(px(RULE[0]), px(RULE[1])).pop()
            at(p, x + 320, y - 60)
            p.text(TEXT).pop()
        if postscript and (x, y) == FRAME_AT:
            at(p, *FRAME_AT)
            p.special(FIGURE % "frame.eps").pop()
    return doc


class PageOrder(xh.PemuTestCase):
    screen = (1400, 1200, 24)

    def setUp(self):
        super().setUp()
        xh.require_tool("gs", "ghostscript")
        xh.require_shared("texmf/fonts/pk/ljfour/public/cm/dpi600/cmr10.pk")
        self.tree = fg.TexmfTree(xh.shared_texmf())
        self.write_file("fill.eps", FILL)
        self.write_file("frame.eps", FRAME)

    def shown(self, doc, shrink, name):
        """The visible part of the page once the page, PostScript included,
        is drawn (the viewer says so after the child's answer)."""
        path = self.path(name)
        doc.write(path)
        pemu = self.start_pemu("-q", "-expertmode", "0", "-not1lib", "-s", str(shrink), "-offsets", "0in",
                               "-paper", PAPER, "-debug", "files", path)
        window = pemu.wait_window(title=re.compile("^pemuk:"))
        pemu.wait_output(re.compile(r"draw_page: page 0 drawn$", re.M), "stderr")
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), shrink)
        area = self.x.wait_child(window, width=w, height=h)
        img = self.x.wait_stable(area, visible=True)
        pemu.close()
        return img

    def assert_rules(self, img, shrink):
        """Both rules black in full where the DVI file puts them."""
        trace = dv.interpret(document().build().data, 0, fonts=self.tree, shrink=shrink, xoffset=0, yoffset=0)
        self.assertEqual(len(trace.rules), 2)
        ox, oy = img.origin
        for r, where in zip(trace.rules, ("on the fill", "inside the frame")):
            off = [(x, y) for y in range(r.y, r.y + r.h) for x in range(r.x, r.x + r.w)
                   if img.get(x - ox, y - oy)[:3] != BLACK]
            self.assertEqual(off[:5], [], "the rule %s: %d of its pixels are not black" % (where, len(off)))

    def assert_composed(self, full, ps, text, shrink):
        """The page with both is each pixel of the PostScript alone and of
        the DVI material alone, bit by bit (as the glyph contexts put black
        material onto what the window holds)."""
        self.assertEqual((full.width, full.height, full.origin), (ps.width, ps.height, ps.origin))
        self.assertEqual((full.width, full.height, full.origin), (text.width, text.height, text.origin))
        ox, oy = full.origin
        split = (FILL_AT[1] + FRAME_AT[1]) // 2 // shrink - oy  # rows above: the fill; below: the frame
        wrong = {"on the fill": [], "inside the frame": []}
        for y in range(full.height):
            for x in range(full.width):
                got = full.get(x, y)[:3]
                want = tuple(a & b for a, b in zip(ps.get(x, y)[:3], text.get(x, y)[:3]))
                if got != want:
                    wrong["on the fill" if y < split else "inside the frame"].append((x + ox, y + oy, got, want))
        for where, bad in wrong.items():
            self.assertEqual(bad[:5], [], "%s: %d pixels differ (x, y, shown, expected)" % (where, len(bad)))

    def check(self, shrink):
        full = self.shown(document(), shrink, "full.dvi")
        ps = self.shown(document(dvi=False), shrink, "ps.dvi")
        text = self.shown(document(postscript=False), shrink, "text.dvi")
        ox, oy = ps.origin
        self.assertEqual((ox, oy), (0, 0))
        self.assertGreater(ps.height * shrink, FRAME_AT[1], "the window shows only part of the page")
        # The figures are there: the fill's inside, the frame's left side.
        self.assertEqual(ps.get((FILL_AT[0] + 30) // shrink - ox, (FILL_AT[1] - 30) // shrink - oy)[:3], BLUE)
        frame_x = next(x for x in range(FRAME_AT[0] // shrink, (FRAME_AT[0] + 100) // shrink)
                       if ps.get(x - ox, (FRAME_AT[1] - 150) // shrink - oy)[:3] == RED)
        self.assertLess(frame_x * shrink, FRAME_AT[0] + 60, "the frame's ink reaches the rule")
        self.assert_rules(full, shrink)
        self.assert_composed(full, ps, text, shrink)
        return full, text

    def test_at_full_size(self):
        full, text = self.check(1)
        # The characters where the DVI file puts them, as the font has them.
        expected = ri.render_page(document(postscript=False), 0, fonts=self.tree, xoffset=0, yoffset=0).black
        ox, oy = text.origin
        inside = (2 - ox, 2 - oy, text.width - 4, text.height - 4)  # not the page's frame
        ri.assert_same(self, text, expected, offset=(-ox, -oy), region=inside)

    def test_at_the_default_shrink(self):
        self.check(DEFAULT_SHRINK)


if __name__ == "__main__":
    unittest.main()
