"""Self-tests of the font writers: what they write decodes back to the
bitmaps they were given, through a small decoder of this file and through
the kit's readers, and every form the viewer must read is produced."""

import glob
import os
import tempfile
import unittest

import dvigen
import fontgen as fg
import xharness


# ---------------------------------------------------------------------------
# A small decoder of its own

def mini_pk(data, seen):
    """{code: (w, h, hoff, voff, tfm, rows, dyn_f, form)}; `seen` collects the
    kinds of numbers and commands met."""
    assert data[:2] == b"\xf7\x59"
    pos = 3 + data[2] + 16
    out = {}
    while True:
        f = data[pos]
        pos += 1
        if f == 245:
            assert all(b == 246 for b in data[pos:]) and len(data) % 4 == 0
            return out
        if f >= 240:
            seen.add(("special", f))
            if f < 244:
                n = f - 239
                pos += n + int.from_bytes(data[pos:pos + n], "big")
            elif f == 244:
                pos += 4
            continue
        dyn_f, black, low = f >> 4, f >> 3 & 1, f & 7

        def num(at, n, signed=False):
            return int.from_bytes(data[at:at + n], "big", signed=signed)
        if low == 7:
            form, pl, code, p = "long", num(pos, 4), num(pos + 4, 4), pos + 8
            tfm, w, h, hoff, voff = num(p, 4), num(p + 12, 4), num(p + 16, 4), num(p + 20, 4, True), num(p + 24, 4, True)
            r = p + 28
        elif low >= 4:
            form, pl, code, p = "ext", (low & 3) << 16 | num(pos, 2), data[pos + 2], pos + 3
            tfm, w, h, hoff, voff = num(p, 3), num(p + 5, 2), num(p + 7, 2), num(p + 9, 2, True), num(p + 11, 2, True)
            r = p + 13
        else:
            form, pl, code, p = "short", (low & 3) << 8 | data[pos], data[pos + 1], pos + 2
            tfm, w, h, hoff, voff = num(p, 3), data[p + 4], data[p + 5], num(p + 6, 1, True), num(p + 7, 1, True)
            r = p + 8
        raster = data[r:p + pl]
        seen.add(("form", form))
        seen.add(("dyn_f", dyn_f))
        out[code] = (w, h, hoff, voff, tfm, mini_raster(raster, dyn_f, black, w, h, seen), dyn_f, form)
        pos = p + pl


def mini_raster(raster, dyn_f, black, w, h, seen):
    bits = []
    if dyn_f == 14:
        for b in raster:
            bits += [b >> (7 - i) & 1 for i in range(8)]
        return [bits[i * w:(i + 1) * w] for i in range(h)]
    ny = [x for b in raster for x in (b >> 4, b & 15)]
    at = [0]

    def get():
        at[0] += 1
        return ny[at[0] - 1]

    def number():
        i = get()
        if i == 0:
            seen.add("big")
            zeros = 1
            while True:
                j = get()
                if j:
                    break
                zeros += 1
            for _ in range(zeros):
                j = j * 16 + get()
            return j - 15 + (13 - dyn_f) * 16 + dyn_f, 0
        if i <= dyn_f:
            seen.add("one-nybble")
            return i, 0
        if i < 14:
            seen.add("two-nybble")
            return (i - dyn_f - 1) * 16 + get() + dyn_f + 1, 0
        seen.add("repeat%d" % i)
        rep = number()[0] if i == 14 else 1
        return number()[0], rep

    rows, row, colour, pending = [], [], black, 0
    while len(rows) < h:
        n, rep = number()
        pending = rep or pending
        for _ in range(n):
            row.append(colour)
            if len(row) == w:
                rows += [row] * (pending + 1)
                row, pending = [], 0
        colour ^= 1
    assert not row and len(rows) == h, "bits left over"
    assert at[0] >= len(ny) - 1, "raster not used up"
    return rows


