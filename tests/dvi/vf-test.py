"""Virtual fonts as the viewer draws them: a kit virtual font over kit PK
fonts pixel for pixel as the kit's reading follows its packets, broken
virtual fonts, characters beyond 255, subfonts that cannot be found, the
font listing across reloads, and the shared manual's PostScript fonts
through their virtual fonts. Pages are drawn without a display by
pemu-render, and once on screen by pemu under Xvfb."""

import concurrent.futures
import os
import re
import signal
import subprocess
import tempfile
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh
from font_tree_case import FontTreeCase

RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")
OFFSET = 60
CROP = (500, 200)
FW = fg.fix_word
SUB_SCALE = FW(1.2)  # 600 dpi * 1.2 = 720 dpi, two half magsteps


def packet():
    return dv.DviCommands()


def base_fonts(tree):
    tree.add_pk("kbase", fg.pattern_font("ABCD"))
    tree.add_pk("ksub", fg.pattern_font("BE", 14, 18, dpi=720), dpi=720)


def fixture_vf():
    """Character a: PUSH, SET, POP, RIGHT, SET_RULE before any fnt (the first
    font); b: the second subfont at 1.2 times the size; c: a long-form
    packet. The TFM widths differ from what the packets move."""
    vf = fg.VirtualFont()
    vf.define_font(0, "kbase").define_font(1, "ksub", scale=SUB_SCALE)
    a = packet().push().set_char(ord("A")).pop().right(FW(0.3)).set_rule(FW(0.4), FW(0.25))
    vf.char(ord("a"), a, FW(0.9))
    vf.char(ord("b"), packet().font(1).set_char(ord("B")).font(0).set_char(ord("D")), FW(1.1))
    vf.char(ord("c"), packet().set_char(ord("C")).right(FW(-0.1)).set_char(ord("A")), FW(0.7), form="long")
    return vf


def page_doc(text, font="kvirt", widths=None, extra=None):
    doc = dv.DviWriter()
    doc.define_font(0, font, widths=widths)
    p = doc.page()
    p.down(dv.pixels_to_dvi(80)).font(0)
    for item in text:
        if isinstance(item, int):
            p.set_char(item)
        else:
            p.text(item)
    if extra:
        extra(p)
    return doc


def run_render(args, env, timeout=120):
    return subprocess.run([RENDER] + list(args), env=env, capture_output=True, text=True, timeout=timeout)


def pbm_raster(data):
    """Width, height and raster bytes of a P4 file."""
    magic, rest = data.split(b"\n", 1)
    size, raster = rest.split(b"\n", 1)
    w, h = map(int, size.split())
    return w, h, raster


def pbm_of(pixels, w, h):
    """The P4 raster of a set of ink pixels."""
    bw = (w + 7) // 8
    out = bytearray(bw * h)
    for x, y in pixels:
        if 0 <= x < w and 0 <= y < h:
            out[y * bw + (x >> 3)] |= 0x80 >> (x & 7)
    return bytes(out)


class VfCase(FontTreeCase):
    def setUp(self):
        super().setUp()
        base_fonts(self.tree)

    def render(self, doc, *options, expect_status=0):
        path = os.path.join(self.tmp, "doc.dvi")
        doc.write(path)
        out = os.path.join(self.tmp, "page.pbm")
        r = self.run_tool("-noaltfont", *options, "-offset", str(OFFSET), "-crop", str(CROP[0]), str(CROP[1]),
                          path, "0", out)
        self.assertEqual(r.returncode, expect_status, r.stderr)
        img = None
        if r.returncode == 0:
            with open(out, "rb") as f:
                img = ri.read_ppm(f.read())
        return r, img

    def expected(self, doc, omega=True):
        trace = dv.interpret(doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET, omega=omega)
        return trace, {p for p in ri.render_trace(trace) if p[0] < CROP[0] and p[1] < CROP[1]}

    def assert_page(self, doc, *options, omega=True):
        r, img = self.render(doc, *options)
        trace, expected = self.expected(doc, omega)
        self.assertGreater(len(expected), 100)
        ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))
        return r, trace


