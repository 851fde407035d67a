"""The preferences dialog as users meet it, in the whole viewer on a real
document: its controls are pressed, ticked and typed into by name through
the driver's command input; what is pending, what ~/.pemurc and
~/.pemurc.tmp hold, what the page shows and what the viewer prints are
checked."""

import os
import re
import subprocess
import unittest

import dvigen as dv
import refimage as ri
import xharness as xh

DRIVER = os.path.join(os.environ.get("PEMU_BUILD_DIR", ""), "tests", "gui", "prefs-pemu-driver")
TITLE = "pemuk: Preferences"
QUESTION = "Preferences have been changed, but not saved yet. Save them now?"
PREFS_KEYS = "pemu.mainTranslations: #override <Key>z: prefs-dialog(4)\\n<Key>y: prefs-dialog()\\n" \
             "<Key>x: prefs-dialog(2)\\n<Key>w: set-expert-mode(1)"


class Viewer:
    """The driver-run viewer: commands in, "drv " lines out."""

    def __init__(self, case, *args, home=None, expect_status=0, title=re.compile(r"^pemuk:  test "), env=None):
        xh.require_file(DRIVER, "prefs-pemu-driver (build the tests)")
        self.case = case
        # Under the viewer's name, which its resources and window class follow.
        link = case.path("bin", "pemu")
        if not os.path.exists(link):
            os.makedirs(os.path.dirname(link), exist_ok=True)
            os.symlink(os.path.abspath(DRIVER), link)
        self.p = xh.Pemu(case.x, args, binary=link, home=home or case.home, tmpdir=case.tmpdir,
                         cwd=case.tmp, stdin=subprocess.PIPE, expect_status=expect_status, env=env)
        case.addCleanup(self.p.close)
        case.addCleanup(self.p.proc.stdin.close)
        # By its document: windows carry no process id here.
        self.win = self.p.wait_window(title=title)

    def lines(self):
        return [l[4:] for l in self.p.stdout.splitlines() if l.startswith("drv ")]

    def ask(self, command, prefix=None):
        start = len(self.lines())
        self.p.proc.stdin.write((command + "\n").encode())
        self.p.proc.stdin.flush()
        if prefix is None:
            prefix = "done "

        def found():
            for line in self.lines()[start:]:
                if line.startswith(prefix) or line.startswith("nowidget"):
                    return line
            return None
        line = xh.wait_for(found, what="driver answer to %r" % command)
        if line.startswith("nowidget"):
            raise AssertionError("no widget for %r" % command)
        return line

    def send(self, command):
        """A command after which the viewer may be gone."""
        self.p.proc.stdin.write((command + "\n").encode())
        self.p.proc.stdin.flush()

    def do(self, *commands):
        for c in commands:
            self.ask(c)

    def get(self, path):
        return self.ask("get " + path, "get %s " % path)[len("get %s " % path):]

    def entries(self, which="pending"):
        start = len(self.lines())
        self.p.proc.stdin.write((which + "\n").encode())
        self.p.proc.stdin.flush()
        xh.wait_for(lambda: "end" in self.lines()[start:], what="database listing")
        out = {}
        for line in self.lines()[start:]:
            if line == "end":
                break
            if line.startswith("entry "):
                k, v = line[len("entry "):].split(": ", 1)
                out[k] = v
        return out

    def resource(self, name):
        return self.ask("resource " + name, "resource %s " % name).split(" ", 2)[2]

    def open_dialog(self, key="z"):
        self.case.x.key(self.win, key)
        return self.p.wait_window(title=TITLE, instance="preferences_window", wm_class="Pemu")


def document():
    doc = dv.DviWriter()
    for i in range(2):
        doc.page(i + 1).right(dv.pixels_to_dvi(30)).down(dv.pixels_to_dvi(60)) \
            .set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(80))
    return doc


