"""Specials as a user meets them: pemu under Xvfb on kit documents and the
shared ones. The warning for specials pemu does not carry out; colours
measured against an independent rendering (dvisvgm, then rsvg-convert);
backgrounds page after page; the prescan's warnings; the restart when
prescanning is off; paper sizes; the popup about a too old hyperref."""

import os
import re
import signal
import struct
import subprocess
import unittest
import zlib

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

DEBUG_FILES = str(0x80000)
PAPER = "1.5x1in"  # 900 x 600 pixels at -s 1: the whole page fits the screen
PAPER_BP = (108, 72)
WHITE = (255, 255, 255)


def px(n):
    return dv.pixels_to_dvi(n)


def read_png(data):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    w, h, depth, ctype = header[:4]
    if depth != 8 or ctype not in (2, 6):
        raise ValueError("PNG of depth %d, colour type %d" % (depth, ctype))
    bpp = 4 if ctype == 6 else 3
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + bpp]) + ((255,) if bpp == 3 else ()) for i in range(0, stride, bpp)])
        prev = line
    return w, h, rows


def reference_pages(test, dvi_path, pages, paper_bp=PAPER_BP):
    """Pages 1 to pages as dvisvgm and rsvg-convert draw them at 600 dpi, DVI
    origin at (0, 0). dvisvgm carries colour stacks across the pages of one
    run."""
    xh.require_tool("dvisvgm", "dvisvgm")
    xh.require_tool("rsvg-convert", "librsvg2-bin")
    env = dict(os.environ, **xh.texmf_env(xh.shared_texmf()))
    subprocess.run(["dvisvgm", "-n", "-b", "0 0 %dbp %dbp" % paper_bp, "-p", "1-%d" % pages,
                    "-o", test.path("ref-%p.svg"), dvi_path], check=True, capture_output=True, env=env, timeout=60)
    out = []
    for page in range(1, pages + 1):
        png = test.path("ref-%d.png" % page)
        subprocess.run(["rsvg-convert", "-d", "600", "-p", "600", test.path("ref-%d.svg" % page), "-o", png],
                       check=True, capture_output=True, timeout=60)
        with open(png, "rb") as f:
            out.append(read_png(f.read()))
    return out


class Viewer:
    """pemu on a document with the status line hidden; pages followed through
    the "files" debug lines."""

    def __init__(self, test, dvi, *options, paper=PAPER, texmf=None):
        self.test, self.x = test, test.x
        self.pemu = test.start_pemu("-q", "-expertmode", "0", "-debug", DEBUG_FILES, "-s", "1", "-offsets", "0in",
                                    *options, dvi, texmf=texmf)
        self.size = dv.page_pixel_size(*dv.paper_pixels(paper), 1)
        self.window = self.pemu.wait_window(title=re.compile("^pemuk:"))
        self.seen = 0

    def wait_drawn(self, page):
        """The next drawing of page (counted from 0) has been made."""
        regex = re.compile(r"FILES: redraw_page: current_page = %d$" % page, re.M)
        m = xh.wait_for(lambda: regex.search(self.pemu.stderr, self.seen), what="page %d drawn" % page)
        self.seen = m.end()

    def keys(self, *names):
        self.x.key(self.window, *names, delay=30)

    def goto(self, page):
        self.keys(*str(page + 1), "g")
        self.wait_drawn(page)

    def area(self, size=None):
        w, h = size or self.size
        return self.x.wait_child(self.window, width=w, height=h)

    def image(self):
        return self.x.wait_stable(self.area(), visible=True)


FONT = "kcolour"


def colour_document(font):
    """Three pages of 40 x 40 rules, 10 pixels apart, in one row at y 60-100
    from x 100 on; glyphs of font in a row at y 250."""
    doc = dv.DviWriter()
    doc.define_font(0, FONT, widths=font)
    pages = [doc.page(n) for n in (1, 2, 3)]
    for p in pages:
        p.right(px(100)).down(px(100))

    def rule(p):
        p.set_rule(px(40), px(40)).right(px(10))

    def glyphs(p, text):
        p.push().down(px(150)).font(0).text(text).pop().right(px(40))

    p1, p2, p3 = pages
    rule(p1)
    for spec in ("Red", "red", "rgb 0 1 0 0.5", "cmyk 0 1 1 0.5", "hsb 1 1 1", "gray 0.5"):
        p1.special("color push " + spec)
        rule(p1)
        p1.special("color pop")
    p1.special("color push rgb 0 0 1")
    rule(p1)
    p1.special("color push Red")
    glyphs(p1, "AB")
    rule(p1)
    p1.special("color pop")
    rule(p1)
    p1.special("color pop")
    p1.special("color push Brown")  # open until page 3
    rule(p1)
    rule(p2)
    rule(p3)
    glyphs(p3, "A")
    p3.special("color pop")
    rule(p3)
    glyphs(p3, "B")
    return doc