class Drawing(VfCase):
    def test_packets_draw_as_the_kit_reads_them(self):
        vf = fixture_vf()
        self.tree.add_vf("kvirt", vf)
        doc = page_doc(["abcab"], widths=vf)
        r, trace = self.assert_page(doc, "-l")
        self.assertEqual(r.stderr, "")
        # the 720 dpi subfont was drawn, and the lines say where each font came from
        self.assertIn(18, {g.glyph.height for g in trace.glyphs})
        for line in ("pemu: kvirt at 600 dpi", "pemu: kbase at 600 dpi", "pemu: ksub at 720 dpi"):
            self.assertIn(line + "\n", r.stdout)
        # each virtual character starts where the one before started plus its TFM width
        dimconv = dv.dvi_dimconv(25400000, 473628672, 1000, 600) * dv.pt(10) / 2 ** 20
        advance = {c: int(dimconv * w) for c, w in vf.tfm_widths().items()}
        firsts = [trace.glyphs[i] for i in (0, 1, 3, 5, 6)]  # A; B, D; C, A; A; B, D
        self.assertEqual([g.glyph.code for g in firsts], [ord(c) for c in "ABCAB"])
        h = firsts[0].h
        for g, c in zip(firsts, "abcab"):
            self.assertEqual(g.h, h, c)
            h += advance[ord(c)]

    def test_character_beyond_255(self):
        vf = fixture_vf()
        vf.char(300, packet().set_char(ord("D")).set_char(ord("D")), FW(0.5))
        self.tree.add_vf("kvirt", vf)
        with self.subTest("omega"):
            r, trace = self.assert_page(page_doc(["a", 300, "a"]))
            self.assertEqual([g.glyph.code for g in trace.glyphs], [ord(c) for c in "ADDA"])
            self.assertEqual(r.stderr, "")
        with self.subTest("no omega"):
            r, _ = self.assert_page(page_doc(["ab"]), "-noomega", omega=False)
            self.assertEqual(r.stderr, "pemu: Warning: Virtual character 300 in font kvirt ignored.\n")

    def test_a_reload_reuses_the_virtual_font_and_its_subfonts(self):
        # 600 dpi * 1.2^3 = 1036.8 dpi: the virtual font keeps its size, not its whole dpi
        self.tree.add_vf("kvirt", fixture_vf())
        self.tree.add_pk("kbase", fg.pattern_font("ABCD", dpi=1037), dpi=1037)
        self.tree.add_pk("ksub", fg.pattern_font("BE", 14, 18, dpi=1244), dpi=1244)
        for scale, dpis in ((dv.pt(10), (600, 600, 720)), (int(dv.pt(10) * 1.728), (1037, 1037, 1244))):
            with self.subTest(dpi=dpis[0]):
                doc = dv.DviWriter()
                doc.define_font(0, "kvirt", scale=scale)
                doc.page().font(0).text("ab")
                r, _ = self.render(doc, "-l", "-debug", "4", "-reopen")
                for name, dpi in zip(("kvirt", "kbase", "ksub"), dpis):
                    self.assertIn("pemu: (reusing) %s at %d dpi\n" % (name, dpi), r.stdout)
                self.assertNotIn("Discarding", r.stdout)

    def test_omega_takes_the_ovf_before_the_vf(self):
        def vf(code):
            return fg.VirtualFont().define_font(0, "kbase").char(ord("a"), packet().text(code), FW(1))
        self.tree.add_vf("kvirt", vf("A"))
        self.tree.add_file("fonts/ovf/kit/kvirt.ovf", vf("B").vf())
        doc = page_doc(["aa"])
        for options, drawn in (((), "B"), (("-noomega",), "A")):
            with self.subTest(options=options):
                r, img = self.render(doc, *options)
                # the kit reads VF files only: its reference is the same packets as a VF
                tree = fg.FontTree(os.path.join(self.tmp, "ref-" + drawn))
                base_fonts(tree)
                tree.add_vf("kvirt", vf(drawn))
                trace = dv.interpret(doc, 0, fonts=tree, xoffset=OFFSET, yoffset=OFFSET)
                expected = {p for p in ri.render_trace(trace) if p[0] < CROP[0] and p[1] < CROP[1]}
                self.assertEqual(len(trace.glyphs), 2)
                ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))

    def test_zero_length_packet_warns_once(self):
        vf = fixture_vf()
        vf.char(ord("z"), b"", FW(2.0))
        self.tree.add_vf("kvirt", vf)
        r, img = self.render(page_doc(["zaza"]))
        self.assertEqual(r.stderr, "pemu: Warning: Character 122 not defined in font kvirt\n")
        # the first z advances 0, the second its TFM width
        _, expected = self.expected(page_doc(["a"], extra=lambda p: p.right(2 * dv.pt(10)).text("a")))
        ri.assert_same(self, img, expected, region=(1, 1, CROP[0] - 1, CROP[1] - 1))

    def test_checksum_mismatch_warns(self):
        vf = fixture_vf()
        vf.checksum = 77
        path = self.tree.add_vf("kvirt", vf)
        doc = dv.DviWriter()
        doc.define_font(0, "kvirt", checksum=78)
        doc.page().font(0).text("a")
        r, _ = self.render(doc)
        self.assertIn("Checksum mismatch (dvi = 78, vf = 77) in font file %s" % path, r.stderr)
        r, _ = self.render(doc, "-hushchecksums")
        self.assertNotIn("Checksum", r.stderr)

    def test_subfont_that_cannot_be_found(self):
        vf = fixture_vf()
        vf.define_font(2, "knothere")
        vf.char(ord("n"), packet().font(2).set_char(ord("A")), FW(0.5))
        self.tree.add_vf("kvirt", vf)
        doc = page_doc(["ana"])
        r, _ = self.assert_page(doc)
        self.assertEqual(r.stderr, "pemu: Error: Can't find font knothere.600pk\n"
                                   "pemu: Warning: load_n_set_char: Character(s) will be left blank.\n")


