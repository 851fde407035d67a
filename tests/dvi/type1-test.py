"""Type 1 fonts as pemu-render draws them: real pages against an independent
rendering (dvisvgm and rsvg-convert), re-encoding, slant and extension from
the shared map, pemu.cfg, and every way of falling back to pixel fonts."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

BUILD = os.environ.get("PEMU_BUILD_DIR", "build")
SOURCE = os.environ.get("PEMU_SOURCE_DIR", ".")
RENDER = os.path.join(BUILD, "tests", "dvi", "pemu-render")
SCAN = os.path.join(BUILD, "tests", "dvi", "pemu-scan")
CONFIG_DIR = os.path.join(SOURCE, "config")
IN_CI = os.environ.get("CI") == "true"
# A bound on one run of a tool, far above its time on a loaded machine.
TOOL_TIMEOUT = 10 * xh.DEFAULT_TIMEOUT

_REVERSED = bytes(int("{:08b}".format(b)[::-1], 2) for b in range(256))


class Bits:
    """A 1-bit picture as one integer per row, bit x = pixel x."""

    def __init__(self, pbm):
        magic, rest = pbm[:2], pbm[2:]
        assert magic == b"P4", magic
        fields, pos = [], 0
        while len(fields) < 2:
            while rest[pos:pos + 1].isspace():
                pos += 1
            if rest[pos:pos + 1] == b"#":
                pos = rest.index(b"\n", pos)
                continue
            end = pos
            while not rest[end:end + 1].isspace():
                end += 1
            fields.append(int(rest[pos:end]))
            pos = end
        self.w, self.h = fields
        data = rest[pos + 1:]
        stride = (self.w + 7) // 8
        self.rows = [int.from_bytes(data[y * stride:(y + 1) * stride].translate(_REVERSED), "little")
                     for y in range(self.h)]

    def shifted(self, dx, dy):
        out = Bits.__new__(Bits)
        out.w, out.h = self.w + dx, self.h + dy
        out.rows = [0] * dy + [r << dx for r in self.rows]
        return out

    def count(self):
        return sum(bin(r).count("1") for r in self.rows)

    def dilated(self):
        """Every pixel within one pixel (the 3 x 3 neighbourhood) of ink."""
        wide = [r | (r << 1) | (r >> 1) for r in self.rows]
        out = []
        for y in range(len(wide)):
            v = wide[y]
            if y > 0:
                v |= wide[y - 1]
            if y + 1 < len(wide):
                v |= wide[y + 1]
            out.append(v)
        return out

    def share_near(self, other):
        """The part of this picture's ink that has ink of other within a pixel."""
        near = other.dilated()
        total = self.count()
        hit = sum(bin(r & (near[y] if y < len(near) else 0)).count("1") for y, r in enumerate(self.rows))
        return hit / total if total else 1.0

    def overlap(self, other, dx=0, dy=0):
        """The part of this picture's ink that other has in exactly its place,
        this picture moved by (dx, dy)."""
        total = self.count()
        hit = 0
        for y, r in enumerate(self.rows):
            if 0 <= y + dy < len(other.rows):
                moved = r << dx if dx >= 0 else r >> -dx
                hit += bin(moved & other.rows[y + dy]).count("1")
        return hit / total if total else 1.0

    def best_offset(self, other, reach=1):
        """The move of this picture, up to reach pixels each way, after which
        most of its ink lies exactly on other's."""
        moves = [(dx, dy) for dy in range(-reach, reach + 1) for dx in range(-reach, reach + 1)]
        return max(moves, key=lambda m: (self.overlap(other, *m), m == (0, 0)))

    def ink(self, region=None):
        x0, y0, x1, y1 = region or (0, 0, self.w, self.h)
        return {(x, y) for y in range(y0, min(y1, self.h)) for x in range(x0, x1) if (self.rows[y] >> x) & 1}

    def columns(self, region=None):
        xs = [x for x, _ in self.ink(region)]
        return (min(xs), max(xs)) if xs else None


