"""Self-tests of the reference renderer and the image readers."""

import struct
import unittest

import dvigen as d
import fontgen as fg
import refimage as ri


def xwd(w, h, pixels, bpp, depth, vclass, masks=(0, 0, 0), colours=(), msb=True, pad=32):
    """An X window dump written here from the published layout."""
    bpl = ((w * bpp + pad - 1) // pad) * pad // 8
    name = b"kit\0"
    header_size = 100 + len(name)
    fields = [header_size, 7, 2, depth, w, h, 0, 1 if msb else 0, 32, 1 if msb else 0, pad, bpp, bpl,
              vclass, masks[0], masks[1], masks[2], 8, len(colours), len(colours), w, h, 0, 0, 0]
    out = struct.pack(">25I", *fields) + name
    for px, (r, g, b) in colours:
        out += struct.pack(">IHHHBB", px, r * 257, g * 257, b * 257, 7, 0)
    for y in range(h):
        row = 0
        bits = 0
        line = bytearray()
        if bpp >= 8:
            for x in range(w):
                line += pixels[y][x].to_bytes(bpp // 8, "big" if msb else "little")
        else:
            for x in range(w):
                row = row << bpp | pixels[y][x]
                bits += bpp
            row <<= (8 * bpl - bits)
            line += row.to_bytes(bpl, "big")
        out += bytes(line) + bytes(bpl - len(line))
    return out


class Readers(unittest.TestCase):
    PIXELS = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(0, 0, 0), (255, 255, 255), (18, 52, 86)]]

    def check(self, im):
        self.assertEqual((im.width, im.height), (3, 2))
        self.assertEqual([[im.get(x, y) for x in range(3)] for y in range(2)], self.PIXELS)

    def test_truecolor_dumps(self):
        def val(c, shifts, bits):
            return sum((v >> (8 - b)) << s for v, s, b in zip(c, shifts, bits))
        for bpp, depth, msb in ((32, 24, True), (32, 24, False), (24, 24, True), (24, 24, False)):
            px = [[val(c, (16, 8, 0), (8, 8, 8)) for c in row] for row in self.PIXELS]
            im = ri.read_xwd(xwd(3, 2, px, bpp, depth, 4, (0xFF0000, 0xFF00, 0xFF), msb=msb))
            self.check(im)
            self.assertEqual(im.visual_class, "TrueColor")
        # 16 bits, 5-6-5: values survive to the precision they have
        px = [[val(c, (11, 5, 0), (5, 6, 5)) for c in row] for row in self.PIXELS]
        im = ri.read_xwd(xwd(3, 2, px, 16, 16, 4, (0xF800, 0x7E0, 0x1F), msb=False))
        self.assertEqual(im.get(0, 0), (255, 0, 0))
        self.assertEqual(im.get(1, 1), (255, 255, 255))

    def test_colormapped_dumps(self):
        cmap = [(i, c) for i, c in enumerate(self.PIXELS[0] + self.PIXELS[1])]
        px = [[0, 1, 2], [3, 4, 5]]
        im = ri.read_xwd(xwd(3, 2, px, 8, 8, 3, colours=cmap))
        self.check(im)
        self.assertEqual(im.raw, [0, 1, 2, 3, 4, 5])
        mono = ri.read_xwd(xwd(3, 2, [[1, 0, 1], [0, 1, 0]], 1, 1, 0,
                               colours=[(0, (255, 255, 255)), (1, (0, 0, 0))]))
        self.assertEqual(mono.ink(), {(0, 0), (2, 0), (1, 1)})
        with self.assertRaises(ri.ImageFormatError):
            ri.read_xwd(xwd(3, 2, px, 8, 8, 3, colours=cmap)[:-3])

    def test_pnm_round_trip(self):
        im = ri.Image(3, 2)
        for y in range(2):
            for x in range(3):
                im.put(x, y, self.PIXELS[y][x])
        self.check(ri.read_ppm(im.ppm()))
        grey = ri.read_ppm(im.pgm())
        self.assertEqual(grey.get(2, 1), (52, 52, 52))
        self.check(ri.read_ppm(b"P3\n# comment\n3 2\n255\n" + " ".join(
            str(v) for row in self.PIXELS for c in row for v in c).encode()))
        sixteen = b"P6 3 2 65535\n" + bytes(b for row in self.PIXELS for c in row for v in c for b in (v, v))
        self.check(ri.read_ppm(sixteen))
        pbm = ri.read_ppm(b"P4\n3 2\n" + bytes([0b10100000, 0b01000000]))
        self.assertEqual(pbm.ink(), {(0, 0), (2, 0), (1, 1)})


