"""DVI files for tests: a writer for every command, file breakers, a reader,
and the page interpreter that predicts where the viewer puts every rule and
glyph reference point.

Typical use:

    w = DviWriter()
    w.define_font(0, "ktest", scale=pt(10), design=pt(10))
    p = w.page()
    p.font(0); p.text("AB"); p.right(pt(3)); p.set_rule(pt(1), pt(20))
    w.write(path)
    trace = interpret(w.data(), 0, fonts=tree, dpi=600, shrink=1)
    trace.rules[0].x  ...

All dimensions given to the writer are DVI units (scaled points with the
default num/den: 65536 per TeX point); pt(), inch() and mm() convert.
"""

import os

# Opcodes of the DVI format.
SET_CHAR_0, SET1, SET_RULE, PUT1, PUT_RULE = 0, 128, 132, 133, 137
NOP, BOP, EOP, PUSH, POP = 138, 139, 140, 141, 142
RIGHT1, W0, W1, X0, X1, DOWN1 = 143, 147, 148, 152, 153, 157
Y0, Y1, Z0, Z1 = 161, 162, 166, 167
FNT_NUM_0, FNT1, XXX1, FNT_DEF1 = 171, 235, 239, 243
PRE, POST, POST_POST = 247, 248, 249
DVI_ID = 2
TRAILER = 223

# TeX's units: num/den make one DVI unit 1/65536 pt; 1in = 72.27pt.
TEX_NUM, TEX_DEN = 25400000, 473628672
SP_PER_PT = 65536


def pt(x):
    """TeX points to DVI units (scaled points), rounded."""
    return int(round(x * SP_PER_PT))


def inch(x):
    return int(round(x * 72.27 * SP_PER_PT))


def mm(x):
    return inch(x / 25.4)


class DviError(Exception):
    """Malformed DVI data met by the reader or the interpreter."""


# ---------------------------------------------------------------------------
# Encoding of numbers

def signed_size(n):
    """Smallest byte count (1-4) that holds n as a signed number."""
    for k in (1, 2, 3, 4):
        if -(1 << (8 * k - 1)) <= n < (1 << (8 * k - 1)):
            return k
    raise ValueError("%d does not fit in 4 bytes" % n)


def unsigned_size(n):
    if n < 0:
        return 4
    for k in (1, 2, 3, 4):
        if n < (1 << (8 * k)):
            return k
    raise ValueError("%d does not fit in 4 bytes" % n)


def be(n, k, signed=False):
    """n as k big-endian bytes. A 4-byte value may be given signed or unsigned."""
    if k == 4 or not signed:
        lo, hi = (-(1 << 31), 1 << 32) if k == 4 else (0, 1 << (8 * k))
    else:
        lo, hi = -(1 << (8 * k - 1)), 1 << (8 * k - 1)
    if not lo <= n < hi:
        raise ValueError("%d does not fit in %d bytes" % (n, k))
    return (n & ((1 << (8 * k)) - 1)).to_bytes(k, "big")


def read_be(data, pos, k, signed=False):
    if pos + k > len(data) or pos < 0:
        raise DviError("unexpected end of data at %d" % pos)
    v = int.from_bytes(data[pos:pos + k], "big")
    if signed and v >= 1 << (8 * k - 1):
        v -= 1 << (8 * k)
    return v


def _as_bytes(text):
    return text.encode("latin-1") if isinstance(text, str) else bytes(text)


# ---------------------------------------------------------------------------
# Command encoder, shared by DVI pages and virtual-font packets

