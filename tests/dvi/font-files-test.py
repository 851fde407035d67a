"""Fonts as the viewer loads them: PK and GF glyphs drawn pixel for pixel
as the reference renderer draws them, fonts that cannot be found, broken
font files, checksums, the font listing, and many fonts under a small
descriptor limit. Pages are drawn without a display by pemu-render."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")
OFFSET = 60
CROP = (600, 300)


def fixture_font():
    """Glyphs in every form the readers know."""
    f = fg.PixelFont()
    rows = lambda c, w, h: fg.pattern_rows(c, w, h)
    f.glyph(ord("A"), rows(65, 12, 16))                                   # shortest forms
    f.glyph(ord("B"), rows(66, 33, 10), dyn_f=14, gf_form="boc")          # raw bits, rows cross a unit
    f.glyph(ord("C"), rows(67, 9, 7), hoff=-4, voff=-3)                   # reference point outside
    f.glyph(ord("D"), ["#" * 20] * 6 + ["#...#" * 4] * 5, repeat_form="14", paint_size=2)
    f.glyph(ord("E"), rows(69, 40, 5), form="long", skip_size=3, new_row=False)
    f.glyph(ord("F"), rows(70, 14, 12), form="ext", dyn_f=0, char_loc="char_loc")
    f.glyph(ord("G"), rows(71, 8, 8), pk_before=[fg.pk_xxx("before"), fg.pk_yyy(7), fg.PK_NOOP],
            gf_before=[fg.gf_xxx("before")], gf_inside=[fg.gf_yyy(3), fg.GF_NOOP])
    f.glyph(ord("H"), rows(72, 64, 3), hoff=30, voff=1, gf_form="boc1" if False else "boc")
    f.glyph(ord("I"), rows(73, 5, 30), dyn_f=1, gf_form="boc1")
    f.glyph(ord("J"), [""] if False else ["."], repeats=False)            # a glyph without ink
    return f


def page_of(text, font_name, extra=None):
    doc = dv.DviWriter()
    doc.define_font(0, font_name)
    p = doc.page()
    p.down(dv.pixels_to_dvi(60)).font(0).text(text)
    if extra:
        extra(p)
    return doc


def run_render(args, env, timeout=60):
    # pixel fonts of the tests' own, and standard output read exactly
    return subprocess.run([RENDER, "-not1lib"] + list(args), env=env, capture_output=True, text=True, timeout=timeout)


class FontCase(unittest.TestCase):
    def setUp(self):
        xh.require_file(RENDER, "pemu-render (build the tests)")
        self.tmp = tempfile.mkdtemp(prefix="pemu-fonts-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.tree = fg.FontTree(os.path.join(self.tmp, "texmf"))

    def env(self, tree=None):
        env = fg.without_tex_variables(os.environ)
        env.update((tree or self.tree).env())
        return env

    def render(self, doc, *options, page=0, tree=None, expect_status=0):
        path = os.path.join(self.tmp, "doc.dvi")
        if isinstance(doc, (bytes, bytearray)):
            with open(path, "wb") as f:
                f.write(doc)
        elif isinstance(doc, str):
            path = doc
        else:
            doc.write(path)
        out = os.path.join(self.tmp, "page.pbm")
        r = run_render(list(options) + ["-offset", str(OFFSET), "-crop", str(CROP[0]), str(CROP[1]),
                                        path, str(page), out], self.env(tree))
        self.assertEqual(r.returncode, expect_status, r.stderr)
        img = None
        if r.returncode == 0:
            with open(out, "rb") as f:
                img = ri.read_ppm(f.read())
        return img, r.stdout, r.stderr


class FixtureGlyphs(FontCase):
    TEXT = "ABCDEFGHIJ"

    def check_format(self, add):
        font = fixture_font()
        add(self.tree, "kfix", font)
        doc = page_of(self.TEXT + "ZZ", "kfix")
        img, out, err = self.render(doc)
        expected = ri.render_page(doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black
        self.assertGreater(len(expected), 500)
        ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))
        # the missing character is reported once, however often it is set
        self.assertEqual(err.count("Character 90 not defined in font kfix"), 1, err)
        self.assertNotIn("Can't find", err)

    def test_pk_glyphs_match_the_reference(self):
        self.check_format(lambda t, n, f: t.add_pk(n, f))

    def test_gf_glyphs_match_the_reference(self):
        self.check_format(lambda t, n, f: t.add_gf(n, f))

    def test_hushchars_silences_missing_characters(self):
        self.tree.add_pk("kfix", fixture_font())
        _, _, err = self.render(page_of("AZ", "kfix"), "-hushchars")
        self.assertNotIn("not defined", err)


class BrokenFonts(FontCase):
    """A broken font file ends the viewer with a fatal error naming it."""

    def broken(self, what, data, pattern, ext="pk"):
        with self.subTest(what):
            tree = fg.FontTree(os.path.join(self.tmp, re.sub(r"\W", "_", what)))
            if ext == "pk":
                tree.add_pk("kbad", fg.pattern_font("A"), data=data)
            else:
                tree.add_gf("kbad", fg.pattern_font("A"), data=data)
            _, _, err = self.render(page_of("A", "kbad"), tree=tree, expect_status=1)
            self.assertRegex(err, r"^pemu: Fatal error: " + pattern + "\n$")

    def test_broken_files_are_fatal(self):
        f = fg.pattern_font("A")
        pk = f.pk()
        extra = fg.pattern_font("A", extra_bits=3)
        overflow = fg.pattern_font("A", extra_bits=40)
        repeat = fg.pattern_font("A", bad_repeat=3)
        cases = [
            ("bad magic", b"\x12\x34" + pk[2:], r"Cannot recognize format for font file .*/kbad\.(600)?pk", "pk"),
            ("empty file", b"", r"Cannot recognize format for font file .*kbad\.(600)?pk", "pk"),
            ("unexpected command", fg.pattern_font("A", pk_before=[b"\xf8"]).pk(),
             r"Unexpected 248 in PK file .*kbad\.(600)?pk", "pk"),
            ("too many bits", extra.pk(), r"Bad pk file \(kbad\), too many bits", "pk"),
            ("a run of more than a row past the end", overflow.pk(),
             r"Wrong number of bits stored:  char\. 65, font kbad", "pk"),
            ("rows beyond the bitmap", repeat.pk(), r"Wrong number of bits stored:  char\. 65, font kbad", "pk"),
            ("PK cut short", dv.truncate(pk, keep=len(pk) - 20), r"Unexpected end of font file .*kbad\.(600)?pk", "pk"),
            ("PK cut in the preamble", pk[:9], r"Unexpected end of font file .*kbad\.(600)?pk", "pk"),
            ("GF without trailer", f.gf(trailer=0), r"Bad end of font file kbad", "gf"),
            ("GF wrong id before trailer", f.gf(id_byte=77), r"Bad end of font file kbad", "gf"),
            ("GF wrong post_post", f.gf(post_post=200), r"Bad GF file:  249 expected, 200 received\.", "gf"),
            ("GF painting too far", fg.pattern_font("A", gf_before_eoc=[b"\x3f\x3f"]).gf(),
             r"Too many bits found when loading character 65", "gf"),
            ("GF bad command", fg.pattern_font("A", gf_before_eoc=[b"\xfa"]).gf(),
             r"Bad command in GF file:  250", "gf"),
            ("GF bad BOC", fg.pattern_font("A", gf_before=[fg.GF_NOOP], loc_at_specials=True).gf(),
             r"Bad BOC code:  244", "gf"),
        ]
        for what, data, pattern, ext in cases:
            self.broken(what, data, pattern, ext)

    def test_gf_cut_short_anywhere_is_fatal_not_a_crash(self):
        gf = fixture_font().gf()
        for keep in range(0, len(gf), max(1, len(gf) // 40)):
            tree = fg.FontTree(os.path.join(self.tmp, "cut%d" % keep))
            tree.add_gf("kbad", fg.pattern_font("A"), data=gf[:keep])
            _, _, err = self.render(page_of("ABCDEFGHIJ", "kbad"), tree=tree, expect_status=1)
            self.assertRegex(err, r"pemu: Fatal error: (Bad end of font file|Unexpected end of font file"
                                  r"|Cannot recognize format|Bad GF file|Non-char_loc|Bad BOC|Bad command"
                                  r"|Too many bits)")

    def test_checksum_mismatch_warns_unless_hushed(self):
        self.tree.add_pk("ksum", fg.pattern_font("A", checksum=1234))
        doc = dv.DviWriter()
        doc.define_font(0, "ksum", checksum=99)
        doc.page().font(0).text("A")
        img, _, err = self.render(doc)
        self.assertRegex(err, r"pemu: Warning: Checksum mismatch \(dvi = 99, pk = 1234\) in font file "
                              r".*ksum\.(600)?pk\n")
        self.assertTrue(img.ink())
        _, _, err = self.render(doc, "-hushchecksums")
        self.assertNotIn("Checksum", err)
        # a definition without checksum is never compared
        doc0 = dv.DviWriter()
        doc0.define_font(0, "ksum", checksum=0)
        doc0.page().font(0).text("A")
        _, _, err = self.render(doc0)
        self.assertNotIn("Checksum", err)


class MissingFonts(FontCase):
    def test_fallback_font_with_its_message(self):
        self.tree.add_pk("kalt", fg.pattern_font("AB"))
        img, out, err = self.render(page_of("AB", "knothere"), "-altfont", "kalt")
        self.assertIn("Can't find pixel font knothere; using kalt instead at 600 dpi.", out)
        expected = ri.render_page(page_of("AB", "kalt"), 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black
        ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))

    def test_a_stand_in_leaves_the_spacing_of_its_namesake_alone(self):
        # The missing font comes out at 600 dpi as the fallback cmr10 does, but
        # at another size: the document's own cmr10 keeps its own widths.
        self.tree.add_pk("cmr10", fg.pattern_font("AB"))
        line = "ABBA" * 4

        def doc_with(missing_pt):
            doc = dv.DviWriter()
            if missing_pt:
                doc.define_font(0, "kgone", scale=dv.pt(missing_pt), design=dv.pt(missing_pt))
            doc.define_font(1, "cmr10")
            doc.page().down(dv.pixels_to_dvi(60)).font(1).text(line).set_rule(dv.pixels_to_dvi(9),
                                                                              dv.pixels_to_dvi(2))
            return doc

        plain = doc_with(None)
        expected = ri.render_page(plain, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black
        for missing_pt in (12, 8):
            with self.subTest(missing_pt=missing_pt):
                img, out, _ = self.render(doc_with(missing_pt))
                self.assertIn("Can't find pixel font kgone; using cmr10 instead at 600 dpi.", out)
                ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))

    def test_definitions_sharing_a_font_file_keep_their_own_widths(self):
        # 600.4 dpi snaps to the 600 dpi file; its widths stay 1.00066 times
        # wider, which a wide character and a move back bring into view.
        font = fg.PixelFont()
        font.glyph(ord("A"), fg.pattern_rows(65, 6, 8), tfm_width=14 << 20)
        self.tree.add_pk("kwide", font)
        doc = dv.DviWriter()
        doc.define_font(0, "kwide")
        doc.define_font(1, "kwide", scale=dv.pt(10) * 6004 // 6000)
        p = doc.page()
        for k in (0, 1):
            p.down(dv.pixels_to_dvi(40)).push().font(k).text("AA").right(-dv.pixels_to_dvi(2300))
            p.set_rule(dv.pixels_to_dvi(9), dv.pixels_to_dvi(1)).pop()
        reference = ri.render_page(doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET)
        rule_columns = [r.x for r in reference.trace.rules]
        self.assertNotEqual(rule_columns[0], rule_columns[1])
        img, _, _ = self.render(doc)
        ri.assert_same(self, img, reference.black, region=(1, 1, CROP[0] - 1, CROP[1] - 1))

    def test_without_fallback_characters_stay_blank_with_one_warning(self):
        img, out, err = self.render(page_of("ABAB", "knothere"), "-altfont", "kalsomissing")
        self.assertIn("pemu: Error: Can't find font knothere.600pk\n", err)
        self.assertEqual(err.count("load_n_set_char: Character(s) will be left blank."), 1, err)
        self.assertFalse([p for p in img.ink() if 0 < p[0] < CROP[0] - 1 and 0 < p[1] < CROP[1] - 1])

    def test_names_that_are_no_plain_font_names_are_not_looked_up(self):
        self.tree.add_pk("kfine", fg.pattern_font("A"))
        for name in ["../kfine", "sub/kfine", "-kfine", "k;rm", "k$(x)", "k`x`", "k fine", "k\x01x", "k|x"]:
            with self.subTest(name=name):
                _, out, err = self.render(page_of("A", name), "-noaltfont")
                self.assertIn("Can't find font %s.600pk" % name, err)

    def test_a_font_of_size_zero_is_reported_and_left_blank(self):
        for scale, design in [(0, dv.pt(10)), (dv.pt(10), 0)]:
            with self.subTest(scale=scale, design=design):
                doc = dv.DviWriter()
                doc.define_font(0, "kfix", scale=scale, design=design)
                doc.page().font(0).text("A").set_rule(dv.pixels_to_dvi(2), dv.pixels_to_dvi(2))
                self.tree.add_pk("kfix", fixture_font())
                img, _, err = self.render(doc, "-noaltfont")
                self.assertRegex(err, r"pemu: Error: Font kfix has no usable size")
                self.assertEqual(len(img.ink()), 4)


class FontListing(FontCase):
    def test_each_font_listed_once_and_reused_after_a_reload(self):
        self.tree.add_pk("kone", fg.pattern_font("A"))
        self.tree.add_pk("ktwo", fg.pattern_font("A"))
        doc = dv.DviWriter()
        doc.define_font(0, "kone")
        doc.define_font(1, "ktwo")
        doc.define_font(2, "kone")                        # the same definition: the same font
        p = doc.page()
        p.font(0).text("A").font(1).text("A").font(2).text("A")
        _, out, _ = self.render(doc, "-l")
        self.assertEqual(out.splitlines(), ["pemu: kone at 600 dpi", "pemu: ktwo at 600 dpi"])
        _, out, _ = self.render(doc, "-l", "-reopen")
        self.assertEqual(sorted(out.splitlines()),
                         sorted(["pemu: kone at 600 dpi", "pemu: ktwo at 600 dpi",
                                 "pemu: (reusing) kone at 600 dpi", "pemu: (reusing) ktwo at 600 dpi"]))


class ManyFonts(FontCase):
    def test_sixty_fonts_under_a_small_descriptor_limit(self):
        # The sanitizer runtime probes memory through a pipe, which a process
        # that uses all its descriptors cannot make.
        if os.environ.get("ASAN_OPTIONS") is not None:
            self.skipTest("sanitizer build: its runtime needs spare descriptors")
        fonts = []
        for i in range(60):
            name = "kmany%02d" % i
            self.tree.add_pk(name, fg.pattern_font("A", 8 + i % 5, 10))
            fonts.append(name)
        doc = dv.DviWriter()
        p = doc.page()
        p.down(dv.pixels_to_dvi(20))
        for i, name in enumerate(fonts):
            doc.define_font(i, name)
        for i in range(60):
            p.push().down(dv.pixels_to_dvi(16 * (i // 20))).right(dv.pixels_to_dvi(20 * (i % 20)))
            p.font(i).text("A").pop()
        # set twice: the second round reopens files closed to make room
        for i in range(60):
            p.push().down(dv.pixels_to_dvi(16 * (i // 20) + 100)).right(dv.pixels_to_dvi(20 * (i % 20)))
            p.font(i).text("A").pop()
        path = os.path.join(self.tmp, "many.dvi")
        doc.write(path)
        expected = ri.render_page(doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black
        out = os.path.join(self.tmp, "many.pbm")
        r = subprocess.run(["sh", "-c", 'ulimit -n 32 && exec "$@"', "sh", RENDER, "-offset", str(OFFSET),
                            "-crop", str(CROP[0]), str(CROP[1]), path, "0", out],
                           env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("Can't find", r.stderr)
        with open(out, "rb") as f:
            img = ri.read_ppm(f.read())
        ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))


if __name__ == "__main__":
    unittest.main()
