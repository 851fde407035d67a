"""Reference pages and screenshots.

render_page() draws what a page of a DVI file must look like at shrink
factor 1 (or, with greyscaling off, at any shrink factor): the rules and the glyphs of pixel fonts at the pixel positions the
viewer computes (dvigen.Interpreter), as a set of ink pixels in page
coordinates (the coordinates of the viewer's drawing area: the page frame is
row and column 0, the page origin one inch plus one pixel in).

Image is an RGB picture (from read_ppm or read_xwd, i.e. from a screenshot);
compare() checks a picture against a set of expected ink pixels and reports
the first pixels that differ.
"""

import collections

import dvigen


# ---------------------------------------------------------------------------
# Reference pages

class PageImage:
    """Ink pixels of a page at shrink factor 1, with the trace behind them."""

    def __init__(self, black, trace):
        self.black = black
        self.trace = trace

    def bbox(self):
        return bbox(self.black)

    def rows(self, x0=None, y0=None, x1=None, y1=None):
        return ascii_rows(self.black, (x0, y0, x1, y1))


def render_trace(trace, density=40):
    """Ink pixels of a dvigen.PageTrace. At shrink factor 1 the glyphs'
    bitmaps; above it the 1-bit shrunk glyphs that the viewer draws with
    greyscaling off (-nogrey): a pixel is ink when its band of s x s source
    pixels holds at least s*s*density//100 set pixels, and at least one
    (density is the densityPercent resource, default 40)."""
    s = trace.shrink
    threshold = max(1, s * s * density // 100)  # an empty band is never ink
    black = set()
    offsets = {}
    for item in trace.items:
        if isinstance(item, dvigen.Rule):
            black.update((x, y) for y in range(item.y, item.y + item.h)
                         for x in range(item.x, item.x + item.w))
        elif isinstance(item, dvigen.GlyphRef) and item.glyph is not None:
            g = item.glyph
            offs = offsets.get(id(g))
            if offs is None:
                if s == 1:
                    offs = [(x - g.hoff, y - g.voff) for x, y in g.ink()]
                else:
                    x2, y2, counts = shrunk_counts(g, s)
                    offs = [(x - x2, y - y2) for y, row in enumerate(counts)
                            for x, n in enumerate(row) if n >= threshold]
                offsets[id(g)] = offs
            x0, y0 = item.x, item.y
            black.update((x0 + dx, y0 + dy) for dx, dy in offs)
    return black


def render_page(dvi, page=0, fonts=None, dpi=600, xoffset=None, yoffset=None, omega=True,
                shrink=1, density=40):
    """PageImage of a page: dvi is a DviWriter, DviFile, bytes or a path;
    fonts a resolver (fontgen.FontTree / TexmfTree). Above shrink 1 the page
    is what the viewer draws with greyscaling off (see render_trace)."""
    trace = dvigen.interpret(dvi, page, fonts=fonts, dpi=dpi, shrink=shrink, xoffset=xoffset,
                             yoffset=yoffset, omega=omega)
    return PageImage(render_trace(trace, density), trace)


def glyph_pixels(glyph, ref_x, ref_y):
    """Ink pixels of a glyph whose reference point is at (ref_x, ref_y)."""
    left, top = ref_x - glyph.hoff, ref_y - glyph.voff
    return {(left + x, top + y) for x, y in glyph.ink()}


def shrunk_counts(glyph, s):
    """The viewer's shrinking of a glyph: (x2, y2, rows of set-pixel counts
    per band, each count out of at most s*s). A 1-bit shrunk pixel is set
    when its count reaches s*s*densityPercent//100 (and at least 1)."""
    x, y, w, h = glyph.hoff, glyph.voff, glyph.width, glyph.height
    x2 = _cdiv(x, s)
    r = x - x2 * s
    if r > 0:
        x2 += 1
        first_w = r
    else:
        first_w = r + s
    width2 = x2 + _cdiv(w - x + s - 1, s)
    y2 = _cdiv(y + 1, s)
    r = y + 1 - y2 * s
    if r > 0:
        first_h = r
    else:
        first_h = r + s
        y2 -= 1
    height2 = y2 + _cdiv(h - (y + 1) + s - 1, s) + 1
    cols = _bands(first_w, s, width2)
    rows = _bands(first_h, s, height2)
    out = []
    for (ry, rh) in rows:
        line = []
        for (cx, cw) in cols:
            n = 0
            for yy in range(max(ry, 0), min(ry + rh, h)):
                bits = glyph.bits[yy]
                n += sum(bits[max(cx, 0):min(cx + cw, w)])
            line.append(n)
        out.append(line)
    # The reference row's band, counted from the first band: rounded down,
    # also for a reference point above the bitmap.
    return x2, y // s, out


def _cdiv(a, b):
    """C's truncating integer division."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def _bands(first, s, count):
    out, at, size = [], 0, first
    for _ in range(count):
        out.append((at, size))
        at += size
        size = s
    return out


# ---------------------------------------------------------------------------
# Pixel sets

def bbox(pixels):
    """(x0, y0, x1, y1) with x1, y1 exclusive, or None for no pixels."""
    if not pixels:
        return None
    xs = [p[0] for p in pixels]
    ys = [p[1] for p in pixels]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def shift(pixels, dx, dy):
    return {(x + dx, y + dy) for x, y in pixels}


def frame_corner(img):
    """Where the page window's (0, 0) is in a capture of the drawing area:
    the top left corner of the page frame inside the area's shadow."""
    shadow = img.get(0, 0)
    for i in range(min(img.width, img.height)):
        if img.get(i, i) != shadow:
            return i, i
    raise AssertionError("no page frame")


def ascii_rows(pixels, region=(None, None, None, None)):
    """Rows of '#' and '.' for a pixel set (or an Image's ink) over a region
    (x0, y0, x1, y1; missing values from the bounding box)."""
    if isinstance(pixels, Image):
        pixels = pixels.ink()
    b = bbox(pixels) or (0, 0, 0, 0)
    x0, y0, x1, y1 = (v if v is not None else b[i] for i, v in enumerate(region))
    return ["".join("#" if (x, y) in pixels else "." for x in range(x0, x1)) for y in range(y0, y1)]


# ---------------------------------------------------------------------------
# Images

class Image:
    """An RGB picture: `rgb` holds 3 bytes per pixel, row after row."""

    def __init__(self, width, height, rgb=None, fill=(255, 255, 255)):
        self.width, self.height = width, height
        self.rgb = bytearray(rgb) if rgb is not None else bytearray(bytes(fill) * (width * height))
        if len(self.rgb) != 3 * width * height:
            raise ValueError("pixel data does not match the size")

    def get(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def put(self, x, y, colour):
        i = 3 * (y * self.width + x)
        self.rgb[i:i + 3] = bytes(colour)

    def row(self, y):
        return bytes(self.rgb[3 * y * self.width:3 * (y + 1) * self.width])

    def crop(self, x, y, w, h):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.width), min(y + h, self.height)
        out = bytearray()
        for yy in range(y0, y1):
            out += self.rgb[3 * (yy * self.width + x0):3 * (yy * self.width + x1)]
        return Image(max(x1 - x0, 0), max(y1 - y0, 0), out)

    def colours(self):
        """Counter of the colours used."""
        c = collections.Counter()
        for y in range(self.height):
            r = self.row(y)
            c.update(r[i:i + 3] for i in range(0, len(r), 3))
        return collections.Counter({tuple(k): v for k, v in c.items()})

    def background(self):
        return self.colours().most_common(1)[0][0]

    def ink(self, threshold=128):
        """Pixels darker than threshold (mean of the three channels)."""
        out = set()
        light = bytes([255, 255, 255]) * self.width
        for y in range(self.height):
            r = self.row(y)
            if r == light:
                continue
            for x in range(self.width):
                i = 3 * x
                if r[i] + r[i + 1] + r[i + 2] < 3 * threshold:
                    out.add((x, y))
        return out

    def differs(self, colour):
        """Pixels whose colour is not `colour`."""
        colour = bytes(colour)
        same = colour * self.width
        out = set()
        for y in range(self.height):
            r = self.row(y)
            if r == same:
                continue
            for x in range(self.width):
                if r[3 * x:3 * x + 3] != colour:
                    out.add((x, y))
        return out

    def find(self, colour):
        """Pixels of exactly `colour`."""
        colour = bytes(colour)
        return {(x, y) for y in range(self.height) for x in range(self.width)
                if self.rgb[3 * (y * self.width + x):3 * (y * self.width + x) + 3] == colour}

    def ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.rgb)

    def pgm(self):
        grey = bytes((self.rgb[i] + self.rgb[i + 1] + self.rgb[i + 2]) // 3
                     for i in range(0, len(self.rgb), 3))
        return b"P5\n%d %d\n255\n" % (self.width, self.height) + grey

    def save(self, path):
        """Writes a PPM (or a PGM when the path ends in .pgm)."""
        with open(path, "wb") as f:
            f.write(self.pgm() if str(path).endswith(".pgm") else self.ppm())
        return path

    @classmethod
    def from_pixels(cls, pixels, width, height, ink=(0, 0, 0), paper=(255, 255, 255)):
        im = cls(width, height, fill=paper)
        ink = bytes(ink)
        rgb = im.rgb
        for x, y in pixels:
            if 0 <= x < width and 0 <= y < height:
                i = 3 * (y * width + x)
                rgb[i:i + 3] = ink
        return im


