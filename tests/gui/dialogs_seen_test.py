"""What a user sees of every window and dialog of the viewer, on a real
document, opened by keys and clicks: on a plain X server (PlainServer) and
under twm, a window manager that puts every window into a frame with a title
bar (UnderTwm). Each dialog opens at a size that shows its content (no child
window cut by its parent, no window without area), wholly on the screen,
centred over the main window or beside the window it belongs to; its texts
are its own (read from the widgets, and found drawn in its pixels where the
widget says it draws them); each Tab stop shows the focus; Return presses
its default button and Escape closes it."""

import collections
import os
import re
import unittest

import refimage as ri
import xharness as xh
from prefs_dialog_test import Viewer

TUTORIAL = re.compile(r"^pemuk:  tutorial ")
KEYS = "pemu.mainTranslations: #override <Key>z: prefs-dialog()"
# Stands in for dvips: the print and save jobs run and end at once.
DVIPS = "#!/bin/sh\necho 'stand-in dvips'\nexit 0\n"

# How far a text's first or last ink column may lie from the edge of the
# place the toolkit gives it: glyphs' side bearings.
BEARING = 3

Label = collections.namedtuple("Label", "x y w h tx ty tw th window text")
Item = collections.namedtuple("Item", "x y w h tw text")

FIND = "pemuk: Find in DVI file"
FIND_LABELS = ["Find:", "Regular expression", "Find backwards", "Case sensitive", "Ignore newlines/hyphens", "Find",
               "Cancel"]
PAGES_LABELS = ["Dvips Options:", "Pages:", "All", "Marked", "Range:", "From", "to", "of 60 physical pages",
                "Cancel"]
PRINT_LABELS = ["Print to:", "Printer:", "File:", "Browse ...", "Print"] + PAGES_LABELS
SAVE_LABELS = ["Save as:", "Format:", "Postscript", "File name:", "Browse ...", "Save"] + PAGES_LABELS
PREFS_TOPICS = ["Appearance", "Fonts and Colors", "Page Size", "Helper Applications "]
# Each page with its heading; the helper menus show commands that depend on
# the machine, matched by pattern.
PREFS_PAGES = {
    "Appearance": ["Appearance   Change the appearance of pemu", "Window Configuration", "Show Statusline",
                   "Show Toolbar", "Show Pagelist", "Show Scrollbars", "Show Tooltips", "As Text in Statusline",
                   "As Popups", "with", "milliseconds delay", "String Matches are shown:", "Inverted",
                   "Boxed with Highlight Color"],
    "Fonts and Colors": ["Fonts and Colors   Display of fonts and colors in DVI files", "Text Color",
                         "Use Document Colors", "Text:", "Background:", "Hyperlinks", "Unvisited Links:",
                         "Visited Links:", "Underlined", "Highlight Color",
                         "Color of page border, rulers and bounding boxes.", "Font Darkness: ", "Apply"],
    "Page Size": ["Page Size   Customize the default window and page size", "Window Size and Shrink Factor",
                  "Remember current window size", "Default Shrink Factor: ", "Apply", "Default Paper Size",
                  "Paper Size:", "A4", "Portrait", "Landscape"],
    "Helper Applications ": ["Helper Applications    External programs used by pemu", "Web Browser: ",
                             re.compile(r"\S"), "Editor for Source Specials: ", re.compile(r"\S")],
}
HELP_TOPICS = ["Introduction", "Page Motion", "Other Commands", "Hyperlinks", "Mouse Buttons", "Mouse Modes",
               "String Search", "Printing and Saving", "Source Specials"]
CHOOSER_LABELS = ["Old", "New", "Red", "Green", "Blue", "OK", "Cancel"]
SELECTOR_LABELS = ["Filter", "Directories", "Files", "Selection", "OK", "Filter", "Cancel"]


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def trunc_half(n):
    """n / 2 truncated toward zero, as the viewer's C division does."""
    return int(n / 2)