class DviCommands:
    """A sequence of DVI commands. Every method appends one command; `size`
    forces a form (1-4 parameter bytes; 0 for the parameterless short forms:
    set_char_N, w0..z0, fnt_num_N). Without `size` the shortest form is used.
    The encoder keeps h, v, w, x, y, z and the stack in DVI units so that the
    writer can fill the postamble; character widths come from `widths`
    (font number -> {code: DVI units}) when known."""

    def __init__(self, widths=None):
        self.buf = bytearray()
        self.widths = widths if widths is not None else {}
        self.h = self.v = self.w_ = self.x_ = self.y_ = self.z_ = 0
        self.stack = []
        self.max_depth = 0
        self.max_h = self.max_v = 0
        self.cur_font = None

    # -- raw access
    def raw(self, data):
        """Append bytes as they are (hostile input, unknown opcodes)."""
        self.buf += _as_bytes(data) if not isinstance(data, int) else bytes([data])
        return self

    def op(self, opcode, *params):
        """Append an opcode and (value, byte count, signed) parameters."""
        self.buf.append(opcode)
        for value, k, sgn in params:
            self.buf += be(value, k, sgn)
        return self

    def _track(self):
        self.max_h = max(self.max_h, abs(self.h))
        self.max_v = max(self.max_v, abs(self.v))

    def _advance(self, code):
        wd = self.widths.get(self.cur_font, {}).get(code)
        if wd:
            self.h += wd
            self._track()

    # -- characters
    def _numbered(self, short_base, count, long_base, value, size, name):
        """The one-byte form short_base + value for value < count (size 0),
        else long_base + size - 1 with the value in size bytes."""
        if size is None:
            size = 0 if 0 <= value < count else unsigned_size(value)
        if size == 0:
            if not 0 <= value < count:
                raise ValueError("%s_%d does not exist" % (name, value))
            self.buf.append(short_base + value)
        else:
            self.op(long_base + size - 1, (value, size, False))

    def set_char(self, code, size=None):
        self._numbered(SET_CHAR_0, 128, SET1, code, size, "set_char")
        self._advance(code)
        return self

    def put_char(self, code, size=None):
        size = size or unsigned_size(code)
        return self.op(PUT1 + size - 1, (code, size, False))

    def text(self, s):
        """set_char for each character of s (codes = ord, latin-1)."""
        for c in _as_bytes(s):
            self.set_char(c)
        return self

    def set_rule(self, height, width):
        self.op(SET_RULE, (height, 4, True), (width, 4, True))
        self.h += width
        self.max_v = max(self.max_v, abs(self.v) + max(height, 0))
        self._track()
        return self

    def put_rule(self, height, width):
        self.max_h = max(self.max_h, abs(self.h + width))
        self.max_v = max(self.max_v, abs(self.v) + max(height, 0))
        return self.op(PUT_RULE, (height, 4, True), (width, 4, True))

    # -- stack
    def nop(self):
        return self.op(NOP)

    def push(self):
        self.stack.append((self.h, self.v, self.w_, self.x_, self.y_, self.z_))
        self.max_depth = max(self.max_depth, len(self.stack))
        return self.op(PUSH)

    def pop(self):
        if self.stack:
            self.h, self.v, self.w_, self.x_, self.y_, self.z_ = self.stack.pop()
        return self.op(POP)

    # -- movement
    def _move(self, base, n, size):
        size = size or signed_size(n)
        return self.op(base + size - 1, (n, size, True))

    def right(self, n, size=None):
        self.h += n
        self._track()
        return self._move(RIGHT1, n, size)

    def down(self, n, size=None):
        self.v += n
        self._track()
        return self._move(DOWN1, n, size)

    def _spacing(self, base0, reg, n, size, horizontal):
        if n is None or size == 0:
            if size == 0 and n is not None:
                raise ValueError("the 0 form takes no value")
            n = getattr(self, reg)
            self.buf.append(base0)
        else:
            setattr(self, reg, n)
            self._move(base0 + 1, n, size)
        if horizontal:
            self.h += n
        else:
            self.v += n
        self._track()
        return self

    def w(self, n=None, size=None):
        """w0 without n, else w1-4 (sets w and moves)."""
        return self._spacing(W0, "w_", n, size, True)

    def x(self, n=None, size=None):
        return self._spacing(X0, "x_", n, size, True)

    def y(self, n=None, size=None):
        return self._spacing(Y0, "y_", n, size, False)

    def z(self, n=None, size=None):
        return self._spacing(Z0, "z_", n, size, False)

    # -- fonts and specials
    def font(self, k, size=None):
        """fnt_num_k for k < 64, else fnt1-4 (or the forced form)."""
        self._numbered(FNT_NUM_0, 64, FNT1, k, size, "fnt_num")
        self.cur_font = k
        return self

    def special(self, text, size=None):
        self.buf += length_prefixed(XXX1, text, size)
        return self

    def fnt_def(self, k, checksum, scale, design, name, area="", size=None):
        self.buf += encode_fnt_def(k, checksum, scale, design, name, area, size)
        return self

    def bytes(self):
        return bytes(self.buf)


def length_prefixed(opcode1, text, size=None):
    """A command of the xxx kind (DVI, GF, PK specials): opcode1 + size - 1,
    the length in `size` bytes (default the shortest), then the text."""
    data = _as_bytes(text)
    size = size or unsigned_size(len(data))
    return bytes([opcode1 + size - 1]) + be(len(data), size) + data


