"""A real document with real fonts: every page of tutorial.dvi draws with
the 600 dpi PK fonts of the shared tree, nothing missing, and its glyphs
land where the file puts them."""

import os
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")
CROP = (3200, 1800)


class Tutorial(unittest.TestCase):
    def setUp(self):
        xh.require_file(RENDER, "pemu-render (build the tests)")
        self.dvi = xh.shared_dvi("tutorial.dvi")
        self.texmf = xh.shared_texmf()
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.texmf_env(self.texmf))

    def render(self, *args):
        # the kit reads pixel fonts only
        return subprocess.run([RENDER, "-not1lib"] + list(args), env=self.env, capture_output=True, text=True, timeout=300)

    def test_every_page_draws_without_missing_fonts_or_characters(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = self.render("-allpages", "-crop", "10", "10", self.dvi, "0", os.path.join(tmp, "p.pbm"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("Can't find", r.stderr + r.stdout)
        self.assertNotIn("not defined", r.stderr)
        self.assertNotIn("left blank", r.stderr)

    def test_glyphs_land_where_the_file_says(self):
        tree = fg.TexmfTree(self.texmf)
        for page in (0, 31):
            with self.subTest(page=page):
                trace = dv.interpret(self.dvi, page, fonts=tree)
                self.assertFalse(trace.missing_fonts or trace.missing_chars)
                self.assertGreater(len(trace.glyphs), 50)
                expected = ri.render_trace(trace)
                with tempfile.TemporaryDirectory() as tmp:
                    out = os.path.join(tmp, "p.pbm")
                    r = self.render("-crop", str(CROP[0]), str(CROP[1]), self.dvi, str(page), out)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    with open(out, "rb") as f:
                        img = ri.read_ppm(f.read())
                inside = {p for p in expected if p[0] < CROP[0] and p[1] < CROP[1]}
                self.assertGreater(len(inside), 1000)
                ri.assert_same(self, img, inside, region=(1, 1, CROP[0] - 1, CROP[1] - 1))
                # a few glyphs, each at its reference point
                ink = img.ink()
                for g in trace.glyphs[:5]:
                    left, top = g.x - g.glyph.hoff, g.y - g.glyph.voff
                    for (cx, cy) in list(g.glyph.ink())[:3]:
                        if left + cx < CROP[0] and top + cy < CROP[1]:
                            self.assertIn((left + cx, top + cy), ink)


if __name__ == "__main__":
    unittest.main()