def assert_matches_reference(test, img, ref):
    """The viewer's page against the reference: all ink within a pixel of
    the other's, both ways (the rasterizers differ at edges), and in exactly
    its place: no uniform shift matches better, and most ink coincides."""
    test.assertGreater(ref.share_near(img), 0.995)
    test.assertGreater(img.share_near(ref), 0.995)
    test.assertEqual(img.best_offset(ref), (0, 0), "the ink is shifted against the reference")
    test.assertGreater(img.overlap(ref), 0.93)


def need_tools(test):
    for tool in ("dvisvgm", "rsvg-convert", "convert"):
        if shutil.which(tool) is None:
            if IN_CI:
                test.fail("%s is missing" % tool)
            test.skipTest("%s is not installed" % tool)


def reference(test, dvi, page, tmp, env):
    """dvisvgm's page drawn by rsvg-convert at 600 dpi, placed as the
    viewer's drawing area (its pixel (x, y) is the area's (x + 1, y + 1))."""
    svg, png = os.path.join(tmp, "ref.svg"), os.path.join(tmp, "ref.png")
    r = subprocess.run(["dvisvgm", "-n", "-b", "papersize", "-p", str(page), "-o", svg, dvi],
                       env=env, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
    test.assertEqual(r.returncode, 0, r.stderr)
    subprocess.run(["rsvg-convert", "-d", "600", "-p", "600", "-b", "white", svg, "-o", png],
                   check=True, timeout=TOOL_TIMEOUT)
    pbm = subprocess.run(["convert", png, "-threshold", "50%", "pbm:-"], check=True, capture_output=True,
                         timeout=TOOL_TIMEOUT).stdout
    return Bits(pbm).shifted(1, 1)


class RenderCase(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(RENDER):
            self.skipTest("pemu-render not built")
        xh.require_shared()
        self.texmf = xh.shared_texmf()
        self.tmp = tempfile.mkdtemp(prefix="type1-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.texmf_env(self.texmf))
        self.env["PEMUINPUTS"] = CONFIG_DIR

    def render(self, dvi, page=0, *args, env=None, cwd=None):
        out = os.path.join(self.tmp, "page.pbm")
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([RENDER] + list(args) + [dvi, str(page), out], env=env or self.env, cwd=cwd or self.tmp,
                           capture_output=True, text=True, timeout=TOOL_TIMEOUT)
        img = None
        if os.path.exists(out):
            with open(out, "rb") as f:
                img = Bits(f.read())
        return r, img

    def page_text(self, dvi, page=0):
        r = subprocess.run([SCAN, dvi, str(page), "text"], env=self.env, cwd=self.tmp, capture_output=True,
                           text=True, timeout=TOOL_TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def write_dvi(self, doc, name="doc.dvi"):
        path = os.path.join(self.tmp, name)
        doc.write(path)
        return path


class SharedDocumentPages(RenderCase):
    def test_manual_pages_match_an_independent_rendering(self):
        need_tools(self)
        dvi = xh.shared_dvi("manual-en.dvi")
        empty = os.path.join(self.tmp, "no-pk")
        os.makedirs(empty)
        no_pk = dict(self.env, PKFONTS=empty)
        for page in (1, 2, 5, 14):
            ref = reference(self, dvi, page, self.tmp, self.env)
            for label, env in (("with PK fonts", self.env), ("without PK fonts", no_pk)):
                with self.subTest(page=page, fonts=label):
                    r, img = self.render(dvi, page - 1, env=env)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertNotIn("Can't find", r.stderr)
                    assert_matches_reference(self, img, ref)

    def test_page_text_from_the_glyph_names_of_the_outlines(self):
        text = self.page_text(xh.shared_dvi("manual-en.dvi"), 1)
        self.assertIn("All required LaTeX packages are included in teTeX.", text)
        self.assertIn("README.latex, which contains information about all required packages.", text)


def fixture_doc(fonts, chars, size=dv.pt(20), paper="3in,3in"):
    """One page: each font k on its own line, setting its chars."""
    doc = dv.DviWriter()
    for k, name in enumerate(fonts):
        doc.define_font(k, name, scale=size, design=dv.pt(10))
    p = doc.page()
    p.special("papersize=" + paper)
    for k in range(len(fonts)):
        p.push()
        p.down(dv.pt(28) * (k + 1))
        p.font(k)
        for c in chars[k] if isinstance(chars, list) else chars:
            p.set_char(c if isinstance(c, int) else ord(c))
        p.pop()
    return doc


def line_region(k):
    """The pixels of line k of fixture_doc at 600 dpi with 1in offsets."""
    base = 601 + round(28 * (k + 1) * 600 / 72.27)
    return (0, base - 200, 3000, base + 80)


class SlantAndExtend(RenderCase):
    def test_slanted_font_matches_the_reference(self):
        need_tools(self)
        dvi = self.write_dvi(fixture_doc(["ptmr8r", "ptmro8r"], "HAgfx&"))
        ref = reference(self, dvi, 1, self.tmp, self.env)
        r, img = self.render(dvi, 0, "-crop", "2400", "1400")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(img.count(), 5000)
        assert_matches_reference(self, img, ref)
        # the slanted line differs from the upright one
        upright, slanted = img.ink(line_region(0)), img.ink(line_region(1))
        moved = {(x, y - (line_region(1)[1] - line_region(0)[1])) for x, y in slanted}
        self.assertLess(len(upright & moved), 0.8 * len(upright))

    def test_extended_glyphs_are_wider_and_advance_by_their_own_widths(self):
        names = ["ptmr8r", "ptmr8rn", "ptmrr8re"]
        dvi = self.write_dvi(fixture_doc(names, ["H", "H", "H"]))
        r, img = self.render(dvi, 0, "-crop", "2400", "1400")
        self.assertEqual(r.returncode, 0, r.stderr)
        widths = []
        for k in range(3):
            left, right = img.columns(line_region(k))
            widths.append(right - left + 1)
        # each raster rounds both of its edges to pixel centres
        self.assertAlmostEqual(widths[1], widths[0] * 0.82, delta=1.5)
        self.assertAlmostEqual(widths[2], widths[0] * 1.2, delta=1.5)
        # two H in a row: the second starts one TFM advance after the first
        dvi = self.write_dvi(fixture_doc(names, ["HH", "HH", "HH"]), "twice.dvi")
        r, img = self.render(dvi, 0, "-crop", "2400", "1400")
        for k, name in enumerate(names):
            with self.subTest(font=name):
                with open(os.path.join(self.texmf, "fonts/tfm/adobe/times", name + ".tfm"), "rb") as f:
                    tfm = fg.read_tfm(f.read())
                advance = tfm.widths[ord("H")] / 2 ** 20 * 20 * 600 / 72.27
                xs = sorted(x for x, _ in img.ink(line_region(k)))
                left = xs[0]
                # the second H's left edge: the first ink column after a gap
                cols = sorted(set(xs))
                gap = next(c for a, c in zip(cols, cols[1:]) if c - a > 1)
                self.assertAlmostEqual(gap - left, advance, delta=1.0)


def encoding_file(name, slots):
    names = ["/.notdef"] * 256
    for code, glyph in slots.items():
        names[code] = "/" + glyph
    return ("%% test encoding\n/%s [\n%s\n] def\n" % (name, " ".join(names))).encode()


class FixtureTree(RenderCase):
    """A tree of its own: the Times outline, TFM files, map, encoding and
    pemu.cfg written by the test."""

    def make_tree(self, map_text, cfg="dvipsmap test.map\n", outline=True):
        tree = fg.FontTree(os.path.join(self.tmp, "texmf"))
        if outline:
            with open(os.path.join(self.texmf, "fonts/type1/urw/times/utmr8a.pfb"), "rb") as f:
                tree.add_file("fonts/type1/kit/utmr8a.pfb", f.read())
        tree.add_file("fonts/map/test.map", map_text.encode())
        cfg_dir = os.path.join(self.tmp, "cfg")
        os.makedirs(cfg_dir, exist_ok=True)
        if cfg is not None:
            with open(os.path.join(cfg_dir, "pemu.cfg"), "wb") as f:
                f.write(cfg.encode() if isinstance(cfg, str) else cfg)
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(tree.env())
        self.env["PEMUINPUTS"] = cfg_dir
        return tree

    def add_metrics(self, tree, name, codes=range(32, 127), width=0.5):
        tree.add_tfm(name, data=fg.tfm_bytes({c: int(width * 2 ** 20) for c in codes}))


class Reencoding(FixtureTree):
    def test_encoding_file_puts_a_glyph_at_another_code(self):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n"
                              "kenc Times \"TestEncoding ReEncodeFont\" <test.enc <utmr8a.pfb\n")
        tree.add_file("fonts/enc/test.enc", encoding_file("TestEncoding", {65: "B"}))
        self.add_metrics(tree, "kplain")
        self.add_metrics(tree, "kenc")
        plain = self.write_dvi(fixture_doc(["kplain"], [[66]]), "plain.dvi")
        enc = self.write_dvi(fixture_doc(["kenc"], [[65]]), "enc.dvi")
        r1, a = self.render(plain, 0, "-crop", "1200", "900")
        r2, b = self.render(enc, 0, "-crop", "1200", "900")
        self.assertEqual(r1.returncode, 0, r1.stderr)
        self.assertEqual(r2.returncode, 0, r2.stderr)
        self.assertEqual(r1.stderr + r2.stderr, "")
        self.assertGreater(a.count(), 1000)
        self.assertEqual(a.rows, b.rows)
        # the text has the glyph's name, not the code's letter
        self.assertEqual(self.page_text(enc).strip(), "B")


def small_doc(fonts, text="AB", sizes=None):
    """Each font (name, or (name, scale)) sets text on a line of its own."""
    doc = dv.DviWriter()
    for k, f in enumerate(fonts):
        name, scale = (f, dv.pt(10)) if isinstance(f, str) else f
        doc.define_font(k, name, scale=scale, design=dv.pt(10))
    p = doc.page()
    for k in range(len(fonts)):
        p.push()
        p.down(dv.pt(24) * (k + 1))
        p.font(k)
        for c in text:
            p.set_char(c if isinstance(c, int) else ord(c))
        p.pop()
    return doc


T1_DEBUG = ("-debug", str(0x8000))
CROP = ("-offset", "60", "-crop", "600", "400")


class ConfigFile(FixtureTree):
    def run_cfg(self, cfg, *args):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n", cfg=cfg)
        self.add_metrics(tree, "kplain")
        tree.add_pk("kplain", fg.pattern_font("AB"))
        self.cfg_path = os.path.join(self.tmp, "cfg", "pemu.cfg")
        return self.render(self.write_dvi(small_doc(["kplain"])), 0, *args, *CROP)

    def test_lines_of_pemu_cfg(self):
        long_line = "dvipsmap " + "x" * 1100
        cases = [
            # (pemu.cfg, texts on standard error, Type 1 in use)
            ("dvipsmap test.map\n", [], True),
            ("dvipsmap test.map", [], True),  # a last line without newline
            ("  % a comment\n\n\tdvipsmap test.map\r\n", [], True),
            ("dvipsmap\ndvipsmap test.map\n", ['pemu: Warning: Syntax error in entry "dvipsmap"\n'], True),
            ("enc 8r TeXBase1Encoding\ndvipsmap test.map\n",
             ['pemu: Warning: Syntax error in entry "enc 8r TeXBase1Encoding" (skipping line)\n'], True),
            ("enc 8r TeXBase1Encoding 8r.enc\ndvipsmap test.map\n",
             ["Encoding[0]: '8r' = 'TeXBase1Encoding' -> '8r.enc'"], True),
            ("encmap old.map\ndvipsmap test.map\n",
             ['Keyword "encmap" in pemu.cfg is no longer supported, please update the config file %(cfg)s.'],
             True),
            ("frobnicate x\ndvipsmap test.map\n",
             ['Skipping unknown keyword "frobnicate" in config file %(cfg)s.',
              'Valid keywords are: "enc" and "dvipsmap".'], True),
            (long_line + "\ndvipsmap test.map\n",
             ["pemu: Warning: Skipping overlong line (> 1024 characters) in config file `%(cfg)s':\n"
              + long_line[:1023] + " ...\n"], True),
            ("x" * 1022 + "\ndvipsmap test.map\n",
             ['Skipping unknown keyword "' + "x" * 1022 + '"'], True),  # the longest line that fits
            ("dvipsmap missing.map\n",
             ['pemu: Warning: Could not find map file "missing.map".\n',
              "Could not load any of the map files listed in pemu.cfg - disabling T1lib."], False),
            ("% nothing\n", ["Could not load any of the map files listed in pemu.cfg - disabling T1lib."],
             False),
        ]
        for cfg, texts, type1 in cases:
            with self.subTest(cfg=cfg[:40]):
                r, img = self.run_cfg(cfg, *T1_DEBUG)
                self.assertEqual(r.returncode, 0, r.stderr)
                for t in texts:
                    self.assertIn(t % {"cfg": self.cfg_path}, r.stderr)
                self.assertEqual("found T1 font kplain" in r.stderr, type1, r.stderr)
                self.assertNotIn("Can't find", r.stderr)
                # the t1 category asks for the renderer's log
                self.assertIn('pemu: Info: Additional t1lib messages may be found in "t1lib.log".', r.stdout)
                self.assertTrue(os.path.exists(os.path.join(self.tmp, "t1lib.log")))

    def test_without_pemu_cfg_type1_stays_on_but_maps_nothing(self):
        r, img = self.run_cfg(None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, 'pemu: Warning: Unable to find "pemu.cfg"!\n')
        self.assertNotIn("found T1 font", r.stderr)


class Fallbacks(FixtureTree):
    def same_as_pixel_fonts(self, dvi, img):
        r, pk = self.render(dvi, 0, "-not1lib", *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(pk.count(), 100)
        self.assertEqual(img.rows, pk.rows)

    def test_missing_font_file_warns_once_and_draws_the_pixel_font(self):
        tree = self.make_tree("kmiss Foo <nonexistent.pfb\n")
        tree.add_pk("kmiss", fg.pattern_font("AB"))
        tree.add_pk("kmiss", fg.pattern_font("AB", dpi=1200), dpi=1200)
        dvi = self.write_dvi(small_doc(["kmiss", ("kmiss", dv.pt(20))]))
        r, img = self.render(dvi, 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        warning = ("pemu: Warning: Font map calls for nonexistent.pfb, but it was not found "
                   "(will try PK version instead).\n")
        self.assertEqual(r.stderr.count(warning), 1, r.stderr)
        self.same_as_pixel_fonts(dvi, img)

    def test_damaged_outline_gives_the_pixel_font_at_every_size(self):
        tree = self.make_tree("kbroken Foo <broken.pfb\n")
        path = tree.add_file("fonts/type1/kit/broken.pfb", b"\x80\x01" + b"not a font" * 50)
        self.add_metrics(tree, "kbroken")
        tree.add_pk("kbroken", fg.pattern_font("AB"))
        tree.add_pk("kbroken", fg.pattern_font("AB", dpi=1200), dpi=1200)
        dvi = self.write_dvi(small_doc(["kbroken", ("kbroken", dv.pt(20))]))
        r, img = self.render(dvi, 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.count("pemu: Error: Could not load Type1 font kbroken from %s: " % path), 1,
                         r.stderr)
        self.assertIn("will try pixel version instead.\nPlease see the T1lib documentation", r.stderr)
        self.assertNotIn("not defined", r.stderr)
        self.same_as_pixel_fonts(dvi, img)

    def test_missing_encoding_file_gives_the_pixel_font(self):
        tree = self.make_tree("kenc Times <missing.enc <utmr8a.pfb\n")
        self.add_metrics(tree, "kenc")
        tree.add_pk("kenc", fg.pattern_font("AB"))
        dvi = self.write_dvi(small_doc(["kenc"]))
        r, img = self.render(dvi, 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("pemu: Error: Could not load load encoding file missing.enc for vector  (font kenc): ", r.stderr)
        self.same_as_pixel_fonts(dvi, img)

    def test_no_pixel_font_either_leaves_the_characters_blank(self):
        tree = self.make_tree("kgone Foo <broken.pfb\n")
        tree.add_file("fonts/type1/kit/broken.pfb", b"garbage" * 100)
        self.add_metrics(tree, "kgone")
        r, img = self.render(self.write_dvi(small_doc(["kgone"])), 0, "-noaltfont", *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Error loading font kgone: Neither a Type1 version nor a pixel version could be found. "
                      "The character(s) will be left blank.", r.stderr)
        self.assertEqual(img.count(), 0)

    def test_missing_metrics_fall_back_to_cmr10_and_without_it_the_program_ends(self):
        tree = self.make_tree("knotfm Times <utmr8a.pfb\n")
        dvi = self.write_dvi(small_doc(["knotfm"]))
        r, img = self.render(dvi, 0, *CROP)
        self.assertEqual(r.returncode, 1)
        self.assertIn("pemu: Fatal error: Cannot find font metrics file knotfm.tfm, and fallback metrics "
                      "cmr10.tfm is missing as well - exiting.\n", r.stderr)
        with open(os.path.join(self.texmf, "fonts/tfm/public/cm/cmr10.tfm"), "rb") as f:
            tree.add_tfm("cmr10", data=f.read())
        r, img = self.render(dvi, 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Could not find font metrics file knotfm.tfm; using cmr10.tfm instead. Expect ugly output.",
                      r.stderr)
        self.assertGreater(img.count(), 500)

    def test_codes_without_a_glyph_are_blank_and_keep_their_advance(self):
        tree = self.make_tree("knd Times <test.enc <utmr8a.pfb\n")
        tree.add_file("fonts/enc/test.enc", encoding_file("T", {65: "A", 66: "nosuchglyph", 67: "C"}))
        self.add_metrics(tree, "knd", codes=range(0, 256))
        r, img = self.render(self.write_dvi(small_doc(["knd"], [66, 32, 66, 7, 65, 300, 300, 67])), 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(lines.count("pemu: Warning: Character 66 is mapped to .notdef in font knd (page 1), "
                                     "replacing by whitespace."), 1, r.stderr)
        self.assertEqual(lines.count("pemu: Warning: Character 7 is mapped to .notdef in font knd (page 1), "
                                     "replacing by whitespace."), 1, r.stderr)
        self.assertNotIn("Character 32", r.stderr)
        self.assertEqual(lines.count("pemu: Warning: Character 300 not defined in font knd"), 1, r.stderr)
        # A and C stand where they would after the blank advances
        ref_r, ref = self.render(self.write_dvi(small_doc(["knd"], [66, 32, 66, 7, 65, 67]), "ref.dvi"), 0, *CROP)
        self.assertEqual(img.rows, ref.rows)
        self.assertGreater(img.count(), 200)


    def test_missing_font_drawn_from_the_outline_of_the_fallback_font(self):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n")
        self.add_metrics(tree, "kplain")
        r, img = self.render(self.write_dvi(small_doc(["knothere"])), 0, "-altfont", "kplain", *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "pemu: Error: Can't find font knothere; using kplain instead. Expect ugly output.\n")
        r2, plain = self.render(self.write_dvi(small_doc(["kplain"]), "plain.dvi"), 0, *CROP)
        self.assertEqual(img.rows, plain.rows)
        self.assertGreater(img.count(), 500)

    def test_a_glyph_too_large_for_its_record_is_blank(self):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n")
        self.add_metrics(tree, "kplain")
        # 18000 dpi, within the resolutions fonts may have, but 2000 pt large
        doc = dv.DviWriter(mag=30000)
        doc.define_font(0, "kplain", scale=dv.pt(2000), design=dv.pt(2000))
        p = doc.page()
        p.font(0).set_char(65).set_char(65)
        r, img = self.render(self.write_dvi(doc), 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.count("pemu: Error: T1lib failed for character 0x41 `A': Invalid argument. "
                                        "Replacing by whitespace."), 1, r.stderr)
        self.assertIn("Error rendering character 0x41 `A' - replacing by whitespace", r.stdout)
        self.assertEqual(img.count(), 0)


class DocumentChosenSizes(FixtureTree):
    """A document chooses the size of its fonts; what a glyph may take, and
    all glyphs together, is bounded, so that a small file cannot take all
    memory or minutes of drawing."""

    TOO_LARGE = "Glyph larger than 16384 x 16384 pixels"
    FULL = "Glyphs would take more than 64 MB of memory"

    def huge_doc(self, size, chars, down=0):
        # the design size as large, so that the resolution stays 600 dpi
        doc = dv.DviWriter()
        doc.define_font(0, "kplain", scale=size, design=size)
        p = doc.page()
        p.down(dv.pixels_to_dvi(down)).font(0)
        for c in chars:
            p.set_char(ord(c))
        return self.write_dvi(doc)

    def failures(self, r, reason):
        return re.findall(r"^pemu: Error: T1lib failed for character 0x([0-9a-f]+) `.': %s\. "
                          r"Replacing by whitespace\.$" % re.escape(reason), r.stderr, re.M)

    def test_a_glyph_beyond_the_record_is_blank_before_it_is_rendered(self):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n")
        self.add_metrics(tree, "kplain")
        # an em of 30000 pixels: the capital A is some 20000 high
        # the full stop first, its top in the picture
        r, img = self.render(self.huge_doc(dv.pt(3614), ".A", down=3100), 0, "-offset", "60", "-crop", "5000",
                             "3600")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.failures(r, self.TOO_LARGE), ["41"], r.stderr)
        self.assertIn("Error rendering character 0x41 `A' - replacing by whitespace", r.stdout)
        # the full stop fits, and draws
        self.assertGreater(img.count(), 5000000)

    def test_glyphs_stop_at_the_budget_and_the_page_still_draws(self):
        tree = self.make_tree("kplain Times <utmr8a.pfb\n")
        self.add_metrics(tree, "kplain")
        chars = [chr(c) for c in range(33, 127)]
        # an em of 5000 pixels: the printable characters take some 85 MB
        r, img = self.render(self.huge_doc(dv.pt(600), chars), 0, *CROP)
        self.assertEqual(r.returncode, 0, r.stderr)
        refused = self.failures(r, self.FULL)
        self.assertGreaterEqual(len(refused), 5, r.stderr)
        self.assertLess(len(refused), len(chars) - 20, r.stderr)
        self.assertEqual(self.failures(r, self.TOO_LARGE), [])
        self.assertNotIn("!", [chr(int(c, 16)) for c in refused])
        # the exclamation mark, first on the page, was drawn
        self.assertGreater(img.count(), 1000)


if __name__ == "__main__":
    unittest.main()
