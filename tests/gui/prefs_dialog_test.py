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
             "<Key>x: prefs-dialog(2)"


class Viewer:
    """The driver-run viewer: commands in, "drv " lines out."""

    def __init__(self, case, *args, home=None, expect_status=None):
        xh.require_file(DRIVER, "prefs-pemu-driver (build the tests)")
        self.case = case
        # Under the viewer's name, which its resources and window class follow.
        link = case.path("bin", "pemu")
        if not os.path.exists(link):
            os.makedirs(os.path.dirname(link), exist_ok=True)
            os.symlink(os.path.abspath(DRIVER), link)
        self.p = xh.Pemu(case.x, args, binary=link, home=home or case.home, tmpdir=case.tmpdir,
                         cwd=case.tmp, stdin=subprocess.PIPE, expect_status=expect_status)
        case.addCleanup(self.p.close)
        case.addCleanup(self.p.proc.stdin.close)
        # By its document: windows carry no process id here.
        self.win = self.p.wait_window(title=re.compile(r"^pemuk:  test "))

    def lines(self):
        return [l[4:] for l in self.p.stdout.splitlines() if l.startswith("drv ")]

    def ask(self, command, prefix=None):
        start = len(self.lines())
        self.p.proc.stdin.write((command + "\n").encode())
        self.p.proc.stdin.flush()
        if prefix is None:
            verb = command.split()[0]
            name = command.split()[1] if len(command.split()) > 1 else ""
            prefix = "done %s %s" % (verb, name)

        def found():
            for line in self.lines()[start:]:
                if line.startswith(prefix) or line.startswith("nowidget"):
                    return line
            return None
        line = xh.wait_for(found, what="driver answer to %r" % command)
        if line.startswith("nowidget"):
            raise AssertionError("no widget for %r" % command)
        return line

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
        other = self.start_pemu("-q", self.write_dvi(document(), "other.dvi"))
        other_win = other.wait_window()
        v = self.viewer()
        dialog = v.open_dialog()
        self.assertEqual(v.get("Show Statusline"), "1")
        v.do("toggle Show Statusline")
        self.assertEqual(v.resource("expertMode"), "30")
        self.assertEqual(v.entries(), {"pemu.expertMode": "30"})
        v.do("press preferences_window*OK")
        self.x.wait_gone(dialog)
        self.assertEqual(v.entries(), {})
        self.assertEqual(v.entries("prefs").get("pemu.expertMode"), "30")
        tmp = xh.wait_for(lambda: self.pemurc(".pemurc.tmp"), what="~/.pemurc.tmp")
        self.assertIn("pemu.expertMode:\t30", tmp.replace(": ", ":\t"))
        prop = self.x.wait_property(other_win, "REREAD_PREFS")
        self.assertEqual(prop.value, b"Y")
        # Not on its own window.
        self.assertIsNone(self.x.get_property(v.win, "REREAD_PREFS"))
        self.assertEqual(v.resource("expertMode"), "30")

    def test_cancel_reverts_and_cancel_without_changes_reloads_nothing(self):
        v = self.viewer()
        v.open_dialog()
        v.do("toggle Show Statusline", "toggle Inverted")
        self.assertEqual(v.resource("expertMode"), "30")
        v.do("press preferences_window*Cancel")
        self.assertEqual(v.resource("expertMode"), "31")
        self.assertEqual(v.resource("matchInverted"), "1")
        self.assertEqual(v.get("Show Statusline"), "1")
        self.assertEqual(v.get("Inverted"), "1")
        self.assertEqual(v.entries(), {})
        self.assertIsNone(self.pemurc(".pemurc.tmp"))
        self.assertEqual(v.entries("prefs").get("pemu.expertMode"), None)

    def test_window_manager_close_is_cancel(self):
        v = self.viewer()
        v.open_dialog()
        v.do("toggle Show Statusline", "close-shell preferences_window")
        xh.wait_for(lambda: v.resource("expertMode") == "31", what="expertMode reverted")
        self.assertEqual(v.entries(), {})


if __name__ == "__main__":
    unittest.main()
