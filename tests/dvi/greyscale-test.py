"""Shrunk pages as the viewer draws them, without a display (pemu-render):
the grey levels of a fixture glyph whose bands hold 1 to 4 set pixels,
1-bit shrinking with a density threshold, glyphs whose reference point lies
outside their bitmap, colours other than black and white, and the shared
documents at the default settings, every grey pixel where the document's
glyphs put it."""

import os
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

from grey_oracle import (DEFAULT_SHRINK, RENDER, WHITE, expected_grey_page, fixture_font,
                         frame_of, level, on_frame, render_offscreen)

OFFSET = 60


class Render(unittest.TestCase):
    def setUp(self):
        xh.require_file(RENDER, "pemu-render (build the tests)")
        self.tmp = tempfile.mkdtemp(prefix="pemu-grey-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def render(self, path, page, *options, env):
        return render_offscreen(path, page, *options, env=env)


class FixturePages(Render):
    def setUp(self):
        super().setUp()
        self.tree = fg.FontTree(os.path.join(self.tmp, "texmf"))
        self.font = fixture_font()
        self.tree.add_pk("kgrey", self.font)
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(self.tree.env())

    def page(self, text):
        doc = dv.DviWriter()
        doc.define_font(0, "kgrey")
        p = doc.page()
        p.down(dv.pixels_to_dvi(40))
        for c in text:
            p.font(0).text(c).right(dv.pixels_to_dvi(30))
        path = os.path.join(self.tmp, "doc.dvi")
        doc.write(path)
        return doc, path

    def draw(self, text, s, *options):
        doc, path = self.page(text)
        img, _ = self.render(path, 0, "-s", str(s), "-offset", str(OFFSET), "-crop", "200", "100", *options,
                             env=self.env)
        trace = dv.interpret(doc, 0, fonts=self.tree, shrink=s, xoffset=OFFSET, yoffset=OFFSET)
        return img, trace

    def test_grey_levels_of_one_to_four_set_pixels(self):
        for gamma in (1.0, 2.0):
            with self.subTest(gamma=gamma):
                img, trace = self.draw("A", 2, "-gamma", str(gamma))
                g = trace.glyphs[0]
                for n in range(5):
                    v = level(n, 4, gamma)
                    self.assertEqual(img.get(g.x + n, g.y), (v, v, v), "%d set" % n)
                self.assertEqual(img.get(g.x + 5, g.y), WHITE)
                self.assertEqual(img.get(g.x + 1, g.y - 1), WHITE)
                self.assertEqual(img.get(g.x + 1, g.y + 1), WHITE)

    def test_one_bit_shrinking_with_a_density_threshold(self):
        for density, drawn in ((40, ".####"), (50, "..###"), (75, "...##"), (100, "....#"), (10, ".####")):
            with self.subTest(density=density):
                img, trace = self.draw("A", 2, "-nogrey", "-density", str(density))
                g = trace.glyphs[0]
                got = "".join({(0, 0, 0): "#", WHITE: "."}.get(img.get(g.x + n, g.y), "?") for n in range(5))
                self.assertEqual(got, drawn)
                expected = ri.render_trace(trace, density)
                ri.assert_same(self, img, expected, region=(1, 1, 198, 98))

    def test_glyphs_with_the_reference_point_outside_land_in_the_right_band(self):
        for s in (2, 3, 4):
            for options in ((), ("-nogrey", "-density", "1")):
                with self.subTest(shrink=s, options=options):
                    img, trace = self.draw("BCDE", s, *options)
                    expected = ri.render_trace(trace, 1)  # every band with a set pixel
                    self.assertEqual(len(trace.glyphs), 4)
                    ri.assert_same(self, img.differs(WHITE), expected, region=(1, 1, 198, 98))

    def test_colours_blend_between_foreground_and_background(self):
        red, blue = (65535, 0, 0), (0, 0, 65535)
        for options in ((), ("-thorough",)):
            with self.subTest(options=options):
                img, trace = self.draw("A", 2, "-fg", "ff0000", "-bg", "0000ff", *options)
                g = trace.glyphs[0]
                for n in range(5):
                    want = tuple(level(n, 4, 1.0, f, b) for f, b in zip(red, blue))
                    self.assertEqual(img.get(g.x + n, g.y), want, "%d set" % n)
                self.assertEqual(img.get(g.x + 5, g.y), (0, 0, 255))

    def test_coloured_text_is_ink_in_the_black_and_white_picture_and_nothing_is_said(self):
        out = os.path.join(self.tmp, "page.pbm")
        cases = [
            # pure blue is the frame's colour in memory, 0 0 0.933 the link colour
            ("coloured text on white", ["rgb 0 0 1", "rgb 0 0 0.933", "rgb 1 0 0", "rgb 0 1 0", "gray 0.5"], ()),
            # red on blue needs copy mode, which memory draws without a shortage
            ("red on blue", [None, None], ("-fg", "ff0000", "-bg", "0000ff")),
        ]
        for what, colours, options in cases:
            with self.subTest(what):
                doc = dv.DviWriter()
                doc.define_font(0, "kgrey")
                p = doc.page().down(dv.pixels_to_dvi(40)).font(0)
                for c in colours:
                    if c:
                        p.special("color push " + c)
                    p.text("AD")
                    if c:
                        p.special("color pop")
                    p.right(dv.pixels_to_dvi(30))
                path = os.path.join(self.tmp, "colours.dvi")
                doc.write(path)
                expected = ri.render_page(doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black
                self.assertLess(ri.bbox(expected)[3], 148, "every glyph inside the picture")
                r = subprocess.run([RENDER, "-not1lib", "-offset", str(OFFSET), "-crop", "300", "150", *options,
                                    path, "0", out], env=self.env, capture_output=True, text=True, timeout=300)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn("allocate", r.stdout + r.stderr)
                self.assertNotIn("copy mode", r.stdout + r.stderr)
                with open(out, "rb") as f:
                    img = ri.read_ppm(f.read())
                # all of it but the frame, which is never ink
                ri.assert_same(self, img, expected, region=(1, 1, 298, 148))


class SharedDocuments(Render):
    """The documents as a user first sees them: greyscale at the default
    shrink factor."""

    def setUp(self):
        super().setUp()
        self.texmf = xh.shared_texmf()
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.texmf_env(self.texmf))

    def test_every_page_of_every_document_draws(self):
        for name in ("tutorial.dvi", "refcard.dvi", "manual-en.dvi"):
            with self.subTest(name):
                path = xh.shared_dvi(name)
                img, err = self.render(path, 0, "-allpages", "-s", str(DEFAULT_SHRINK), "-crop", "10", "10",
                                       env=self.env)
                self.assertNotIn("Fatal", err)
                self.assertNotIn("Shouldn't happen", err)

    def test_every_grey_pixel_lies_where_the_glyphs_put_it(self):
        tree = fg.TexmfTree(self.texmf)
        s = DEFAULT_SHRINK
        for name, page in (("tutorial.dvi", 0), ("tutorial.dvi", 31), ("refcard.dvi", 0), ("refcard.dvi", 1)):
            with self.subTest(name, page=page):
                path = xh.shared_dvi(name)
                trace = dv.interpret(path, page, fonts=tree, shrink=s)
                self.assertFalse(trace.missing_fonts or trace.missing_chars)
                self.assertGreater(len(trace.glyphs), 50)
                img, _ = self.render(path, page, "-s", str(s), env=self.env)
                expected = expected_grey_page(trace, s)
                self.assertGreater(len(expected), 1000)
                # the page frame, drawn before the page: glyphs over it AND
                # into its blue
                frame = frame_of(img)
                wrong = []
                for y in range(img.height):
                    for x in range(img.width):
                        v = expected.get((x, y), 255)
                        want = (0, 0, v) if on_frame((x, y), frame) else (v, v, v)
                        got = img.get(x, y)
                        if got != want:
                            wrong.append(((x, y), img.get(x, y), v))
                self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
                greys = {v for v in expected.values() if 0 < v < 255}
                self.assertGreater(len(greys), 20, "anti-aliased edges")


if __name__ == "__main__":
    unittest.main()
