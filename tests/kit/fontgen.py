"""Font files for tests: PK, GF, TFM and VF writers from known bitmaps,
readers for the same formats (the kit's reference decoders, also used on the
real fonts of the shared tree), and font trees that kpathsea can search.

    f = PixelFont(dpi=600, design_size=10.0)
    f.glyph(65, ["#..#", "####", "#..#"], hoff=0, voff=2)
    f.glyph(66, pattern_rows(66, 12, 17), dyn_f=3, form="long")
    tree = FontTree(tmpdir)            # a texmf tree with its web2c/texmf.cnf
    tree.add_pk("ktest", f)            # fonts/pk/ljfour/kit/dpi600/ktest.pk
    env.update(tree.env())             # TEXMFCNF and TEXMF for the viewer

A glyph's reference point is column `hoff`, row `voff` of its bitmap
(counted from the left column and the top row), as in PK files: the viewer
puts the bitmap's top left corner at (ref_x - hoff, ref_y - voff).
TFM widths are fix_words (2^-20 of the design size); design sizes are given
in TeX points.
"""

import ctypes
import json
import os
import subprocess
import sys

import dvigen
from dvigen import be, read_be

PK_MAGIC = b"\xf7\x59"
GF_MAGIC = b"\xf7\x83"
VF_MAGIC = b"\xf7\xca"
PK_NOOP = b"\xf6"
GF_NOOP = b"\xf4"
FIX = 1 << 20

INK = set("#X@*1")


class FontFormatError(Exception):
    """Malformed font data met by a reader."""


def fix_word(x):
    """A real number as a TFM fix_word (2^-20 units)."""
    return int(round(x * FIX))


def _as_bytes(x):
    return x.encode("latin-1") if isinstance(x, str) else bytes(x)


def parse_rows(rows):
    """Bitmap rows (strings with '#', 'X', '@', '*' or '1' for ink, or
    sequences of 0/1) as a list of lists of 0/1."""
    out = []
    for r in rows:
        if isinstance(r, str):
            out.append([1 if c in INK else 0 for c in r])
        else:
            out.append([1 if b else 0 for b in r])
    if out and any(len(r) != len(out[0]) for r in out):
        raise ValueError("bitmap rows differ in length")
    return out


