"""Self-tests of the DVI writer and of the position predictor."""

import struct
import unittest

import dvigen as d
import fontgen


def u(data, at, n):
    return int.from_bytes(data[at:at + n], "big")


def s32(data, at):
    return struct.unpack(">i", data[at:at + 4])[0]


def independent_parse(data):
    """Just enough of the format, written apart from the kit's reader."""
    assert data[0] == 247 and data[1] == 2
    num, den, mag = struct.unpack(">III", data[2:14])
    end = len(data)
    while data[end - 1] == 223:
        end -= 1
    trailer = len(data) - end
    assert data[end - 1] == 2
    post = s32(data, end - 5)
    assert data[end - 6] == 249
    assert data[post] == 248
    last_bop = s32(data, post + 1)
    pages = u(data, post + 27, 2)
    chain = []
    at = last_bop
    while at != -1:
        assert data[at] == 139, at
        chain.append(at)
        at = s32(data, at + 41)
    chain.reverse()
    return dict(num=num, den=den, mag=mag, post=post, last_bop=last_bop, pages=pages, chain=chain,
                trailer=trailer, max_v=s32(data, post + 17), max_h=s32(data, post + 21),
                stack=u(data, post + 25, 2), post_mag=u(data, post + 13, 4))


def three_pages():
    w = d.DviWriter(mag=1200, comment="three")
    w.define_font(0, "kta", scale=d.pt(10), design=d.pt(10), checksum=0x1234)
    w.define_font(300, "ktb", scale=d.pt(12), design=d.pt(10))
    for i in range(3):
        p = w.page(i + 1, -i, 7)
        p.push().push().font(0).text("ab").pop()
        p.font(300).set_char(65).pop()
        p.down(d.pt(100 * (i + 1)))
    return w


class Structure(unittest.TestCase):
    def test_pages_back_pointers_and_postamble(self):
        w = three_pages()
        f = w.build()
        info = independent_parse(f.data)
        self.assertEqual((info["num"], info["den"], info["mag"]), (d.TEX_NUM, d.TEX_DEN, 1200))
        self.assertEqual(info["pages"], 3)
        self.assertEqual(info["chain"], f.bop_offsets)
        self.assertEqual(s32(f.data, f.bop_offsets[0] + 41), -1)
        self.assertEqual(info["post"], f.post_offset)
        self.assertEqual(info["stack"], 2)
        self.assertEqual(info["max_v"], d.pt(300))
        self.assertIn(info["trailer"], range(4, 8))
        self.assertEqual(len(f.data) % 4, 0)
        # the counts of page 2
        self.assertEqual(struct.unpack(">10i", f.data[f.bop_offsets[1] + 1:f.bop_offsets[1] + 41]),
                         (2, -1, 7, 0, 0, 0, 0, 0, 0, 0))
        # font definitions: in the first page that selects them, and in the postamble
        parsed = d.ParsedDvi(f.data)
        self.assertEqual(sorted(parsed.fonts), [0, 300])
        self.assertEqual(parsed.fonts[0].checksum, 0x1234)
        self.assertEqual(parsed.fonts[300].size, 2)
        first = f.data[f.bop_offsets[0]:f.bop_offsets[1]]
        self.assertEqual(first.count(b"kta"), 1)
        self.assertEqual(f.data[f.bop_offsets[1]:f.post_offset].count(b"kta"), 0)

    def test_trailer_count_and_garbage(self):
        w = three_pages()
        for n in (4, 5, 9, 600):
            info = independent_parse(w.data(trailer=n))
            self.assertEqual(info["trailer"], n)
            self.assertEqual(d.ParsedDvi(w.data(trailer=n)).total_pages, 3)
        data = w.data(garbage=b"\x01" * 512)
        self.assertEqual(data[-513:], b"\xdf" + b"\x01" * 512)
        self.assertEqual(d.ParsedDvi(data).total_pages, 3)

    def test_zero_pages(self):
        info = independent_parse(d.zero_pages())
        self.assertEqual((info["pages"], info["last_bop"], info["chain"]), (0, -1, []))


