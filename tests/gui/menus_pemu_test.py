"""The menu bar as a user meets it: pemu under Xvfb, menus opened with their
keyboard mnemonics, radio and check entries showing the settings, and a
menuTranslations resource with bad lines."""

import re
import unittest

import dvigen as dv
import xharness as xh

DEBUG_FILES = str(0x80000)
PAPER = "1x1in"


def document(pages=3):
    doc = dv.DviWriter()
    for i in range(pages):
        doc.page(i + 1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(10 * (i + 1)))
    return doc


class MenusTestCase(xh.PemuTestCase):
    def start(self, *options, env=None, pages=3, shrink=8):
        self.shrink = shrink
        self.pemu, self.win = self.open_dvi(document(pages), "-q", "-paper", PAPER, "-offsets", "0.1in",
                                            "-debug", DEBUG_FILES, "-geometry", "600x500", *options,
                                            texmf=self.font_tree(), env=env)
        self.drawn(0)

    def drawn(self, page):
        regex = re.compile(r"redraw_page: current_page = %d$" % page, re.M)
        xh.wait_for(lambda: regex.search(self.pemu.stderr), what="page %d drawn" % page)

    def menu_bar(self):
        top = self.win.abs_y
        return self.x.wait_child(self.win, predicate=lambda w: w.abs_y - top < 5 and 20 <= w.height <= 40
                                 and w.width > self.win.width - 10)

    def pulldowns(self):
        """The menus shown now: mapped override-redirect windows beside the
        top-level one, smallest first."""
        found = [w for w in self.x.windows(mapped_only=True)
                 if w.parent is not None and w.parent.parent is None and w.id != self.win.id and w.height > 15
                 and self.x.conn.attributes(w.id)[1]]
        return sorted(found, key=lambda w: w.height)

    def pulldown(self, count=1):
        return xh.wait_for(lambda: len(self.pulldowns()) == count and self.pulldowns()[0],
                           what="%d menus shown" % count)

    def to_page(self):
        """The pointer onto the page, where keys go."""
        w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), self.shrink)
        area = self.x.wait_child(self.win, width=w, height=h)
        self.x.move_pointer(area, w // 2, h // 2)

    def open_menu(self, *mnemonics):
        """F10 enters the menu bar, each mnemonic opens a menu further down;
        returns the innermost."""
        self.to_page()
        self.x.key(None, "F10")
        for depth, key in enumerate(mnemonics):
            self.x.key(None, key)
            menu = self.pulldown(depth + 1)
        return menu

    def choose(self, menu, key):
        """Chooses an entry by its mnemonic; every menu closes."""
        self.x.key(None, key)
        xh.wait_for(lambda: not self.pulldowns(), what="menus closed")

    def marked_rows(self, menu):
        """The rows of the menu that show a set radio or check indicator
        (filled red by the test's resources), as the centres of runs of
        red rows."""
        img = self.x.wait_stable(menu)
        rows = sorted({y for x, y in img.find((255, 0, 0))})
        runs = []
        for y in rows:
            if runs and y - runs[-1][-1] <= 1:
                runs[-1].append(y)
            else:
                runs.append([y])
        return [sum(r) / len(r) for r in runs]

    def refused(self, since):
        """Whether the action was refused, judging by the status text
        (standard output with the status line hidden)."""
        out = self.pemu.stdout[since:]
        return "not available yet" in out or "Cannot switch modes" in out


# Set indicators filled in pure red; no status line, so its texts reach
# standard output.
OPTIONS = ("-expertmode", "30", "-xrm", "*selectColor: #ff0000", "-xrm", "*fillOnSelect: True")


class Menus(MenusTestCase):
    def test_zoom_entries_by_mnemonics_show_the_shrink_factor(self):
        self.start("-s", "1", *OPTIONS, shrink=1)
        centres = []
        for factor in (1, 2, 3):
            menu = self.open_menu("z")
            rows = self.marked_rows(menu)
            self.assertEqual(len(rows), 1, "one radio entry set before shrink %d: %r" % (factor, rows))
            centres.append(rows[0])
            if factor == 3:
                break
            since = len(self.pemu.stdout)
            self.choose(menu, str(factor + 1))
            self.shrink = factor + 1
            w, h = dv.page_pixel_size(*dv.paper_pixels(PAPER), factor + 1)
            xh.wait_for(lambda: self.refused(since) or self.x.find_child(self.win, width=w, height=h),
                        what="shrink %d or a refusal" % (factor + 1))
            if self.refused(since):
                # A refused change leaves the entry of the old factor set.
                menu = self.open_menu("z")
                self.assertEqual(self.marked_rows(menu), centres)
                self.x.key(None, "Escape", "Escape")
                self.skipTest("changing the shrink factor is not available")
        # Shrink by 1, 2 and 3 are the first three rows, evenly spaced.
        step = centres[1] - centres[0]
        self.assertGreater(step, 10)
        self.assertAlmostEqual(centres[2] - centres[1], step, delta=1)
        self.x.key(None, "Escape", "Escape")

    def test_each_letter_reaches_its_own_entry(self):
        self.start(*OPTIONS)
        self.to_page()
        self.x.key(None, "n", "n")  # the last page
        self.drawn(2)
        # "Reload" by its R, no longer taken by "Open Recent" above it.
        since = len(self.pemu.stdout)
        self.choose(self.open_menu("f"), "r")
        xh.wait_for(lambda: "File reloaded." in self.pemu.stdout[since:], what="the file reloaded")
        self.choose(self.open_menu("n"), "f")  # First Page
        self.drawn(0)

    def test_keep_position_shows_its_state(self):
        self.start(*OPTIONS)
        self.to_page()
        self.x.key(None, "k")
        self.pemu.wait_output("pemu: Keeping position when switching pages\n", "stdout")
        menu = self.open_menu("o")
        rows = self.marked_rows(menu)
        self.assertEqual(len(rows), 1)
        self.assertLess(rows[0], 25, "Keep Position is the first entry")
        # The entry runs the action and shows the new state.
        self.choose(menu, "k")
        self.pemu.wait_output("pemu: Not keeping position when switching pages\n", "stdout")
        menu = self.open_menu("o")
        self.assertEqual(self.marked_rows(menu), [])
        self.x.key(None, "Escape", "Escape")

    def test_a_refused_mode_switch_leaves_the_old_mode_set(self):
        self.start(*OPTIONS)
        menu = self.open_menu("o", "m")
        before = self.marked_rows(menu)
        self.assertEqual(len(before), 1, "Magnifier set at start")
        since = len(self.pemu.stdout)
        self.choose(menu, "r")
        xh.wait_for(lambda: self.pemu.stdout[since:], what="the mode switch's message")
        menu = self.open_menu("o", "m")
        after = self.marked_rows(menu)
        self.assertEqual(len(after), 1)
        if self.refused(since):
            self.assertEqual(after, before)
        else:
            self.assertGreater(after[0], before[0] + 20, "Ruler, the third entry")
        self.x.key(None, "Escape", "Escape", "Escape")


class Description(MenusTestCase):
    def test_bad_lines_are_warned_about_and_the_rest_is_built(self):
        text = ("File|F > Next|N: PUSH: n: forward-page(1)\\n"
                "File|F > Two|T: PUSH: forward-page(2)\\n"
                "Quit|Q: PUSH: : quit()\\n"
                "File|F > Bad|B: PUSH: : nosuch()\\n"
                "File|F > Next|X: PUSH: : quit()\\n"
                "Other|t > Last|L: PUSH: : goto-page()")
        self.start("-xrm", "*menuTranslations: " + text, *OPTIONS)
        err = self.pemu.stderr
        for warning in ["pemu: Warning: Wrong number of items (3) in translations line:\n"
                        "\"File|F > Two|T: PUSH: forward-page(2)\" (skipping this line).\n",
                        "pemu: Warning: Button \"Quit\" must be inside a menu (skipping this line).\n",
                        "pemu: Warning: Cannot compile action \"nosuch()\".\n",
                        "pemu: Warning: Invalid action \"nosuch()\" for button \"Bad\" (skipping this line).\n"]:
            self.assertIn(warning, err)
        # The new menu is the last: the help position at the right end.
        menu = self.open_menu("t")
        self.assertGreater(menu.abs_x, self.win.abs_x + self.win.width // 2)
        # Its one entry, without a newline after its line, runs.
        self.choose(menu, "l")
        self.drawn(2)
        # File's first Next wins: it pages forward, once.
        menu = self.open_menu("f")
        self.assertLess(menu.abs_x, self.win.abs_x + 50)
        self.choose(menu, "n")
        xh.wait_for(lambda: "pemu: Last page of DVI file\n" in self.pemu.stdout, what="the last-page message")


class RecentFiles(MenusTestCase):
    def test_eleven_files_and_their_entries(self):
        others = []
        for i in range(10):
            others.append(self.write_dvi(document(1), "other%d.dvi" % i))
        history = "\\n".join("0 " + p for p in others)
        self.start("-xrm", "*fileHistory: " + history, "-debug", str(0x80000 | 0x20000), *OPTIONS)
        shown = self.path("test.dvi")
        made = re.findall(r"Creating menu `(.*)'$", self.pemu.stderr, re.M)
        self.assertEqual(made, ["1 " + shown] + ["%d %s" % (i + 2, p) for i, p in enumerate(others)])
        # Entry 1 is the file shown: it is reloaded.
        menu = self.open_menu("f", "e")
        self.assertGreater(menu.height, 10 * 15, "eleven entries")
        self.choose(menu, "1")
        self.pemu.wait_output("pemu: File reloaded.\n", "stdout")
        # Entry 3 opens the second other file, which moves to the front.
        menu = self.open_menu("f", "e")
        self.choose(menu, "3")
        xh.wait_for(lambda: self.x.find_windows(title=re.compile(r"other1 ")), what="other1.dvi shown")
        made = re.findall(r"Creating menu `(.*)'$", self.pemu.stderr, re.M)
        self.assertEqual(len(made), 11, "the entries are relabelled, none added")


if __name__ == "__main__":
    unittest.main()
