"""The PRIMARY selection as other programs meet it: pemu under Xvfb in text
selection mode, a drag of button 1 over a kit-font fixture, and xclip
asking for the selection in each target; another xclip taking PRIMARY
over makes the rectangle go."""

import os
import re
import subprocess
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

OMEGA = 0x0A  # U+03A9 in the Computer Modern text table
GRAVE = 0x12
OPTIONS = ("-q", "-expertmode", "0", "-s", "1", "-paper", "3x2in", "-offsets", "0.1in", "-geometry", "500x400")
# The rectangle is dragged from here; the point is inside it and clear of
# every glyph.
DRAG = ((50, 135), (220, 175))
INSIDE = (55, 140)


def px(n):
    return dv.pixels_to_dvi(n)


class Selection(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_tool("xclip", "xclip")
        self.tree = self.font_tree()
        self.others = []

    def tearDown(self):
        for p in self.others:
            p.terminate()
            p.wait(10)
        super().tearDown()

    def font(self, codes, rows):
        font = fg.PixelFont()
        for c in codes:
            font.glyph(c, rows(c))
        self.tree.add_pk("cmkit10", font)

    def hello_world(self):
        """"Hello world" and an Omega; the gap is wider than a word space."""
        self.font([ord(c) for c in "Hdelorw"] + [OMEGA], lambda c: fg.pattern_rows(c, 8, 10))
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        doc.page().down(px(100)).font(0).text("Hello").right(px(24)).text("world").set_char(OMEGA)
        return self.write_dvi(doc)

    def start(self, dvi, *options, env=None):
        self.pemu = self.start_pemu(*OPTIONS, *options, dvi, texmf=self.tree, env=env)
        self.win = self.pemu.wait_window()
        self.x.move_pointer(self.win, 200, 150)
        return self.x.find_child(self.win)[0]

    def select(self, page):
        (x0, y0), (x1, y1) = DRAG
        self.x.drag(page, x0, y0, x1, y1)

    def paste(self, target):
        r = subprocess.run(["xclip", "-o", "-selection", "primary", "-t", target], capture_output=True, timeout=20,
                           env=dict(os.environ, DISPLAY=self.x.display))
        return r.stdout if r.returncode == 0 else None

    def wait_paste(self, target):
        return xh.wait_for(lambda: self.paste(target), what="PRIMARY as %s" % target)

    def inside_colour(self, page):
        return self.x.capture(page, INSIDE[0], INSIDE[1], 1, 1).get(0, 0)

    def test_targets_and_the_text_in_each_encoding(self):
        dvi = self.hello_world()
        # STRING is Latin-1 with escapes whatever the encoding.
        cases = [("ISO-8859-1", b"Hello world\\03A9"), ("UTF-8", b"Hello world\\03A9")]
        for encoding, string in cases:
            with self.subTest(encoding):
                page = self.start(dvi, "-text-encoding", encoding)
                self.x.key(None, "ctrl+m")
                xh.wait_for(lambda: "Text selection mode" in self.pemu.stdout, what="text selection mode")
                self.select(page)
                self.assertEqual(self.wait_paste("UTF8_STRING"), "Hello worldΩ".encode())
                self.assertEqual(self.paste("STRING"), string)
                targets = self.paste("TARGETS").decode().split()
                self.assertEqual(targets[:2], ["COMPOUND_TEXT", "STRING"])
                self.assertIn("UTF8_STRING", targets)
                self.assertIn("TEXT", targets)
                self.assertIn("TIMESTAMP", targets)
                if encoding == "ISO-8859-1":
                    # Escapes are plain ASCII: the text property takes the STRING form.
                    self.assertEqual(self.paste("COMPOUND_TEXT"), string)
                    self.assertEqual(self.paste("TEXT"), string)
                self.assertIsNone(self.paste("PEMU_NO_SUCH_TARGET"))
                xh.wait_for(lambda: "unsupported selection target type" in self.pemu.stdout, what="the refusal")
                self.pemu.close()

    def accented(self):
        """"Hello world", an Omega and an a with a grave accent over it."""
        self.font([ord(c) for c in "Hdelorwa"] + [OMEGA, GRAVE], lambda c: fg.pattern_rows(c, 8, 10))
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        p = doc.page().down(px(100)).font(0).text("Hello").right(px(24)).text("world").set_char(OMEGA)
        p.set_char(GRAVE).right(-px(6)).text("a")
        return self.write_dvi(doc)

    def test_string_is_latin1_and_compound_text_follows_the_locale(self):
        page = self.start(self.accented(), "-mousemode", "1", env={"LANG": "C.UTF-8"})
        self.select(page)
        self.assertEqual(self.wait_paste("UTF8_STRING"), "Hello worldΩà".encode())
        self.assertEqual(self.paste("STRING"), b"Hello world\\03A9\xe0")
        # Greek and Latin-1 right halves, each announced by its escape sequence.
        compound = b"Hello world\x1b-F\xd9\x1b-A\xe0"
        self.assertEqual(self.paste("COMPOUND_TEXT"), compound)
        self.assertEqual(self.paste("TEXT"), compound)

    def test_a_request_that_does_not_convert_is_refused_quietly(self):
        # In the C locale the Omega has no place in COMPOUND_TEXT.
        page = self.start(self.accented(), "-mousemode", "1")
        self.select(page)
        self.wait_paste("UTF8_STRING")
        for target in ("COMPOUND_TEXT", "TEXT"):
            with self.subTest(target):
                self.assertIsNone(self.paste(target))
                self.assertEqual(self.x.find_windows(title=re.compile("^Pemu ")), [])
        self.assertEqual(self.paste("STRING"), b"Hello world\\03A9\xe0")
        self.assertTrue(self.pemu.running())

    def test_another_owner_takes_the_rectangle_away(self):
        page = self.start(self.hello_world(), "-mousemode", "1", "-text-encoding", "UTF-8")
        self.select(page)
        self.wait_paste("UTF8_STRING")
        xh.wait_for(lambda: self.inside_colour(page) == (0, 0, 0), what="the inverted rectangle")
        other = subprocess.Popen(["xclip", "-i", "-quiet", "-selection", "primary"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, DISPLAY=self.x.display))
        self.others.append(other)
        other.stdin.write(b"theirs")
        other.stdin.close()
        xh.wait_for(lambda: self.inside_colour(page) == (255, 255, 255), what="the rectangle erased")
        self.assertEqual(self.paste("UTF8_STRING"), b"theirs")
        self.assertTrue(self.pemu.running())

    def test_a_long_latin1_escape_text_is_cut_at_a_whole_escape(self):
        # Omegas 2 pixels wide, 3 apart, 550 to a line: nearly as much UTF-8
        # as a selection may hold, five times as much as Latin-1 escapes.
        self.font([OMEGA], lambda c: ["##", "##"])
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        p = doc.page().font(0)
        for _ in range(226):
            p.down(px(4)).push()
            for _ in range(550):
                p.set_char(OMEGA)
            p.pop()
        page = self.start(self.write_dvi(doc), "-mousemode", "1", "-text-encoding", "ISO-8859-1", "-s", "2",
                          "-geometry", "1000x700")
        self.x.drag(page, 20, 20, 880, 520)
        utf8 = self.wait_paste("UTF8_STRING")
        self.assertGreater(len(utf8), 240000)
        string = self.paste("STRING")
        limit = 4 * 65535  # the core protocol's largest request, in bytes
        self.assertLess(len(string), limit)
        self.assertGreater(len(string), limit - 7)
        # Whole escapes and line ends only, the same as the text's start.
        expected = utf8.decode().replace("Ω", "\\03A9").encode()
        self.assertEqual(string, expected[:len(string)])
        self.assertIn(expected[len(string):len(string) + 1], (b"\\", b"\n"))


class WholeLines(xh.PemuTestCase):
    """A rectangle that cuts a line of the tutorial through its letters
    takes the whole line or none of it: "put to good use", not "ut to ood
    use" for the letters whose descenders hang out of it."""
    SHRINK = 4
    # Page 32, in unshrunk pixels: the baselines of the lines "...which will
    # be put to good use by higher..." and "not be used on the output of
    # quadclassunit...", and the word gaps before "put" and after "use".
    LINE, NEXT = 2411, 2520
    LEFT, RIGHT = 1592, 2248
    CASES = [
        # top, bottom (unshrunk rows), the text selected
        ("bottom edge through the letters", LINE - 56, LINE - 11, "put to good use"),
        ("top edge through the letters", LINE - 23, LINE + 37, "put to good use"),
        # The line's middle lies above the rectangle: only its descenders
        # are inside, and nothing of it comes.
        ("a sliver of the line's bottom and the next line", LINE - 11, NEXT + 28, "t of quadclassu"),
    ]

    def setUp(self):
        super().setUp()
        xh.require_shared("dvi/tutorial.dvi")
        xh.require_tool("xclip", "xclip")

    def paste(self, target):
        r = subprocess.run(["xclip", "-o", "-selection", "primary", "-t", target], capture_output=True,
                           timeout=20, env=dict(os.environ, DISPLAY=self.x.display))
        return r.stdout if r.returncode == 0 else None

    def test_rectangles_cutting_a_line_take_it_whole_or_not_at_all(self):
        pemu = self.start_pemu("-q", "-not1lib", "-expertmode", "0", "-mousemode", "1", "-s", str(self.SHRINK),
                               "-geometry", "1240x900", "-text-encoding", "UTF-8", xh.shared_dvi("tutorial.dvi"),
                               "+32")
        win = pemu.wait_window()
        page = xh.wait_for(lambda: (lambda c: c[0] if c and (c[0].x, c[0].y) == (0, 0) else None)(
            self.x.find_child(win)), what="the page at its top left corner")
        s = self.SHRINK
        owned = None
        for what, top, bottom, expected in self.CASES:
            with self.subTest(what):
                self.x.drag(page, self.LEFT // s, top // s, self.RIGHT // s, bottom // s)
                # Each selection is owned from a time of its own.
                owned = xh.wait_for(lambda: (lambda t: t if t and t != owned else None)(self.paste("TIMESTAMP")),
                                    what="a new selection")
                self.assertEqual(self.paste("UTF8_STRING").decode(), expected)


if __name__ == "__main__":
    unittest.main()