def encode_fnt_def(k, checksum, scale, design, name, area="", size=None):
    size = size or unsigned_size(k)
    a, n = _as_bytes(area), _as_bytes(name)
    return (bytes([FNT_DEF1 + size - 1]) + be(k, size) + be(checksum, 4) +
            be(scale, 4, True) + be(design, 4, True) + bytes([len(a), len(n)]) + a + n)


# ---------------------------------------------------------------------------
# The file writer

class FontDef:
    def __init__(self, number, name, checksum, scale, design, area, size, widths):
        self.number, self.name, self.checksum = number, name, checksum
        self.scale, self.design, self.area, self.size = scale, design, area, size
        self.widths = widths  # {code: DVI units} or None


class Page(DviCommands):
    """One page; the BOP and EOP are written by the writer. The page emits the
    definition of a font before its first selection in the file (as TeX does)
    unless the writer was made with auto_font_defs=False."""

    def __init__(self, writer, counts):
        super().__init__(writer._widths)
        self.writer = writer
        self.counts = counts
        self.eop = True

    def font(self, k, size=None):
        wr = self.writer
        if wr.auto_font_defs and k in wr.fonts and k not in wr._emitted:
            self.define(k)
        return super().font(k, size)

    def define(self, k, size=None):
        """Emit the definition of writer font k here."""
        d = self.writer.fonts[k]
        self.writer._emitted.add(k)
        return self.fnt_def(k, d.checksum, d.scale, d.design, d.name, d.area, size or d.size)


class DviFile:
    """The bytes of a written file and where its parts are."""

    def __init__(self, data, bop_offsets, post_offset, post_post_offset):
        self.data = data
        self.bop_offsets = bop_offsets
        self.post_offset = post_offset
        self.post_post_offset = post_post_offset

    def write(self, path):
        with open(path, "wb") as f:
            f.write(self.data)
        return path


class DviWriter:
    def __init__(self, num=TEX_NUM, den=TEX_DEN, mag=1000, comment=b" kit output",
                 auto_font_defs=True):
        self.num, self.den, self.mag = num, den, mag
        self.comment = _as_bytes(comment)
        self.auto_font_defs = auto_font_defs
        self.fonts = {}
        self.pages = []
        self._emitted = set()
        self._widths = {}

    def define_font(self, number, name, scale=pt(10), design=pt(10), checksum=0,
                    area="", size=None, widths=None):
        """Register a font definition (written in the postamble, and in the
        page that first selects it). `widths` ({code: fix_word TFM width}, or
        a fontgen font) lets the writer follow h for the postamble's maximum."""
        if widths is not None and hasattr(widths, "tfm_widths"):
            widths = widths.tfm_widths()
        dvi_widths = None
        if widths:
            dvi_widths = {c: fix_scale(wd, scale) for c, wd in widths.items()}
            self._widths[number] = dvi_widths
        self.fonts[number] = FontDef(number, name, checksum, scale, design, area, size, dvi_widths)
        return self

    def page(self, *counts):
        """A new page with \\count0.. given (default: its 1-based number)."""
        if not counts:
            counts = (len(self.pages) + 1,)
        counts = tuple(counts) + (0,) * (10 - len(counts))
        p = Page(self, counts)
        self.pages.append(p)
        return p

    def build(self, pre_id=DVI_ID, post_id=DVI_ID, post_num=None, post_den=None,
              post_mag=None, max_v=None, max_h=None, max_stack=None,
              total_pages=None, last_bop=None, post_pointer=None,
              back_pointers=None, trailer=None, garbage=b"", postamble=True,
              post_fonts=None, post_extra=b"", bop_opcode=BOP):
        """The file's bytes. Every keyword overrides one field (to break the
        file on purpose): pre_id/post_id the identification bytes, post_* the
        postamble's num/den/mag, last_bop the postamble's pointer to the last
        page, post_pointer the post_post pointer, back_pointers {page index:
        value} the BOP back pointers, trailer the number of 223 bytes (default:
        4-7, so that the length is a multiple of 4), garbage bytes after them,
        post_fonts the font numbers defined in the postamble (default all),
        post_extra raw bytes after those definitions, postamble=False to end
        the file after the last page."""
        back_pointers = back_pointers or {}
        out = bytearray([PRE, pre_id]) + be(self.num, 4) + be(self.den, 4) + be(self.mag, 4)
        out += bytes([len(self.comment)]) + self.comment
        bops = []
        prev = -1
        for i, p in enumerate(self.pages):
            bops.append(len(out))
            out.append(bop_opcode)
            for c in p.counts:
                out += be(c, 4, True)
            out += be(back_pointers.get(i, prev), 4, True)
            prev = bops[-1]
            out += p.buf
            if p.eop:
                out.append(EOP)
        if not postamble:
            return DviFile(bytes(out), bops, None, None)
        post = len(out)
        out.append(POST)
        out += be(last_bop if last_bop is not None else prev, 4, True)
        out += be(self.num if post_num is None else post_num, 4)
        out += be(self.den if post_den is None else post_den, 4)
        out += be(self.mag if post_mag is None else post_mag, 4)
        l = max([p.max_v for p in self.pages] + [0]) if max_v is None else max_v
        u = max([p.max_h for p in self.pages] + [0]) if max_h is None else max_h
        out += be(l, 4, True) + be(u, 4, True)
        depth = max([p.max_depth for p in self.pages] + [0]) if max_stack is None else max_stack
        out += be(depth, 2)
        out += be(len(self.pages) if total_pages is None else total_pages, 2)
        for k in (self.fonts if post_fonts is None else post_fonts):
            d = self.fonts[k]
            out += encode_fnt_def(k, d.checksum, d.scale, d.design, d.name, d.area, d.size)
        out += _as_bytes(post_extra)
        pp = len(out)
        out.append(POST_POST)
        out += be(post if post_pointer is None else post_pointer, 4, True)
        out.append(post_id)
        if trailer is None:
            trailer = 4 + (-(len(out) + 4)) % 4
        out += bytes([TRAILER]) * trailer
        out += _as_bytes(garbage)
        return DviFile(bytes(out), bops, post, pp)

    def data(self, **kw):
        return self.build(**kw).data

    def write(self, path, **kw):
        return self.build(**kw).write(path)