class Opcodes(unittest.TestCase):
    CASES = [
        (lambda c: c.set_char(65), "41"),
        (lambda c: c.set_char(65, size=1), "8041"),
        (lambda c: c.set_char(200), "80c8"),
        (lambda c: c.set_char(0x1234), "811234"),
        (lambda c: c.set_char(0x123456), "82123456"),
        (lambda c: c.set_char(0x12345678), "8312345678"),
        (lambda c: c.put_char(7), "8507"),
        (lambda c: c.put_char(300), "86012c"),
        (lambda c: c.put_char(7, size=4), "8800000007"),
        (lambda c: c.set_rule(1, -2), "8400000001fffffffe"),
        (lambda c: c.put_rule(3, 4), "890000000300000004"),
        (lambda c: c.nop().push().pop(), "8a8d8e"),
        (lambda c: c.right(1), "8f01"),
        (lambda c: c.right(-128), "8f80"),
        (lambda c: c.right(128), "900080"),
        (lambda c: c.right(-129), "90ff7f"),
        (lambda c: c.right(0x7fffff), "917fffff"),
        (lambda c: c.right(-0x800001), "92ff7fffff"),
        (lambda c: c.right(5, size=4), "9200000005"),
        (lambda c: c.w(), "93"),
        (lambda c: c.w(3), "9403"),
        (lambda c: c.w(-3, size=2), "95fffd"),
        (lambda c: c.w(1, size=3), "96000001"),
        (lambda c: c.w(1 << 24), "9701000000"),
        (lambda c: c.x(), "98"),
        (lambda c: c.x(-1), "99ff"),
        (lambda c: c.x(300, size=4), "9c0000012c"),
        (lambda c: c.down(2), "9d02"),
        (lambda c: c.down(2, size=4), "a000000002"),
        (lambda c: c.y(), "a1"),
        (lambda c: c.y(9), "a209"),
        (lambda c: c.y(9, size=4), "a500000009"),
        (lambda c: c.z(), "a6"),
        (lambda c: c.z(-9, size=2), "a8fff7"),
        (lambda c: c.z(9, size=4), "aa00000009"),
        (lambda c: c.font(0), "ab"),
        (lambda c: c.font(63), "ea"),
        (lambda c: c.font(64), "eb40"),
        (lambda c: c.font(3, size=2), "ec0003"),
        (lambda c: c.font(70000), "ed011170"),
        (lambda c: c.font(3, size=4), "ee00000003"),
        (lambda c: c.special("ab"), "ef026162"),
        (lambda c: c.special("ab", size=2), "f000026162"),
        (lambda c: c.special("ab", size=3), "f1000002" "6162"),
        (lambda c: c.special("ab", size=4), "f200000002" "6162"),
        (lambda c: c.fnt_def(1, 2, 3, 4, "n", "a"), "f301" "00000002" "00000003" "00000004" "0101" "616e"),
        (lambda c: c.fnt_def(1, 0, 0, 0, "n", size=4), "f600000001" + "00" * 12 + "0001" "6e"),
        (lambda c: c.raw(b"\xfe\xff"), "feff"),
    ]

    def test_every_form(self):
        for make, hexbytes in self.CASES:
            c = d.DviCommands()
            make(c)
            self.assertEqual(c.bytes().hex(), hexbytes)

    def test_long_special_picks_xxx2(self):
        c = d.DviCommands().special(b"x" * 300)
        self.assertEqual(c.bytes()[:3].hex(), "f0012c")

    def test_forced_forms_out_of_range_refuse(self):
        for make in (lambda c: c.right(300, size=1), lambda c: c.set_char(200, size=0),
                     lambda c: c.font(64, size=0), lambda c: c.w(5, size=0)):
            with self.assertRaises(ValueError):
                make(d.DviCommands())


class Breakers(unittest.TestCase):
    def test_each_breaker_is_caught_where_expected(self):
        w = three_pages()
        cases = [
            (d.truncate(w.data(), drop=10), "corrupted"),
            (d.wrong_id(w), "version"),
            (d.wrong_id(w, post=True), "version"),
            (d.not_dvi(w), "not a DVI"),
            (d.postamble_mismatch(w, "num"), "doesn't match"),
            (d.postamble_mismatch(w, "mag"), "doesn't match"),
            (d.short_trailer(w, 3), "corrupted"),
            (d.bad_back_pointer(w, page=2, value=3), "BOP"),
            (d.bad_last_page_pointer(w, value=5), "BOP"),
            (w.data(post_extra=b"\x8a"), "non-fntdef"),
            (w.data(total_pages=4), "BOP"),
        ]
        for data, text in cases:
            with self.assertRaises(d.DviError) as cm:
                d.ParsedDvi(data)
            self.assertIn(text, str(cm.exception))
        self.assertEqual(d.ParsedDvi(w.data()).total_pages, 3)

    def test_short_run_of_223_after_a_good_one_is_skipped(self):
        w = three_pages()
        data = w.data(trailer=4, garbage=b"\x00\xdf\xdf\xdf")
        self.assertEqual(d.ParsedDvi(data).total_pages, 3)