def mini_gf(data, seen):
    """{code: (hoff, voff, tfm, dx, rows)} read from the postamble on."""
    assert data[:2] == b"\xf7\x83"
    end = len(data)
    while data[end - 1] == 223:
        end -= 1
    assert len(data) - end >= 4 and data[end - 1] == 131 and data[end - 6] == 249
    post = int.from_bytes(data[end - 5:end - 1], "big")
    assert data[post] == 248
    pos = post + 37
    out = {}

    def num(at, n, signed=True):
        return int.from_bytes(data[at:at + n], "big", signed=signed)
    while data[pos] != 249:
        if data[pos] == 245:
            seen.add("char_loc")
            c, dx, tfm, p = data[pos + 1], num(pos + 2, 4), num(pos + 10, 4), num(pos + 14, 4)
            pos += 18
        else:
            seen.add("char_loc0")
            c, dx, tfm, p = data[pos + 1], data[pos + 2] << 16, num(pos + 3, 4), num(pos + 7, 4)
            pos += 11
        if p >= 0:
            out[c] = (tfm, dx) + mini_gf_char(data, p, seen)
    return out


def mini_gf_char(data, p, seen):
    def num(at, n, signed=False):
        return int.from_bytes(data[at:at + n], "big", signed=signed)
    while data[p] in (239, 240, 241, 242, 243):
        seen.add(("special", data[p]))
        p += 5 if data[p] == 243 else 1 + (data[p] - 238) + num(p + 1, data[p] - 238)
    if data[p] == 67:
        seen.add("boc")
        mn, mx, nn, nx = (num(p + 9 + 4 * i, 4, True) for i in range(4))
        p += 25
    else:
        assert data[p] == 68
        seen.add("boc1")
        dm, mx, dn, nx = data[p + 2:p + 6]
        mn, nn = mx - dm, nx - dn
        p += 6
    w, h = mx - mn + 1, nx - nn + 1
    rows = [[0] * w for _ in range(h)]
    r = c = black = 0
    while True:
        op = data[p]
        p += 1
        if op <= 66:
            k = 0 if op < 64 else op - 63
            n = op if op < 64 else num(p, k)
            p += k
            seen.add("paint%d" % k)
            for x in range(c, c + n):
                if black:
                    rows[r][x] = 1
            c, black = c + n, black ^ 1
        elif op == 69:
            return -mn, nx, rows
        elif 70 <= op <= 73:
            k = op - 70
            seen.add("skip%d" % k)
            r, c, black = r + 1 + (num(p, k) if k else 0), 0, 0
            p += k
        elif op <= 238:
            seen.add("new_row")
            r, c, black = r + 1, op - 74, 1
        elif op == 244:
            seen.add("no_op")
        else:
            seen.add(("special", op))
            p += 4 if op == 243 else (op - 238) + num(p, op - 238)


# ---------------------------------------------------------------------------

def test_bitmap():
    """Identical rows, full rows, long white stretches and short runs."""
    w, h = 45, 64
    rows = [[0] * w for _ in range(h)]
    for y in range(h):
        rows[y][y % w] = 1
        rows[y][(3 * y) % w] = 1
    for y in range(10, 16):
        rows[y] = [1] * w
    for y in range(20, 24):
        rows[y] = [1 if x % 5 < 2 else 0 for x in range(w)]
    for y in range(40, 60):
        rows[y] = [0] * w
    rows[60] = [0] * (w - 1) + [1]
    rows[30] = rows[31] = [1, 1, 0] * 15
    return rows


PK_VARIANTS = ([{"dyn_f": n} for n in range(15)] +
               [{}, {"repeats": False}, {"repeat_form": "14"}, {"form": "short"}, {"form": "ext"},
                {"form": "long"}, {"form": "long", "dyn_f": 14}, {"dyn_f": 1, "form": "ext"}])