class Broken(VfCase):
    def test_broken_virtual_fonts_end_with_a_message(self):
        vf = fixture_vf()
        good = vf.vf()
        extra_pop = fixture_vf().char(ord("a"), packet().push().pop().pop(), FW(0.5))
        long_at = good.index(bytes([242]))
        huge = bytearray(good)
        huge[long_at + 1:long_at + 5] = (0x7FFFFFF0).to_bytes(4, "big")
        end = good.index(bytes([248]), long_at + 13)
        cases = [
            # what, VF bytes, message
            ("byte 247 after the packets", vf.vf(post_byte=247),
             "Wrong command byte found in VF macro list:  247"),
            ("font definition after the packets", vf.vf(post_byte=243),
             "Wrong command byte found in VF macro list:  243"),
            ("extra POP", extra_pop.vf(), "more POPs than PUSHes in virtual font kvirt"),
            ("packet cut short", good[:long_at + 15], "Unexpected end of font file"),
            ("no postamble", good[:end], "Unexpected end of font file"),
            ("long packet longer than the file", bytes(huge), "Unexpected end of font file"),
            ("definition cut short", good[:good.index(b"ksub") + 2], "Unexpected end of font file"),
            ("preamble cut short", good[:12], "Unexpected end of font file"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                self.tree.add_vf("kvirt", None, data=data)
                r, _ = self.render(page_doc(["abc"]), expect_status=1)
                self.assertIn(message, r.stderr)
                self.assertNotIn("Shouldn't happen", r.stderr)


class SharedManual(unittest.TestCase):
    """manual-en.dvi: Times, Helvetica and Courier through the tree's virtual
    fonts to their 8r PK fonts."""

    def setUp(self):
        if not os.path.exists(RENDER):
            self.skipTest("pemu-render not built")
        self.dvi = xh.shared_dvi("manual-en.dvi")
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.texmf_env(xh.shared_texmf()))

    def test_every_page_equals_the_kits_reading(self):
        tree = fg.TexmfTree(xh.shared_texmf())
        traces = [dv.interpret(self.dvi, page, fonts=tree) for page in range(14)]
        self.assertEqual(sum(len(t.glyphs) for t in traces), 29180)
        self.assertFalse(any(t.missing_fonts or t.missing_chars for t in traces))
        with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(3) as pool:
            def compare(page):
                out = os.path.join(tmp, "p%d.pbm" % page)
                r = run_render(["-not1lib", self.dvi, str(page), out], self.env, timeout=300)
                if r.returncode != 0:
                    return page, r.stderr
                with open(out, "rb") as f:
                    data = f.read()
                w, h, raster = pbm_raster(data)
                pixels = ri.render_trace(traces[page])
                if pbm_of(pixels, w, h) == raster:
                    return page, r.stderr
                return page, str(ri.compare(ri.read_ppm(data), pixels))
            results = list(pool.map(compare, range(14)))
        for page, stderr in results:
            with self.subTest(page=page):
                self.assertEqual(stderr, "")

    def test_fonts_listed_with_their_resolutions(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run_render(["-l", "-not1lib", "-crop", "10", "10", self.dvi, "0", os.path.join(tmp, "p.pbm")],
                           self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        for line in ("phvb8t at 1493 dpi", "phvb8r at 1493 dpi", "ptmr8t at 360 dpi", "ptmr8r at 360 dpi"):
            self.assertIn("pemu: %s\n" % line, r.stdout)
        for text in ("Can't find", "not defined", "left blank"):
            self.assertNotIn(text, r.stderr)


class OnScreen(xh.PemuTestCase):
    def test_listing_across_reloads(self):
        tree = self.font_tree()
        base_fonts(tree)
        tree.add_vf("kvirt", fixture_vf())
        path = self.path("doc.dvi")
        page_doc(["ab"]).write(path)
        pemu = self.start_pemu("-l", "-debug", "pk", "-q", path, texmf=tree)
        pemu.wait_window()
        pemu.wait_output("pemu: ksub at 720 dpi", "stdout")
        pemu.signal(signal.SIGUSR1)
        for name in ("kvirt at 600", "kbase at 600", "ksub at 720"):
            pemu.wait_output("pemu: (reusing) %s dpi" % name, "stdout")
        page_doc(["AB"], font="kbase").write(path)
        pemu.signal(signal.SIGUSR1)
        pemu.wait_output('pemu: Discarding font "kvirt" at 600 dpi', "stdout")
        pemu.wait_output('pemu: Discarding font "ksub" at 720 dpi', "stdout")
        self.assertNotIn('Discarding font "kbase"', pemu.stdout)

    def test_manual_on_screen_equals_the_drawing_in_memory(self):
        from grey_oracle import DEFAULT_SHRINK, frame_of, on_frame, render_offscreen
        texmf = xh.shared_texmf()
        env = fg.without_tex_variables(os.environ)
        env.update(xh.texmf_env(texmf))
        path = xh.shared_dvi("manual-en.dvi")
        offscreen, _ = render_offscreen(path, 0, "-s", str(DEFAULT_SHRINK), env=env)
        # Link marks and colours are the window's own: the memory drawing has none.
        pemu = self.start_pemu("-q", "-not1lib", "-linkstyle", "0", path)
        win = pemu.wait_window(title=re.compile("^pemuk:"))
        area = self.x.wait_child(win, width=offscreen.width, height=offscreen.height)
        frame = frame_of(offscreen)
        white = (255, 255, 255)
        self.x.wait_image(area, lambda im: im.differs(white), visible=True)
        img = self.x.wait_stable(area, visible=True)
        ox, oy = img.origin
        wrong = []
        for y in range(img.height):
            for x in range(img.width):
                want = (0, 0, 0) if on_frame((x + ox, y + oy), frame) else offscreen.get(x + ox, y + oy)
                if img.get(x, y) != want:
                    wrong.append((x + ox, y + oy))
        self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
        self.assertGreater(len(img.differs(white)), 5000)


if __name__ == "__main__":
    unittest.main()