class Compare(unittest.TestCase):
    def test_reports_first_differences(self):
        im = ri.Image.from_pixels({(1, 1), (2, 1), (5, 5)}, 8, 8)
        self.assertFalse(ri.compare(im, {(1, 1), (2, 1), (5, 5)}))
        diff = ri.compare(im, {(0, 0), (1, 1), (2, 1)})
        self.assertTrue(diff)
        self.assertEqual(diff.first(), [(0, 0, "missing"), (5, 5, "extra")])
        self.assertIn("(0, 0) missing", str(diff))
        # offsets and regions
        self.assertFalse(ri.compare(im, {(0, 0), (1, 0)}, offset=(1, 1), region=(0, 0, 4, 4)))

    def test_assert_same_message_shows_the_area(self):
        im = ri.Image.from_pixels({(3, 3)}, 8, 8)
        with self.assertRaises(AssertionError) as cm:
            ri.assert_same(self, im, {(4, 3)})
        self.assertIn("expected:", str(cm.exception))
        self.assertIn("1 missing", str(cm.exception))


class Render(unittest.TestCase):
    def test_rule_and_glyph_land_where_predicted(self):
        f = fg.PixelFont()
        f.glyph(65, ["#..", "##.", "###"], hoff=1, voff=2)

        class R:
            def lookup(self, name, dpi):
                return f
        w = d.DviWriter()
        w.define_font(1, "kr")
        p = w.page()
        p.font(1).set_char(65)
        p.right(d.pixels_to_dvi(10)).put_rule(d.pixels_to_dvi(2), d.pixels_to_dvi(3))
        page = ri.render_page(w, 0, fonts=R(), xoffset=0, yoffset=0)
        o = 1  # the origin: the frame pixel, then round to nearest
        glyph = {(o - 1 + x, o - 2 + y) for x, y in f.glyphs[65].ink()}
        adv = int(d.dvi_dimconv(d.TEX_NUM, d.TEX_DEN, 1000, 600) * d.pt(10) * 2 ** -20 * f.glyphs[65].tfm_width)
        rx = (3 * 32768 + adv + int(d.pixels_to_dvi(10) * d.dvi_dimconv(d.TEX_NUM, d.TEX_DEN, 1000, 600))) >> 16
        rule = {(rx + x, o - 1 + y) for x in range(3) for y in range(2)}
        self.assertEqual(page.black, glyph | rule)
        self.assertEqual(page.rows(0, -1, 3, 2), ["#..", "##.", "###"])

    def test_shrunk_page_without_greyscale(self):
        f = fg.PixelFont()
        f.glyph(65, ["#" * 8] * 8, hoff=0, voff=7)

        class R:
            def lookup(self, name, dpi):
                return f
        w = d.DviWriter()
        w.define_font(1, "kr")
        w.page().font(1).set_char(65)
        page = ri.render_page(w, 0, fonts=R(), xoffset=0, yoffset=0, shrink=4)
        # reference point (1, 1) at shrink 4 (origin 6/4 = 1.5); the 8x8 block
        # splits into bands 4 wide from column 0 and rows ending at row 7
        x2, y2, counts = ri.shrunk_counts(f.glyphs[65], 4)
        self.assertEqual((x2, y2), (0, 1))
        self.assertEqual(counts, [[16, 16], [16, 16]])
        self.assertEqual(page.black, {(1, 0), (2, 0), (1, 1), (2, 1)})

    def test_shrunk_counts(self):
        g = fg.Glyph(1, ["#" * 10] * 10, hoff=5, voff=5)
        x2, y2, counts = ri.shrunk_counts(g, 4)
        self.assertEqual((x2, y2), (2, 1))
        self.assertEqual(counts, [[2, 8, 8, 2], [4, 16, 16, 4], [4, 16, 16, 4]])
        x2, y2, counts = ri.shrunk_counts(fg.Glyph(1, ["#"], hoff=-3, voff=0), 2)
        self.assertEqual((x2, y2, counts), (-1, 0, [[1]]))
        # a reference point above the bitmap: its band lies rows above
        x2, y2, counts = ri.shrunk_counts(fg.Glyph(1, ["##", "##"], hoff=0, voff=-3), 2)
        self.assertEqual((x2, y2, counts), (0, -2, [[4]]))


if __name__ == "__main__":
    unittest.main()