def fix_scale(fix_word, scale):
    """A TFM fix_word (2^-20 of the design size) scaled to a font at `scale`
    DVI units, as TeX rounds it (exact integer arithmetic)."""
    return (fix_word * scale) >> 20


# ---------------------------------------------------------------------------
# Breakers: files damaged in the usual ways (each returns bytes)

def truncate(data, keep=None, drop=None):
    """The first `keep` bytes, or all but the last `drop`."""
    data = data.data if isinstance(data, DviFile) else data
    if keep is None:
        keep = len(data) - (drop or 1)
    return data[:keep]


def wrong_id(writer, pre=None, post=None, value=3):
    """The identification byte of the preamble and/or the postamble changed."""
    if pre is None and post is None:
        pre = True
    return writer.data(pre_id=value if pre else DVI_ID, post_id=value if post else DVI_ID)


def not_dvi(writer):
    """A first byte other than PRE."""
    d = bytearray(writer.data())
    d[0] = 0
    return bytes(d)


def postamble_mismatch(writer, field="mag", value=None):
    """num, den or mag of the postamble differ from the preamble's."""
    current = getattr(writer, field)
    return writer.data(**{"post_" + field: value if value is not None else current + 1})


def short_trailer(writer, count=3, garbage=b""):
    return writer.data(trailer=count, garbage=garbage)


def bad_back_pointer(writer, page=None, value=0):
    """BOP back pointer of page index `page` (default the last) points to `value`."""
    page = len(writer.pages) - 1 if page is None else page
    return writer.data(back_pointers={page: value})


def bad_last_page_pointer(writer, value=0):
    """The postamble's pointer to the last BOP points to `value`."""
    return writer.data(last_bop=value)


def bad_postamble_pointer(writer, value=0):
    return writer.data(post_pointer=value)


def zero_pages(**kw):
    """A well-formed file without pages."""
    return DviWriter(**kw).data()


def with_garbage(writer, garbage, trailer=None):
    return writer.data(garbage=garbage, trailer=trailer)


# ---------------------------------------------------------------------------
# Reader