class ImageFormatError(Exception):
    pass


def _pnm_tokens(data, count):
    """count header numbers after the magic, and the offset after them."""
    vals, i = [], 2
    while len(vals) < count:
        while i < len(data) and data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while i < len(data) and data[i] not in b"\r\n":
                i += 1
            continue
        j = i
        while j < len(data) and data[j:j + 1].isdigit():
            j += 1
        if j == i:
            raise ImageFormatError("bad PNM header")
        vals.append(int(data[i:j]))
        i = j
    return vals, i + 1


def read_ppm(data):
    """Image from PBM, PGM or PPM bytes (P1-P6; 8 or 16 bits per sample)."""
    data = bytes(data)
    magic = data[:2]
    if magic not in (b"P1", b"P2", b"P3", b"P4", b"P5", b"P6"):
        raise ImageFormatError("not a PNM file")
    kind = int(magic[1:2])
    bitmap = kind in (1, 4)
    (w, h, *rest), off = _pnm_tokens(data, 2 if bitmap else 3)
    maxval = 1 if bitmap else rest[0]
    chans = 3 if kind in (3, 6) else 1
    n = w * h * chans
    if kind in (1, 2, 3):
        vals = [int(t) for t in data[off - 1:].split()][:n]
        if kind == 1:
            vals = [1 - v for v in vals]
    elif kind == 4:
        stride = (w + 7) // 8
        vals = []
        for y in range(h):
            row = data[off + y * stride:off + (y + 1) * stride]
            vals += [0 if row[x // 8] >> (7 - x % 8) & 1 else 1 for x in range(w)]
    else:
        size = 2 if maxval > 255 else 1
        raw = data[off:off + n * size]
        if len(raw) < n * size:
            raise ImageFormatError("PNM data cut short")
        vals = raw if size == 1 else [raw[i] << 8 | raw[i + 1] for i in range(0, len(raw), 2)]
    if len(vals) < n:
        raise ImageFormatError("PNM data cut short")
    if maxval != 255:
        vals = [v * 255 // maxval for v in vals]
    if chans == 1:
        rgb = bytearray(3 * w * h)
        rgb[0::3] = rgb[1::3] = rgb[2::3] = bytes(vals)
    else:
        rgb = bytearray(vals)
    return Image(w, h, rgb)


def _mask_to_8(mask):
    shift = (mask & -mask).bit_length() - 1 if mask else 0
    bits = bin(mask).count("1")
    return shift, bits


XWD_VISUAL_CLASSES = ("StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor")


def read_xwd(data):
    """Image from an X window dump (ZPixmap, any depth; colormapped or
    TrueColor/DirectColor). The Image gets `depth`, `visual_class` and, for
    colormapped dumps, `raw` (the pixel values) besides the RGB."""
    data = bytes(data)
    if len(data) < 100:
        raise ImageFormatError("XWD header cut short")
    f = [int.from_bytes(data[4 * i:4 * i + 4], "big") for i in range(25)]
    if f[1] != 7:
        f = [int.from_bytes(data[4 * i:4 * i + 4], "little") for i in range(25)]
        big = False
        if f[1] != 7:
            raise ImageFormatError("not an XWD file (version %d)" % f[1])
    else:
        big = True
    (header_size, _, fmt, depth, w, h, xoff, byte_order, unit, bit_order, pad, bpp, bpl,
     vclass, rmask, gmask, bmask, _, _, ncolors) = f[:20]
    if fmt != 2:
        raise ImageFormatError("only ZPixmap dumps are read")
    order = "big" if big else "little"
    colours = {}
    pos = header_size
    for _ in range(ncolors):
        px = int.from_bytes(data[pos:pos + 4], order)
        r, g, b = (int.from_bytes(data[pos + 4 + 2 * i:pos + 6 + 2 * i], order) >> 8 for i in range(3))
        colours[px] = (r, g, b)
        pos += 12
    if pos + bpl * h > len(data):
        raise ImageFormatError("XWD pixel data cut short")
    pix = data[pos:pos + bpl * h]
    rgb = bytearray(3 * w * h)
    raw = None
    colormapped = vclass <= 3 or (vclass == 5 and ncolors and not (rmask and gmask and bmask))
    if not colormapped and bpp in (24, 32) and xoff == 0:
        step = bpp // 8
        # channel byte positions of each mask in a pixel's bytes
        def where(mask):
            shift, bits = _mask_to_8(mask)
            if bits != 8 or shift % 8:
                return None
            k = shift // 8
            return (step - 1 - k) if byte_order == 1 else k
        idx = [where(m) for m in (rmask, gmask, bmask)]
        if None not in idx:
            for y in range(h):
                row = pix[y * bpl:y * bpl + w * step]
                o = 3 * w * y
                for c in range(3):
                    rgb[o + c:o + 3 * w:3] = row[idx[c]::step]
            im = Image(w, h, rgb)
            im.depth, im.visual_class = depth, XWD_VISUAL_CLASSES[vclass]
            return im
    shifts = [_mask_to_8(m) for m in (rmask, gmask, bmask)]
    raw = []
    for y in range(h):
        row = pix[y * bpl:(y + 1) * bpl]
        for x in range(w):
            xx = x + xoff
            if bpp >= 8:
                k = bpp // 8
                b = row[xx * k:xx * k + k]
                p = int.from_bytes(b, "big" if byte_order == 1 else "little")
            else:
                bit = xx * bpp
                byte = row[bit // 8]
                if bit_order == 1:
                    p = byte >> (8 - bpp - bit % 8) & ((1 << bpp) - 1)
                else:
                    p = byte >> (bit % 8) & ((1 << bpp) - 1)
            raw.append(p)
            i = 3 * (y * w + x)
            if colormapped:
                rgb[i:i + 3] = bytes(colours.get(p, (0, 0, 0)))
            else:
                for c, (sh, bits) in enumerate(shifts):
                    v = (p >> sh) & ((1 << bits) - 1) if bits else 0
                    rgb[i + c] = v * 255 // ((1 << bits) - 1) if bits else 0
    im = Image(w, h, rgb)
    im.depth, im.visual_class = depth, XWD_VISUAL_CLASSES[vclass]
    if colormapped:
        im.raw = raw
        im.colormap = colours
    return im


def read_image(data):
    """Image from PNM or XWD bytes."""
    return read_ppm(data) if bytes(data[:1]) == b"P" else read_xwd(data)


def load_image(path):
    with open(path, "rb") as f:
        return read_image(f.read())


# ---------------------------------------------------------------------------
# Comparison

class Diff:
    """Result of compare(): `missing` (expected ink that the picture lacks)
    and `extra` (ink the picture has that was not expected), in picture
    coordinates, sorted by row then column. False when the two agree."""

    def __init__(self, missing, extra, region):
        key = lambda p: (p[1], p[0])
        self.missing = sorted(missing, key=key)
        self.extra = sorted(extra, key=key)
        self.region = region

    def __bool__(self):
        return bool(self.missing or self.extra)

    @property
    def count(self):
        return len(self.missing) + len(self.extra)

    def first(self, n=10):
        """The first n differing pixels: (x, y, 'missing' or 'extra')."""
        both = [(p, "missing") for p in self.missing] + [(p, "extra") for p in self.extra]
        both.sort(key=lambda t: (t[0][1], t[0][0]))
        return [(p[0], p[1], k) for p, k in both[:n]]

    def __str__(self):
        if not self:
            return "images agree"
        parts = ["%d pixels differ (%d missing, %d extra); first:" %
                 (self.count, len(self.missing), len(self.extra))]
        parts += ["  (%d, %d) %s" % t for t in self.first()]
        return "\n".join(parts)


def compare(actual, expected, region=None, offset=(0, 0), threshold=128):
    """Compare a picture (Image, or a set of ink pixels) with expected ink
    pixels. `offset` is added to the expected pixels (page coordinates to
    picture coordinates); `region` (x, y, w, h in picture coordinates, default
    the whole picture for an Image, else the expected pixels' bounding box)
    limits the comparison."""
    dx, dy = offset
    exp = {(x + dx, y + dy) for x, y in expected}
    if isinstance(actual, Image):
        if region is None:
            region = (0, 0, actual.width, actual.height)
        x, y, w, h = region
        sub = actual.crop(x, y, w, h)
        act = {(px + max(x, 0), py + max(y, 0)) for px, py in sub.ink(threshold)}
    else:
        act = set(actual)
        if region is None:
            b = bbox(exp | act) or (0, 0, 0, 0)
            region = (b[0], b[1], b[2] - b[0], b[3] - b[1])
    x, y, w, h = region
    inside = lambda p: x <= p[0] < x + w and y <= p[1] < y + h
    exp = {p for p in exp if inside(p)}
    act = {p for p in act if inside(p)}
    return Diff(exp - act, act - exp, region)


def assert_same(testcase, actual, expected, **kw):
    """unittest helper: fails with the first differing pixels and an ASCII
    picture of the area around the first one."""
    d = compare(actual, expected, **kw)
    if d:
        x, y, _ = d.first(1)[0]
        act = actual.ink() if isinstance(actual, Image) else set(actual)
        dx, dy = kw.get("offset", (0, 0))
        exp = shift(expected, dx, dy)
        area = (x - 8, y - 4, x + 9, y + 5)
        pic = ["expected:"] + ascii_rows(exp, area) + ["actual:"] + ascii_rows(act, area)
        testcase.fail(str(d) + "\naround (%d, %d):\n" % (x, y) + "\n".join(pic))
