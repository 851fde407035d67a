"""The tool bar as a user meets it: pemu under Xvfb, its buttons found as
the small windows under the menu bar; sensitivity seen in the icons'
colours, help texts on standard output (the status line hidden), tooltips
as override-redirect windows, and toolbarTranslations with bad lines."""

import re
import time
import unittest

import dvigen as dv
import xharness as xh

DEBUG_FILES = str(0x80000)
PAPER = "1x1in"
# Colours of the built-in icons: the paging triangles' fill, the history
# arrows' green.
TRIANGLE_BLUE = (0x6A, 0x8C, 0xD8)
HISTORY_GREEN = (0x2E, 0x8E, 0x3E)
NO_STATUS_LINE = ("-expertmode", "30")
# The built-in buttons in order.
OPEN, RELOAD, FIRST, PREV, NEXT, LAST, HIST_BACK, HIST_FORWARD = range(8)


def document(pages):
    doc = dv.DviWriter()
    for i in range(pages):
        doc.page(i + 1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(10 * (i + 1)))
    return doc


class ToolbarTestCase(xh.PemuTestCase):
    def start(self, *options, pages=3):
        # Off the window to come: a pointer left on a button by the last
        # test would start that button's tip as the window maps.
        self.x.move_pointer("root", self.x.conn.width - 1, self.x.conn.height - 1)
        self.pemu, self.win = self.open_dvi(document(pages), "-q", "-paper", PAPER, "-offsets", "0.1in",
                                            "-debug", DEBUG_FILES, "-geometry", "700x500", *options,
                                            texmf=self.font_tree())
        self.drawn(0)

    def drawn(self, page):
        regex = re.compile(r"redraw_page: current_page = %d$" % page, re.M)
        xh.wait_for(lambda: regex.search(self.pemu.stderr), what="page %d drawn" % page)

    def buttons(self, count=None):
        """The tool bar's buttons, left to right: windows of button size in
        the band at the top of the window."""
        top = self.win.abs_y

        def find():
            found = self.x.find_child(self.win, predicate=lambda w: 20 <= w.width <= 40 and 20 <= w.height <= 40
                                      and 0 <= w.abs_y - top <= 80)
            found.sort(key=lambda w: w.abs_x)
            return (found,) if count is None or len(found) == count else None
        return xh.wait_for(find, what="%s tool bar buttons" % count)[0]

    def shows(self, button, colour):
        return bool(self.x.capture(button).find(colour))

    def wait_shows(self, button, colour, shown=True):
        xh.wait_for(lambda: self.shows(button, colour) == shown,
                    what="button %s %s %r" % (button, "showing" if shown else "without", colour))

    def tips(self):
        """Mapped override-redirect windows on the screen beside the
        viewer's: tooltips. (Motif keeps one of its own off the screen.)"""
        return [w for w in self.x.windows(mapped_only=True)
                if w.parent is not None and w.parent.parent is None and w.id != self.win.id
                and w.abs_x >= 0 and w.abs_y >= 0 and self.x.conn.attributes(w.id)[1]]

    def rest_on(self, button):
        """Moves the pointer onto the button from off the bar; returns the
        moment it set out. A window mapped under a resting pointer starts a
        tip's wait when it appears, so the pointer first leaves the bar and
        any tip goes."""
        self.x.move_pointer(self.win, 300, 300)
        xh.wait_for(lambda: not self.tips(), what="no tooltip")
        started = time.monotonic()
        self.x.move_pointer(button, 6, 8)
        return started

    def no_tip_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.tips(), [])
            time.sleep(0.1)