class PrefsCase(xh.PemuTestCase):
    def viewer(self, *args, **kw):
        path = self.write_dvi(document())
        return Viewer(self, "-xrm", PREFS_KEYS, "-s", "4", *args, path, **kw)

    def pemurc(self, name=".pemurc", home=None):
        p = os.path.join(home or self.home, name)
        if not os.path.exists(p):
            return None
        with open(p) as f:
            return f.read()


class OkCancelAndRevert(PrefsCase):
    def test_ok_commits_writes_the_tmp_file_and_tells_other_instances(self):
        other_home = self.path("other-home")
        os.makedirs(other_home)
        other = self.start_pemu(self.write_dvi(document(), "other.dvi"))
        other_win = other.wait_window()
        v = self.viewer()
        dialog = v.open_dialog()
        self.assertEqual(v.get("Show Toolbar"), "1")
        self.assertEqual(v.get("toolBarFrame").split()[1], "managed")
        v.do("toggle Show Toolbar")
        self.assertEqual(v.get("toolBarFrame").split()[1], "unmanaged")
        self.assertEqual(v.resource("expertMode"), "23")
        self.assertEqual(v.entries(), {"pemu.expertMode": "23"})
        v.do("press action_area.OK")
        self.x.wait_gone(dialog)
        self.assertEqual(v.get("toolBarFrame").split()[1], "unmanaged")
        self.assertEqual(v.entries(), {})
        self.assertEqual(v.entries("prefs").get("pemu.expertMode"), "23")
        tmp = xh.wait_for(lambda: self.pemurc(".pemurc.tmp"), what="~/.pemurc.tmp")
        self.assertRegex(tmp, r"pemu\.expertMode:\s*23\n")
        prop = self.x.wait_property(other_win, "REREAD_PREFS")
        self.assertEqual(prop.value, b"Y")
        # Not on its own window.
        self.assertIsNone(self.x.get_property(v.win, "REREAD_PREFS"))
        self.assertEqual(v.resource("expertMode"), "23")
        # The other instance takes the change into what it saves at its exit.
        other.stop()
        self.assertRegex(self.pemurc(), r"pemu\.expertMode:\s*23\n")

    def test_cancel_reverts_and_cancel_without_changes_reloads_nothing(self):
        v = self.viewer()
        v.open_dialog()
        v.do("toggle Show Toolbar", "toggle Inverted")
        self.assertEqual(v.resource("expertMode"), "23")
        v.do("press action_area.Cancel")
        self.assertEqual(v.resource("expertMode"), "31")
        self.assertEqual(v.get("toolBarFrame").split()[1], "managed")
        self.assertEqual(v.get("Show Toolbar"), "1")
        self.assertEqual(v.resource("matchInverted"), "1")
        self.assertEqual(v.get("Inverted"), "1")
        self.assertEqual(v.entries(), {})
        self.assertIsNone(self.pemurc(".pemurc.tmp"))
        self.assertEqual(v.entries("prefs").get("pemu.expertMode"), None)
        # Nothing pending: nothing is read again, so what a key changed stays.
        self.x.key(v.win, "w")
        xh.wait_for(lambda: v.resource("expertMode") == "30", what="the status line hidden by its key")
        v.open_dialog()
        self.assertEqual(v.get("Show Statusline"), "0")
        v.do("press action_area.Cancel")
        self.assertEqual(v.resource("expertMode"), "30")

    def test_cancel_reads_the_file_again_without_saying_it_was_reloaded(self):
        # The status line hidden: its texts go to standard output.
        v = self.viewer("-expertmode", "30", "-debug", "files")
        v.open_dialog()
        v.do("toggle Show Toolbar")
        start = len(v.p.stderr)
        v.do("press action_area.Cancel")
        # Read again, then drawn: whatever the reload says is said by then.
        reload = re.compile(r"init_prescan[\s\S]*draw_page: page \d+ drawn")
        xh.wait_for(lambda: reload.search(v.p.stderr, start), what="the file read and the page drawn again")
        self.assertNotIn("File reloaded.", v.p.stdout)
        # A reload the user asks for still says so.
        self.x.key(v.win, "R")
        v.p.wait_output("pemu: File reloaded.", "stdout")

    def test_window_manager_close_is_cancel(self):
        v = self.viewer()
        v.open_dialog()
        v.do("toggle Show Statusline", "close-shell preferences_window")
        xh.wait_for(lambda: v.resource("expertMode") == "31", what="expertMode reverted")
        self.assertEqual(v.entries(), {})


