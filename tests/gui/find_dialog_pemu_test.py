"""The Find dialog as users meet it: pemu under Xvfb on a one-page fixture
("Hello", a gap, "world" in a kit font), the dialog found by its title, keys
typed into it and its check boxes clicked, the highlight read from the
page's pixels, status texts on standard output (the status line is hidden)
and the steps from the find debug lines."""

import os
import re
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

DEBUG = str(0x40000)  # find
TITLE = "pemuk: Find in DVI file"
OPTIONS = ("-nofork", "-expertmode", "0", "-debug", DEBUG, "-s", "1", "-paper", "3x2in", "-offsets", "0.1in",
           "-geometry", "900x700+0+0")  # the dialog, centred, stays clear of the text at the top left
# Glyphs are 8 wide, 9 apart, from column 61; "world" starts 12 pixels
# after "Hello" ends.
HELLO = range(62, 100)
WORLD = range(118, 158)


def px(n):
    return dv.pixels_to_dvi(n)


def inverted_columns(img):
    """Page columns whose pixels just below the baseline (inside a highlight,
    outside every glyph) are black: the inverted background. The frame's
    own column is left out."""
    cx, cy = ri.frame_corner(img)
    return {x - cx for x in range(cx + 1, img.width) for y in (cy + 162, cy + 163) if img.get(x, y) == (0, 0, 0)}