def svg_glyph_fills(path):
    """The colour of every glyph of an SVG page that dvisvgm wrote, in order."""
    with open(path) as f:
        svg = f.read()
    fills, out = [], []
    for m in re.finditer(r"<g(?: [^>]*?fill='(#[0-9a-f]+)')?[^>]*>|</g>|<use ", svg):
        tag = m.group(0)
        if tag == "</g>":
            fills.pop()
        elif tag == "<use ":
            colour = next((c for c in reversed(fills) if c), "#000")
            h = colour[1:]
            if len(h) == 3:
                h = "".join(c * 2 for c in h)
            out.append(tuple(int(h[i:i + 2], 16) for i in (0, 2, 4)))
        else:
            fills.append(m.group(1))
    return out


class Colours(xh.PemuTestCase):
    def open(self, *options):
        self.tree = self.font_tree()
        self.font = fg.pattern_font("AB")
        self.tree.add_pk(FONT, self.font)
        self.doc = colour_document(self.font)
        path = self.write_dvi(self.doc)
        return path, Viewer(self, path, "-paper", PAPER, *options, texmf=self.tree)

    def check_glyphs(self, img, page):
        """Each glyph's ink has the colour dvisvgm gives the glyph."""
        trace = dv.interpret(self.doc, page, fonts=self.tree, xoffset=0, yoffset=0)
        fills = svg_glyph_fills(self.path("ref-%d.svg" % (page + 1)))
        self.assertEqual(len(fills), len(trace.glyphs))
        ox, oy = img.origin
        for g, colour in zip(trace.glyphs, fills):
            ink = g.glyph.ink()
            self.assertTrue(ink)
            for (i, j) in ink:
                x, y = g.x - g.glyph.hoff + i - ox, g.y - g.glyph.voff + j - oy
                self.assertEqual(img.get(x, y), colour, "page %d glyph %d" % (page + 1, g.code))

    def test_coloured_areas_match_the_reference_rendering(self):
        path, v = self.open()
        v.wait_drawn(0)
        seen = []
        refs = reference_pages(self, path, 3)
        for page in range(3):
            if page:
                v.keys("n")
                v.wait_drawn(page)
            img = v.image()
            seen.append(img)
            w, h, ref = refs[page]
            ox, oy = img.origin
            checked = 0
            for y in range(1, h - 1):
                for x in range(1, w - 1):
                    c = ref[y][x]
                    if c[3] == 0:
                        continue
                    # inner pixels: the reference's whole neighbourhood has the colour
                    if any(ref[y + dy][x + dx] != c for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                        continue
                    # pemu puts the DVI origin one pixel right and down (the page frame)
                    gx, gy = x + 1 - ox, y + 1 - oy
                    if 0 <= gx < img.width and 0 <= gy < img.height:
                        self.assertEqual(img.get(gx, gy), c[:3], "page %d pixel (%d, %d)" % (page + 1, x, y))
                        checked += 1
            self.assertGreater(checked, 1000, "page %d" % (page + 1))
            self.check_glyphs(img, page)
            # every coloured pixel of pemu lies within one pixel of the reference's
            # (inside the frame, above the glyphs)
            for gy in range(img.height):
                for gx in range(img.width):
                    c = img.get(gx, gy)
                    x, y = gx + ox - 1, gy + oy - 1
                    if c == WHITE or x <= 0 or y <= 0 or x >= w - 1 or y >= 150:
                        continue
                    near = [ref[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
                    self.assertTrue(any(n[3] and n[:3] == c for n in near),
                                    "page %d: pemu's %s at (%d, %d) is not in the reference" % (page + 1, c, x, y))
        self.assertIn("Ignoring invalid color name in special `<NULL>'", v.pemu.stderr)
        v.pemu.stop()
        # visiting the pages out of order draws the same
        _, w2 = self.open("+3")
        w2.wait_drawn(2)
        again = {2: w2.image()}
        for page in (0, 1):
            w2.goto(page)
            again[page] = w2.image()
        for page in range(3):
            self.assertEqual(again[page].rgb, seen[page].rgb, "page %d out of order" % (page + 1))


def warnings_of(text):
    return re.findall(r"^pemu: Warning: .*$", text, re.M)


class Dispatch(xh.PemuTestCase):
    QUIET = (" pemu:  PS:x", "psfile = a.eps", "header =x", "!", "pa 1 2", "ip", "pn 3", "src:7 a.tex", "html:<a name=x>")
    LOUD = ("PEMU:ps:x", "Papersize=1in,1in", "header", "zz", "pax 1")

    def document(self):
        # The figure and the header that the quiet specials name: a missing
        # one would be warned about.
        self.write_file("a.eps", b"%!PS\n")
        self.write_file("x", b"%!PS\n")
        doc = dv.DviWriter()
        p = doc.page(1)
        for text in self.QUIET + self.LOUD:
            p.special(text)
        p.set_rule(px(10), px(10))
        doc.page(2).set_rule(px(10), px(10))
        return doc

    def test_unrecognised_specials_warn_on_the_first_drawing_only(self):
        v = Viewer(self, self.write_dvi(self.document()), "-warnspecials", "-paper", PAPER)
        v.wait_drawn(0)
        want = ['pemu: Warning: Special "%s" not implemented.' % t for t in self.LOUD]
        xh.wait_for(lambda: warnings_of(v.pemu.stderr) == want, what="the warnings")
        v.keys("ctrl+r")  # the page drawn again
        v.wait_drawn(0)
        v.keys("n")
        v.wait_drawn(1)
        v.keys("p")
        v.wait_drawn(0)  # warnSpecials is copied at each page change
        xh.wait_for(lambda: warnings_of(v.pemu.stderr) == want * 2, what="the warnings again")
        v.keys("ctrl+r")
        v.wait_drawn(0)
        v.image()
        self.assertEqual(warnings_of(v.pemu.stderr), want * 2)

    def test_without_warnspecials_nothing_is_said(self):
        v = Viewer(self, self.write_dvi(self.document()), "-paper", PAPER)
        v.wait_drawn(0)
        v.image()
        self.assertEqual(warnings_of(v.pemu.stderr), [])


def background_document(pages=6):
    doc = dv.DviWriter()
    for n in range(pages):
        p = doc.page(n + 1)
        if n == 2:
            p.special("background rgb 0 0 1")
        if n == 4:
            p.special("background Red")
        p.down(px(100)).set_rule(px(20), px(20))
    return doc


class Backgrounds(xh.PemuTestCase):
    WANT = [WHITE, WHITE, (0, 0, 255), (0, 0, 255), (255, 0, 0), (255, 0, 0)]

    def background(self, v):
        img = v.image()
        ox, oy = img.origin
        return img.get(400 - ox, 300 - oy)

    def test_a_background_holds_from_its_page_on(self):
        v = Viewer(self, self.write_dvi(background_document()), "-paper", PAPER)
        v.wait_drawn(0)
        for page in range(6):
            if page:
                v.keys("n")
                v.wait_drawn(page)
            self.assertEqual(self.background(v), self.WANT[page], "page %d" % (page + 1))
        for page in (1, 3):
            v.goto(page)
            self.assertEqual(self.background(v), self.WANT[page], "page %d again" % (page + 1))

    def test_opened_on_a_later_page(self):
        v = Viewer(self, self.write_dvi(background_document()), "-paper", PAPER, "+5")
        v.wait_drawn(4)
        self.assertEqual(self.background(v), self.WANT[4])
        v.goto(3)
        self.assertEqual(self.background(v), self.WANT[3])

    def test_without_prescan_a_background_shows_once_its_page_was_drawn(self):
        doc = dv.DviWriter()
        doc.page(1).special("background Red").set_rule(px(10), px(10))
        for n in (2, 3):
            doc.page(n).set_rule(px(10), px(10))
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER, "-noscan", "+3")
        v.wait_drawn(2)
        self.assertEqual(self.background(v), WHITE)  # nothing before page 3 was read
        v.goto(0)
        v.wait_drawn(0)  # the background special switches prescanning on and draws again
        self.assertEqual(self.background(v), (255, 0, 0))
        v.goto(2)
        self.assertEqual(self.background(v), (255, 0, 0))


class PrescanWarnings(xh.PemuTestCase):
    def test_each_warning_once_with_its_text(self):
        doc = dv.DviWriter()
        p = doc.page(1)
        p.special("color pop").special("color push Red").special("color Blue").special("color pop")
        p.special("color push rgb 1.5 0 0").special("color pop")
        p.set_rule(px(10), px(10))
        doc.page(2).set_rule(px(10), px(10))
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER, "+2")
        v.wait_drawn(1)
        v.goto(0)
        v.goto(1)
        v.image()
        self.assertEqual(warnings_of(v.pemu.stderr), [
            "pemu: Warning: Color pop occurred with empty color stack.",
            "pemu: Warning: Global color change occurred with non-empty color stack!",
            "pemu: Warning: Ignoring invalid color name in special `color push rgb 1.5 0 0'",
            "pemu: Warning: Ignoring invalid color name in special `<NULL>'",  # page 1 drawn
        ])
        self.assertIn("Global color change occurred with non-empty color stack!\n"
                      "Trying to recover by setting all stack entries to that color.\n", v.pemu.stderr)

    def test_without_prescan_a_first_pop_restarts_the_page_once(self):
        doc = dv.DviWriter()
        doc.page(1).special("color pop").special("color push Red").right(px(200)).down(px(100)).set_rule(
            px(20), px(20))
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER, "-noscan")
        v.wait_drawn(0)
        v.wait_drawn(0)  # drawn again once prescanning is on
        img = xh.wait_for(lambda: (lambda im: im if im.get(211 - im.origin[0], 91 - im.origin[1]) == (255, 0, 0)
                                   else None)(v.image()), what="the red rule")
        self.assertIsNotNone(img)
        v.keys("ctrl+r")
        v.wait_drawn(0)
        v.image()
        self.assertEqual(warnings_of(v.pemu.stderr), ["pemu: Warning: Color pop occurred with empty color stack."])
        self.assertEqual(len(re.findall("redraw_page: current_page = 0$", v.pemu.stderr, re.M)), 3)