class QuestionAtExit(PrefsCase):
    x_per_test = True

    def pending_then_quit(self, v):
        v.open_dialog()
        v.do("toggle Show Statusline")
        self.x.key(v.win, "q")
        question = self.x.wait_popup("Pemu Question")
        self.assertTrue(v.p.running())
        return question

    def test_cancel_keeps_the_dialog_and_the_change(self):
        v = self.viewer()
        question = self.pending_then_quit(v)
        v.do("press message_popup.dialog.Cancel")
        self.x.wait_gone(question)
        self.assertTrue(v.p.running())
        self.assertEqual(v.entries(), {"pemu.expertMode": "30"})
        self.assertTrue(self.x.find_windows(title=TITLE))

    def test_exit_without_saving_leaves_pemurc_without_the_change(self):
        v = self.viewer(expect_status=0)
        self.pending_then_quit(v)
        v.send("press message_popup.dialog.no_button")
        self.assertEqual(v.p.wait_exit(), 0)
        self.assertNotIn("expertMode", self.pemurc() or "")

    def test_save_and_exit_writes_the_change(self):
        v = self.viewer(expect_status=0)
        self.pending_then_quit(v)
        v.send("press message_popup.dialog.OK")
        self.assertEqual(v.p.wait_exit(), 0)
        self.assertRegex(self.pemurc(), r"pemu\.expertMode:\s*30\n")

    def test_ok_or_cancel_of_the_dialog_closes_the_question_only(self):
        # The question's own OK is "Save and Exit": closing it with the
        # dialog must neither save nor quit.
        for button, expert in (("action_area.Cancel", "31"), ("action_area.OK", "30")):
            v = self.viewer()
            question = self.pending_then_quit(v)
            v.do("press " + button)
            self.x.wait_gone(question)
            self.assertTrue(v.p.running())
            self.assertEqual(v.resource("expertMode"), expert)
            self.assertNotIn("expertMode", self.pemurc() or "")
            v.p.stop()


class Tooltips(PrefsCase):
    def test_as_popups_off_and_on_restores_the_delay(self):
        v = self.viewer("-xrm", "pemu*tipShell.waitPeriod: 0")
        v.open_dialog()
        self.assertEqual(v.resource("waitPeriod"), "0")
        v.do("toggle tips_popups")
        self.assertEqual((v.resource("waitPeriod"), v.resource("showTooltips")), ("-1", "0"))
        self.assertEqual(v.entries(), {"pemu.showTooltips": "False"})
        v.do("toggle tips_popups")
        self.assertEqual((v.resource("waitPeriod"), v.resource("showTooltips")), ("1", "1"))

    def test_the_delay_field_takes_only_whole_numbers(self):
        v = self.viewer()
        v.open_dialog()
        v.do("type tips_delay_text 500")
        self.assertEqual(v.resource("waitPeriod"), "500")
        self.assertEqual(v.entries(), {"pemu.tipShell.waitPeriod": "500"})
        for text in ["", "-", "-3", "12x", "99999999999"]:
            v.do("type tips_delay_text " + text)
            self.assertEqual(v.resource("waitPeriod"), "500", text)
            self.assertEqual(v.entries(), {"pemu.tipShell.waitPeriod": "500"}, text)


