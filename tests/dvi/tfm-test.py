"""Font metrics as tfmload reads them from kit TFM files: widths, design
size and fontdimen 2 read back; empty and oversized character ranges; the
cmr10 stand-in for a missing or damaged file, with its flag. A font drawn
with a stand-in's glyphs keeps its own TFM widths."""

import os
import struct
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
from font_tree_case import FontTreeCase

FW = fg.fix_word
CMR10 = {ord("a"): FW(0.5), ord("b"): FW(0.555), ord("."): FW(0.277)}
DAMAGED = "Font metrics file"


def patched(data, **fields):
    """A TFM file with header halfwords replaced (lf, lh, bc, ec, nw, np)."""
    names = ["lf", "lh", "bc", "ec", "nw", "nh", "nd", "ni", "nl", "nk", "ne", "np"]
    out = bytearray(data)
    for k, v in fields.items():
        struct.pack_into(">H", out, 2 * names.index(k), v)
    return bytes(out)


def good(**kw):
    return fg.tfm_bytes({65: FW(0.5), 66: FW(0.25), 200: FW(0.75)}, design_size=12.0, **kw)


def one_param_file():
    # one parameter only: fontdimen 2 is 0
    return fg.tfm_bytes({65: FW(0.5)}, params=[0])


def lh_one():
    # lh = 1 with lf still agreeing with the counts
    d = good()
    lf, = struct.unpack(">H", d[:2])
    return patched(d[:24 + 4] + d[24 + 8:], lh=1, lf=lf - 1)


def parse(out):
    fonts = {}
    lines = out.splitlines()
    for i in range(0, len(lines), 5):
        widths = [int(v) for v in lines[i + 4].split()[1:]]
        fonts[lines[i]] = dict(design=int(lines[i + 1].split()[1]), fontdimen2=int(lines[i + 2].split()[1]),
                               fallback=int(lines[i + 3].split()[1]), widths=widths)
    return fonts


def expect_widths(table):
    w = [0] * 256
    for c, v in table.items():
        if c < 256:
            w[c] = v
    return w


class TfmLoad(FontTreeCase):
    tool = "pemu-tfm"

    def test_metrics_read_back(self):
        self.tree.add_tfm("cmr10", data=fg.tfm_bytes(CMR10))
        good_widths = expect_widths({65: FW(0.5), 66: FW(0.25), 200: FW(0.75)})
        cases = [
            # name, bytes, design, fontdimen2, widths
            ("kgood", good(), FW(12.0), FW(0.333), good_widths),
            ("kpadded", good() + bytes(100), FW(12.0), FW(0.333), good_widths),
            ("kempty", fg.tfm_bytes({}, bc=1, ec=0), FW(10.0), FW(0.333), [0] * 256),
            ("kwide", fg.tfm_bytes({65: FW(0.5), 300: FW(0.9)}), FW(10.0), FW(0.333),
             expect_widths({65: FW(0.5)})),
            ("konepar", one_param_file(), FW(10.0), 0, expect_widths({65: FW(0.5)})),
            # a width index beyond the table gives width 0
            ("kbadindex", fg.tfm_bytes({65: FW(0.5), 66: FW(0.25)}, width_index={66: 40}), FW(10.0),
             FW(0.333), expect_widths({65: FW(0.5)})),
        ]
        for name, data, *_ in cases:
            self.tree.add_tfm(name, data=data)
        r = self.run_tool(*[c[0] for c in cases])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(DAMAGED, r.stderr)
        got = parse(r.stdout)
        for name, _, design, fd2, widths in cases:
            with self.subTest(font=name):
                self.assertEqual(got[name]["design"], design)
                self.assertEqual(got[name]["fontdimen2"], fd2)
                self.assertEqual(got[name]["fallback"], 0)
                self.assertEqual(got[name]["widths"], widths)

    def test_missing_and_damaged_files_get_cmr10(self):
        self.tree.add_tfm("cmr10", data=fg.tfm_bytes(CMR10))
        damaged = {
            "klong": good(lf_delta=1),                    # lf beyond the file
            "kshortlf": good(lf_delta=-1),                # lf short of the counts
            "kcut": good()[:-8],                          # parameters cut off
            "kheader": good()[:20],                       # not even the lengths
            "krange": patched(good(), bc=70, ec=60),      # bc - 1 > ec
            "klh": lh_one(),                              # no room for the design size
            "kcount": patched(good(), nw=200),            # the counts run past the file
        }
        for name, data in damaged.items():
            self.tree.add_tfm(name, data=data)
        names = ["kmissing"] + list(damaged)
        r = self.run_tool(*names)
        self.assertEqual(r.returncode, 0, r.stderr)
        got = parse(r.stdout)
        for name in names:
            with self.subTest(font=name):
                self.assertEqual(got[name]["fallback"], 1)
                self.assertEqual(got[name]["widths"], expect_widths(CMR10))
                self.assertEqual(got[name]["design"], FW(10.0))
                reported = "%s %s is damaged" % (DAMAGED, os.path.join(self.tree.root, "fonts/tfm/kit/%s.tfm" % name))
                self.assertEqual(reported in r.stderr, name != "kmissing", r.stderr)

    def test_no_cmr10_either_fails(self):
        self.tree.add_tfm("kbroken", data=good()[:30])
        for name in ("kmissing", "kbroken"):
            with self.subTest(font=name):
                r = self.run_tool(name)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "%s: failed\n" % name)

    def test_flag_is_reset_by_each_call_and_debug_line(self):
        self.tree.add_tfm("cmr10", data=fg.tfm_bytes(CMR10))
        path = self.tree.add_tfm("kgood", data=good())
        r = self.run_tool("-debug", str(0x8000), "kmissing", "kgood")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = parse(r.stdout)
        self.assertEqual((got["kmissing"]["fallback"], got["kgood"]["fallback"]), (1, 0))
        self.assertIn("fontdimen2 of %s: %d\n" % (path, FW(0.333)), r.stderr)


