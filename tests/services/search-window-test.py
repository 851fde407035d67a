"""The text search as users meet it: pemu under Xvfb with -findstring and
find-next (Ctrl-g), which open the Find dialog, status texts on standard output (the status line is
hidden), the current page from the "files" debug lines, the highlight in
the window's pixels against the same page drawn without a search, and the
question at the end of the document answered with its buttons' keys."""

import os
import re
import subprocess
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

SCAN = os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "dvi", "pemu-scan")
DEBUG = str(0x80000 | 0x40000)  # files and find
WHITE = (255, 255, 255)
PLACE = "+0+0"
# Wide enough for the window, the Find dialog moved right of it, and the
# search's popups right of the dialog.
SCREEN = (1800, 1024, 24)


def px(n):
    return dv.pixels_to_dvi(n)


def highlight_rect(box, s):
    """The window rectangle of a match box (unshrunk pixels, corners included)."""
    left, top, right, bottom = box
    h = s // 2
    return ((left + h) // s - 1, (top + h) // s - 1, (right - left + s - 1) // s + 4, (bottom - top + s - 1) // s + 5)


def inside(rects, x, y):
    """Inversions cancel where rectangles overlap."""
    return sum(1 for rx, ry, rw, rh in rects if rx <= x < rx + rw and ry <= y < ry + rh) % 2 == 1


def inverse(c):
    return tuple(255 - v for v in c)


class Viewer:
    def __init__(self, test, dvi, *options, texmf=None):
        self.test = test
        self.x = test.x
        if "-geometry" not in options:
            options += ("-geometry", PLACE)
        # -nofork: with -findstring and no other instance to take the
        # request, the viewer would go on in a child of its own.
        self.pemu = test.start_pemu("-q", "-nofork", "-expertmode", "0", "-debug", DEBUG, *options, dvi,
                                    texmf=texmf)
        self.window = self.pemu.wait_window()
        self.offsets = {"stdout": 0, "stderr": 0}
        # The Find dialog opens over the window: the user moves it aside.
        if "-findstring" in options:
            dialog = self.x.wait_popup("pemuk: Find in DVI file")
            self.x.move_window(dialog, self.window.abs_x + self.window.width + 10, 0)
        # Keys go to the window under the pointer.
        self.x.run("xdotool", "mousemove", str(self.window.abs_x + 200), str(self.window.abs_y + 150))

    def expect(self, stream, pattern, timeout=None):
        regex = re.compile(pattern, re.M)
        text = lambda: self.pemu.stdout if stream == "stdout" else self.pemu.stderr
        kw = {} if timeout is None else {"timeout": timeout}
        match = xh.wait_for(lambda: regex.search(text(), self.offsets[stream]), what="%r on %s" % (pattern, stream),
                            **kw)
        self.offsets[stream] = match.end()
        return match

    def expect_status(self, text, **kw):
        return self.expect("stdout", "^pemu: " + re.escape(text) + "$", **kw)

    def status_lines(self):
        return [l for l in self.pemu.stdout.splitlines() if not l.startswith("pemu: Searching on page")]

    def current_page(self):
        found = re.findall(r"FILES: redraw_page: current_page = (\d+)$", self.pemu.stderr, re.M)
        return int(found[-1]) if found else None

    def keys(self, *names):
        self.x.key(None, *names, delay=30)

    def area(self):
        return self.x.find_child(self.window)[0]

    def page_image(self):
        area = self.area()
        self.x.wait_image(area, lambda im: im.differs(WHITE), visible=True)
        return self.x.wait_stable(area, visible=True, settle=3)

    def matches(self):
        return [(int(a), int(b)) for a, b in re.findall(r"MATCH from pos (\d+) to (\d+):", self.pemu.stderr)]

    def answer(self, key):
        popup = self.x.wait_popup("Pemu Question")
        self.x.focus(popup)
        self.x.key(popup, key)
        self.x.wait_gone(popup)


class Tutorial(xh.PemuTestCase):
    screen = SCREEN
    GEOMETRY = ("-geometry", "660x920" + PLACE, "-s", "8")

    def setUp(self):
        super().setUp()
        self.dvi = xh.shared_dvi("tutorial.dvi")
        if not os.path.exists(SCAN):
            self.skipTest("pemu-scan not built")

    def match_rects(self, page, term, s):
        """The highlight rectangles of term on page, from the page scans."""
        env = dict(os.environ)
        env.update(xh.shared_env())
        text = subprocess.run([SCAN, "-caseless", self.dvi, str(page), "search"], env=env, capture_output=True,
                              check=True).stdout
        text = b"".join(l for l in text.splitlines(True) if not l.startswith(b"pemu: Warning:"))
        start = text.find(term.encode())
        self.assertGreaterEqual(start, 0)
        out = subprocess.run([SCAN, self.dvi, str(page), "match", str(start), str(start + len(term))], env=env,
                             capture_output=True, check=True, text=True).stdout
        boxes = [tuple(int(v) for v in l.split()[1:]) for l in out.splitlines() if l.startswith("box ")]
        self.assertTrue(boxes)
        return [highlight_rect(b, s) for b in boxes]

    def test_a_match_is_shown_inverted_on_its_page(self):
        plain = Viewer(self, self.dvi, "+2", *self.GEOMETRY)
        expected = plain.page_image()
        plain.pemu.close()

        v = Viewer(self, self.dvi, "-findstring", "verbatim copies", *self.GEOMETRY)
        v.expect_status("Match on page 2")
        rects = self.match_rects(1, "verbatim copies", 8)
        img = xh.wait_for(lambda: (lambda im: im if im.rgb != expected.rgb else None)(v.page_image()),
                          what="the highlight")
        self.assertEqual(v.current_page(), 1)
        self.assertEqual(img.origin, expected.origin)
        ox, oy = (-v for v in ri.frame_corner(expected))
        wrong = []
        inverted = 0
        for y in range(img.height):
            for x in range(img.width):
                want = expected.get(x, y)
                if inside(rects, x + ox, y + oy):
                    want = inverse(want)
                    inverted += 1
                if img.get(x, y) != want:
                    wrong.append(((x + ox, y + oy), img.get(x, y), want))
        self.assertGreater(inverted, 500,
                           "the rectangles %s are in view (corner %s)" % (rects, ri.frame_corner(expected)))
        self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))

    def test_without_inversion_the_match_is_outlined_in_the_highlight_colour(self):
        v = Viewer(self, self.dvi, "-findstring", "verbatim copies", "-nomatchinverted", "-hl", "red",
                   *self.GEOMETRY)
        v.expect_status("Match on page 2")
        (x, y, w, h), = self.match_rects(1, "verbatim copies", 8)
        img = xh.wait_for(lambda: (lambda im: im if im.find((255, 0, 0)) else None)(v.page_image()),
                          what="a red outline")
        ox, oy = (-v for v in ri.frame_corner(img))
        top = [img.get(x + i - ox, y - oy) for i in range(2, w - 2)]
        left = [img.get(x - ox, y + j - oy) for j in range(2, h - 2)]
        self.assertEqual(set(top), {(255, 0, 0)})
        self.assertEqual(set(left), {(255, 0, 0)})
        self.assertNotIn((255, 0, 0), {img.get(x + i - ox, y + h // 2 - oy) for i in range(3, w - 3)},
                         "the inside is not filled")

    def test_at_the_end_the_question_restarts_or_stops(self):
        cases = [("Return", "Match on page 1", 0), ("Escape", "Search stopped.", 1)]
        for key, status, page in cases:
            with self.subTest(key):
                v = Viewer(self, self.dvi, "+2", "-findstring", "TALENCE")
                v.expect_status("... searched to end of file.")
                v.answer(key)
                v.expect_status(status)
                if page == 0:
                    v.expect("stderr", r"redraw_page: current_page = 0$")
                else:
                    v.keys("ctrl+r")
                    v.expect_status("Page redrawn.")
                self.assertEqual(v.current_page(), page)
                v.pemu.close()

    def test_errors(self):
        v = Viewer(self, self.dvi, "-findstring", "")
        self.x.wait_popup("Pemu Error")
        v.pemu.close()
        v = Viewer(self, self.dvi, "-xrm", "*searchWindowDefaults: 1", "-findstring", "a(b")
        self.x.wait_popup("Pemu Error")
        self.assertNotIn("Searching on page", v.pemu.stdout)
        v.pemu.close()
        v = Viewer(self, self.dvi, "-xrm", "*searchWindowDefaults: 1", "+58", "-findstring", "()")
        v.expect_status("... searched to end of file.")
        self.x.wait_popup("Pemu Question")


class Fixture(xh.PemuTestCase):
    """A kit font named cmkit10 (the Computer Modern text table), 8 x 10
    glyphs 9 pixels apart, at shrink 1 with the page's corner in view."""

    screen = SCREEN

    OPTIONS = ("-s", "1", "-paper", "3x2in", "-offsets", "0.1in", "-geometry", "500x400" + PLACE)

    def empty_document(self):
        font = fg.PixelFont()
        for c in range(ord("a"), ord("q")):
            font.glyph(c, fg.pattern_rows(c, 8, 10))
        tree = self.font_tree()
        tree.add_pk("cmkit10", font)
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        return doc, tree

    def document(self, *pages, down=100):
        doc, tree = self.empty_document()
        for text in pages:
            doc.page().down(px(down)).font(0).text(text)
        return doc, tree

    def inverted_columns(self, img):
        """Page columns where the rows just below the glyphs' baseline (161,
        inside a highlight rectangle, outside every glyph) show black: the
        inverted background."""
        cx, cy = ri.frame_corner(img)
        return {x - cx for x in range(img.width) for y in (cy + 162, cy + 163)
                if img.get(x, y) == (0, 0, 0)}

    def test_find_next_goes_on_behind_the_match_both_ways(self):
        doc, tree = self.document("aaaa")
        path = self.write_dvi(doc)
        # glyph i covers columns 61 + 9 i .. 68 + 9 i
        first, last = range(61, 77), range(81, 96)
        for what, defaults, order in [("forwards", 0, (first, last)), ("backwards", 4, (last, first))]:
            with self.subTest(what):
                v = Viewer(self, path, "-xrm", "*searchWindowDefaults: %d" % defaults, "-findstring", "aa",
                           *self.OPTIONS, texmf=tree)
                v.expect_status("Match on page 1")
                for step, wanted in enumerate(order):
                    if step:
                        v.keys("ctrl+g")
                        v.expect_status("Match on page 1")
                    img = xh.wait_for(lambda: (lambda im: im if set(wanted) <= self.inverted_columns(im)
                                                                  else None)(v.page_image()),
                                      what="the highlight over glyphs %s" % wanted)
                    other = last if wanted is first else first
                    self.assertFalse(self.inverted_columns(img) & set(other))
                self.assertEqual(v.matches(), [(0, 2), (2, 4)] if defaults == 0 else [(2, 4), (0, 2)])
                v.pemu.close()

    def test_a_match_across_pages_is_highlighted_on_the_first(self):
        doc, tree = self.document("ab", "cd")
        v = Viewer(self, self.write_dvi(doc), "-findstring", r"b\ncd", *self.OPTIONS, texmf=tree)
        v.expect_status("Match from page 1 to 2")
        xh.wait_for(lambda: set(range(70, 78)) <= self.inverted_columns(v.page_image()), what="b highlighted")
        self.assertEqual(v.current_page(), 0)

    def test_a_rewritten_file_starts_the_next_step_anew(self):
        doc, tree = self.document("aaaa")
        path = self.write_dvi(doc)
        v = Viewer(self, path, "-findstring", "aa", *self.OPTIONS, texmf=tree)
        v.expect_status("Match on page 1")
        st = os.stat(path)
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 5_000_000_000))
        v.keys("ctrl+g")
        v.expect_status("Match on page 1")
        self.assertEqual(v.matches(), [(0, 2), (0, 2)])

    def test_a_tall_page_keeps_the_highlight_of_its_lower_part(self):
        doc, tree = self.document("abab", down=12000)
        v = Viewer(self, self.write_dvi(doc), "-findstring", "ba", "-s", "1", "-paper", "3x25in", "-offsets",
                   "0.1in", "-geometry", "500x400" + PLACE, texmf=tree)
        v.expect_status("Match on page 1")
        m = v.expect("stderr", r"DRAWING box: x (\d+), y (\d+)")
        self.assertGreater(int(m.group(2)), 10000)
        self.assertNotIn("skipping box", v.pemu.stderr)
        xh.wait_for(lambda: (0, 0, 0) in v.page_image().colours(), what="the highlight scrolled into view")

    def test_a_damaged_page_met_by_the_search_is_reported_and_passed(self):
        doc, tree = self.empty_document()
        doc.page().down(px(100)).font(0).text("ab")
        # a special longer than the file
        doc.page().down(px(100)).font(0).text("ab").raw(bytes([242, 0x7f, 0xff, 0xff, 0xf0]))
        doc.page().down(px(100)).font(0).text("cd")
        v = Viewer(self, self.write_dvi(doc), "-findstring", "cd", *self.OPTIONS, texmf=tree)
        v.expect_status("Match on page 3")
        self.x.wait_popup("Pemu Error")
        v.expect("stderr", r"redraw_page: current_page = 2$")
        self.assertTrue(v.pemu.running())
        self.assertIn("special", v.pemu.stderr)

    def test_a_cancelled_search_goes_on_where_it_stopped(self):
        doc, tree = self.empty_document()
        # A search that lasts seconds however fast the text scan: each
        # character of the document sets a line of 64 through a virtual font.
        vf = fg.VirtualFont().define_font(0, "cmkit10")
        vf.char(ord("x"), dv.DviCommands().text("abcdefghijklmnop" * 4), fg.fix_word(1.0))
        tree.add_vf("cmkitline", vf)
        doc.define_font(1, "cmkitline")
        for _ in range(3000):
            p = doc.page().font(1)
            for _ in range(30):
                p.push().text("x" * 16).pop().down(px(20))
        v = Viewer(self, self.write_dvi(doc), "-findstring", "ponm", *self.OPTIONS, texmf=tree)
        v.expect("stdout", r"^pemu: Searching on page [2-9]\d*$", timeout=60)
        v.keys("ctrl+r")
        v.expect_status("- cancelled.")
        stopped = int(re.findall(r"Searching on page (\d+)", v.pemu.stdout)[-1])
        self.assertLess(stopped, 3000, "the search was still running")
        before = len(v.pemu.stdout)
        v.keys("ctrl+g")
        v.expect("stdout", r"^pemu: Searching on page \d+$")
        resumed = int(re.search(r"Searching on page (\d+)", v.pemu.stdout[before:]).group(1))
        self.assertEqual(resumed, stopped)
        v.keys("ctrl+r")
        v.expect_status("- cancelled.")


if __name__ == "__main__":
    unittest.main()