class PageSize(PrefsCase):
    def test_paper_menu_and_orientation(self):
        v = self.viewer("-paper", "a4r")
        v.open_dialog("x")
        self.assertEqual(v.get("appearance_form").split()[1], "unmanaged")
        self.assertEqual(v.get("papersize_option"), "A4")
        self.assertEqual((v.get("Portrait"), v.get("Landscape")), ("0", "1"))
        v.do("choose papersize_option Legal")
        self.assertEqual(v.entries(), {"pemu.paper": "legalr"})
        v.do("toggle Portrait")
        self.assertEqual(v.entries(), {"pemu.paper": "legal"})
        self.assertEqual((v.get("Portrait"), v.get("Landscape")), ("1", "0"))
        self.assertEqual(v.resource("paper"), "legal")

    def test_a_paper_outside_the_table_is_left_alone(self):
        v = self.viewer("-paper", "letter")
        v.open_dialog("x")
        v.do("toggle Landscape")
        v.p.wait_output("paper resource `letter' not found in list!")
        self.assertEqual(v.entries(), {})
        self.assertEqual(v.resource("paper"), "letter")

    def test_shrink_factor_limits(self):
        v = self.viewer()
        v.open_dialog("x")
        for text, message in (("0", "Shrink factor smaller than minimum 1"),
                              ("101", "Shrink factor larger than maximum 100")):
            v.do("type shrink_text " + text, "activate shrink_text")
            self.assertEqual(v.get("statusline").strip(), message)
            self.assertEqual(v.entries(), {})
        v.do("type shrink_text 100", "press shrink_form.Apply")
        self.assertEqual(v.entries(), {"pemu.shrinkFactor": "100"})
        self.assertEqual(v.resource("shrink"), "100")