class ParsedDvi:
    """Preamble values, postamble values, page offsets and font definitions
    of a DVI file, found the way the viewer finds them (the postamble through
    the trailing 223 bytes, the pages through the back pointers)."""

    def __init__(self, data):
        self.data = data = bytes(data)
        if len(data) < 15 or data[0] != PRE:
            raise DviError("not a DVI file")
        if data[1] != DVI_ID:
            raise DviError("wrong DVI version")
        self.num, self.den, self.mag = (read_be(data, 2 + 4 * i, 4) for i in range(3))
        k = data[14]
        self.comment = data[15:15 + k]
        self.post = self._find_postamble()
        if data[self.post] != POST:
            raise DviError("postamble doesn't begin with POST")
        p = self.post + 1
        self.last_bop = read_be(data, p, 4, True)
        pnum, pden, pmag = (read_be(data, p + 4 + 4 * i, 4) for i in range(3))
        if (pnum, pden, pmag) != (self.num, self.den, self.mag):
            raise DviError("postamble doesn't match preamble")
        self.max_v = read_be(data, p + 16, 4, True)
        self.max_h = read_be(data, p + 20, 4, True)
        self.max_stack = read_be(data, p + 24, 2)
        self.total_pages = read_be(data, p + 26, 2)
        self.fonts = {}
        p += 28
        while True:
            op = read_be(data, p, 1)
            if FNT_DEF1 <= op <= FNT_DEF1 + 3:
                d, p = parse_fnt_def(data, p)
                self.fonts[d.number] = d
            elif op == POST_POST:
                break
            else:
                raise DviError("non-fntdef command found in postamble")
        self.bop_offsets = []
        at = self.last_bop
        for _ in range(self.total_pages):
            if not 0 <= at < len(data) or data[at] != BOP:
                raise DviError("page description doesn't begin with BOP")
            self.bop_offsets.append(at)
            at = read_be(data, at + 41, 4, True)
        self.bop_offsets.reverse()

    def _find_postamble(self):
        d = self.data
        start = max(0, len(d) - 516)
        i = len(d) - 1
        while True:
            while i >= start and d[i] != TRAILER:
                i -= 1
            if i < start:
                raise DviError("DVI file corrupted")
            end = i
            while i >= start and d[i] == TRAILER:
                i -= 1
            if end - i >= 4:
                break
        while i >= 0 and d[i] == TRAILER:
            i -= 1
        if i < 5 or d[i] != DVI_ID:
            raise DviError("wrong DVI version")
        return read_be(d, i - 4, 4, True)

    def counts(self, page):
        at = self.bop_offsets[page] + 1
        return tuple(read_be(self.data, at + 4 * i, 4, True) for i in range(10))


def parse_fnt_def(data, p):
    k = data[p] - FNT_DEF1 + 1
    number = read_be(data, p + 1, k, k == 4)
    p += 1 + k
    checksum = read_be(data, p, 4)
    scale = read_be(data, p + 4, 4, True)
    design = read_be(data, p + 8, 4, True)
    a, l = read_be(data, p + 12, 1), read_be(data, p + 13, 1)
    name = data[p + 14:p + 14 + a + l]
    if len(name) != a + l:
        raise DviError("font definition cut short")
    d = FontDef(number, name[a:].decode("latin-1"), checksum, scale, design,
                name[:a].decode("latin-1"), k, None)
    return d, p + 14 + a + l


# ---------------------------------------------------------------------------
# The interpreter: where the viewer puts things

class Rule:
    """A rule as the viewer draws it: pixel rectangle at the shrink factor
    (width and height already at least 1)."""

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def pixels(self):
        return {(x, y) for x in range(self.x, self.x + self.w)
                for y in range(self.y, self.y + self.h)}

    def __repr__(self):
        return "Rule(x=%d, y=%d, w=%d, h=%d)" % (self.x, self.y, self.w, self.h)

    def __eq__(self, o):
        return isinstance(o, Rule) and (self.x, self.y, self.w, self.h) == (o.x, o.y, o.w, o.h)


class GlyphRef:
    """A character set by a pixel font: its reference point in pixels at the
    shrink factor, the register values behind it, and the glyph (or None when
    the font lacks the character: the viewer then draws nothing)."""

    def __init__(self, font_name, code, x, y, h, v, glyph, dpi):
        self.font_name, self.code, self.x, self.y = font_name, code, x, y
        self.h, self.v, self.glyph, self.dpi = h, v, glyph, dpi

    def __repr__(self):
        return "GlyphRef(%s, %d, x=%d, y=%d)" % (self.font_name, self.code, self.x, self.y)


class SpecialRef:
    def __init__(self, text, x, y, h, v):
        self.text, self.x, self.y, self.h, self.v = text, x, y, h, v

    def __repr__(self):
        return "SpecialRef(%r, x=%d, y=%d)" % (self.text, self.x, self.y)


class PageTrace:
    """What one page draws, in drawing order (`items`), and by kind."""

    def __init__(self, shrink):
        self.shrink = shrink
        self.items = []
        self.missing_fonts = set()
        self.missing_chars = set()

    @property
    def rules(self):
        return [i for i in self.items if isinstance(i, Rule)]

    @property
    def glyphs(self):
        return [i for i in self.items if isinstance(i, GlyphRef)]

    @property
    def specials(self):
        return [i for i in self.items if isinstance(i, SpecialRef)]