class PkFiles(unittest.TestCase):
    def font(self, opts, **font_opts):
        f = fg.PixelFont(**font_opts)
        f.glyph(1, test_bitmap(), hoff=-3, voff=50, **opts)
        f.glyph(2, ["#"], **opts)
        f.glyph(3, ["########"] * 9, hoff=4, voff=-2, **opts)   # one row and its repeats
        f.glyph(4, [], **{k: v for k, v in opts.items() if k != "form" or v != "short"})
        return f

    def test_every_form_decodes_back(self):
        seen = set()
        for opts in PK_VARIANTS:
            f = self.font(opts, checksum=77)
            data = f.pk()
            mine = mini_pk(data, seen)
            kit = fg.read_pk(data)
            self.assertEqual(kit.checksum, 77)
            for c, g in f.glyphs.items():
                w, h, hoff, voff, tfm, rows, dyn_f, form = mine[c]
                self.assertEqual((w, h, hoff, voff, tfm), (g.width, g.height, g.hoff, g.voff, g.tfm_width))
                self.assertEqual(rows, g.bits, (opts, c))
                self.assertEqual(kit.glyphs[c].bits, g.bits)
                self.assertEqual(kit.glyphs[c].dx, g.dx)
                if "dyn_f" in opts and c != 4:
                    self.assertEqual(dyn_f, opts["dyn_f"])
                if "form" in opts and c != 4:
                    self.assertEqual(form, opts["form"])
        self.assertTrue({"big", "one-nybble", "two-nybble", "repeat14", "repeat15",
                         ("form", "short"), ("form", "ext"), ("form", "long")} <= seen, seen)
        self.assertTrue({("dyn_f", n) for n in range(15)} <= seen)

    def test_specials_and_postamble(self):
        f = fg.PixelFont()
        f.glyph(65, ["#.", ".#"], pk_before=[fg.pk_xxx("a"), fg.pk_xxx("bb", size=2),
                                             fg.pk_xxx("c", size=3), fg.pk_xxx("", size=4),
                                             fg.pk_yyy(-5), fg.PK_NOOP])
        data = f.pk(post_specials=[fg.pk_xxx("tail"), fg.PK_NOOP])
        seen = set()
        self.assertEqual(mini_pk(data, seen)[65][5], [[1, 0], [0, 1]])
        self.assertEqual({("special", b) for b in range(240, 247) if b != 245}, {s for s in seen if s[0] == "special"})
        self.assertEqual(fg.read_pk(data).specials, [b"a", b"bb", b"c", b"", -5, b"tail"])

    def test_large_glyph_needs_the_long_form(self):
        f = fg.PixelFont()
        f.glyph(9, [[1] * 300] * 2)
        seen = set()
        self.assertEqual(mini_pk(f.pk(), seen)[9][7], "ext")
        f = fg.PixelFont()
        f.glyph(9, [[1] * 3], hoff=40000)
        self.assertEqual(mini_pk(f.pk(), seen)[9][7], "long")

    def test_broken_files(self):
        good = self.font({})
        cases = [
            good.pk(magic=b"\xf7\x58"),
            good.pk(post_specials=[b"\xfa"]),
            fg.PixelFont().pk()[:-4] + b"\xf7",
            good.pk()[:40],
            good.pk(postamble=False),
        ]
        for data in cases:
            with self.assertRaises(fg.FontFormatError):
                f = fg.read_font(data)
                [g.bits for g in f.glyphs.values()]
        for opts in ({"extra_bits": 1}, {"extra_bits": 70}, {"bad_repeat": 2}, {"dyn_f": 14, "pl_delta": -1}):
            f = fg.PixelFont()
            f.glyph(5, test_bitmap(), **opts)
            with self.assertRaises(fg.FontFormatError, msg=opts):
                fg.read_pk(f.pk()).glyphs[5]

    def test_checksum_is_written(self):
        f = self.font({}, checksum=0xDEADBEEF)
        self.assertEqual(fg.read_pk(f.pk(checksum=5)).checksum, 5)
        self.assertEqual(fg.read_pk(f.pk()).checksum, 0xDEADBEEF)

    def test_real_fonts_decode_exactly(self):
        d = xharness.shared_dir()
        paths = sorted(glob.glob(os.path.join(d, "texmf/fonts/pk/ljfour/public/cm/dpi600/cm*.pk")))
        if not paths:
            self.skipTest("no shared PK fonts")
        for p in paths[:3]:
            with open(p, "rb") as fh:
                data = fh.read()
            kit = fg.read_pk(data)
            mine = mini_pk(data, set())
            for c, g in kit.glyphs.items():
                self.assertEqual(g.raster_used, g.raster_len, (p, c))
                self.assertEqual(g.bits, mine[c][5])
            # and the writer reproduces every glyph through every encoder
            for c, g in list(kit.glyphs.items())[:40]:
                for opts in ({}, {"dyn_f": 14}, {"repeats": False}):
                    f = fg.PixelFont()
                    f.add(fg.Glyph(c, g.bits, hoff=g.hoff, voff=g.voff, tfm_width=g.tfm_width, **opts))
                    self.assertEqual(mini_pk(f.pk(), set())[c][5], g.bits)