def clamp(v, size, limit):
    return max(min(v, limit - size), 0)


class DialogsSeen:
    """The cases, for a test class that is also a PemuTestCase."""
    x_per_test = True

    def setUp(self):
        super().setUp()
        bindir = self.path("stand-ins")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "dvips"), "w") as f:
            f.write(DVIPS)
        os.chmod(os.path.join(bindir, "dvips"), 0o755)
        self.env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", "")}
        self.screen_w, self.screen_h = self.x.conn.width, self.x.conn.height

    def viewer(self, *args):
        # The text cursor does not blink: a picture changes only when what it
        # shows does.
        return Viewer(self, "-not1lib", "-xrm", "*blinkRate: 0", "-xrm", KEYS, *args,
                      xh.shared_dvi("tutorial.dvi"), title=TUTORIAL, env=self.env)

    # -- what the widgets say

    def texts(self, v, window):
        start = len(v.lines())
        v.ask("labels %d" % window.id, "end")
        labels, items = [], []
        for line in v.lines()[start:]:
            kind, _, rest = line.partition(" ")
            if kind == "label":
                f = rest.split(" ", 9)
                labels.append(Label(*map(int, f[:9]), f[9].replace("\\n", "\n")))
            elif kind == "item":
                f = rest.split(" ", 5)
                items.append(Item(*map(int, f[:5]), f[5]))
        return labels, items

    def assert_texts(self, shown, expected, what):
        """The texts shown are exactly the expected ones (a pattern stands
        for one text)."""
        left = list(shown)
        for e in expected:
            match = next((t for t in left if (e.search(t) if hasattr(e, "search") else t == e)), None)
            self.assertIsNotNone(match, "%s: %r not shown; shown: %r" % (what, e, shown))
            left.remove(match)
        self.assertEqual(left, [], "%s: texts shown beyond the expected ones" % what)

    def ink_columns(self, img, origin, box, text_box):
        """The first and last column (from the text box's left) where the
        text box holds other colours than the widget's background; None
        when it holds none."""
        ox, oy = origin
        bx, by, bw, bh = box
        bg = img.crop(bx - ox, by - oy, bw, bh).background()
        tx, ty, tw, th = text_box
        ink = img.crop(tx - ox, ty - oy, tw, th).differs(bg)
        return (min(x for x, _ in ink), max(x for x, _ in ink)) if ink else None

    def assert_drawn(self, img, origin, box, text_box, text, what):
        """The text's pixels lie where the widget says its text goes: ink in
        the text box from its left edge to its right edge, give or take the
        glyphs' side bearings and the etching of insensitive text."""
        tx, ty, tw, th = text_box
        # A column more either way: the etching.
        columns = self.ink_columns(img, origin, box, (tx - 1, ty, tw + 2, th + 1))
        self.assertIsNotNone(columns, "%s: %r is not drawn" % (what, text))
        left, right = columns[0] - 1, columns[1] - 1
        if text == text.lstrip():
            self.assertLessEqual(abs(left), BEARING, "%s: %r starts %d pixels off its place" % (what, text, left))
        if text == text.rstrip():
            self.assertLessEqual(abs(tw - 1 - right), BEARING, "%s: %r ends %d pixels off its end"
                                 % (what, text, tw - 1 - right))

    def assert_item_drawn(self, img, origin, item, what):
        """A list item: its text's width of ink inside the item's box."""
        columns = self.ink_columns(img, origin, (item.x, item.y, item.w, item.h), (item.x, item.y, item.w, item.h))
        self.assertIsNotNone(columns, "%s: item %r is not drawn" % (what, item.text))
        if item.text.strip() == item.text:
            width = columns[1] - columns[0] + 1
            self.assertLessEqual(abs(width - item.tw), 2 * BEARING, "%s: item %r is drawn %d pixels wide, not %d"
                                 % (what, item.text, width, item.tw))

    # -- what the server shows

    def assert_content_shown(self, window, what):
        """No mapped window is cut by its parent, and none is without area
        (the paned windows' sashes are one pixel square on purpose)."""
        root = self.x.refresh(window)

        def walk(node):
            for c in node.children:
                if not c.mapped:
                    continue
                rect = (c.abs_x - c.border, c.abs_y - c.border, c.width + 2 * c.border, c.height + 2 * c.border)
                self.assertTrue(inside(rect, (node.abs_x, node.abs_y, node.width, node.height)),
                                "%s: window 0x%x %r is cut by its parent %r" % (what, c.id, rect, node))
                self.assertTrue((c.width, c.height) == (1, 1) or min(c.width, c.height) >= 2,
                                "%s: window 0x%x is %dx%d" % (what, c.id, c.width, c.height))
                walk(c)
        walk(root)
        return root

    def assert_on_screen(self, window, what):
        rect = self.x.outer_rect(window)
        self.assertTrue(inside(rect, (0, 0, self.screen_w, self.screen_h)),
                        "%s: %r is not wholly on the %dx%d screen" % (what, rect, self.screen_w, self.screen_h))
        return rect

    def expected_centred(self, window, over):
        """Where the viewer puts a dialog over a window: its frame in the
        middle of that window's frame, kept on the screen."""
        mx, my, mw, mh = self.x.outer_rect(over)
        m, d = self.x.refresh(over), self.x.refresh(window)
        extra_w, extra_h = self.x.outer_rect(window)[2] - d.width, self.x.outer_rect(window)[3] - d.height
        return (clamp(mx + trunc_half(m.width - d.width), d.width + extra_w, self.screen_w),
                clamp(my + trunc_half(m.height - d.height), d.height + extra_h, self.screen_h))

    def expected_beside(self, window, anchor):
        """Right of the anchor, else left of it, else below, else above."""
        ax, ay, aw, ah = self.x.outer_rect(anchor)
        _, _, w, h = self.x.outer_rect(window)
        if ax + aw + w <= self.screen_w:
            return ax + aw, ay
        if ax - w >= 0:
            return ax - w, ay
        return ax, ay + ah if ay + ah + h <= self.screen_h else ay - h

    def assert_placed(self, window, placement, what):
        kind, ref = placement
        rect = self.x.outer_rect(window)
        if kind == "centred":
            self.assertEqual(rect[:2], self.expected_centred(window, ref), "%s: not centred over the window" % what)
        elif kind == "beside":
            self.assertEqual(rect[:2], self.expected_beside(window, ref), "%s: not beside its window" % what)
            self.assertFalse(overlap(rect, self.x.outer_rect(ref)), "%s: covers its window" % what)
        else:  # over: placed by the toolkit, its middle over the window
            rx, ry, rw, rh = self.x.outer_rect(ref)
            cx, cy = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
            self.assertTrue(rx <= cx < rx + rw and ry <= cy < ry + rh, "%s: %r is not over %r" % (what, rect,
                                                                                                  (rx, ry, rw, rh)))

    def assert_seen(self, v, window, labels, placement, items=None, what=None):
        """Everything a user sees of one dialog, as shown now."""
        what = what or window.title
        self.x.wait_stable(window)
        self.assert_on_screen(window, what)
        if placement is not None:
            self.assert_placed(window, placement, what)
        node = self.assert_content_shown(window, what)
        shown_labels, shown_items = self.texts(v, window)
        self.assert_texts([l.text for l in shown_labels], labels, what)
        if items is not None:
            self.assert_texts([i.text for i in shown_items], items, what + " (list)")
        img = self.x.wait_stable("root", x=node.abs_x, y=node.abs_y, width=node.width, height=node.height)
        origin = (node.abs_x, node.abs_y)
        for l in shown_labels:
            self.assertTrue(inside((l.x, l.y, l.w, l.h), (node.abs_x, node.abs_y, node.width, node.height)),
                            "%s: %r lies outside the dialog" % (what, l.text))
            self.assert_drawn(img, origin, (l.x, l.y, l.w, l.h), (l.x + l.tx, l.y + l.ty, l.tw, l.th), l.text, what)
        for i in shown_items:
            if i.tw <= i.w:  # else scrolled sideways
                self.assert_item_drawn(img, origin, i, what)
        return shown_labels, shown_items

    def assert_tab_stops_show_focus(self, window, main, what):
        """Each Tab stop shows where the focus is: at every stop, the dialog
        looks different with the keyboard focus and without it. Returns the
        number of stops in the round."""
        seen = []
        for _ in range(16):
            self.x.focus(window)
            focused = self.x.wait_stable(window, settle=3)
            # A field that had the focus once keeps a mark of it: the round
            # is complete when a stop looks as one seen before.
            if any(img.rgb == focused.rgb for img in seen):
                return len(seen) - next(i for i, img in enumerate(seen) if img.rgb == focused.rgb)
            self.x.focus(main)
            unfocused = self.x.wait_stable(window, settle=3)
            self.assertTrue(focused.rgb != unfocused.rgb, "%s: Tab stop %d shows no focus" % (what, len(seen)))
            seen.append(focused)
            self.x.focus(window)
            self.x.key(window, "Tab")
        self.fail("%s: the Tab stops do not come round" % what)

    def open(self, v, key, title):
        self.x.key(v.win, key)
        return self.x.wait_window(title=title)

    def press(self, window, key):
        self.x.focus(window)
        self.x.key(window, key)

    def click_item(self, v, window, text):
        item = next(i for i in self.texts(v, window)[1] if i.text == text)
        self.x.click("root", item.x + 6, item.y + item.h // 2)

    # -- the dialogs

    def test_find_dialog_and_its_popups(self):
        v = self.viewer()
        find = self.open(v, "ctrl+f", FIND)
        self.assert_seen(v, find, FIND_LABELS, ("centred", v.win))
        self.assertEqual(self.assert_tab_stops_show_focus(find, v.win, FIND), 4)
        # Return is Find: with nothing to find, the search says so beside
        # the dialog; Return closes that.
        self.press(find, "Return")
        error = self.x.wait_popup("Pemu Error")
        self.assert_seen(v, error, ["Empty search term", "OK"], ("beside", find))
        self.press(error, "Return")
        self.x.wait_gone(error)
        # Nothing found: the question beside the dialog; Return is Yes, which
        # searches again from the start and asks again; Escape stops.
        self.x.type_text(find, "zqzqz")
        self.press(find, "Return")
        question = self.x.wait_popup("Pemu Question")
        self.assert_seen(v, question, [re.compile(r"^Searched forward to end of file without finding the pattern\."
                                                  r"\nStart again from the beginning of the file\?$"), "Yes",
                                       "Cancel"], ("beside", find))
        self.press(question, "Return")
        again = xh.wait_for(lambda: [q for q in self.x.find_windows(title="Pemu Question") if q.id != question.id],
                            what="the question asked again")[0]
        self.press(again, "Escape")
        self.x.wait_gone(again)
        self.assertTrue(self.x.find_windows(title=FIND))
        self.press(find, "Escape")
        self.x.wait_gone(find)

    def print_or_save(self, key, title, labels, log_title):
        v = self.viewer()
        dialog = self.open(v, key, title)
        self.assert_seen(v, dialog, labels, ("centred", v.win))
        self.assert_tab_stops_show_focus(dialog, v.win, title)
        self.press(dialog, "Escape")
        self.x.wait_gone(dialog)
        dialog = self.open(v, key, title)
        self.press(dialog, "Return")
        log = self.x.wait_popup(log_title)
        self.x.wait_gone(dialog)
        return v, log

    def test_print_dialog_and_its_log(self):
        v, log = self.print_or_save("ctrl+p", "Print DVI file", PRINT_LABELS, "Pemuk: Printing")
        self.assert_seen(v, log, ["Automatically close this window when printing finishes", "Close", "Cancel"],
                         ("centred", v.win))
        self.assert_tab_stops_show_focus(log, v.win, "Pemuk: Printing")
        # Return closes the log once the job is over; so does Escape, from
        # the text or a button.
        self.press(log, "Return")
        self.x.wait_gone(log)
        for focus in ("text", "button"):
            dialog = self.open(v, "ctrl+p", "Print DVI file")
            self.press(dialog, "Return")
            log = self.x.wait_popup("Pemuk: Printing")
            if focus == "text":
                self.x.click(log, 20, 20)  # the log's text, at its top left
            self.press(log, "Escape")
            self.x.wait_gone(log)

    def test_save_dialog(self):
        v, log = self.print_or_save("ctrl+s", "Save file", SAVE_LABELS, "Pemuk: Saving")
        self.assert_seen(v, log, ["Automatically close this window after file has been saved", "Close", "Cancel"],
                         ("centred", v.win))

    def test_preferences_with_each_page_and_the_colour_chooser(self):
        # With -q the dialog warns that nothing it sets is kept: a popup
        # over it, which Return closes.
        v = self.viewer("-q")
        for key in ("Return", "Escape", None):
            prefs = self.open(v, "z", "pemuk: Preferences")
            warning = self.x.wait_popup("Pemu Warning")
            self.assert_seen(v, warning, [re.compile(r"^You specified the resource `noInitFile'"), "OK"],
                             ("over", prefs))
            self.press(warning, "Return")
            self.x.wait_gone(warning)
            self.assert_seen(v, prefs, PREFS_PAGES["Appearance"] + ["OK", "Cancel"], ("centred", v.win),
                             items=PREFS_TOPICS, what="Preferences: Appearance")
            if key is None:
                break
            # The focus is on OK: Return presses it, Escape cancels.
            self.press(prefs, key)
            self.x.wait_gone(prefs)
        size = self.x.outer_rect(prefs)
        for topic in PREFS_TOPICS[1:] + PREFS_TOPICS[:1]:
            self.click_item(v, prefs, topic)
            xh.wait_for(lambda: PREFS_PAGES[topic][0] in [l.text for l in self.texts(v, prefs)[0]],
                        what="the page %r" % topic)
            self.assert_seen(v, prefs, PREFS_PAGES[topic] + ["OK", "Cancel"], None, items=PREFS_TOPICS,
                             what="Preferences: " + topic)
            # One size shows every page.
            self.assertEqual(self.x.outer_rect(prefs), size)
        self.click_item(v, prefs, "Fonts and Colors")
        x, y = map(int, v.ask("where fg_button", "where ").split()[1:])
        for key in ("Return", "Escape"):
            self.x.click("root", x, y)
            chooser = self.x.wait_window(title="Pemuk: Select Color")
            self.assert_seen(v, chooser, CHOOSER_LABELS, ("over", v.win))
            self.press(chooser, key)
            self.x.wait_gone(chooser)
        # Escape from a control of a page cancels too.
        x, y = map(int, v.ask("where darkness_text", "where ").split()[1:])
        self.x.click("root", x, y)
        self.press(prefs, "Escape")
        self.x.wait_gone(prefs)

    def test_help_window(self):
        v = self.viewer()
        for key in ("Return", "Escape"):
            help_win = self.open(v, "question", "pemuk: Help")
            self.assert_seen(v, help_win, ["Introduction   About this version of pemu", "Close"],
                             ("centred", v.win), items=HELP_TOPICS)
            self.press(help_win, key)
            self.x.wait_gone(help_win)

    def test_dialogs_over_a_window_in_the_screens_corner_stay_on_the_screen(self):
        v = self.viewer("-geometry", "400x300-0-0")
        for key, title, labels in [("question", "pemuk: Help", ["Introduction   About this version of pemu",
                                                               "Close"]),
                                   ("ctrl+p", "Print DVI file", PRINT_LABELS)]:
            dialog = self.open(v, key, title)
            self.assert_seen(v, dialog, labels, ("centred", v.win))
            self.press(dialog, "Escape")
            self.x.wait_gone(dialog)

    def test_file_selector(self):
        v = self.viewer()
        selector = self.open(v, "ctrl+o", "Pemu: Open file")
        self.assert_seen(v, selector, SELECTOR_LABELS, ("over", v.win))
        self.press(selector, "Escape")
        self.x.wait_gone(selector)
        self.assertTrue(v.p.running())
        # Return is OK: the folder it proposes is no DVI file.
        selector = self.open(v, "ctrl+o", "Pemu: Open file")
        self.press(selector, "Return")
        error = self.x.wait_popup("Pemu Error")
        self.assert_seen(v, error, [re.compile(r"^(Error opening|Could not open) "), "OK"], ("over", selector))
        self.assertTrue(self.x.find_windows(title="Pemu: Open file"))
        self.press(error, "Escape")
        self.x.wait_gone(error)

    def test_message_popups_at_start_up_keep_their_own_size(self):
        for key in ("Return", "Escape"):
            v = self.viewer("-geometry", "600x500+300+200", "-paper", "bogus")
            warning = self.x.wait_popup("Pemu Warning")
            self.assert_seen(v, warning, [re.compile(r"^Unrecognized value `bogus' for paper type option"), "OK",
                                          "Help"], None)
            # Not the main window's place and size, which -geometry gives.
            outer = self.x.outer_rect(warning)
            self.assertNotEqual(outer, self.x.outer_rect(v.win))
            self.assertNotEqual((self.x.refresh(warning).width, self.x.refresh(warning).height), (600, 500))
            self.press(warning, key)
            self.x.wait_gone(warning)
            v.p.close()


class FittedWindow:
    """The main window that the viewer sizes to the page, on a screen
    smaller than the page: its frame stays on the screen."""
    screen = (1024, 768, 24)

    def viewer_window(self, *args):
        p = self.start_pemu("-q", "-not1lib", *args, xh.shared_dvi("tutorial.dvi"))
        return p.wait_window()

    def test_a_fitted_window_at_a_given_place_ends_at_the_screen_edge(self):
        # The page is taller than the screen: the window reaches its bottom,
        # frame and all, at the place asked for.
        win = self.viewer_window("-geometry", "+0+40")
        xh.wait_for(lambda: sum(self.x.outer_rect(win)[1::2]) == 768,
                    what="the frame's bottom at the screen's, not %r" % (self.x.outer_rect(win),))
        self.assertEqual(self.x.outer_rect(win)[:2], (0, 40))


class PlainSmallScreen(FittedWindow, xh.PemuTestCase):
    pass


class TwmSmallScreen(FittedWindow, xh.PemuTestCase):
    window_manager = "twm"


class TwmPlacingSmallScreen(FittedWindow, xh.PemuTestCase):
    """twm puts the window at 50, 50 itself: from there the fitted window
    would reach below the screen."""
    window_manager = "twm-placing"

    def test_a_fitted_window_placed_by_the_window_manager_moves_onto_the_screen(self):
        win = self.viewer_window()
        xh.wait_for(lambda: inside(self.x.outer_rect(win), (0, 0, 1024, 768)),
                    what="the frame on the screen, not at %r" % (self.x.outer_rect(win),))
        # Moved, not cut: it keeps nearly the screen's height.
        self.assertGreater(self.x.refresh(win).height, 700)


class PlainServer(DialogsSeen, xh.PemuTestCase):
    pass


class UnderTwm(DialogsSeen, xh.PemuTestCase):
    window_manager = "twm"

if __name__ == "__main__":
    unittest.main()