def dvi_dimconv(num, den, mag, dpi):
    """DVI units to 1/65536 pixel at shrink factor 1 (the viewer's order of
    floating-point operations)."""
    return float(num) * mag / (float(den) * 1000.0) * (dpi * 65536) / 254000.0


def pixels_to_dvi(n, dpi=600, num=TEX_NUM, den=TEX_DEN, mag=1000):
    """The largest DVI length that converts to at most n pixels: a rule of
    this width is exactly n pixels wide (the viewer rounds rule sizes up),
    and a move by it lands on the same pixel as a move by n pixels."""
    dc = dvi_dimconv(num, den, mag, dpi)
    v = int(n * 65536 / dc)
    while trunc((v + 1) * dc) <= n * 65536:
        v += 1
    while trunc(v * dc) > n * 65536:
        v -= 1
    return v


def pixel(value, shrink):
    """A register value (1/65536 pixel) as a pixel coordinate at a shrink
    factor: C's truncating division, then an arithmetic shift."""
    q = abs(value) // shrink
    return (q if value >= 0 else -q) >> 16


def trunc(x):
    """C's conversion of a double to an integer (toward zero)."""
    return int(x)


def magstep_snap(size, dpi):
    """The viewer's snapping of a font resolution to half magsteps; returns
    the (possibly snapped) size."""
    t = float(dpi)
    tol = 0.002 * size
    factor, down = (0.9128709292, True) if size < dpi else (1.095445115, False)
    while True:
        if abs(t - size) < tol:
            return t
        if (down and t < size) or (not down and t > size):
            return size
        t *= factor


def font_dpi(scale, design, mag, dpi):
    """The resolution (whole dpi) at which the viewer looks a DVI font up."""
    size = 0.001 * scale / design * mag * dpi
    return int(magstep_snap(size, dpi) + 0.5)


# opcode -> (register index in h, v, w, x, y, z; parameter bytes)
_SPACING = {base + k: (reg, k) for base, reg in ((W0, 2), (X0, 3), (Y0, 4), (Z0, 5)) for k in range(5)}


class _Font:
    """A DVI font as the interpreter knows it."""

    def __init__(self, name, obj, dimconv, dpi, scale):
        self.name, self.obj, self.dimconv, self.dpi, self.scale = name, obj, dimconv, dpi, scale
        self.subfonts = None  # for virtual fonts: {number: _Font}
        self.first = None