class StandIn(FontTreeCase):
    """kmiss has a TFM file but no glyphs; the altFont kbase lends its glyphs."""

    def setUp(self):
        super().setUp()
        self.tree.add_pk("kbase", fg.pattern_font("AB"))

    def render(self, doc):
        path, out = os.path.join(self.tmp, "doc.dvi"), os.path.join(self.tmp, "page.pbm")
        doc.write(path)
        r = self.run_tool("-altfont", "kbase", "-offset", "60", "-crop", "300", "100", path, "0", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            return ri.read_ppm(f.read())

    def expected(self, advances):
        """kbase's A and B set with the given advances (DVI units)."""
        doc = dv.DviWriter()
        doc.define_font(0, "kbase")
        p = doc.page().down(dv.pixels_to_dvi(40)).font(0)
        for code, adv in zip(b"ABA", advances):
            p.put_char(code).right(adv)
        trace = dv.interpret(doc, 0, fonts=self.tree, xoffset=60, yoffset=60)
        return {q for q in ri.render_trace(trace) if q[0] < 300 and q[1] < 100}

    def test_stand_in_glyphs_advance_by_the_fonts_own_widths(self):
        own = {ord("A"): FW(2.5), ord("B"): FW(0.75)}  # whole DVI units at 10 pt
        doc = dv.DviWriter()
        doc.define_font(0, "kmiss")
        doc.page().down(dv.pixels_to_dvi(40)).font(0).text("ABA")
        lent = fg.pattern_font("AB").tfm_widths()
        cases = [
            ("own TFM", fg.tfm_bytes(own), [own[c] * 10 // 16 for c in b"ABA"]),
            ("damaged TFM: the stand-in's widths", fg.tfm_bytes(own)[:40], [lent[c] * 10 // 16 for c in b"ABA"]),
        ]
        for what, tfm, advances in cases:
            with self.subTest(what):
                self.tree.add_tfm("kmiss", data=tfm)
                img = self.render(doc)
                ri.assert_same(self, img, self.expected(advances), region=(1, 1, 299, 99))

    def test_the_stand_in_font_itself_keeps_its_widths(self):
        # kmiss takes kbase's glyphs with its own widths; kbase, defined after
        # it at the same size, still advances by kbase's widths
        self.tree.add_tfm("kmiss", data=fg.tfm_bytes({ord("A"): FW(2.5), ord("B"): FW(2.5)}))
        doc = dv.DviWriter()
        doc.define_font(0, "kmiss")
        doc.define_font(1, "kbase")
        doc.page().down(dv.pixels_to_dvi(40)).font(0).text("A").font(1).text("BA")
        lent = fg.pattern_font("AB").tfm_widths()
        img = self.render(doc)
        advances = [FW(2.5) * 10 // 16, lent[ord("B")] * 10 // 16, 0]
        ri.assert_same(self, img, self.expected(advances), region=(1, 1, 299, 99))


if __name__ == "__main__":
    unittest.main()
