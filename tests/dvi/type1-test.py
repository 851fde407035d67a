"""Type 1 fonts as pemu-render draws them: real pages against an independent
rendering (dvisvgm and rsvg-convert), re-encoding, slant and extension from
the shared map, pemu.cfg, and every way of falling back to pixel fonts."""

import os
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
CONFIG_DIR = os.path.join(SOURCE, "config")
IN_CI = os.environ.get("CI") == "true"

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

    def ink(self, region=None):
        x0, y0, x1, y1 = region or (0, 0, self.w, self.h)
        return {(x, y) for y in range(y0, min(y1, self.h)) for x in range(x0, x1) if (self.rows[y] >> x) & 1}

    def columns(self, region=None):
        xs = [x for x, _ in self.ink(region)]
        return (min(xs), max(xs)) if xs else None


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
                       env=env, capture_output=True, text=True, timeout=120)
    test.assertEqual(r.returncode, 0, r.stderr)
    subprocess.run(["rsvg-convert", "-d", "600", "-p", "600", "-b", "white", svg, "-o", png],
                   check=True, timeout=120)
    pbm = subprocess.run(["convert", png, "-threshold", "50%", "pbm:-"], check=True, capture_output=True,
                         timeout=120).stdout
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
        r = subprocess.run([RENDER] + list(args) + [dvi, str(page), out], env=env or self.env, cwd=cwd,
                           capture_output=True, text=True, timeout=300)
        img = None
        if os.path.exists(out):
            with open(out, "rb") as f:
                img = Bits(f.read())
        return r, img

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
                    self.assertGreater(ref.share_near(img), 0.995)
                    self.assertGreater(img.share_near(ref), 0.995)


def fixture_doc(fonts, chars, size=dv.pt(20), paper="3in,2in"):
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
        self.assertGreater(ref.share_near(img), 0.995)
        self.assertGreater(img.share_near(ref), 0.995)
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


if __name__ == "__main__":
    unittest.main()
