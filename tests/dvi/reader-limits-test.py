"""Inputs that ask for more than can be drawn: font definitions at
resolutions no pixel font has, glyphs of tens of thousands of pixels, and a
page of the largest extent a postamble can give. Each is refused or bounded
at once, with a message, in pemu-render and in the viewer's window."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")
TOO_FINE = re.compile(r"^pemu: Error: Font ktest would need (\d+) dpi, more than any pixel font has "
                      r"\(at most 20000\); its characters will be left blank\.$", re.M)
BIGGEST = 16384


def huge_glyph_gf(w, h):
    """A GF font whose glyph A claims w x h pixels in its BOC and paints
    four (the kit paints what it has, so the claim goes in afterwards)."""
    g = fg.Glyph(ord("A"), ["##", "##"], gf_form="boc")
    f = fg.PixelFont()
    f.add(g)
    data = f.gf()
    claim = fg.Glyph(ord("A"), ["."], gf_form="boc")
    claim.width, claim.height, claim.voff = w, h, 0
    boc = fg._gf_boc(g, -1)
    assert data.count(boc) == 1
    return data.replace(boc, fg._gf_boc(claim, -1))


def glyph_page(font_name="ktest"):
    doc = dv.DviWriter()
    doc.define_font(0, font_name)
    doc.page().down(dv.pixels_to_dvi(60)).font(0).text("A")
    return doc


class RenderCase(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(RENDER):
            self.skipTest("pemu-render not built")
        self.tmp = tempfile.mkdtemp(prefix="pemu-limits-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.tree = fg.FontTree(os.path.join(self.tmp, "texmf"))

    def render(self, data, *options, env=None):
        path = os.path.join(self.tmp, "doc.dvi")
        with open(path, "wb") as f:
            f.write(data)
        out = os.path.join(self.tmp, "page.pbm")
        e = fg.without_tex_variables(os.environ)
        e.update(self.tree.env())
        e.update(env or {})
        r = subprocess.run([RENDER] + list(options) + [path, "0", out], env=e, capture_output=True,
                           text=True, timeout=120)
        image = None
        if r.returncode == 0:
            with open(out, "rb") as f:
                image = f.read()
        return r, image


class AbsurdResolutions(RenderCase):
    def test_definitions_beyond_any_pixel_font_are_blank_without_a_file_search(self):
        self.tree.add_pk("ktest", fg.pattern_font("A"))
        cases = [
            # (what, scale, design size)
            ("600,000 dpi", dv.pt(10000), dv.pt(10)),
            ("scale 2^31, design size 1", 2 ** 31, 1),
            ("the largest scale over the smallest design size", 2 ** 32 - 1, 1),
        ]
        for what, scale, design in cases:
            dpi = 0.001 * scale / design * 1000 * 600
            with self.subTest(what):
                doc = dv.DviWriter()
                doc.define_font(0, "ktest", scale=scale, design=design)
                doc.page().font(0).text("A")
                r, image = self.render(doc.data(), "-s", "8", env={"KPATHSEA_DEBUG": "32"})
                self.assertEqual(r.returncode, 0, r.stderr)
                m = TOO_FINE.search(r.stderr)
                self.assertTrue(m, r.stderr)
                self.assertAlmostEqual(int(m.group(1)), dpi, delta=1)
                searches = [l for l in r.stderr.splitlines() if l.startswith("kdebug:") and "ktest" in l]
                self.assertEqual(searches, [])
                self.assertNotIn("runtime error", r.stderr)

    def test_the_bound_itself_is_still_searched(self):
        self.tree.add_pk("ktest", fg.pattern_font("A"), dpi=19800)
        doc = dv.DviWriter()
        doc.define_font(0, "ktest", scale=dv.pt(330), design=dv.pt(10))
        doc.page().font(0).text("A")
        r, image = self.render(doc.data(), "-s", "16")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIsNone(TOO_FINE.search(r.stderr), r.stderr)
        self.assertNotIn("Can't find font", r.stderr)


class HugeGlyphs(RenderCase):
    def test_glyphs_beyond_the_bound_are_font_errors(self):
        for w, h in [(65535, 65535), (BIGGEST + 1, 2), (2, BIGGEST + 1)]:
            with self.subTest(size=(w, h)):
                self.tree = fg.FontTree(os.path.join(self.tmp, "texmf-%dx%d" % (w, h)))
                self.tree.add_gf("ktest", fg.PixelFont(), data=huge_glyph_gf(w, h))
                r, _ = self.render(glyph_page().data(), "-s", "2")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertRegex(r.stderr, r"pemu: Fatal error: Character 65 too large \(%d x %d, max is "
                                 r"16384 x 16384\) in file ktest\n" % (w, h))

    def test_a_glyph_at_the_bound_draws(self):
        self.tree.add_gf("ktest", fg.PixelFont(), data=huge_glyph_gf(BIGGEST, 4))
        r, image = self.render(glyph_page().data(), "-s", "4", "-nogrey")
        self.assertEqual(r.returncode, 0, r.stderr)


class LargestPage(RenderCase):
    def test_a_page_of_the_largest_extent_is_drawn_in_a_bounded_image(self):
        doc = dv.DviWriter()
        doc.page().set_rule(dv.pixels_to_dvi(4), dv.pixels_to_dvi(4))
        data = doc.data(max_h=2 ** 31 - 1, max_v=2 ** 31 - 1)
        r, image = self.render(data)
        self.assertEqual(r.returncode, 0, r.stderr)
        header = image.split(b"\n", 2)
        self.assertEqual(header[0], b"P4")
        w, h = map(int, header[1].split())
        self.assertEqual(w, BIGGEST)
        self.assertEqual(h, 2 ** 26 // BIGGEST)


class InTheWindow(xh.PemuTestCase):
    def test_an_absurd_resolution_leaves_the_fonts_blank_and_opens_the_window(self):
        tree = self.font_tree()
        tree.add_pk("ktest", fg.pattern_font("A"))
        pemu, win = self.open_dvi(glyph_page(), "-p", "100000", texmf=tree)
        pemu.wait_output(TOO_FINE)
        self.assertTrue(pemu.running())

    def test_the_window_survives_a_glyph_at_the_bound(self):
        tree = self.font_tree()
        tree.add_gf("ktest", fg.PixelFont(), data=huge_glyph_gf(BIGGEST, 2048))
        # Its grey image at -s 2 is 32 MB: more than one request can carry.
        pemu, win = self.open_dvi(glyph_page(), "-s", "2", "-paper", "3x2in", "-offsets", "0.1in", texmf=tree)
        area = self.x.wait_child(win, min_width=100, min_height=100)
        self.x.wait_image(area, lambda im: im.ink(), visible=True)
        self.x.wait_stable(area, visible=True)
        self.assertTrue(pemu.running(), pemu.stderr)
        self.assertIn(win.id, [w.id for w in self.x.toplevels()])

    def test_a_glyph_beyond_the_bound_ends_with_the_font_error(self):
        tree = self.font_tree()
        tree.add_gf("ktest", fg.PixelFont(), data=huge_glyph_gf(65535, 65535))
        pemu = self.start_pemu("-s", "2", self.write_dvi(glyph_page()), texmf=tree)
        self.assertEqual(pemu.wait_exit(), 1, pemu.stderr)
        self.assertIn("Fatal error: Character 65 too large (65535 x 65535, max is 16384 x 16384)", pemu.stderr)


if __name__ == "__main__":
    unittest.main()
