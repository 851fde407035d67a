"""The file selector as a user meets it: pemu started without a file asks
for one; a name typed into the dialog opens, a file that is no DVI file
gives an error and the dialog stays; Cancel and the window manager's close
end pemu with status 0; Ctrl-o asks again from the directory last taken."""

import os
import re
import unittest

import dvigen as dv
import xharness as xh

TITLE = "Pemu: Open file"


class FileSelector(xh.PemuTestCase):
    def document(self, name):
        doc = dv.DviWriter()
        for i in range(2):
            doc.page(i + 1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(20))
        return self.write_dvi(doc, name)

    def start_alone(self, expect_status=None):
        self.pemu = self.start_pemu("-q", texmf=self.font_tree(), expect_status=expect_status)
        return self.x.wait_window(title=TITLE, instance=None, wm_class=None)

    def enter(self, dialog, text):
        self.x.focus(dialog)
        # The field holds the directory or the file the list chose: empty it.
        self.x.key(dialog, "End")
        self.x.run("xdotool", "key", "--repeat", "150", "--delay", "0", "BackSpace")
        self.x.type_text(dialog, text)
        self.x.key(dialog, "Return")

    def test_a_typed_name_opens_in_the_dialogs_directory(self):
        self.document("first.dvi")
        with open(self.path("notes.txt"), "w") as f:
            f.write("not a DVI file\n")
        dialog = self.start_alone()
        self.enter(dialog, os.path.join(self.tmp, "notes.txt"))
        error = self.x.wait_popup("Pemu Error")
        self.assertTrue(self.x.find_windows(title=TITLE))  # the dialog stays
        self.x.key(error, "Return")
        self.x.wait_gone(error)
        # A name without directory: the dialog's directory (the one it was
        # started in) is taken, not the process's.
        self.enter(dialog, "first.dvi")
        self.pemu.wait_window(title=re.compile(r"^pemuk:  first   \(2 pages\)$"))
        self.assertEqual(self.x.find_windows(title=TITLE), [])

    def test_cancel_and_close_end_pemu_with_status_0(self):
        dialog = self.start_alone(expect_status=0)
        self.x.key(dialog, "Escape")
        self.assertEqual(self.pemu.wait_exit(), 0)
        dialog = self.start_alone(expect_status=0)
        self.x.send_delete(dialog)
        self.assertEqual(self.pemu.wait_exit(), 0)

    def test_ctrl_o_starts_in_the_directory_last_taken(self):
        os.makedirs(self.path("sub"))
        self.document(os.path.join("sub", "second.dvi"))
        first = self.document("first.dvi")
        dialog = self.start_alone()
        self.enter(dialog, os.path.join(self.tmp, "sub", "second.dvi"))
        win = self.pemu.wait_window(title=re.compile(r"^pemuk:  second"))
        self.x.key(win, "ctrl+o")
        dialog = self.x.wait_window(title=TITLE, instance=None, wm_class=None)
        self.enter(dialog, "second.dvi")  # still in sub/
        self.x.wait_gone(dialog)
        self.x.key(win, "ctrl+o")
        dialog = self.x.wait_window(title=TITLE, instance=None, wm_class=None)
        self.x.key(dialog, "Escape")  # only hides it
        self.x.wait_gone(dialog)
        self.assertTrue(self.pemu.running())
        self.x.key(win, "ctrl+o")
        dialog = self.x.wait_window(title=TITLE, instance=None, wm_class=None)
        self.enter(dialog, first)
        self.pemu.wait_window(title=re.compile(r"^pemuk:  first"))


if __name__ == "__main__":
    unittest.main()