class Positions(unittest.TestCase):
    """Where the viewer puts rules and reference points (hand-computed)."""

    def font(self):
        f = fontgen.PixelFont(dpi=600)
        f.glyph(65, ["##", "##"], hoff=0, voff=1, tfm_width=fontgen.FIX // 2)   # 5pt wide
        return f

    class Resolver:
        def __init__(self, f):
            self.f = f

        def lookup(self, name, dpi):
            return self.f if name == "kfont" else None

    def test_origin_rules_and_rounding(self):
        w = d.DviWriter()
        p = w.page()
        p.set_rule(d.pixels_to_dvi(3), d.pixels_to_dvi(10))
        p.down(d.pixels_to_dvi(100))
        p.set_rule(d.pt(5), -d.pt(10))          # negative width: nothing, h moves back
        p.set_rule(d.pt(5), 2)                  # 2 DVI units wide: one pixel
        p.put_rule(0, d.pt(5))                  # no height: nothing
        tr = d.interpret(w, 0, dpi=600, shrink=1)
        # origin: one inch (600 px) plus the frame pixel, rounded to nearest
        self.assertEqual(tr.rules[0], d.Rule(601, 599, 10, 3))
        dc = d.dvi_dimconv(d.TEX_NUM, d.TEX_DEN, 1000, 600)
        h = 600 * 65536 + 3 * 32768 + int(d.pixels_to_dvi(10) * dc) - int(d.pt(10) * dc)
        self.assertEqual(h >> 16, 528)
        self.assertEqual(tr.rules[1], d.Rule(528, 701 - 42 + 1, 1, 42))
        self.assertEqual(len(tr.rules), 2)

    def test_shrink_and_offsets(self):
        w = d.DviWriter()
        w.page().right(d.pixels_to_dvi(30)).put_rule(d.pixels_to_dvi(6), d.pixels_to_dvi(6))
        tr = d.interpret(w, 0, dpi=600, shrink=4)
        # (600*65536 + 6*32768*... ) : origin column (600 + 6) / 4 = 151.5 -> 151, +30/4
        self.assertEqual(tr.rules[0], d.Rule((600 * 65536 + 6 * 32768 + 30 * 65536 - 8) // 4 >> 16,
                                             (600 * 65536 + 6 * 32768) // 4 >> 16, 2, 2))
        tr = d.interpret(w, 0, dpi=600, shrink=1, xoffset=0, yoffset=10)
        self.assertEqual((tr.rules[0].x, tr.rules[0].y), (31, 11 + 1 - 6))

    def test_tiny_rule_heights_below_one_register_unit(self):
        # mag 1 makes dimconv tiny: a height of 1 DVI unit truncates to 0
        w = d.DviWriter(mag=1)
        p = w.page()
        p.set_rule(1, 10 ** 7)
        p.put_rule(1, 10 ** 7)
        tr = d.interpret(w, 0)
        self.assertEqual(len(tr.rules), 1)
        r = tr.rules[0]
        self.assertEqual((r.y, r.h), (tr.rules[0].y, 1))
        self.assertEqual(r.y, d.pixel(600 * 65536 + 3 * 32768, 1) + 1)

    def test_glyph_reference_points_and_advances(self):
        f = self.font()
        w = d.DviWriter()
        w.define_font(5, "kfont", scale=d.pt(10), design=d.pt(10))
        p = w.page()
        p.font(5).text("AA").push().down(d.pt(20)).set_char(65).pop().set_char(66)
        tr = d.interpret(w, 0, fonts=self.Resolver(f))
        g = tr.glyphs
        dc = d.dvi_dimconv(d.TEX_NUM, d.TEX_DEN, 1000, 600)
        adv = int(dc * d.pt(10) * 2 ** -20 * (fontgen.FIX // 2))
        h0 = 600 * 65536 + 3 * 32768
        self.assertEqual([(x.x, x.y) for x in g],
                         [(h0 >> 16, h0 >> 16), ((h0 + adv) >> 16, h0 >> 16),
                          ((h0 + 2 * adv) >> 16, (h0 + int(d.pt(20) * dc)) >> 16)])
        self.assertEqual(tr.missing_chars, {("kfont", 66)})

    def test_virtual_font_packets(self):
        base = self.font()
        vf = fontgen.VirtualFont()
        vf.define_font(0, "kfont")
        pk = d.DviCommands().set_char(65).right(d.pt(1)).put_rule(d.pt(1), d.pt(1))
        vf.char(67, pk, tfm_width=fontgen.FIX)

        class R:
            def lookup(self, name, dpi):
                return {"kvf": vf, "kfont": base}.get(name)
        w = d.DviWriter()
        w.define_font(0, "kvf", scale=d.pt(20), design=d.pt(10))
        w.page().font(0).set_char(67).set_char(67)
        tr = d.interpret(w, 0, fonts=R())
        self.assertEqual(len(tr.glyphs), 2)
        self.assertEqual(tr.glyphs[0].dpi, 1200)
        dc = d.dvi_dimconv(d.TEX_NUM, d.TEX_DEN, 1000, 600)
        vf_adv = int(dc * d.pt(20) * 2 ** -20 * fontgen.FIX)
        self.assertEqual(tr.glyphs[1].h - tr.glyphs[0].h, vf_adv)
        self.assertEqual(len(tr.rules), 2)

    def test_malformed_pages_raise(self):
        for build, text in ((lambda p: p.pop(), "more POPs"), (lambda p: p.push(), "stack not empty"),
                            (lambda p: p.raw(b"\xfc"), "unknown op-code 252"),
                            (lambda p: p.raw(b"\xf7"), "shouldn't happen"),
                            (lambda p: p.set_char(65), "unknown font")):
            w = d.DviWriter()
            build(w.page())
            with self.assertRaises(d.DviError) as cm:
                d.interpret(w, 0)
            self.assertIn(text, str(cm.exception))
        w = d.DviWriter()
        w.page().raw(b"\x81\x00\x41")
        with self.assertRaises(d.DviError):
            d.interpret(w, 0, omega=False)


if __name__ == "__main__":
    unittest.main()