class FontsAndColors(PrefsCase):
    def test_darkness_takes_numbers_only(self):
        v = self.viewer()
        v.open_dialog()
        v.do("type darkness_text abc", "press darkness_form.Apply")
        self.assertEqual(v.entries(), {})
        v.do("type darkness_text 150", "press darkness_form.Apply")
        self.assertEqual(v.entries(), {"pemu.gamma": "1.500000"})
        self.assertEqual(v.resource("gamma"), "1.500000")
        # Pending only: Cancel takes it back everywhere.
        v.do("press action_area.Cancel")
        self.assertEqual(v.resource("gamma"), "1.000000")
        self.assertNotIn("pemu.gamma", v.entries("prefs"))

    def test_chooser_samples_matrix_and_ok(self):
        v = self.viewer("-fg", "#336699")
        win = v.win
        v.open_dialog()
        area = self.x.wait_child(win, min_width=100, min_height=100)
        self.x.wait_image(area, lambda im: im.ink(), visible=True)
        v.do("press fg_button")
        chooser = self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        self.assertEqual(v.get("old_sample").split()[0], "#336699")
        self.assertEqual(v.get("new_sample").split()[0], "#336699")
        self.assertEqual([v.get(s) for s in ("r_scale", "g_scale", "b_scale")], ["51", "102", "153"])
        v.do("press-cell color_matrix 9")   # row 3 of column 2
        self.assertEqual(v.get("new_sample").split()[0], "#ff0000")
        self.assertEqual([v.get(s) for s in ("r_scale", "g_scale", "b_scale")], ["255", "0", "0"])
        v.do("slide g_scale 128")
        self.assertEqual(v.get("new_sample").split()[0], "#ff8000")
        v.do("press old_sample")
        self.assertEqual(v.get("new_sample").split()[0], "#336699")
        v.do("press-cell color_matrix 9")
        v.do("press color_dialog.OK")
        self.x.wait_gone(chooser)
        self.assertEqual(v.entries(), {"pemu.foreground": "#ff0000"})
        self.assertEqual(v.resource("foreground"), "#ff0000")
        # The rule is drawn in the new colour.
        red = (255, 0, 0)
        self.x.wait_image(area, lambda im: any(im.get(x, y) == red for y in range(0, im.height, 2)
                                              for x in range(0, im.width, 2)), visible=True)

    def test_old_sample_has_its_tip(self):
        v = self.viewer("-xrm", "*tipShell.waitPeriod: 100")
        v.open_dialog()
        v.do("press fg_button")
        chooser = self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        x, y = map(int, v.ask("where old_sample", "where ").split()[1:])
        self.x.run("xdotool", "mousemove", "--sync", str(x), str(y))

        def tips():
            return [w for w in self.x.windows(mapped_only=True)
                    if w.parent is not None and w.parent.parent is None and w.abs_x >= 0 and w.abs_y >= 0
                    and self.x.conn.attributes(w.id)[1]]
        tip = xh.wait_for(lambda: tips() and tips()[0], what="the tip of old_sample")
        self.assertGreater(len(self.x.wait_stable(tip).colours()), 1, "the tip has text")
        self.assertTrue(self.x.find_windows(title="Pemuk: Select Color"))

    def test_chooser_cancel_changes_nothing(self):
        v = self.viewer()
        v.open_dialog()
        v.do("press bg_button")
        chooser = self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        v.do("press-cell color_matrix 9", "press color_dialog.Cancel")
        self.x.wait_gone(chooser)
        self.assertEqual(v.entries(), {})
        self.assertEqual(v.get("bg_button").split()[1], "managed")
        # Opened again for another button: that button's colour.
        v.do("press hl_button")
        self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        self.assertEqual(v.get("old_sample").split()[0], v.get("new_sample").split()[0])


    def test_a_link_colour_is_applied_once_when_it_changes(self):
        v = self.viewer()
        v.open_dialog()
        before = v.resource("visitedLinkSpecial")
        v.do("press visited_links_button")
        chooser = self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        v.do("press-cell color_matrix 9", "press color_dialog.OK")
        self.x.wait_gone(chooser)
        self.assertEqual(v.resource("visitedLinkSpecial"), "push rgb 1.00 0.00 0.00")
        self.assertNotEqual(before, "push rgb 1.00 0.00 0.00")
        self.assertEqual(v.entries(), {"pemu.visitedLinkColor": "#ff0000"})
        gc = v.resource("visitedLinkGC")
        v.do("repaint visited_links_button")
        v.get("visited_links_button")
        self.assertEqual(v.resource("visitedLinkGC"), gc)
        # The same colour again: stored, not applied anew.
        v.do("press visited_links_button")
        self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        v.do("press color_dialog.OK")
        self.assertEqual(v.resource("visitedLinkGC"), gc)