class PaperSizes(xh.PemuTestCase):
    def size_of(self, v, size):
        """The page is size pixels: the drawing area is 2 pixels larger."""
        return v.area((size[0] + 2, size[1] + 2))

    def test_shared_documents(self):
        for name, size in (("refcard.dvi", (7016, 4961)), ("manual-en.dvi", (4942, 6990))):
            with self.subTest(name):
                v = Viewer(self, xh.shared_dvi(name), "-p", "600", "-not1lib")
                self.size_of(v, size)
                v.pemu.stop()

    def test_forced_paper_ignores_the_special(self):
        doc = dv.DviWriter()
        doc.page(1).special("papersize=1in,0.5in")
        v = Viewer(self, self.write_dvi(doc), "-paper", "+" + PAPER)
        v.wait_drawn(0)
        self.size_of(v, (900, 600))

    def test_magnified_and_invalid_values(self):
        cases = (("papersize=*1in,0.5in", 2000, (1200, 600), []),
                 ("papersize=1in,0.5in", 2000, (600, 300), []),
                 ("papersize=0in,1in", 1000, (900, 600), ["pemu: Warning: Invalid papersize special `0in,1in'"]))
        for text, mag, size, warnings in cases:
            with self.subTest(text):
                doc = dv.DviWriter(mag=mag)
                doc.page(1).special(text)
                v = Viewer(self, self.write_dvi(doc, name="p%d.dvi" % mag), "-paper", PAPER)
                v.wait_drawn(0)
                self.size_of(v, size)
                self.assertEqual(warnings_of(v.pemu.stderr), warnings)
                v.pemu.stop()