def pattern_rows(code, width, height):
    """A distinct, asymmetric test glyph: a frame with a notch at the top
    left and the code's bits along the inside, so that a shifted, flipped or
    mixed-up glyph shows."""
    rows = [[0] * width for _ in range(height)]
    for x in range(width):
        rows[0][x] = rows[height - 1][x] = 1
    for y in range(height):
        rows[y][0] = rows[y][width - 1] = 1
    if width > 2 and height > 2:
        rows[1][1] = 1
        for i in range(min(8, width - 4)):
            if code >> i & 1:
                rows[height // 2][2 + i] = 1
    return rows


# ---------------------------------------------------------------------------
# Glyphs and pixel fonts

class Glyph:
    """One character of a pixel font.

    rows: the bitmap (see parse_rows); hoff, voff: the reference point
    (default: left column, bottom row); tfm_width: fix_word width (default:
    the bitmap's width plus one pixel, at the font's resolution); dx: the
    escapement in 1/65536 pixel (default: the TFM width rounded to pixels).

    PK options: dyn_f (0-13 packed, 14 raw; default the shortest), form
    ("short", "ext", "long"; default the shortest that fits), repeats (use
    repeat counts for identical rows, default True), repeat_form ("auto":
    nybble 15 for a count of 1; "14": always 14 and a packed count),
    pk_before (raw bytes before the packet, e.g. pk_xxx(...)), extra_bits
    (the last run is longer by so many bits: too many bits), bad_repeat (a
    repeat count on the last row: rows beyond the bitmap), packet (the whole
    packet as raw bytes), pl_delta (added to the stored packet length).

    GF options: gf_form ("boc", "boc1"), paint_size (force paint1-3),
    skip_size (force skip1-3), new_row (use new_row_k, default True),
    gf_before (raw bytes before the BOC; with loc_at_specials the char_loc
    points at them instead of at the BOC), gf_inside (raw bytes right after
    it), gf_before_eoc (raw bytes before the EOC), char_loc ("char_loc",
    "char_loc0"; default the shorter), no_raster (char_loc pointer -1)."""

    def __init__(self, code, rows, hoff=0, voff=None, tfm_width=None, dx=None, dy=0, **opts):
        self.code = code
        self.bits = parse_rows(rows)
        self.height = len(self.bits)
        self.width = len(self.bits[0]) if self.bits else 0
        self.hoff = hoff
        self.voff = self.height - 1 if voff is None else voff
        self.tfm_width = tfm_width
        self.dx = dx
        self.dy = dy
        self.opts = opts

    def ink(self):
        """Set of (column, row) of ink pixels."""
        return {(x, y) for y, r in enumerate(self.bits) for x, b in enumerate(r) if b}

    def rows(self):
        return ["".join("#" if b else "." for b in r) for r in self.bits]

    def __repr__(self):
        return "Glyph(%d, %dx%d, hoff=%d, voff=%d)" % (self.code, self.width, self.height,
                                                      self.hoff, self.voff)


class PixelFont:
    """A bitmap font at one resolution; writes itself as PK, GF or TFM."""
    is_virtual = False

    def __init__(self, dpi=600, design_size=10.0, checksum=0, comment=b"kit font",
                 hppp=None, vppp=None):
        self.dpi = dpi
        self.design_size = design_size
        self.checksum = checksum
        self.comment = _as_bytes(comment)
        self.hppp = hppp if hppp is not None else int(round(dpi / 72.27 * 65536))
        self.vppp = vppp if vppp is not None else self.hppp
        self.glyphs = {}

    def pixels_per_fix(self):
        return self.dpi / 72.27 * self.design_size / FIX

    def add(self, g):
        if g.tfm_width is None:
            adv = max(g.width - g.hoff, 0) + 1
            g.tfm_width = int(round(adv / self.pixels_per_fix()))
        if g.dx is None:
            g.dx = int(round(g.tfm_width * self.pixels_per_fix())) * 65536
        self.glyphs[g.code] = g
        return g

    def glyph(self, code, rows, **kw):
        return self.add(Glyph(code, rows, **kw))

    def tfm_widths(self):
        return {c: g.tfm_width for c, g in self.glyphs.items()}

    def pk(self, **kw):
        return pk_bytes(self, **kw)

    def gf(self, **kw):
        return gf_bytes(self, **kw)

    def tfm(self, **kw):
        return tfm_bytes(self.tfm_widths(), design_size=self.design_size,
                         checksum=self.checksum, **kw)


def pattern_font(codes, width=12, height=16, dpi=600, design_size=10.0, checksum=0, **glyph_opts):
    """A font whose glyphs are pattern_rows of the given sizes (codes may be
    a string)."""
    f = PixelFont(dpi=dpi, design_size=design_size, checksum=checksum)
    for c in (codes.encode("latin-1") if isinstance(codes, str) else codes):
        f.glyph(c, pattern_rows(c, width, height), **glyph_opts)
    return f


# ---------------------------------------------------------------------------
# PK writer

def pk_xxx(text, size=None):
    """A PK special (xxx1-4)."""
    return dvigen.length_prefixed(240, text, size)


def pk_yyy(value):
    return bytes([244]) + be(value, 4, True)


def pk_packed(n, dyn_f):
    """Nybbles of the packed number n (n >= 1) for dyn_f."""
    if n < 1:
        raise ValueError("packed numbers start at 1")
    if n <= dyn_f:
        return [n]
    if n <= (13 - dyn_f) * 16 + dyn_f:
        m = n - dyn_f - 1
        return [m // 16 + dyn_f + 1, m % 16]
    m = n - (13 - dyn_f) * 16 - dyn_f + 15
    digits = []
    while m:
        digits.append(m & 15)
        m >>= 4
    digits.reverse()
    return [0] * (len(digits) - 1) + digits


def _pk_runs(bits, width, use_repeats):
    """Runs of the bitmap as (first colour, run lengths, {run index: repeat
    count}). A repeat count applies to the first row that ends in the run it
    precedes; rows whose repeat cannot be expressed that way are written out."""
    groups = []
    for r in bits:
        if use_repeats and groups and groups[-1][0] == r:
            groups[-1][1] += 1
        else:
            groups.append([r, 0])
    while True:
        stream = [b for row, _ in groups for b in row]
        runs = []
        run_of = []
        for b in stream:
            if runs and runs[-1][0] == b:
                runs[-1][1] += 1
            else:
                runs.append([b, 1])
            run_of.append(len(runs) - 1)
        repeats = {}
        first_end_in_run = {}
        conflict = None
        for i, (row, rep) in enumerate(groups):
            ri = run_of[(i + 1) * width - 1]
            if ri in first_end_in_run:
                if rep:
                    conflict = i
                    break
            else:
                first_end_in_run[ri] = i
                if rep:
                    repeats[ri] = rep
        if conflict is None:
            break
        row, rep = groups[conflict]
        groups[conflict:conflict + 1] = [[row, 0] for _ in range(rep + 1)]
    first = runs[0][0] if runs else 0
    return first, [n for _, n in runs], repeats


def _pk_nybbles(runs, repeats, dyn_f, repeat_form):
    out = []
    for i, n in enumerate(runs):
        if i in repeats:
            rc = repeats[i]
            out += [15] if rc == 1 and repeat_form != "14" else [14] + pk_packed(rc, dyn_f)
        out += pk_packed(n, dyn_f)
    return out


def _nybbles_to_bytes(ny):
    if len(ny) % 2:
        ny = ny + [0]
    return bytes(ny[i] << 4 | ny[i + 1] for i in range(0, len(ny), 2))


def pk_raster(g):
    """(dyn_f, black-first flag, raster bytes) of a glyph with its options."""
    w, h = g.width, g.height
    o = g.opts
    dyn_f = o.get("dyn_f")
    if w == 0 or h == 0:
        return (dyn_f if dyn_f is not None else 14), 0, b""
    raw_len = (w * h + 7) // 8
    broken = o.get("extra_bits") or o.get("bad_repeat")
    if dyn_f == 14:
        stream = [b for r in g.bits for b in r]
        stream += [0] * (-len(stream) % 8)
        return 14, 0, bytes(int("".join(map(str, stream[i:i + 8])), 2) for i in range(0, len(stream), 8))
    first, runs, repeats = _pk_runs(g.bits, w, o.get("repeats", True))
    if o.get("extra_bits"):
        runs[-1] += o["extra_bits"]
    if o.get("bad_repeat"):
        repeats[len(runs) - 1] = o["bad_repeat"]
    form = o.get("repeat_form", "auto")
    if dyn_f is None:
        best = min(range(14), key=lambda d: len(_pk_nybbles(runs, repeats, d, form)))
        packed = _nybbles_to_bytes(_pk_nybbles(runs, repeats, best, form))
        if len(packed) > raw_len and not broken:
            g2 = Glyph(g.code, g.bits, dyn_f=14)
            return pk_raster(g2)
        return best, first, packed
    return dyn_f, first, _nybbles_to_bytes(_pk_nybbles(runs, repeats, dyn_f, form))


def _pk_fits(form, g, tfm, pl_raster):
    dm, rem = divmod(g.dx, 65536)
    if form == "short":
        return (0 <= tfm < 1 << 24 and rem == 0 and 0 <= dm < 256 and g.dy == 0 and
                g.width < 256 and g.height < 256 and -128 <= g.hoff < 128 and
                -128 <= g.voff < 128 and 8 + pl_raster < 1024 and 0 <= g.code < 256)
    if form == "ext":
        return (0 <= tfm < 1 << 24 and rem == 0 and 0 <= dm < 65536 and g.dy == 0 and
                g.width < 65536 and g.height < 65536 and -32768 <= g.hoff < 32768 and
                -32768 <= g.voff < 32768 and 13 + pl_raster < 3 * 65536 and 0 <= g.code < 256)
    return True


def pk_char_packet(g):
    """The bytes of one character packet (flag byte first)."""
    o = g.opts
    if "packet" in o:
        return _as_bytes(o["packet"])
    dyn_f, black, raster = pk_raster(g)
    tfm = g.tfm_width
    form = o.get("form") or next(f for f in ("short", "ext", "long") if _pk_fits(f, g, tfm, len(raster)))
    if o.get("form") and not _pk_fits(form, g, tfm, len(raster)):
        raise ValueError("glyph %d does not fit the %s form" % (g.code, form))
    flag = dyn_f << 4 | black << 3
    delta = o.get("pl_delta", 0)
    if form == "short":
        pl = 8 + len(raster) + delta
        head = bytes([flag | (pl >> 8) & 3, pl & 255, g.code]) + be(tfm, 3)
        head += bytes([g.dx >> 16]) + bytes([g.width, g.height]) + be(g.hoff, 1, True) + be(g.voff, 1, True)
    elif form == "ext":
        pl = 13 + len(raster) + delta
        head = bytes([flag | 4 | (pl >> 16) & 3]) + be(pl & 0xFFFF, 2) + bytes([g.code]) + be(tfm, 3)
        head += be(g.dx >> 16, 2) + be(g.width, 2) + be(g.height, 2)
        head += be(g.hoff, 2, True) + be(g.voff, 2, True)
    else:
        pl = 28 + len(raster) + delta
        head = bytes([flag | 7]) + be(pl, 4, True) + be(g.code, 4) + be(tfm, 4, True)
        head += be(g.dx, 4, True) + be(g.dy, 4, True) + be(g.width, 4) + be(g.height, 4)
        head += be(g.hoff, 4, True) + be(g.voff, 4, True)
    return head + raster


def pk_bytes(font, magic=PK_MAGIC, checksum=None, design_size=None, postamble=True,
             post_fill=None, post_specials=(), order=None):
    """The PK file of a PixelFont. Options break it: magic (the first two
    bytes), checksum, postamble=False (the file ends after the last packet),
    post_fill (number of no-ops after the postamble byte, default up to a
    multiple of 4), post_specials (raw bytes after the last packet, before
    the postamble), order (the codes to write, default all, ascending)."""
    out = bytearray(_as_bytes(magic))
    out += bytes([len(font.comment)]) + font.comment
    ds = fix_word(font.design_size if design_size is None else design_size)
    out += be(ds, 4, True) + be(font.checksum if checksum is None else checksum, 4)
    out += be(font.hppp, 4, True) + be(font.vppp, 4, True)
    for c in (sorted(font.glyphs) if order is None else order):
        g = font.glyphs[c]
        for b in g.opts.get("pk_before", ()):
            out += _as_bytes(b)
        out += pk_char_packet(g)
    for b in post_specials:
        out += _as_bytes(b)
    if postamble:
        out.append(245)
        n = (-len(out)) % 4 if post_fill is None else post_fill
        out += b"\xf6" * n
    return bytes(out)


# ---------------------------------------------------------------------------
# GF writer

def gf_xxx(text, size=None):
    """A GF special (xxx1-4)."""
    return dvigen.length_prefixed(239, text, size)


def gf_yyy(value):
    return bytes([243]) + be(value, 4, True)


def _gf_paint(d, size):
    if size is None and d < 64:
        return bytes([d])
    size = max(size or 1, dvigen.unsigned_size(d))
    return bytes([63 + size]) + be(d, size)


def _gf_skip(k, size):
    if k == 0 and size is None:
        return bytes([70])
    size = max(size or 1, dvigen.unsigned_size(k))
    return bytes([70 + size]) + be(k, size)


def gf_char_body(g):
    """Paint commands of a glyph, from the BOC's top left, up to and with the EOC."""
    o = g.opts
    ps, ss = o.get("paint_size"), o.get("skip_size")
    use_new_row = o.get("new_row", True)
    w = g.width
    out = bytearray()
    prev = None
    for r, row in enumerate(g.bits):
        if not any(row):
            continue
        col, black = 0, 0
        if prev is None:
            if r > 0:
                out += _gf_skip(r - 1, ss)
        elif r == prev + 1:
            first = row.index(1)
            if use_new_row and first <= 164:
                out.append(74 + first)
                col, black = first, 1
            else:
                out += _gf_skip(0, ss)
        else:
            out += _gf_skip(r - prev - 1, ss)
        while any(row[col:]):
            n = 0
            while col + n < w and row[col + n] == black:
                n += 1
            out += _gf_paint(n, ps)
            col += n
            black ^= 1
        prev = r
    out += b"".join(_as_bytes(b) for b in o.get("gf_before_eoc", ()))
    out.append(69)
    return bytes(out)


def _gf_boc(g, back):
    min_m = -g.hoff
    max_m = min_m + g.width - 1
    max_n = g.voff
    min_n = max_n - g.height + 1
    form = g.opts.get("gf_form")
    small = (0 <= g.width - 1 < 256 and 0 <= max_m < 256 and 0 <= g.height - 1 < 256 and
             0 <= max_n < 256 and 0 <= g.code < 256 and back == -1)
    if form == "boc1" or (form is None and small):
        return bytes([68, g.code & 255, g.width - 1, max_m & 255, g.height - 1, max_n & 255])
    return (bytes([67]) + be(g.code, 4) + be(back, 4, True) + be(min_m, 4, True) + be(max_m, 4, True) +
            be(min_n, 4, True) + be(max_n, 4, True))


def gf_bytes(font, magic=GF_MAGIC, checksum=None, id_byte=131, trailer=None,
             post_post=249, post_extra=b"", order=None, design_size=None):
    """The GF file of a PixelFont. Options break it: magic, checksum,
    id_byte (the byte before the 223s), trailer (number of 223 bytes,
    default 4-7 so that the length is a multiple of 4), post_post (the
    command before the pointer), post_extra (raw bytes among the char_locs)."""
    out = bytearray(_as_bytes(magic))
    out += bytes([len(font.comment)]) + font.comment
    locs = []
    last_boc = {}
    for c in (sorted(font.glyphs) if order is None else order):
        g = font.glyphs[c]
        at_specials = len(out)
        for b in g.opts.get("gf_before", ()):
            out += _as_bytes(b)
        p = len(out)
        out += _gf_boc(g, last_boc.get(c & 255, -1))
        last_boc[c & 255] = p
        if g.opts.get("loc_at_specials"):
            p = at_specials
        for b in g.opts.get("gf_inside", ()):
            out += _as_bytes(b)
        out += gf_char_body(g)
        locs.append((g, -1 if g.opts.get("no_raster") else p))
    gl = list(font.glyphs.values()) or [Glyph(0, [])]
    min_m = min(-g.hoff for g in gl)
    max_m = max(-g.hoff + g.width - 1 for g in gl)
    min_n = min(g.voff - g.height + 1 for g in gl)
    max_n = max(g.voff for g in gl)
    post = len(out)
    out.append(248)
    out += be(post, 4, True)
    out += be(fix_word(font.design_size if design_size is None else design_size), 4, True)
    out += be(font.checksum if checksum is None else checksum, 4)
    out += be(font.hppp, 4, True) + be(font.vppp, 4, True)
    for v in (min_m, max_m, min_n, max_n):
        out += be(v, 4, True)
    for g, p in locs:
        dm, rem = divmod(g.dx, 65536)
        kind = g.opts.get("char_loc") or ("char_loc0" if rem == 0 and 0 <= dm < 256 and g.dy == 0
                                          else "char_loc")
        if kind == "char_loc0":
            out += bytes([246, g.code & 255, dm]) + be(g.tfm_width, 4, True) + be(p, 4, True)
        else:
            out += (bytes([245, g.code & 255]) + be(g.dx, 4, True) + be(g.dy, 4, True) +
                    be(g.tfm_width, 4, True) + be(p, 4, True))
    out += _as_bytes(post_extra)
    out.append(post_post)
    out += be(post, 4, True)
    out.append(id_byte)
    n = 4 + (-(len(out) + 4)) % 4 if trailer is None else trailer
    out += b"\xdf" * n
    return bytes(out)


# ---------------------------------------------------------------------------
# TFM writer

def tfm_bytes(widths, design_size=10.0, checksum=0, heights=None, depths=None, params=None,
              bc=None, ec=None, lh=2, lf_delta=0, width_index=None):
    """A minimal valid TFM file. widths: {code: fix_word} (the characters
    that exist); heights/depths: {code: fix_word}; params: fix_words from the
    slant on (default seven: slant 0, space, stretch, shrink, x-height, quad,
    extra space, as fractions of the design size). Breakers: lf_delta (a
    wrong file length), width_index ({code: index}, e.g. one beyond nw)."""
    codes = sorted(widths)
    if bc is None:
        bc = codes[0] if codes else 1
    if ec is None:
        ec = codes[-1] if codes else 0
    heights, depths = heights or {}, depths or {}
    # Entry 0 of each table is 0 and means "no character"; a character of
    # width 0 points at a second zero entry.
    wt = [0] + sorted(set(widths.values()))
    ht = [0] + sorted(set(v for v in heights.values() if v))
    dt = [0] + sorted(set(v for v in depths.values() if v))
    if len(wt) > 256 or len(ht) > 16 or len(dt) > 16:
        raise ValueError("too many distinct dimensions for a TFM file")
    if params is None:
        params = [0, fix_word(0.333), fix_word(0.167), fix_word(0.111), fix_word(0.43),
                  fix_word(1.0), fix_word(0.111)]
    nc = max(ec - bc + 1, 0)
    nw, nh, nd, ni, nl, nk, ne, np = len(wt), len(ht), len(dt), 1, 0, 0, 0, len(params)
    lf = 6 + lh + nc + nw + nh + nd + ni + nl + nk + ne + np + lf_delta
    out = bytearray()
    for v in (lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np):
        out += be(v & 0xFFFF, 2)
    out += be(checksum, 4) + be(fix_word(design_size), 4, True)
    out += bytes(4 * (lh - 2))
    for c in range(bc, ec + 1):
        if c in widths:
            idx = (width_index or {}).get(c, wt.index(widths[c], 1))
            hi = ht.index(heights[c]) if heights.get(c) else 0
            di = dt.index(depths[c]) if depths.get(c) else 0
            out += bytes([idx & 255, hi << 4 | di, 0, 0])
        else:
            out += bytes(4)
    for t in (wt, ht, dt, [0]):
        for v in t:
            out += be(v, 4, True)
    for v in params:
        out += be(v, 4, True)
    return bytes(out)


# ---------------------------------------------------------------------------
# VF writer

class VfFontDef:
    def __init__(self, number, name, scale, design, checksum, area, size):
        self.number, self.name, self.scale, self.design = number, name, scale, design
        self.checksum, self.area, self.size = checksum, area, size


class VfPacket:
    def __init__(self, code, dvi, tfm_width, form):
        self.code, self.dvi, self.tfm_width, self.form = code, dvi, tfm_width, form


class VirtualFont:
    """A virtual font: font definitions and DVI packets per character.

    define_font(k, name, scale, design): scale is a fix_word relative to the
    virtual font's own size (FIX = the same size), design the subfont's
    design size as a fix_word in points. char(code, dvi, tfm_width): dvi is
    bytes or a dvigen.DviCommands; form "short" or "long" (default the
    shortest)."""
    is_virtual = True

    def __init__(self, design_size=10.0, checksum=0, comment=b"kit virtual font"):
        self.design_size = design_size
        self.checksum = checksum
        self.comment = _as_bytes(comment)
        self.font_defs = []
        self.packets = {}

    def define_font(self, number, name, scale=FIX, design=None, checksum=0, area="", size=None):
        design = fix_word(self.design_size) if design is None else design
        self.font_defs.append(VfFontDef(number, name, scale, design, checksum, area, size))
        return self

    def char(self, code, dvi, tfm_width, form=None):
        data = dvi.bytes() if isinstance(dvi, dvigen.DviCommands) else _as_bytes(dvi)
        self.packets[code] = VfPacket(code, data, tfm_width, form)
        return self

    def tfm_widths(self):
        return {c: p.tfm_width for c, p in self.packets.items()}

    def vf(self, **kw):
        return vf_bytes(self, **kw)

    def tfm(self, **kw):
        return tfm_bytes(self.tfm_widths(), design_size=self.design_size, checksum=self.checksum, **kw)


def vf_bytes(vf, magic=VF_MAGIC, checksum=None, post_byte=248, post_fill=None, after_defs=b"",
             order=None):
    """The VF file. Breakers: magic, checksum, post_byte (the command after
    the packets), post_fill (number of post bytes after the first), after_defs
    (raw bytes between the definitions and the packets)."""
    out = bytearray(_as_bytes(magic))
    out += bytes([len(vf.comment)]) + vf.comment
    out += be(vf.checksum if checksum is None else checksum, 4) + be(fix_word(vf.design_size), 4, True)
    for d in vf.font_defs:
        out += dvigen.encode_fnt_def(d.number, d.checksum, d.scale, d.design, d.name, d.area, d.size)
    out += _as_bytes(after_defs)
    for c in (sorted(vf.packets) if order is None else order):
        p = vf.packets[c]
        short = len(p.dvi) < 242 and 0 <= c < 256 and 0 <= p.tfm_width < 1 << 24
        if p.form == "long" or (p.form is None and not short):
            out += bytes([242]) + be(len(p.dvi), 4) + be(c, 4) + be(p.tfm_width, 4, True)
        else:
            if not short:
                raise ValueError("character %d does not fit the short form" % c)
            out += bytes([len(p.dvi), c]) + be(p.tfm_width, 3)
        out += p.dvi
    out.append(post_byte)
    n = (-len(out)) % 4 if post_fill is None else post_fill
    out += bytes([248]) * n
    return bytes(out)


# ---------------------------------------------------------------------------
# Readers

def _rd(data, pos, k, signed=False):
    if pos < 0 or pos + k > len(data):
        raise FontFormatError("early end of file at %d" % pos)
    return read_be(data, pos, k, signed)


def read_font(data):
    """A PixelFont or VirtualFont from PK, GF or VF bytes (by the magic)."""
    magic = bytes(data[:2])
    if magic == PK_MAGIC:
        return read_pk(data)
    if magic == GF_MAGIC:
        return read_gf(data)
    if magic == VF_MAGIC:
        return read_vf(data)
    raise FontFormatError("unknown font format")


def load_font_file(path):
    with open(path, "rb") as f:
        return read_font(f.read())


class _Nybbles:
    def __init__(self, data, pos, end):
        self.data, self.pos, self.end, self.half = data, pos, end, False

    def get(self):
        if self.pos >= self.end:
            raise FontFormatError("raster runs past its packet")
        b = self.data[self.pos]
        if self.half:
            self.pos += 1
            self.half = False
            return b & 15
        self.half = True
        return b >> 4


def pk_decode(data, pos, end, dyn_f, black, w, h):
    """Rows of a PK raster. Raises FontFormatError for too many bits or a
    raster that runs past `end`. Returns (rows, bytes used)."""
    rows = []
    if dyn_f == 14:
        need = (w * h + 7) // 8
        if pos + need > end:
            raise FontFormatError("raw raster runs past its packet")
        bits = "".join(format(b, "08b") for b in data[pos:pos + need])
        return [[int(bits[r * w + c]) for c in range(w)] for r in range(h)], need
    if dyn_f > 14:
        raise FontFormatError("dyn_f 15 in a character's flag")
    ny = _Nybbles(data, pos, end)
    repeat = [0]

    def packed():
        i = ny.get()
        if i == 0:
            j = 0
            while True:
                j = ny.get()
                i += 1
                if j:
                    break
            while i > 0:
                j = j * 16 + ny.get()
                i -= 1
            return j - 15 + (13 - dyn_f) * 16 + dyn_f
        if i <= dyn_f:
            return i
        if i < 14:
            return (i - dyn_f - 1) * 16 + ny.get() + dyn_f + 1
        if repeat[0]:
            raise FontFormatError("second repeat count in a row")
        repeat[0] = packed() if i == 14 else 1
        return packed()

    row = []
    colour = black
    while len(rows) < h:
        count = packed()
        while count > 0:
            if len(rows) >= h:
                raise FontFormatError("too many bits")
            take = min(count, w - len(row))
            row += [colour] * take
            count -= take
            if len(row) == w:
                rows.append(row)
                for _ in range(repeat[0]):
                    rows.append(list(row))
                repeat[0] = 0
                row = []
                if len(rows) > h:
                    raise FontFormatError("repeat count beyond the last row")
        colour ^= 1
    return rows, ny.pos - pos + (1 if ny.half else 0)


class _LazyPkGlyphs(dict):
    """Glyphs of a PK file, decoded on first access."""

    def add(self, code, packet):
        dict.__setitem__(self, code, packet)

    def __getitem__(self, code):
        v = dict.__getitem__(self, code)
        if isinstance(v, tuple):
            v = _pk_glyph(code, *v)
            dict.__setitem__(self, code, v)
        return v

    def get(self, code, default=None):
        return self[code] if code in self else default

    def values(self):
        return [self[c] for c in self]

    def items(self):
        return [(c, self[c]) for c in self]


def _pk_glyph(code, data, raster, end, dyn_f, black, w, h, hoff, voff, tfm, dx, dy, form):
    rows, used = pk_decode(data, raster, end, dyn_f, black, w, h)
    g = Glyph(code, rows, hoff=hoff, voff=voff, tfm_width=tfm, dx=dx, dy=dy)
    g.width, g.height = w, h
    g.form = "long" if form == 7 else "ext" if form >= 4 else "short"
    g.dyn_f, g.black_first = dyn_f, black
    g.raster_used, g.raster_len = used, end - raster
    return g


def read_pk(data):
    """A PixelFont from PK bytes; glyphs are decoded on first access (a
    malformed raster raises FontFormatError then). Each glyph also gets
    `form`, `dyn_f`, `raster_used` and `raster_len` (bytes of raster decoded
    and present in its packet)."""
    data = bytes(data)
    if data[:2] != PK_MAGIC:
        raise FontFormatError("not a PK file")
    k = _rd(data, 2, 1)
    pos = 3 + k
    comment = data[3:pos]
    ds = _rd(data, pos, 4, True)
    cs = _rd(data, pos + 4, 4)
    hppp = _rd(data, pos + 8, 4, True)
    vppp = _rd(data, pos + 12, 4, True)
    pos += 16
    font = PixelFont(dpi=int(round(hppp * 72.27 / 65536)), design_size=ds / FIX, checksum=cs,
                     comment=comment, hppp=hppp, vppp=vppp)
    font.specials = []
    font.glyphs = _LazyPkGlyphs()
    while True:
        flag = _rd(data, pos, 1)
        pos += 1
        if flag >= 240:
            if flag <= 243:
                n = flag - 239
                ln = _rd(data, pos, n)
                font.specials.append(data[pos + n:pos + n + ln])
                pos += n + ln
            elif flag == 244:
                font.specials.append(_rd(data, pos, 4, True))
                pos += 4
            elif flag == 245:
                break
            elif flag == 246:
                pass
            else:
                raise FontFormatError("unexpected %d in PK file" % flag)
            continue
        dyn_f, black, form = flag >> 4, flag >> 3 & 1, flag & 7
        if form == 7:
            pl, code = _rd(data, pos, 4, True), _rd(data, pos + 4, 4)
            p = pos + 8
            tfm, dx, dy = _rd(data, p, 4, True), _rd(data, p + 4, 4, True), _rd(data, p + 8, 4, True)
            w, h = _rd(data, p + 12, 4), _rd(data, p + 16, 4)
            hoff, voff = _rd(data, p + 20, 4, True), _rd(data, p + 24, 4, True)
            raster = p + 28
        else:
            # short (n = 1) and extended short (n = 2) share one layout
            n = 2 if form >= 4 else 1
            pl = (flag & 3) * (1 << 8 * n) + _rd(data, pos, n)
            code = _rd(data, pos + n, 1)
            p = pos + n + 1
            tfm, dx, dy = _rd(data, p, 3), _rd(data, p + 3, n) * 65536, 0
            w, h = _rd(data, p + 3 + n, n), _rd(data, p + 3 + 2 * n, n)
            hoff, voff = _rd(data, p + 3 + 3 * n, n, True), _rd(data, p + 3 + 4 * n, n, True)
            raster = p + 3 + 5 * n
        end = p + pl
        if end > len(data) or raster > end:
            raise FontFormatError("character %d: packet runs past the end of the file" % code)
        font.glyphs.add(code, (data, raster, end, dyn_f, black, w, h, hoff, voff, tfm, dx, dy, form))
        pos = end
    return font


def read_gf(data):
    """A PixelFont from GF bytes, found through the postamble as the viewer
    does; glyphs get `char_loc` (the pointer) and `boc_form`."""
    data = bytes(data)
    if data[:2] != GF_MAGIC:
        raise FontFormatError("not a GF file")
    i = len(data) - 1
    while i >= 0 and data[i] == 223:
        i -= 1
    if len(data) - 1 - i < 4 or i < 0:
        raise FontFormatError("bad end of font file")
    if data[i] != 131:
        raise FontFormatError("bad end of font file")
    if _rd(data, i - 5, 1) != 249:
        raise FontFormatError("post_post expected")
    post = _rd(data, i - 4, 4, True)
    if _rd(data, post, 1) != 248:
        raise FontFormatError("post expected")
    ds, cs = _rd(data, post + 5, 4, True), _rd(data, post + 9, 4)
    hppp, vppp = _rd(data, post + 13, 4, True), _rd(data, post + 17, 4, True)
    font = PixelFont(dpi=int(round(hppp * 72.27 / 65536)), design_size=ds / FIX, checksum=cs,
                     comment=data[3:3 + data[2]], hppp=hppp, vppp=vppp)
    pos = post + 37
    locs = {}
    while True:
        op = _rd(data, pos, 1)
        if op == 249:
            break
        if op == 245:
            c, dx, dy = _rd(data, pos + 1, 1), _rd(data, pos + 2, 4, True), _rd(data, pos + 6, 4, True)
            pos += 10
        elif op == 246:
            c, dx, dy = _rd(data, pos + 1, 1), _rd(data, pos + 2, 1) * 65536, 0
            pos += 3
        else:
            raise FontFormatError("non-char_loc command found in GF postamble: %d" % op)
        w, p = _rd(data, pos, 4, True), _rd(data, pos + 4, 4, True)
        pos += 8
        locs[c] = (dx, dy, w, p)
    for c, (dx, dy, w, p) in locs.items():
        if p == -1:
            continue
        g = _gf_char(data, p, c)
        g.tfm_width, g.dx, g.dy, g.char_loc = w, dx, dy, p
        font.glyphs[c] = g
    return font


def _gf_char(data, pos, code):
    while True:
        op = _rd(data, pos, 1)
        if 239 <= op <= 242:
            pos += 1 + (op - 238) + _rd(data, pos + 1, op - 238)
        elif op == 243:
            pos += 5
        else:
            break
    if op == 67:
        min_m, max_m = _rd(data, pos + 9, 4, True), _rd(data, pos + 13, 4, True)
        min_n, max_n = _rd(data, pos + 17, 4, True), _rd(data, pos + 21, 4, True)
        pos += 25
        form = "boc"
    elif op == 68:
        del_m, max_m, del_n, max_n = (_rd(data, pos + 2 + i, 1) for i in range(4))
        min_m, min_n = max_m - del_m, max_n - del_n
        pos += 6
        form = "boc1"
    else:
        raise FontFormatError("bad BOC code: %d" % op)
    w, h = max_m - min_m + 1, max_n - min_n + 1
    rows = [[0] * w for _ in range(h)]
    r, c, black = 0, 0, 0
    while True:
        op = _rd(data, pos, 1)
        pos += 1
        if op < 64 or 64 <= op <= 66:
            if op < 64:
                d = op
            else:
                d = _rd(data, pos, op - 63)
                pos += op - 63
            if black and d:
                if r >= h or c + d > w:
                    raise FontFormatError("too many bits in character %d" % code)
                for x in range(c, c + d):
                    rows[r][x] = 1
            c += d
            black ^= 1
        elif op == 69:
            break
        elif op == 70:
            r, c, black = r + 1, 0, 0
        elif 71 <= op <= 73:
            k = _rd(data, pos, op - 70)
            pos += op - 70
            r, c, black = r + k + 1, 0, 0
        elif 74 <= op <= 238:
            r, c, black = r + 1, op - 74, 1
        elif 239 <= op <= 242:
            pos += (op - 238) + _rd(data, pos, op - 238)
        elif op in (243,):
            pos += 4
        elif op == 244:
            pass
        else:
            raise FontFormatError("bad command in GF file: %d" % op)
        if r > h:
            raise FontFormatError("too many bits in character %d" % code)
    g = Glyph(code, rows, hoff=-min_m, voff=max_n)
    g.width, g.height = w, h
    g.boc_form = form
    return g


class Tfm:
    def __init__(self, design, checksum, widths, params):
        self.design, self.checksum, self.widths, self.params = design, checksum, widths, params


def read_tfm(data):
    """Design size (fix_word), checksum, widths {code: fix_word} (codes with
    a character), parameters."""
    data = bytes(data)
    h = [_rd(data, 2 * i, 2) for i in range(12)]
    lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np = h
    if lf * 4 != len(data):
        raise FontFormatError("TFM length %d words, file %d bytes" % (lf, len(data)))
    cs, ds = _rd(data, 24, 4), _rd(data, 28, 4, True)
    ci = 24 + 4 * lh
    wbase = ci + 4 * max(ec - bc + 1, 0)
    widths = {}
    for c in range(bc, ec + 1):
        idx = data[ci + 4 * (c - bc)]
        if idx:
            if idx >= nw:
                raise FontFormatError("width index %d beyond %d widths" % (idx, nw))
            widths[c] = _rd(data, wbase + 4 * idx, 4, True)
    pbase = wbase + 4 * (nw + nh + nd + ni + nl + nk + ne)
    params = [_rd(data, pbase + 4 * i, 4, True) for i in range(np)]
    return Tfm(ds, cs, widths, params)


def read_vf(data):
    data = bytes(data)
    if data[:2] != VF_MAGIC:
        raise FontFormatError("not a VF file")
    k = _rd(data, 2, 1)
    pos = 3 + k
    vf = VirtualFont(comment=data[3:pos])
    vf.checksum = _rd(data, pos, 4)
    vf.design_size = _rd(data, pos + 4, 4, True) / FIX
    pos += 8
    while 243 <= _rd(data, pos, 1) <= 246:
        try:
            d, pos = dvigen.parse_fnt_def(data, pos)
        except dvigen.DviError as e:
            raise FontFormatError(str(e))
        vf.font_defs.append(VfFontDef(d.number, d.name, d.scale, d.design, d.checksum, d.area, d.size))
    while True:
        op = _rd(data, pos, 1)
        if op == 242:
            pl, c, w = _rd(data, pos + 1, 4), _rd(data, pos + 5, 4), _rd(data, pos + 9, 4, True)
            pos += 13
            form = "long"
        elif op < 242:
            pl, c, w = op, _rd(data, pos + 1, 1), _rd(data, pos + 2, 3)
            pos += 5
            form = "short"
        else:
            break
        if pos + pl > len(data):
            raise FontFormatError("packet of character %d cut short" % c)
        vf.packets[c] = VfPacket(c, data[pos:pos + pl], w, form)
        pos += pl
    if op != 248:
        raise FontFormatError("wrong command byte found in VF macro list: %d" % op)
    return vf


# ---------------------------------------------------------------------------
# Font trees

TEXMF_CNF = """\
% Search paths of a test font tree. TEXMFCNF = this folder, TEXMF = the folder above.
TEXMFDBS = $TEXMF
TFMFONTS = .;$TEXMF/fonts/tfm//
PKFONTS = .;$TEXMF/fonts/pk//
GFFONTS = .;$TEXMF/fonts/gf//
GLYPHFONTS = .;$TEXMF/fonts
VFFONTS = .;$TEXMF/fonts/vf//
OVFFONTS = .;$TEXMF/fonts/ovf//
T1FONTS = .;$TEXMF/fonts/type1//
TEXFONTMAPS = .;$TEXMF/fonts/map//
ENCFONTS = .;$TEXMF/fonts/enc//
TEXPSHEADERS = .;$TEXMF/dvips//
TEXCONFIG = .;$TEXMF/dvips//
TEXINPUTS = .;$TEXMF/tex//
% The tree's own pemu.cfg, if it has one: not the one the viewer ships.
PEMUINPUTS = .;$TEXMF/pemu//
MKTEXPK = 0
MKTEXTFM = 0
MKTEXMF = 0
"""

_KPSE_SCRIPT = r"""
import ctypes, json, sys
lib = ctypes.CDLL(sys.argv[1])
lib.kpse_find_file.restype = ctypes.c_char_p
lib.kpse_find_glyph.restype = ctypes.c_char_p
class G(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("dpi", ctypes.c_uint), ("format", ctypes.c_int),
                ("source", ctypes.c_int)]
q = json.loads(sys.stdin.read())
lib.kpse_set_program_name(sys.executable.encode(), b"pemu")
lib.kpse_init_prog(b"PEMU", ctypes.c_uint(q["dpi"]), q["mode"] and q["mode"].encode(), b"cmr10")
out = []
for kind, name, dpi in q["queries"]:
    if kind == "glyph":
        g = G()
        p = lib.kpse_find_glyph(name.encode(), ctypes.c_uint(dpi), 2, ctypes.byref(g))
        out.append([p and p.decode(), g.dpi if p else 0])
    else:
        p = lib.kpse_find_file(name.encode(), int(kind), 0)
        out.append([p and p.decode(), 0])
print(json.dumps(out))
"""

KPSE_VF, KPSE_TFM = 33, 3


def _kpathsea_lib():
    for name in ("libkpathsea.so.6", "libkpathsea.so"):
        try:
            ctypes.CDLL(name)
            return name
        except OSError:
            continue
    return None


def without_tex_variables(environ):
    """A copy of an environment without the variables through which
    kpathsea would search elsewhere than the tree given (TEXMF*, *FONTS,
    *INPUTS, KPATHSEA_*, MKTEX*, ...)."""
    def tex(k):
        return (k.startswith(("TEXMF", "KPATHSEA", "MKTEX", "KPSE")) or k.endswith(("FONTS", "INPUTS"))
                or k in ("TEXCONFIG", "TEXPSHEADERS", "TEXFONTMAPS", "VARTEXFONTS", "TEXMFCNF"))
    return {k: v for k, v in environ.items() if not tex(k)}


def kpse_lookup(queries, env, dpi=600, mode=None):
    """Run kpathsea (the library the viewer uses) in a child with `env`:
    queries are ("glyph", name, dpi) or (format number, name, 0); returns
    [(path or None, dpi found)]. None when the library is missing."""
    lib = _kpathsea_lib()
    if lib is None:
        return None
    full = without_tex_variables(os.environ)
    full.update(env)
    r = subprocess.run([sys.executable, "-I", "-S", "-c", _KPSE_SCRIPT, lib], env=full, capture_output=True,
                       input=json.dumps({"queries": queries, "dpi": dpi, "mode": mode}), text=True,
                       timeout=60)
    if r.returncode != 0:
        raise RuntimeError("kpathsea lookup failed: " + r.stderr)
    return [tuple(x) for x in json.loads(r.stdout)]


class TexmfTree:
    """A texmf tree that the kit searches the way the viewer does (through
    kpathsea, when its library is loadable; otherwise by a plain search).
    lookup(name, dpi) is the font resolver of dvigen.Interpreter and
    refimage: it returns a VirtualFont, a PixelFont (PK or GF) or None."""

    def __init__(self, root, mode=None, dpi=600):
        self.root = os.path.abspath(root)
        self.mode = mode
        self.base_dpi = dpi
        self._cache = {}

    def env(self):
        return {"TEXMFCNF": os.path.join(self.root, "web2c"), "TEXMF": self.root}

    def prefetch(self, fonts):
        """Look up many (name, dpi) pairs at once (one kpathsea run)."""
        todo = [k for k in dict.fromkeys(fonts) if k not in self._cache]
        if not todo:
            return
        queries = []
        for name, dpi in todo:
            queries += [(KPSE_VF, name + ".vf", 0), ("glyph", name, dpi)]
        res = kpse_lookup(queries, self.env(), self.base_dpi, self.mode)
        for i, (name, dpi) in enumerate(todo):
            if res is None:
                vf, glyph = self._walk(name + ".vf"), self._walk_glyph(name, dpi)
            else:
                vf, glyph = res[2 * i][0], res[2 * i + 1][0]
            self._cache[(name, dpi)] = ("vf", vf) if vf else ("glyph", glyph) if glyph else (None, None)

    def find(self, name, dpi):
        """(kind, path) of the font the viewer would load, or (None, None).
        kpathsea's fallback font counts: a missing font may come back as the
        fallback (cmr10), as it does for the viewer."""
        self.prefetch([(name, dpi)])
        return self._cache[(name, dpi)]

    def _walk(self, filename, sub="fonts"):
        for d, dirs, files in sorted(os.walk(os.path.join(self.root, sub))):
            dirs.sort()
            if filename in files:
                return os.path.join(d, filename)
        return None

    def _walk_glyph(self, name, dpi):
        for d, dirs, files in sorted(os.walk(os.path.join(self.root, "fonts"))):
            dirs.sort()
            for cand in ("%s.%dpk" % (name, dpi), "%s.%dgf" % (name, dpi)):
                if cand in files:
                    return os.path.join(d, cand)
            if os.path.basename(d) == "dpi%d" % dpi and name + ".pk" in files:
                return os.path.join(d, name + ".pk")
        return None

    def lookup(self, name, dpi):
        kind, path = self.find(name, dpi)
        if path is None:
            return None
        key = ("font", path)
        if key not in self._cache:
            self._cache[key] = load_font_file(path)
        return self._cache[key]


class FontTree(TexmfTree):
    """A fresh texmf tree with its own web2c/texmf.cnf, for fonts written by
    the tests. Every add_* returns the file's path."""

    def __init__(self, root, mode="ljfour", dpi=600):
        super().__init__(root, None, dpi)
        self.pk_mode = mode
        os.makedirs(os.path.join(self.root, "web2c"), exist_ok=True)
        with open(os.path.join(self.root, "web2c", "texmf.cnf"), "w") as f:
            f.write(TEXMF_CNF)

    def add_file(self, relpath, data):
        path = os.path.join(self.root, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self._cache.clear()
        return path

    def add_pk(self, name, font, dpi=None, data=None, **pk_opts):
        """font: a PixelFont (written with pk_opts), or data: raw PK bytes."""
        dpi = dpi or font.dpi
        data = font.pk(**pk_opts) if data is None else data
        return self.add_file("fonts/pk/%s/kit/dpi%d/%s.pk" % (self.pk_mode, dpi, name), data)

    def add_gf(self, name, font, dpi=None, data=None, **gf_opts):
        dpi = dpi or font.dpi
        data = font.gf(**gf_opts) if data is None else data
        return self.add_file("fonts/gf/kit/%s.%dgf" % (name, dpi), data)

    def add_vf(self, name, vf, data=None, **vf_opts):
        data = vf.vf(**vf_opts) if data is None else data
        return self.add_file("fonts/vf/kit/%s.vf" % name, data)

    def add_tfm(self, name, font=None, data=None, **tfm_opts):
        data = font.tfm(**tfm_opts) if data is None else data
        return self.add_file("fonts/tfm/kit/%s.tfm" % name, data)