class Interpreter:
    """Runs pages of a parsed DVI file the way the viewer does and reports the
    rules, glyph reference points and specials it would draw.

    `fonts` resolves a font: an object with lookup(name, dpi) returning a
    fontgen PixelFont (glyphs with hoff/voff/tfm_width), a fontgen
    VirtualFont, or None (the font is then missing and its characters blank).
    xoffset/yoffset are pixels at shrink 1 (the viewer's default: one inch,
    that is dpi pixels)."""

    def __init__(self, dvi, fonts=None, dpi=600, xoffset=None, yoffset=None, omega=True):
        self.dvi = dvi if isinstance(dvi, ParsedDvi) else ParsedDvi(_raw(dvi))
        self.resolver = fonts
        self.dpi = dpi
        self.xoffset = dpi if xoffset is None else xoffset
        self.yoffset = dpi if yoffset is None else yoffset
        self.omega = omega
        self.dimconv = dvi_dimconv(self.dvi.num, self.dvi.den, self.dvi.mag, dpi)
        self.fonts = {}
        self._prefetch((d.area + d.name, 0.001 * d.scale / d.design * self.dvi.mag * dpi)
                       for d in self.dvi.fonts.values())
        for k, d in self.dvi.fonts.items():
            size = 0.001 * d.scale / d.design * self.dvi.mag * dpi
            self.fonts[k] = self._make_font(d.area + d.name, size, self.dimconv * d.scale * 2.0 ** -20,
                                            d.scale)

    def _prefetch(self, names_and_sizes):
        if hasattr(self.resolver, "prefetch"):
            self.resolver.prefetch([(n, int(magstep_snap(s, self.dpi) + 0.5)) for n, s in names_and_sizes])

    def _make_font(self, name, size, dimconv, scale):
        dpi = int(magstep_snap(size, self.dpi) + 0.5)
        obj = self.resolver.lookup(name, dpi) if self.resolver is not None else None
        f = _Font(name, obj, dimconv, dpi, scale)
        if obj is not None and getattr(obj, "is_virtual", False):
            f.subfonts = {}
            self._prefetch((sd.area + sd.name, 1156.32 * dimconv * sd.scale / sd.design)
                           for sd in obj.font_defs)
            for d in obj.font_defs:
                sub_size = 1156.32 * dimconv * d.scale / d.design
                sub_scale = trunc(d.scale * scale / 2.0 ** 20)
                sf = self._make_font(d.area + d.name, sub_size, dimconv * d.scale * 2.0 ** -20, sub_scale)
                f.subfonts[d.number] = sf
                if f.first is None:
                    f.first = sf
        return f

    def run(self, page, shrink=1):
        """The PageTrace of page index `page` at a shrink factor."""
        t = PageTrace(shrink)
        self.trace, self.s = t, shrink
        data = self.dvi.data
        at = self.dvi.bop_offsets[page] + 45
        h = self.xoffset * 65536 + 3 * shrink * 32768
        v = self.yoffset * 65536 + 3 * shrink * 32768
        self.regs = [h, v, 0, 0, 0, 0]
        self._execute(data, at, len(data), self.fonts, self.dimconv, None)
        return t

    def _read(self, data, at, end, k, signed):
        if at + k > end:
            if self._vf is not None:
                raise DviError("virtual character macro cut short")
            raise DviError("unexpected end of file")
        return read_be(data, at, k, signed), at + k

    def _execute(self, data, at, end, fonts, dimconv, vf):
        self._vf = vf
        r = self.regs
        s = self.s
        stack = []
        font = vf.first if vf is not None else None
        while True:
            if at >= end:
                if vf is not None:
                    op = EOP
                    at = end + 1
                else:
                    raise DviError("unknown op-code 255 (end of file)")
            else:
                op = data[at]
                at += 1
            if op < 128:
                r[0] += self._set(font, op, vf)
            elif op in (128, 129, 133, 134):
                k = op - 127 if op < 130 else op - 132
                if k == 2 and not self.omega:
                    raise DviError("op-code %d only works with the \"-omega\" option" % op)
                code, at = self._read(data, at, end, k, False)
                adv = self._set(font, code, vf)
                if op < 130:
                    r[0] += adv
            elif op in (SET_RULE, PUT_RULE):
                a, at = self._read(data, at, end, 4, True)
                b, at = self._read(data, at, end, 4, True)
                A, B = trunc(a * dimconv), trunc(b * dimconv)
                draw = (a > 0) if op == SET_RULE else (A > 0)
                if draw and B > 0:
                    unit = s * 65536
                    hh = -(-A // unit)
                    ww = -(-B // unit)
                    self.trace.items.append(Rule(pixel(r[0], s), pixel(r[1], s) - hh + 1,
                                                 max(ww, 1), max(hh, 1)))
                if op == SET_RULE:
                    r[0] += B
            elif op == NOP:
                pass
            elif op == EOP:
                if vf is not None and at <= end:
                    raise DviError("virtual character macro does not end correctly")
                if stack:
                    raise DviError("stack not empty at EOP")
                return
            elif op == PUSH:
                stack.append(list(r))
            elif op == POP:
                if not stack:
                    raise DviError("more POPs than PUSHes")
                r[:] = stack.pop()
            elif RIGHT1 <= op <= RIGHT1 + 3:
                n, at = self._read(data, at, end, op - RIGHT1 + 1, True)
                r[0] += trunc(n * dimconv)
            elif op in _SPACING:
                reg, k = _SPACING[op]
                if k:
                    n, at = self._read(data, at, end, k, True)
                    r[reg] = trunc(n * dimconv)
                r[0 if reg < 4 else 1] += r[reg]
            elif DOWN1 <= op <= DOWN1 + 3:
                n, at = self._read(data, at, end, op - DOWN1 + 1, True)
                r[1] += trunc(n * dimconv)
            elif FNT_NUM_0 <= op < FNT1 or FNT1 <= op <= FNT1 + 3:
                if op < FNT1:
                    k = op - FNT_NUM_0
                else:
                    k, at = self._read(data, at, end, op - FNT1 + 1, False)
                if k not in fonts:
                    raise DviError("Non-existent font number %d" % k)
                font = fonts[k]
            elif XXX1 <= op <= XXX1 + 3:
                n, at = self._read(data, at, end, op - XXX1 + 1, False)
                text = data[at:min(at + n, end)]
                at += n
                self.trace.items.append(SpecialRef(bytes(text), pixel(r[0], s), pixel(r[1], s), r[0], r[1]))
            elif FNT_DEF1 <= op <= FNT_DEF1 + 3:
                _, at = parse_fnt_def(data, at - 1)
            elif op in (BOP, PRE, POST, POST_POST, 250, 251):
                raise DviError("shouldn't happen: opcode %d encountered" % op)
            else:
                raise DviError("unknown op-code %d" % op)

    def _set(self, font, code, vf):
        if font is None:
            raise DviError("attempt to set character of unknown font")
        obj = font.obj
        if obj is None:
            self.trace.missing_fonts.add(font.name)
            return 0
        if getattr(obj, "is_virtual", False):
            pk = obj.packets.get(code)
            if pk is None:
                self.trace.missing_chars.add((font.name, code))
                return 0
            saved = list(self.regs)
            self.regs[2:] = [0, 0, 0, 0]
            outer_vf = self._vf
            self._execute(pk.dvi, 0, len(pk.dvi), font.subfonts, font.dimconv, font)
            self._vf = outer_vf
            self.regs[:] = saved
            return trunc(font.dimconv * pk.tfm_width)
        g = obj.glyphs.get(code)
        if g is None:
            self.trace.missing_chars.add((font.name, code))
            return 0
        s = self.s
        self.trace.items.append(GlyphRef(font.name, code, pixel(self.regs[0], s),
                                         pixel(self.regs[1], s), self.regs[0], self.regs[1], g, font.dpi))
        return trunc(font.dimconv * g.tfm_width)


def _raw(dvi):
    if isinstance(dvi, DviWriter):
        return dvi.data()
    if isinstance(dvi, DviFile):
        return dvi.data
    if isinstance(dvi, (str, os.PathLike)):
        with open(dvi, "rb") as f:
            return f.read()
    return bytes(dvi)


def interpret(dvi, page=0, fonts=None, dpi=600, shrink=1, xoffset=None, yoffset=None, omega=True):
    """PageTrace of one page: `dvi` is a DviWriter, DviFile, bytes or a path."""
    return Interpreter(dvi, fonts, dpi, xoffset, yoffset, omega).run(page, shrink)


_INCHES_PER_UNIT = {"in": 1.0, "mm": 1 / 25.4, "pt": 1 / 72.27, "pc": 12 / 72.27, "bp": 1 / 72.0,
                    "dd": 1238 / 1157 / 72.27, "cc": 12 * 1238 / 1157 / 72.27, "sp": 1 / (65536 * 72.27)}

# A few entries of the viewer's paper table (width x height, unit at the end).
PAPERS = {"us": "8.5x11in", "letter": "8.5x11in", "legal": "8.5x14in", "ledger": "17x11in",
          "tabloid": "11x17in", "a3": "297x420mm", "a4": "210x297mm", "a5": "148x210mm",
          "a4r": "297x210mm", "b5": "176x250mm"}


def dimen_to_pixels(text, dpi=600, allow_negative=False, unit_from=None):
    """A dimension such as "1in", "2.54cm" or "10mm" in pixels, as the
    viewer converts its resources: the number times the unit, + 0.5,
    truncated. The unit is the last two characters of `unit_from` (default
    the text itself); anything unknown, "cm" and a bare number are cm."""
    i = 1 if allow_negative and text.startswith("-") else 0
    j = i
    while j < len(text) and (text[j].isdigit() or text[j] == "."):
        j += 1
    number = text[:j]
    if j > 10 or not text[i:j]:
        return 0
    whole = unit_from if unit_from is not None else text
    per = _INCHES_PER_UNIT.get(whole[-2:], 1 / 2.54) if len(whole) > 2 else 1 / 2.54
    return int(float(number) * per * dpi + 0.5)


def paper_pixels(paper, dpi=600):
    """(width, height) in pixels at shrink 1 of a paper name or a text
    "WxH<unit>". The width is read from the whole text, so it takes the
    unit at the text's end (as the viewer does): "21x29.7cm", "8.5x11in"."""
    text = PAPERS.get(paper.lower(), paper.lower())
    w, _, h = text.partition("x")
    return dimen_to_pixels(text, dpi, unit_from=text), dimen_to_pixels(h, dpi)


def page_pixel_size(width_px, height_px, shrink):
    """The size of the drawing area for a page of width x height pixels at
    shrink 1: the page shrunk (rounded up) plus the one-pixel frame on each
    side."""
    return ((width_px + shrink - 1) // shrink + 2, (height_px + shrink - 1) // shrink + 2)


def document_pixels(dvi_units, dimconv, offset_px):
    """The document extent in pixels that the viewer derives from the
    postamble's maximum (l or u): (l x dimconv truncated) >> 16 + offset."""
    return (trunc(dvi_units * dimconv) >> 16) + offset_px