class Hyperref(xh.PemuTestCase):
    def test_the_popup_about_a_too_old_hyperref_comes_once_per_process(self):
        doc = dv.DviWriter()
        for n in (1, 2):
            doc.page(n).special("ps:SDict begin HyperStart end").set_rule(px(10), px(10))
        v = Viewer(self, self.write_dvi(doc), "-paper", PAPER)
        popup = self.x.wait_window(title="Pemu Warning")
        self.assertIsNotNone(popup)
        v.keys("n")
        v.wait_drawn(1)
        v.pemu.signal(signal.SIGUSR1)  # reload
        v.wait_drawn(1)
        v.image()
        self.assertEqual(len(self.x.find_windows(title="Pemu Warning")), 1)


RENDER = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-render")


class ManualColours(unittest.TestCase):
    """manual-en.dvi: thousands of colour specials, all black and balanced per
    page, change no pixel and warn about nothing."""

    def test_every_page_as_without_colours(self):
        xh.require_file(RENDER, "pemu-render (build the tests)")
        path = xh.shared_dvi("manual-en.dvi")
        env = dict(os.environ, **xh.texmf_env(xh.shared_texmf()))
        for page in range(14):
            with self.subTest(page=page + 1):
                runs = [subprocess.run([RENDER, "-ppm", "-s", "3"] + extra + [path, str(page), "-"], env=env,
                                       capture_output=True, timeout=120) for extra in ([], ["-nocolor"])]
                for r in runs:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertNotIn(b"olor", r.stderr)
                self.assertEqual(runs[0].stdout, runs[1].stdout)


if __name__ == "__main__":
    unittest.main()