GF_VARIANTS = [{}, {"paint_size": 1}, {"paint_size": 2}, {"paint_size": 3}, {"skip_size": 1},
               {"skip_size": 2}, {"skip_size": 3}, {"new_row": False}, {"gf_form": "boc"},
               {"gf_form": "boc1"}, {"char_loc": "char_loc"}]


class GfFiles(unittest.TestCase):
    def font(self, opts):
        f = fg.PixelFont()
        f.glyph(1, test_bitmap(), hoff=3, voff=60, **opts)
        f.glyph(2, [".......#"] + ["........"] * 3 + ["#" * 8], hoff=0, voff=4, **opts)
        f.glyph(3, ["." * 200 + "#"], hoff=0, voff=0, **{k: v for k, v in opts.items() if k != "gf_form"})
        return f

    def test_every_form_decodes_back(self):
        seen = set()
        for opts in GF_VARIANTS:
            f = self.font(opts)
            data = f.gf()
            self.assertEqual(len(data) % 4, 0)
            mine = mini_gf(data, seen)
            kit = fg.read_gf(data)
            for c, g in f.glyphs.items():
                tfm, dx, hoff, voff, rows = mine[c]
                self.assertEqual((tfm, dx, hoff, voff, rows), (g.tfm_width, g.dx, g.hoff, g.voff, g.bits),
                                 (opts, c))
                self.assertEqual(kit.glyphs[c].bits, g.bits)
        self.assertTrue({"paint0", "paint1", "paint2", "paint3", "skip0", "skip1", "skip2", "skip3",
                         "new_row", "boc", "boc1", "char_loc", "char_loc0"} <= seen, seen)

    def test_specials_missing_raster_and_trailer(self):
        f = fg.PixelFont()
        f.glyph(65, ["#"], gf_before=[fg.gf_xxx("a"), fg.gf_xxx("b", size=4), fg.gf_yyy(3)],
                loc_at_specials=True, gf_inside=[fg.GF_NOOP, fg.gf_xxx("c", size=2), fg.gf_yyy(1)])
        f.glyph(66, ["#"], no_raster=True)
        for trailer in (4, 11):
            data = f.gf(trailer=trailer)
            seen = set()
            mine = mini_gf(data, seen)
            self.assertEqual(list(mine), [65])
            self.assertEqual(mine[65][4], [[1]])
            self.assertTrue({("special", 239), ("special", 242), ("special", 243), "no_op",
                             ("special", 240)} <= seen)
            self.assertEqual(list(fg.read_gf(data).glyphs), [65])

    def test_broken_files(self):
        good = self.font({})
        cases = [good.gf(magic=b"\xf7\x84"), good.gf(id_byte=130), good.gf(trailer=3),
                 good.gf(post_post=248), good.gf(post_extra=b"\x00"), good.gf()[:-60]]
        f = fg.PixelFont()
        f.glyph(7, ["##"], gf_before=[fg.GF_NOOP], loc_at_specials=True)
        cases.append(f.gf())
        f = fg.PixelFont()
        f.glyph(7, ["##"], gf_before_eoc=[b"\xfa"])
        cases.append(f.gf())
        f = fg.PixelFont()
        f.glyph(7, ["##"], gf_before_eoc=[b"\x01\x05"])    # paints past the row
        cases.append(f.gf())
        f = fg.PixelFont()
        f.glyph(7, ["##"], gf_before_eoc=[b"\x47\x05\x03"])  # moves past the last row, paints
        cases.append(f.gf())
        for data in cases:
            with self.assertRaises(fg.FontFormatError):
                fg.read_font(data)