class Buttons(ToolbarTestCase):
    def test_paging_buttons_follow_the_page(self):
        self.start()
        b = self.buttons(18)
        # First page: First and back engraved, forward and Last live; the
        # histories are empty.
        for i in (FIRST, PREV):
            self.wait_shows(b[i], TRIANGLE_BLUE, False)
        for i in (NEXT, LAST):
            self.assertTrue(self.shows(b[i], TRIANGLE_BLUE))
        for i in (HIST_BACK, HIST_FORWARD):
            self.assertFalse(self.shows(b[i], HISTORY_GREEN))
        self.x.click(b[NEXT], b[NEXT].width // 2, b[NEXT].height // 2)
        self.drawn(1)
        for i in (FIRST, PREV, NEXT, LAST):
            self.wait_shows(b[i], TRIANGLE_BLUE)
        self.x.click(b[LAST], b[LAST].width // 2, b[LAST].height // 2)
        self.drawn(2)
        for i in (NEXT, LAST):
            self.wait_shows(b[i], TRIANGLE_BLUE, False)
        for i in (FIRST, PREV):
            self.assertTrue(self.shows(b[i], TRIANGLE_BLUE))
        # An engraved icon: two shadow colours on the background, no others.
        for i in (NEXT, LAST):
            colours = self.x.capture(b[i]).colours()
            self.assertLessEqual(len(colours), 4, colours)
        self.x.click(b[FIRST], b[FIRST].width // 2, b[FIRST].height // 2)
        self.drawn(0)
        self.wait_shows(b[FIRST], TRIANGLE_BLUE, False)

    def test_a_one_page_file_has_all_paging_buttons_off(self):
        self.start(pages=1)
        b = self.buttons(18)
        for i in (FIRST, PREV, NEXT, LAST):
            self.wait_shows(b[i], TRIANGLE_BLUE, False)

    def test_entering_a_button_shows_its_help(self):
        self.start(*NO_STATUS_LINE)
        b = self.buttons(18)
        self.x.move_pointer(b[NEXT], 5, 5)
        self.pemu.wait_output("pemu: Go to the next page of this file   (Key: n)\n", "stdout")

    def test_flat_buttons_show_shadows_only_under_the_pointer(self):
        self.start("-xrm", "*toolbarButtonsRaised: False")
        b = self.buttons(18)

        def edge_colours(button):
            # The rows of the shadows, inside the highlight border.
            img = self.x.capture(button)
            return {img.get(x, y) for x in range(4, img.width - 4) for y in (2, img.height - 3)}
        self.x.move_pointer(self.win, 300, 300)
        flat = xh.wait_for(lambda: (lambda c: len(c) == 1 and c)(edge_colours(b[NEXT])),
                           what="no shadow on a flat button")
        self.x.move_pointer(b[NEXT], 6, 8)
        xh.wait_for(lambda: len(edge_colours(b[NEXT])) > 1, what="the raised button")
        self.x.move_pointer(b[PREV], 6, 8)
        xh.wait_for(lambda: edge_colours(b[NEXT]) == flat, what="the flat button again")
        # The insensitive back button stays flat under the pointer.
        self.wait_shows(b[PREV], TRIANGLE_BLUE, False)
        self.assertEqual(edge_colours(b[PREV]), flat)

    def test_expert_mode_without_bit_2_hides_the_scroll_bars(self):
        for mode, shown in (("29", False), ("31", True)):
            with self.subTest(expertmode=mode):
                # A page larger than the window would need both bars.
                self.start("-s", "1", "-expertmode", mode)
                w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
                clip = self.x.wait_child(self.win, width=w, height=h).parent
                bars = [b for b in clip.parent.children if b.id != clip.id and b.mapped]
                self.assertEqual(len(bars), 2 if shown else 0, bars)
                self.pemu.stop()

    def test_set_expert_mode_hides_and_shows_the_parts(self):
        self.start("-s", "1", *NO_STATUS_LINE)
        self.buttons(18)
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), 1)
        area = self.x.wait_child(self.win, width=w, height=h)
        clip = area.parent

        def parts():
            bars = [b for b in self.x.refresh(clip.parent).children if b.id != clip.id and b.mapped]
            # The menu bar: at the top, its entries gadgets without windows.
            top = self.x.find_child(self.win, predicate=lambda c: c.abs_y - self.win.abs_y < 5 and c.height < 40
                                    and c.width > 600 and not [k for k in c.children if k.mapped])
            return len(bars), len(self.buttons()), bool(top)
        self.assertEqual(parts(), (2, 18, True))
        for keys, expected in ((("2", "x"), (0, 18, True)), (("4", "x"), (0, 0, True)),
                               (("5", "x"), (0, 0, False)), (("4", "x"), (0, 18, False))):
            since = len(self.pemu.stdout)
            self.x.move_pointer(area, 20, 20)
            self.x.key(None, *keys)
            xh.wait_for(lambda: "not available yet" in self.pemu.stdout[since:] or parts() == expected,
                        what="parts %r after %s" % (expected, "".join(keys)))
            if "not available yet" in self.pemu.stdout[since:]:
                self.skipTest("set-expert-mode is not available")


class Tips(ToolbarTestCase):
    def test_resting_on_a_button_shows_its_tip_below_the_pointer(self):
        self.start()
        b = self.buttons(18)
        started = self.rest_on(b[NEXT])
        px, py = self.x.pointer()
        tip = xh.wait_for(lambda: self.tips() and self.tips()[0], what="a tooltip")
        self.assertGreater(time.monotonic() - started, 0.75, "the default wait is 800 ms")
        self.assertEqual((tip.abs_x - tip.border, tip.abs_y - tip.border), (px, py + 20))
        img = self.x.wait_stable(tip)
        self.assertGreater(len(img.colours()), 1, "the tip has text")
        # Leaving takes it down.
        self.x.move_pointer(self.win, 300, 300)
        self.x.wait_gone(tip)

    def test_no_tip_when_leaving_early_or_pressing(self):
        self.start()
        b = self.buttons(18)
        self.x.move_pointer(b[RELOAD], 6, 8)
        self.x.move_pointer(self.win, 300, 300)
        self.no_tip_for(1.5)
        self.x.click(b[NEXT], 6, 8)
        self.drawn(1)
        self.no_tip_for(1.5)

    def test_wait_period_and_switch(self):
        self.start("-xrm", "*tipShell.waitPeriod: 300")
        b = self.buttons(18)
        started = self.rest_on(b[NEXT])
        xh.wait_for(self.tips, what="a tooltip")
        self.assertGreater(time.monotonic() - started, 0.25)

    def test_show_tooltips_false_shows_none(self):
        for wait in ("800", "0"):
            with self.subTest(wait=wait):
                self.start("-xrm", "*showTooltips: False", "-xrm", "*tipShell.waitPeriod: " + wait)
                b = self.buttons(18)
                self.x.move_pointer(b[NEXT], 6, 8)
                self.no_tip_for(1.2)
                self.pemu.stop()

    def test_a_negative_wait_period_still_shows_tips(self):
        # The switch goes off, but the tips come after the period's amount.
        self.start("-xrm", "*tipShell.waitPeriod: -300")
        b = self.buttons(18)
        self.x.move_pointer(b[NEXT], 6, 8)
        xh.wait_for(self.tips, what="a tooltip")


class Descriptions(ToolbarTestCase):
    def test_bad_lines_are_skipped_and_later_buttons_keep_their_tips(self):
        text = ("a:b:c\\n"
                "\\n"
                "3: Nothing: Nothing: nosuch()\\n"
                "4: Go on: Onwards: forward-page(1)")
        self.start("-xrm", "*toolbarTranslations: " + text, *NO_STATUS_LINE)
        self.assertIn("pemu: Warning: Skipping malformed line \"a:b:c\" in toolbarTranslations resource "
                      "(3 instead of 4 items).\n", self.pemu.stderr)
        self.assertIn("pemu: Warning: Skipping empty line in toolbarTranslations resource.\n", self.pemu.stderr)
        self.assertIn("pemu: Warning: Cannot compile action \"nosuch()\".\n", self.pemu.stderr)
        self.assertIn("pemu: Warning: Invalid action \"nosuch()\" in toolbarTranslations resource:\n"
                      "\"3: Nothing: Nothing: nosuch()\"\n", self.pemu.stderr)
        inert, onwards = self.buttons(2)
        # The inert button: no help text, no tip, no action.
        self.x.move_pointer(inert, 6, 8)
        self.no_tip_for(1.2)
        self.x.click(inert, 6, 8)
        self.x.move_pointer(onwards, 6, 8)
        self.pemu.wait_output("pemu: Go on\n", "stdout")
        self.assertNotIn("Nothing", self.pemu.stdout)
        xh.wait_for(self.tips, what="the tip of the button after the inert one")
        self.x.click(onwards, 6, 8)
        self.drawn(1)
        self.assertEqual(re.findall(r"redraw_page: current_page = (\d+)$", self.pemu.stderr, re.M), ["0", "1"])

    def bar_frame(self):
        top = self.win.abs_y
        return self.x.find_child(self.win, predicate=lambda w: 25 <= w.abs_y - top <= 50 and w.width > 600
                                 and 5 <= w.height <= 60)

    def test_a_spacer_alone_is_a_usable_bar(self):
        self.start("-xrm", "*toolbarTranslations: SPACER(5)", *NO_STATUS_LINE)
        self.assertTrue(xh.wait_for(self.bar_frame, what="the tool bar"))
        self.assertEqual(self.buttons(0), [])
        self.assertNotIn("toolbar", self.pemu.stdout)

    def test_an_empty_description_gives_no_bar(self):
        self.start("-xrm", "*toolbarTranslations:", *NO_STATUS_LINE)
        self.assertEqual(self.buttons(0), [])
        self.assertEqual(self.bar_frame(), [])
        self.assertNotIn("toolbar", self.pemu.stdout)


class Images(ToolbarTestCase):
    def test_a_broken_image_file_switches_the_bar_off(self):
        path = self.write_file("broken.xpm", "/* XPM */\nstatic char *x[] = {\n\"18 18 2 1\",\n\"  c None\"\n")
        self.start("-xrm", "*toolbarPixmapFile: " + path, *NO_STATUS_LINE)
        self.x.wait_popup("Pemu Error")
        self.pemu.wait_output("pemu: Error creating the toolbar pixmaps - toolbar is disabled!\n", "stdout")
        self.assertEqual(self.buttons(0), [])

    def test_without_an_image_file_the_built_in_strip_serves(self):
        self.start("-xrm", "*toolbarPixmapFile: no-such-toolbar.xpm")
        b = self.buttons(18)
        self.wait_shows(b[NEXT], TRIANGLE_BLUE)

    def test_an_image_file_gives_the_icons(self):
        # Two icons: plain red, then plain green; the second line uses icon 1.
        rows = ["r" * 18 + "g" * 18] * 18
        xpm = "/* XPM */\nstatic char *x[] = {\n\"36 18 2 1\",\n\"r c #FF0000 m black\",\n" \
              "\"g c #00FF00 m black\",\n" + ",\n".join('"%s"' % r for r in rows) + "};\n"
        path = self.write_file("strip.xpm", xpm)
        self.start("-xrm", "*toolbarPixmapFile: " + path, "-xrm",
                   "*toolbarTranslations: 0:a:a:quit()\\n1:b:b:forward-page(1)\\n7:c:c:back-page(1)")
        red, green, blank = self.buttons(3)
        self.assertTrue(self.shows(red, (255, 0, 0)))
        self.assertTrue(self.shows(green, (0, 255, 0)))
        # An icon beyond the strip is blank (and the program goes on).
        self.assertLessEqual(len(self.x.capture(blank).colours()), 4)


if __name__ == "__main__":
    unittest.main()