class HelperApplications(PrefsCase):
    def test_other_adds_a_command(self):
        v = self.viewer("-xrm", "pemu.prefsBrowserList: first %s\\nOther ...")
        v.open_dialog()
        v.do("choose browser_combo Other ...")
        prompt = self.x.wait_window(title="Pemu: Add Browser Command", instance="browser_prompt_popup")
        v.do("type browser_prompt.Text    ", "press browser_prompt.OK")
        self.x.wait_popup("Pemu Error")
        self.assertTrue(self.x.find_windows(title="Pemu: Add Browser Command"))
        v.do("press message_popup.dialog.OK")
        # Its help, closed by hand before the prompt's OK.
        v.do("press browser_prompt.Help")
        help_popup = self.x.wait_popup("Pemu Help")
        v.do("press message_popup.dialog.OK")
        self.x.wait_gone(help_popup)
        v.do("type browser_prompt.Text my-browser %s", "press browser_prompt.OK")
        self.x.wait_gone(prompt)
        self.assertEqual(v.get("browser_combo"), "my-browser %s")
        self.assertEqual(v.entries(), {"pemu.prefsBrowserList": "my-browser %s\\nfirst %s\\nOther ...\\n",
                                       "pemu.wwwBrowser": "my-browser %s"})
        self.assertEqual(v.resource("wwwBrowser"), "my-browser %s")
        self.assertTrue(v.p.running())

    def test_the_dialogs_ok_closes_its_prompt_and_chooser(self):
        v = self.viewer()
        dialog = v.open_dialog()
        v.do("choose browser_combo Other ...")
        prompt = self.x.wait_window(title="Pemu: Add Browser Command", instance="browser_prompt_popup")
        v.do("press hl_button")
        chooser = self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        v.do("press-cell color_matrix 9", "press action_area.OK")
        for w in (prompt, chooser, dialog):
            self.x.wait_gone(w)
        # The colour being chosen was taken, the prompt's empty text was not.
        self.assertEqual(v.entries("prefs").get("pemu.highlight"), "#ff0000")
        self.assertNotIn("pemu.wwwBrowser", v.entries("prefs"))
        self.assertTrue(v.p.running())

    def test_a_browser_not_in_the_list_comes_first(self):
        v = self.viewer("-xrm", "pemu.wwwBrowser: elsewhere %s")
        v.open_dialog()
        self.assertEqual(v.get("browser_combo"), "elsewhere %s")

    def test_the_desktops_opener_is_offered_first(self):
        v = self.viewer()
        v.open_dialog()
        self.assertEqual(v.get("browser_combo"), "xdg-open %s")
        for later in ("x-www-browser %s", "sensible-browser %s", "xterm -e lynx %s"):
            v.do("choose browser_combo " + later)
            self.assertEqual(v.get("browser_combo"), later)


class OpeningTheDialog(PrefsCase):
    def test_prefix_and_parameters_outside_the_table(self):
        v = self.viewer("-xrm", "pemu.mainTranslations: #override <Key>z: prefs-dialog(4)\\n"
                                "<Key>y: prefs-dialog()\\n<Key>x: prefs-dialog(2)")
        dialog = v.open_dialog("x")
        self.assertEqual(v.get("form").split()[1], "managed")
        v.do("press action_area.Cancel")
        self.x.wait_gone(dialog)
        self.x.key(v.win, "9", "y")
        v.p.wait_window(title=TITLE, instance="preferences_window", wm_class="Pemu")
        self.x.key(v.win, "z")
        self.assertEqual(v.get("form").split()[1], "managed")
        self.assertTrue(v.p.running())

    def test_minus_q_warns_and_tells_no_one(self):
        other = self.start_pemu("-q", self.write_dvi(document(), "other.dvi"))
        other_win = other.wait_window()
        v = self.viewer("-q")
        v.open_dialog()
        self.x.wait_popup("Pemu Warning")
        v.do("toggle Show Statusline", "press action_area.OK")
        self.assertEqual(v.entries("prefs").get("pemu.expertMode"), "30")
        # Nothing was written, so there is nothing to read again.
        self.assertIsNone(self.pemurc(".pemurc.tmp"))
        self.assertIsNone(self.x.get_property(other_win, "REREAD_PREFS"))


class FullColormap(PrefsCase):
    screen = (1280, 1024, 8)
    pseudocolor = True
    x_per_test = True

    def test_a_colour_choice_is_reported_and_the_viewer_goes_on(self):
        import struct
        import xproto
        v = self.viewer()
        v.open_dialog()
        hog = xproto.XConnection(self.x.display)
        self.addCleanup(hog.close)
        while True:
            try:
                hog.request(86, 0, struct.pack("<IHH", hog.colormap, 1, 0), True)  # AllocColorCells
            except xproto.XError:
                break
        v.do("press fg_button")
        self.x.wait_window(title="Pemuk: Select Color", instance="color_dialog_popup")
        v.do("slide r_scale 77", "press color_dialog.OK")
        v.p.wait_output("Couldn't XAllocColor")
        self.assertTrue(v.p.running())


if __name__ == "__main__":
    unittest.main()
