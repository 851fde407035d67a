"""What shrunk pages must look like: grey steps, the fixture font, the
bands of a page's glyphs, the page frame of pemu-render's pictures; shared
by the tests of pages drawn into memory and onto the screen."""

import os
import subprocess
import tempfile

import fontgen
import refimage as ri

RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")
WHITE = (255, 255, 255)
FRAME = (0, 0, 255)  # the page frame in pemu-render's pictures
DEFAULT_SHRINK = 8


def level(n, steps, gamma=1.0, fg=0, bg=65535):
    """A channel of the grey step for n of steps set pixels, 8 bits."""
    frac = (n / steps) ** (1 / gamma) if gamma > 0 else 1 - ((steps - n) / steps) ** (-gamma)
    return int(bg + (fg - bg) * frac) >> 8


def fixture_font():
    f = fontgen.PixelFont()
    # bands of 0, 1, 2, 3 and 4 set pixels at shrink 2
    f.glyph(ord("A"), ["..#.#.####", ".....##.##"], hoff=0, voff=1)
    f.glyph(ord("B"), ["##", "##"], hoff=0, voff=-3)             # reference above
    f.glyph(ord("C"), ["#..#", ".##."], hoff=-3, voff=1)          # reference left
    f.glyph(ord("D"), ["#.#", "###", "#.#"], hoff=-2, voff=-2)    # left and above
    f.glyph(ord("E"), ["#", "#", "#", "#", "#"], hoff=0, voff=-7)  # far above
    return f


def band_counts(trace, s):
    """(pixel, set source pixels) of every band of every glyph on the page."""
    shrunk = {}
    for g in trace.glyphs:
        if g.glyph is None:
            continue
        key = id(g.glyph)
        if key not in shrunk:
            shrunk[key] = ri.shrunk_counts(g.glyph, s)
        x2, y2, counts = shrunk[key]
        left, top = g.x - x2, g.y - y2
        for r, row in enumerate(counts):
            for c, n in enumerate(row):
                if n:
                    yield (left + c, top + r), n


def rule_pixels(trace):
    for rule in trace.rules:
        for y in range(rule.y, rule.y + rule.h):
            for x in range(rule.x, rule.x + rule.w):
                yield (x, y)


def expected_grey_page(trace, s):
    """Pixel -> grey value of a page drawn black on white: each glyph ANDs
    its grey steps into the page, rules are black."""
    steps = s * s
    levels = [level(n, steps) for n in range(steps + 1)]
    page = {}
    for p, n in band_counts(trace, s):
        page[p] = page.get(p, 255) & levels[n]
    for p in rule_pixels(trace):
        page[p] = 0
    return page


def frame_of(img):
    """The page frame in a pemu-render picture: (right column, bottom row)."""
    right = max(x for x in range(img.width) if img.get(x, 0) == FRAME)
    bottom = max(y for y in range(img.height) if img.get(0, y) == FRAME)
    return right, bottom


def on_frame(p, frame):
    (x, y), (right, bottom) = p, frame
    return (x in (0, right) and y <= bottom) or (y in (0, bottom) and x <= right)


def pseudo_color_ink(trace, s):
    """Pixels a black-on-white page inks on a visual with colour planes:
    each band takes the nearest of 16 steps, and step 0 is the background."""
    steps = s * s
    ink = {p for p, n in band_counts(trace, s) if (30 * n + steps) // (2 * steps) > 0}
    return ink | set(rule_pixels(trace))


def render_offscreen(path, page, *options, env, type1=False):
    """pemu-render's picture (P6) of a page, drawn from pixel fonts as the
    kit draws it unless type1, and its standard error."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "page.ppm")
        fonts = [] if type1 else ["-not1lib"]
        r = subprocess.run([RENDER, "-ppm"] + fonts + list(options) + [path, str(page), out], env=env,
                           capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            raise AssertionError("pemu-render failed: " + r.stderr)
        with open(out, "rb") as f:
            return ri.read_ppm(f.read()), r.stderr