class FindDialog(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        font = fg.PixelFont()
        for c in "HWdelorw":
            font.glyph(ord(c), fg.pattern_rows(ord(c), 8, 10))
        self.tree = self.font_tree()
        self.tree.add_pk("cmkit10", font)
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        doc.page().down(px(100)).font(0).text("Hello").right(px(12)).text("world")
        self.dvi = self.write_dvi(doc)
        self.seen = {"stdout": 0, "stderr": 0}

    def start(self, *args, quiet=True):
        self.pemu = self.start_pemu(*(("-q",) if quiet else ()), *OPTIONS, *args, self.dvi, texmf=self.tree)
        self.win = self.pemu.wait_window()

    def expect(self, stream, pattern):
        regex = re.compile(pattern, re.M)
        text = lambda: getattr(self.pemu, stream)
        m = xh.wait_for(lambda: regex.search(text(), self.seen[stream]), what="%r on %s" % (pattern, stream))
        self.seen[stream] = m.end()
        return m

    def expect_status(self, text):
        return self.expect("stdout", "^pemu: " + re.escape(text) + "$")

    def steps(self):
        return re.findall(r"dvi_search: Searching for \|(.*)\| from page", self.pemu.stderr)

    def highlight(self):
        area = self.x.find_child(self.win)[0]
        x, y, w, h, _, _ = self.x.visible_rect(area)
        # The rows of the text only: the dialog, centred, covers the middle
        # of the window, and its cursor blinks.
        img = self.x.wait_stable("root", settle=3, x=x, y=y, width=w, height=min(h, 200))
        return inverted_columns(img)

    def wait_highlight(self, columns):
        if columns:
            return xh.wait_for(lambda: (lambda cols: cols if set(columns) <= cols else None)(self.highlight()),
                               what="highlight over %s" % columns)
        return xh.wait_for(lambda: not self.highlight() or None, what="no highlight")

    def dialog(self):
        return self.x.wait_popup(TITLE)

    def check_box(self, dialog, name):
        """Clicks a check box: the option forms are the two windows side by
        side under the field, each with two boxes one above the other."""
        forms = sorted((w for w in dialog.walk() if 100 < w.width < 200 and 40 < w.height < 70),
                       key=lambda w: w.abs_x)
        self.assertEqual(len(forms), 2, "two option forms")
        form, row = {"regexp": (forms[0], 0), "backwards": (forms[0], 1), "case": (forms[1], 0),
                     "linebreaks": (forms[1], 1)}[name]
        self.x.click(form, 12, form.height * (2 * row + 1) // 4)

    def test_find_string_fills_the_field_searches_and_escape_or_close_pops_down(self):
        self.start("-findstring", "World")
        dialog = self.dialog()
        self.expect_status("Match on page 1")
        self.assertFalse(self.wait_highlight(WORLD) & set(HELLO))
        # Return in the field searches again for what the field holds.
        self.x.key(dialog, "Return")
        self.expect_status("... searched to end of file.")
        question = self.x.wait_popup("Pemu Question")
        # The step's popups go beside the dialog, not over it: right of it,
        # their tops level.
        dx, dy, dw, _ = self.x.outer_rect(dialog)
        self.assertEqual(self.x.outer_rect(question)[:2], (dx + dw, dy))
        self.assertEqual(self.steps(), ["World", "World"])
        self.x.key(dialog, "Escape")
        self.x.wait_gone(dialog)
        self.x.wait_gone(question)
        self.wait_highlight(None)
        # The window manager's close pops it down too; the viewer goes on.
        self.x.key(self.win, "ctrl+f")
        dialog = self.dialog()
        self.x.send_delete(dialog)
        self.x.wait_gone(dialog)
        self.x.key(self.win, "ctrl+f")
        self.dialog()
        self.assertTrue(self.pemu.running())

    def test_the_first_find_next_only_opens_the_dialog(self):
        self.start()
        self.expect("stderr", r"resetting info")
        self.x.key(self.win, "ctrl+g")
        dialog = self.dialog()
        self.x.type_text(dialog, "world")
        self.assertEqual(self.steps(), [])
        # The second find-next, from the main window, searches.
        self.x.key(self.win, "ctrl+g")
        self.expect_status("Match on page 1")
        self.wait_highlight(WORLD)
        self.assertEqual(self.steps(), ["world"])
        # Ctrl-g in the dialog goes on: to the end of the one page.
        self.x.key(dialog, "ctrl+g")
        self.expect_status("... searched to end of file.")
        self.x.key(self.x.wait_popup("Pemu Question"), "Escape")
        self.expect_status("Search stopped.")
        self.x.key(self.win, "ctrl+g")
        self.expect_status("Match on page 1")
        self.wait_highlight(WORLD)
        # Escape on a check box (a gadget: its form takes the key) closes.
        self.check_box(dialog, "linebreaks")
        self.expect("stderr", r"settings: .*linebreaks = 1")
        self.x.key(dialog, "Escape")
        self.x.wait_gone(dialog)
        self.wait_highlight(None)
        # find (Ctrl-f) brings it back without a search.
        self.x.key(self.win, "ctrl+f")
        self.dialog()
        self.assertEqual(self.steps(), ["world"] * 3)

    def test_case_sensitive_box(self):
        self.start("-findstring", "WORLD")
        dialog = self.dialog()
        self.expect_status("Match on page 1")
        for tick, status in [(False, "Match on page 1"), (True, "... searched to end of file.")]:
            with self.subTest(case_sensitive=tick):
                self.x.key(dialog, "Escape")
                self.x.wait_gone(dialog)
                self.x.key(self.win, "ctrl+f")
                dialog = self.dialog()
                if tick:
                    self.check_box(dialog, "case")
                    self.expect("stderr", r"settings: .*case = 1")
                self.x.key(dialog, "Return")
                self.expect_status(status)
        self.x.wait_popup("Pemu Question")
        self.assertEqual(self.steps(), ["WORLD"] * 3)

    def test_switching_case_between_two_finds_of_one_term(self):
        # Hello, HELLO and hello side by side: after Hello, the case box
        # makes the next Find pass over HELLO to hello.
        font = fg.PixelFont()
        for c in "HELOhelo":
            font.glyph(ord(c), fg.pattern_rows(ord(c), 8, 10))
        self.tree.add_pk("cmkit10", font)
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        doc.page().down(px(100)).font(0).text("Hello").right(px(12)).text("HELLO").right(px(12)).text("hello")
        self.dvi = self.write_dvi(doc)
        upper, lower = range(118, 158), range(175, 215)
        self.start("-findstring", "hello")
        dialog = self.dialog()
        self.expect_status("Match on page 1")
        self.assertFalse(self.wait_highlight(HELLO) & set(upper))
        self.check_box(dialog, "case")
        self.expect("stderr", r"settings: .*case = 1")
        self.x.key(dialog, "Return")
        self.expect_status("Match on page 1")
        shown = self.wait_highlight(lower)
        self.assertFalse(shown & (set(HELLO) | set(upper)), "only hello is highlighted")
        self.assertEqual(self.steps(), ["hello"] * 2)

    def test_closing_the_dialog_stops_a_running_search(self):
        font = fg.PixelFont()
        for c in "abcd":
            font.glyph(ord(c), fg.pattern_rows(ord(c), 8, 10))
        self.tree.add_pk("cmkit10", font)
        # A search that lasts seconds however fast the text scan: each
        # character of the document sets a line of 64 through a virtual font.
        vf = fg.VirtualFont().define_font(0, "cmkit10")
        vf.char(ord("x"), dv.DviCommands().text("abcd" * 16), fg.fix_word(1.0))
        self.tree.add_vf("cmkitline", vf)
        doc = dv.DviWriter()
        doc.define_font(0, "cmkitline")
        for _ in range(3000):
            p = doc.page().font(0)
            for _ in range(30):
                p.push().text("x" * 16).pop().down(px(20))
        self.dvi = self.write_dvi(doc)
        self.start("-findstring", "dcba")
        dialog = self.dialog()
        self.expect("stdout", r"^pemu: Searching on page [2-9]\d*$")
        self.x.key(dialog, "Escape")
        self.expect_status("- cancelled.")
        self.x.wait_gone(dialog)
        stopped = int(re.findall(r"Searching on page (\d+)", self.pemu.stdout)[-1])
        self.assertLess(stopped, 3000, "the search was still running")

    def test_a_parameter_bound_in_a_resource_is_not_an_address(self):
        keys = "#override <Key>F5: do-search(0x10) \\n <Key>F6: cancel-search(0xdeadbeef)"
        self.start("-xrm", "*searchbox_input.translations: " + keys, "-findstring", "world")
        dialog = self.dialog()
        self.expect_status("Match on page 1")
        self.x.key(dialog, "F5")
        self.expect_status("... searched to end of file.")
        self.x.key(dialog, "F6")
        self.x.wait_gone(dialog)
        self.assertTrue(self.pemu.running())

    def test_search_window_defaults_set_the_boxes_and_a_change_is_stored(self):
        # Regular expression and backwards: the last of the two matches first.
        self.start("-xrm", "*searchWindowDefaults: 5", "-findstring", "[lw]", quiet=False)
        dialog = self.dialog()
        self.expect_status("Match on page 1")
        self.expect("stderr", r"MATCH from pos 8 to 9")
        self.check_box(dialog, "backwards")
        self.expect("stderr", r"settings: .*re = 1, case = 0, hyphens = 0, linebreaks = 0, down = 1$")
        self.x.key(self.win, "q")
        self.assertEqual(self.pemu.wait_exit(20), 0)
        with open(os.path.join(self.home, ".pemurc")) as f:
            self.assertRegex(f.read(), r"(?m)^pemu\.searchWindowDefaults:\s+1$")


if __name__ == "__main__":
    unittest.main()