class TfmAndVf(unittest.TestCase):
    def test_tfm(self):
        f = fg.pattern_font("ABZ", checksum=99, design_size=12.0)
        f.glyphs[90].tfm_width = 0
        data = f.tfm()
        self.assertEqual(len(data), 4 * int.from_bytes(data[:2], "big"))
        t = fg.read_tfm(data)
        self.assertEqual((t.checksum, t.design), (99, fg.fix_word(12.0)))
        self.assertEqual(t.widths, {65: f.glyphs[65].tfm_width, 66: f.glyphs[66].tfm_width, 90: 0})
        self.assertEqual(len(t.params), 7)
        empty = fg.read_tfm(fg.tfm_bytes({}))
        self.assertEqual(empty.widths, {})
        with self.assertRaises(fg.FontFormatError):
            fg.read_tfm(f.tfm(lf_delta=1))
        with self.assertRaises(fg.FontFormatError):
            fg.read_tfm(f.tfm(width_index={65: 200}))

    def test_vf(self):
        vf = fg.VirtualFont(design_size=10.0, checksum=3)
        vf.define_font(0, "kbase", scale=fg.FIX // 2)
        vf.define_font(70000, "kother", area="sub/")
        vf.char(65, dvigen.DviCommands().set_char(66).right(5), tfm_width=12345)
        vf.char(300, b"\x41", tfm_width=5)
        vf.char(66, b"\x42" * 250, tfm_width=7)
        vf.char(67, b"", tfm_width=9, form="long")
        data = vf.vf()
        self.assertEqual(len(data) % 4, 0)
        # the short packet of character 65, by hand
        self.assertIn(bytes([3, 65, 0, 0x30, 0x39, 66, 143, 5]), data)
        back = fg.read_vf(data)
        self.assertEqual([(d.number, d.name, d.area, d.scale) for d in back.font_defs],
                         [(0, "kbase", "", fg.FIX // 2), (70000, "kother", "sub/", fg.FIX)])
        self.assertEqual({c: (p.dvi, p.tfm_width, p.form) for c, p in back.packets.items()},
                         {65: (b"\x42\x8f\x05", 12345, "short"), 300: (b"\x41", 5, "long"),
                          66: (b"\x42" * 250, 7, "long"), 67: (b"", 9, "long")})
        for broken in (vf.vf(post_byte=249), vf.vf(magic=b"\xf7\xcb"), data[:-12]):
            with self.assertRaises(fg.FontFormatError):
                fg.read_font(broken)


class Trees(unittest.TestCase):
    def test_font_tree_is_found_through_kpathsea(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = fg.FontTree(tmp)
            f = fg.pattern_font("A")
            pk = tree.add_pk("kone", f)
            gf = tree.add_gf("ktwo", f, dpi=300)
            vf = tree.add_vf("kthree", fg.VirtualFont().define_font(0, "kone"))
            self.assertEqual(tree.find("kone", 600), ("glyph", pk))
            self.assertEqual(tree.find("ktwo", 300), ("glyph", gf))
            self.assertEqual(tree.find("kthree", 600), ("vf", vf))
            self.assertEqual(tree.find("kfour", 600), (None, None))
            self.assertEqual(tree.lookup("kone", 600).glyphs[65].bits, f.glyphs[65].bits)


if __name__ == "__main__":
    unittest.main()
