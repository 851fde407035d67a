"""The print and save dialogs as a user meets them: pemu under Xvfb on a
12-page document, a stand-in dvips on PATH that records its arguments and a
copy of what it reads, the real ps2pdf; keys and clicks on the dialogs, and
what runs, what is written and what is stored as a preference."""

import json
import os
import stat
import re
import signal
import subprocess
import unittest

import dvigen as dv
import xharness as xh

DEBUG_GUI = str(0x20000)
PAGES = 12

# Records argv, working directory and standard input under STANDIN_DIR; the
# file "mode" there may say "hang" (print, then wait for a signal).
STANDIN = r'''#!/usr/bin/env python3
import json, os, signal, sys
d = os.environ["STANDIN_DIR"]
n = len([f for f in os.listdir(d) if f.endswith(".json")])
rec = os.path.join(d, "dvips%d" % n)
data = sys.stdin.buffer.read()
with open(rec + ".stdin", "wb") as f:
    f.write(data)
with open(rec + ".json", "w") as f:
    json.dump({"argv": sys.argv[1:], "cwd": os.getcwd()}, f)
mode = open(os.path.join(d, "mode")).read() if os.path.exists(os.path.join(d, "mode")) else ""
sys.stderr.write("stand-in dvips \u00e4\u00f6\u00fc\n")
sys.stderr.flush()
if "hang" in mode:
    def interrupted(*_):
        open(rec + ".sigint", "w").close()
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGINT)
    signal.signal(signal.SIGINT, interrupted)
    open(rec + ".waiting", "w").close()
    while True:
        signal.pause()
if not any(a.startswith("-o") for a in sys.argv[1:]):
    sys.stdout.buffer.write(b"%!PS-Adobe-2.0\n%%Pages: 1\n72 720 moveto 100 0 rlineto stroke showpage\n")
'''


def rule_width(page):
    return dv.pixels_to_dvi(4 * (page + 1))


class Controls:
    """A dialog's controls found by their shape: text fields, the toggles in
    the left column, and the two buttons at the bottom."""

    def __init__(self, x, dialog):
        node = x.refresh(dialog)
        leaves = [w for w in node.walk() if w.mapped and not any(c.mapped for c in w.children)]
        left = min(w.abs_x for w in leaves)
        order = lambda w: (w.abs_y, w.abs_x)
        # Text fields: the page fields are narrow, the others wide; the
        # "Browse ..." button lies between.
        self.fields = sorted((w for w in leaves if 28 <= w.height < 38 and w.abs_x - left > 20
                              and (40 < w.width < 60 or w.width > 150)), key=order)
        self.toggles = sorted((w for w in leaves if 20 <= w.height < 28 and w.abs_x - left < 20), key=order)
        self.buttons = sorted((w for w in leaves if w.height >= 38), key=lambda w: w.abs_x)
        # The save dialog's format menu: its label and button in one window at the left.
        menus = [w for w in leaves if w.abs_x - left < 20 and w.height >= 28 and w.width > 150]
        self.menu = menus[0] if menus else None
        self.leaves = leaves


class PrintDialogs(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.records = self.path("records")
        os.makedirs(self.records)
        bindir = self.path("bin")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "dvips"), "w") as f:
            f.write(STANDIN)
        os.chmod(os.path.join(bindir, "dvips"), 0o755)
        self.env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", ""), "STANDIN_DIR": self.records,
                    "PRINTER": "laser"}
        doc = dv.DviWriter()
        for i in range(PAGES):
            doc.page(i + 1).set_rule(dv.pixels_to_dvi(10), rule_width(i))
        self.doc = doc

    def start(self, *options, preferences=False):
        prefs = () if preferences else ("-q",)
        self.pemu, self.win = self.open_dvi(self.doc, *prefs, "-paper", "1x1in", "-debug", DEBUG_GUI, *options,
                                            texmf=self.font_tree(), env=self.env, name="paper.dvi")
        self.dvi = self.path("paper.dvi")
        return self.pemu

    def viewer_keys(self, *keys):
        # Off the viewer, keys go to its shell; a pointer left on a tool-bar
        # button or the menu bar by an earlier click would take them.
        self.x.move_pointer("root", 1000, 700)
        self.x.key(self.win, *keys)

    def open_dialog(self, keys, title):
        self.viewer_keys(keys)
        return self.x.wait_popup(title)

    def set_field(self, dialog, field, text):
        self.x.click(field, 4, field.height // 2)
        self.x.key(dialog, "End", "shift+Home", "BackSpace")
        if text:
            self.x.type_text(dialog, text)

    def calls(self):
        out = []
        for name in sorted(os.listdir(self.records), key=lambda n: (len(n), n)):
            if name.endswith(".json"):
                with open(os.path.join(self.records, name)) as f:
                    call = json.load(f)
                with open(os.path.join(self.records, name[:-5] + ".stdin"), "rb") as f:
                    call["stdin"] = f.read()
                out.append(call)
        return out

    def wait_calls(self, n):
        return xh.wait_for(lambda: (lambda c: c if len(c) >= n else None)(self.calls()), what="%d dvips runs" % n)

    def close_popup(self, title):
        popup = self.x.wait_popup(title)
        self.x.key(popup, "Escape")
        self.x.wait_gone(popup)

    def stored(self, name, value):
        self.pemu.wait_output("storing resource: `pemu.%s: %s'" % (name, value))

    def pages_read(self, data):
        pages = len(dv.ParsedDvi(data).bop_offsets)
        return [[r.w for r in dv.interpret(data, p).rules] for p in range(pages)]

    def test_print_to_the_printer_from_printer_variable(self):
        self.start(preferences=True)
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.x.key(dialog, "Return")
        call = self.wait_calls(1)[0]
        self.assertEqual(call["argv"], ["-f", "-o!lpr -Plaser"])
        self.assertEqual(call["stdin"], open(self.dvi, "rb").read())
        self.x.wait_popup("Pemuk: Printing")
        self.stored("dvipsOptionsString", "")
        self.stored("defaultPrintingTarget", "1")
        self.stored("dvipsPrinterString", "lpr -Plaser")
        self.pemu.stop()
        with open(os.path.join(self.home, ".pemurc")) as f:
            lines = f.read().splitlines()
        for line in ("pemu.dvipsPrinterString:\tlpr -Plaser", "pemu.defaultPrintingTarget:\t1"):
            self.assertIn(line, lines)

    def test_a_printer_variable_that_the_shell_would_run_is_left_out(self):
        self.env["PRINTER"] = "x;touch pwned"
        self.start()
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.close_popup("Pemu Warning")
        self.x.key(dialog, "Return")
        self.assertEqual(self.wait_calls(1)[0]["argv"], ["-f", "-o!lpr"])

    def test_escape_cancel_and_window_close_leave_the_dialogs(self):
        self.start()
        for keys, title in (("ctrl+p", "Print DVI file"), ("ctrl+s", "Save file")):
            with self.subTest(title=title):
                dialog = self.open_dialog(keys, title)
                c = Controls(self.x, dialog)
                self.x.click(c.fields[0], 4, c.fields[0].height // 2)
                self.x.key(dialog, "Escape")  # from inside a text field
                self.x.wait_gone(dialog)
                dialog = self.open_dialog(keys, title)
                cancel = Controls(self.x, dialog).buttons[-1]
                self.x.click(cancel, cancel.width // 2, cancel.height // 2)
                self.x.wait_gone(dialog)
                dialog = self.open_dialog(keys, title)
                self.x.send_delete(dialog)
                self.x.wait_gone(dialog)
        self.assertEqual(self.calls(), [])

    def test_print_to_the_proposed_file(self):
        self.start()
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        c = Controls(self.x, dialog)
        to_file = c.toggles[1]
        self.x.click(to_file, 6, to_file.height // 2)
        self.x.key(dialog, "Return")  # in the file field, which has the focus now
        self.wait_calls(1)
        out = self.path("paper.ps")
        xh.wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0, what="paper.ps")
        self.assertTrue(open(out, "rb").read().startswith(b"%!PS"))
        self.stored("defaultPrintingTarget", "2")

    def test_browse_puts_the_chosen_name_into_the_file_field(self):
        os.makedirs(self.path("out"))
        self.start()
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        c = Controls(self.x, dialog)
        self.x.click(c.toggles[1], 6, c.toggles[1].height // 2)  # File:
        browse = [w for w in c.leaves if w.abs_y == c.fields[1].abs_y and w.abs_x > c.fields[1].abs_x][0]
        self.x.click(browse, browse.width // 2, browse.height // 2)
        chooser = self.x.wait_popup("Pemu: Print to file")
        self.x.key(chooser, "End")
        self.x.run("xdotool", "key", "--repeat", "150", "--delay", "0", "BackSpace")
        self.x.type_text(chooser, self.path("out", "chosen.ps"))
        self.x.key(chooser, "Return")
        self.x.wait_gone(chooser)
        ok = c.buttons[0]
        self.x.click(ok, ok.width // 2, ok.height // 2)
        out = self.path("out", "chosen.ps")
        xh.wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0, what="out/chosen.ps")

    def choose_range(self, dialog, first, last):
        c = Controls(self.x, dialog)
        rng = c.toggles[-1]
        self.x.click(rng, 6, rng.height // 2)
        self.set_field(dialog, c.fields[-2], first)
        self.set_field(dialog, c.fields[-1], last)
        self.x.key(dialog, "Return")

    def test_page_ranges_are_checked_before_dvips_runs(self):
        self.start()
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        for first, last in (("3", "15"), ("5", "2"), ("x", "5"), ("0", "3"), ("1", "99999999999")):
            with self.subTest(first=first, last=last):
                self.choose_range(dialog, first, last)
                self.close_popup("Pemu Error")
        self.choose_range(dialog, "3", "5")
        self.assertEqual(self.wait_calls(1)[0]["argv"], ["-f", "-o!lpr -Plaser", "-p=3", "-l=5"])
        self.assertEqual(len(self.calls()), 1)

    def test_page_number_offset_maps_shown_numbers_to_pages(self):
        self.start()
        self.viewer_keys("5", "shift+p")  # the first page is called 5
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.choose_range(dialog, "7", "9")
        self.assertEqual(self.wait_calls(1)[0]["argv"], ["-f", "-o!lpr -Plaser", "-p=3", "-l=5"])

    def test_marks_switch_the_open_dialog_and_reach_dvips(self):
        self.start()
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        c = Controls(self.x, dialog)
        rng = c.toggles[-1]
        self.x.click(rng, 6, rng.height // 2)
        self.viewer_keys("m")  # marks page 1: the dialog switches to Marked
        self.viewer_keys("n", "n", "m")  # and page 3
        self.x.key(dialog, "Return")
        call = self.wait_calls(1)[0]
        self.assertEqual(call["argv"], ["-f", "-o!lpr -Plaser"])
        self.assertEqual(self.pages_read(call["stdin"]), [[4], [12]])
        self.close_log()
        # Unmarking every page takes the dialog back to the range chosen before.
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.viewer_keys("m")  # page 3 unmarked; page 1 stays marked
        self.viewer_keys("1", "g", "m")
        self.x.key(dialog, "Return")
        self.assertEqual(self.wait_calls(2)[1]["argv"], ["-f", "-o!lpr -Plaser", "-p=1", "-l=1"])

    def close_log(self):
        log = self.x.wait_popup(re.compile("^Pemuk: (Printing|Saving)$"))
        xh.wait_for(lambda: self.pemu.running() and self.calls(), what="the job")
        self.x.key(log, "Return")
        self.x.wait_gone(log)

    def test_save_marked_pages_as_pdf_then_all(self):
        self.start("-xrm", "*defaultSavingFormat: 1")
        self.viewer_keys("ctrl+n", "m")  # pages 1 and 2 marked
        dialog = self.open_dialog("ctrl+s", "Save file")
        self.x.key(dialog, "Return")
        out = self.path("paper_pp.pdf")
        xh.wait_for(lambda: os.path.exists(out) and open(out, "rb").read().startswith(b"%PDF"),
                    timeout=60, what="paper_pp.pdf")
        self.assertEqual(self.pages_read(self.wait_calls(1)[0]["stdin"]), [[4], [8]])
        self.assertEqual(self.calls()[0]["argv"], ["-Ppdf", "-f"])
        self.stored("defaultSavingFormat", "1")
        self.close_log()
        self.viewer_keys("0", "m")  # no marks left
        dialog = self.open_dialog("ctrl+s", "Save file")
        self.x.key(dialog, "Return")
        out = self.path("paper.pdf")
        xh.wait_for(lambda: os.path.exists(out) and open(out, "rb").read().startswith(b"%PDF"),
                    timeout=60, what="paper.pdf")

    def choose_format(self, dialog, index):
        menu = Controls(self.x, dialog).menu
        before = {w.id for w in self.x.tree().children if w.mapped}
        self.x.click(menu, menu.width - 10, menu.height // 2)
        popup = xh.wait_for(lambda: [w for w in self.x.tree().children if w.mapped and w.id not in before
                                     and w.height > 60], what="the format menu")[0]
        # A click that comes before the menu has taken the pointer is lost:
        # click again until the menu goes.
        for attempt in range(10):
            self.x.click(popup, popup.width // 2, popup.height * (2 * index + 1) // 10)
            try:
                self.x.wait_gone(popup, timeout=1)
                return
            except xh.Timeout:
                pass
        self.fail("the format menu stays")

    def test_saving_onto_the_open_file_is_refused(self):
        self.start()
        os.symlink(self.dvi, self.path("link.dvi"))
        before = open(self.dvi, "rb").read()
        dialog = self.open_dialog("ctrl+s", "Save file")
        file_field = Controls(self.x, dialog).fields[0]
        for fmt, name in ((2, "paper.dvi"), (2, "./paper"), (1, "link.dvi"), (0, self.dvi)):
            with self.subTest(name=name):
                self.choose_format(dialog, fmt)
                self.set_field(dialog, file_field, name)
                self.x.key(dialog, "Return")
                self.close_popup("Pemu Error")
        self.assertEqual(self.calls(), [])
        self.assertEqual(open(self.dvi, "rb").read(), before)

    def selected_text(self, select):
        """The text that select() makes the user's selection."""
        xh.require_tool("xclip", "xclip")
        env = dict(os.environ, DISPLAY=self.x.display)
        # A stand-in owner first, so that an old selection is not taken
        # for the new one; it ends when the window takes PRIMARY over.
        subprocess.run(["xclip", "-i", "-selection", "primary"], input=b"\0", timeout=20, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        select()
        text = xh.wait_for(lambda: (lambda r: r.returncode == 0 and r.stdout != b"\0" and r.stdout)(subprocess.run(
            ["xclip", "-o", "-selection", "primary"], capture_output=True, timeout=20, env=env)),
            what="the selected text")
        return text.decode()

    def field_text(self, dialog, field):
        """What a text field shows."""
        def select():
            self.x.click(field, 4, field.height // 2)
            self.x.key(dialog, "End", "shift+Home")
        text = self.selected_text(select)
        self.x.key(dialog, "End")
        return text

    def test_the_pdf_log_names_the_file_written(self):
        xh.require_tool("ps2pdf", "ghostscript")
        self.start("-xrm", "*defaultSavingFormat: 1")
        dialog = self.open_dialog("ctrl+s", "Save file")
        self.x.key(dialog, "Return")
        log = self.x.wait_popup("Pemuk: Saving")
        out = self.path("paper.pdf")
        xh.wait_for(lambda: os.path.exists(out), timeout=60, what="paper.pdf")
        text = max(Controls(self.x, log).leaves, key=lambda w: w.width * w.height)
        expected = "\nCreated PDF file %s.\n" % out
        # All of the log, by four clicks.
        xh.wait_for(lambda: self.selected_text(lambda: self.x.click(text, 20, 20, repeat=4)).endswith(expected),
                    what="the log ending with %r" % expected)

    def wait_dvi(self, name, pages):
        """The file written, its pages, and the one popup that says so:
        Return in the file field starts one job, not a second that asks
        whether to replace what the first wrote."""
        path = self.path(name)

        def written():
            with open(path, "rb") as f:
                return self.pages_read(f.read()) == pages
        xh.wait_for(lambda: os.path.exists(path) and written(), what="%s with pages %r" % (name, pages))
        self.close_popup("Pemu Info")
        self.assertEqual([w.title for w in self.x.toplevels() if w.title.startswith("Pemu ")], [])

    def test_proposed_names_can_be_written_and_follow_the_pages(self):
        self.start()  # in the document's own folder
        dialog = self.open_dialog("ctrl+s", "Save file")
        c = Controls(self.x, dialog)
        self.assertEqual(self.field_text(dialog, c.fields[0]), "paper.ps")
        self.choose_format(dialog, 2)
        self.assertEqual(self.field_text(dialog, c.fields[0]), "paper_copy.dvi")
        self.x.key(dialog, "Return")
        self.wait_dvi("paper_copy.dvi", [[4 * (i + 1)] for i in range(PAGES)])
        self.viewer_keys("ctrl+n", "m")  # pages 1 and 2 marked
        dialog = self.open_dialog("ctrl+s", "Save file")
        c = Controls(self.x, dialog)
        all_pages, marked, page_range = c.toggles[:3]
        # Back with the pages used last: all of them.
        self.assertEqual(self.field_text(dialog, c.fields[0]), "paper_copy.dvi")
        for toggle, name in ((marked, "paper_pp.dvi"), (all_pages, "paper_copy.dvi"),
                             (page_range, "paper_pp.dvi"), (marked, "paper_pp.dvi")):
            self.x.click(toggle, 6, toggle.height // 2)
            self.assertEqual(self.field_text(dialog, c.fields[0]), name)
        self.choose_format(dialog, 0)
        self.assertEqual(self.field_text(dialog, c.fields[0]), "paper_pp.ps")
        self.choose_format(dialog, 2)
        self.x.key(dialog, "Return")
        self.wait_dvi("paper_pp.dvi", [[4], [8]])
        # A name of the user's own stays whatever pages are chosen.
        dialog = self.open_dialog("ctrl+s", "Save file")
        self.set_field(dialog, c.fields[0], "mine.dvi")
        self.x.click(all_pages, 6, all_pages.height // 2)
        self.assertEqual(self.field_text(dialog, c.fields[0]), "mine.dvi")
        self.x.key(dialog, "Return")
        self.wait_dvi("mine.dvi", [[4 * (i + 1)] for i in range(PAGES)])

    def test_an_existing_file_is_replaced_only_when_asked(self):
        self.start()
        self.write_file("paper.ps", b"old")
        dialog = self.open_dialog("ctrl+s", "Save file")
        self.x.key(dialog, "Return")
        self.close_popup("Pemu Question")  # Cancel
        self.x.key(dialog, "Return")
        question = self.x.wait_popup("Pemu Question")
        self.x.key(question, "Return")  # Replace
        xh.wait_for(lambda: open(self.path("paper.ps"), "rb").read().startswith(b"%!PS"), what="paper.ps replaced")
        self.assertEqual(len(self.calls()), 1)

    def test_a_replaced_file_keeps_its_mode_and_a_link_names_its_target(self):
        self.start()
        umask = os.umask(0)
        os.umask(umask)
        os.makedirs(self.path("real"))
        target = self.write_file("real/target.ps", b"old")
        os.symlink(target, self.path("link.ps"))
        self.write_file("private.ps", b"old")
        self.write_file("private.dvi", b"old")
        for name in ("private.ps", "private.dvi", "real/target.ps"):
            os.chmod(self.path(name), 0o600)
        dialog = self.open_dialog("ctrl+s", "Save file")
        file_field = Controls(self.x, dialog).fields[0]
        cases = ((0, "private.ps", "private.ps", 0o600),
                 (2, "private.dvi", self.path("private.dvi"), 0o600),
                 (0, "link.ps", target, 0o600),  # the question names the file really replaced
                 (0, "new.ps", None, 0o666 & ~umask))
        for fmt, name, asked, mode in cases:
            with self.subTest(name=name):
                self.choose_format(dialog, fmt)
                self.set_field(dialog, file_field, name)
                self.x.key(dialog, "Return")
                if asked is not None:
                    self.pemu.wait_output("popup: Pemu Question: %s already exists.\nDo you want to replace it?"
                                          % asked)
                    self.x.key(self.x.wait_popup("Pemu Question"), "Return")  # Replace
                written = os.path.realpath(self.path(name))
                magic = b"\xf7" if name.endswith(".dvi") else b"%!PS"
                def done():
                    with open(written, "rb") as f:
                        return f.read().startswith(magic)
                xh.wait_for(lambda: os.path.exists(written) and done(), what=name + " written")
                self.close_popup("Pemu Info") if name.endswith(".dvi") else self.close_log()
                self.assertEqual(stat.S_IMODE(os.stat(written).st_mode), mode)
                dialog = self.open_dialog("ctrl+s", "Save file")
        self.assertTrue(os.path.islink(self.path("link.ps")), "the link was replaced by a file")

    def test_deleted_file_offers_the_cached_copy(self):
        self.start()
        self.viewer_keys("m")
        os.unlink(self.dvi)
        before = sorted(os.listdir(self.tmpdir))
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.x.key(dialog, "Return")
        self.close_popup("Pemu Question")  # Cancel closes the dialog too
        self.x.wait_gone(dialog)
        self.assertEqual(sorted(os.listdir(self.tmpdir)), before)
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.x.key(dialog, "Return")
        question = self.x.wait_popup("Pemu Question")
        self.x.key(question, "Return")  # Print Copy
        self.assertEqual(self.pages_read(self.wait_calls(1)[0]["stdin"]), [[4]])

    def test_the_log_cancels_keeps_and_closes_itself(self):
        self.start()
        with open(os.path.join(self.records, "mode"), "w") as f:
            f.write("hang")
        save = self.open_dialog("ctrl+s", "Save file")
        dialog = self.open_dialog("ctrl+p", "Print DVI file")
        self.x.key(dialog, "Return")
        log = self.x.wait_popup("Pemuk: Printing")
        xh.wait_for(lambda: os.path.exists(os.path.join(self.records, "dvips0.waiting")), what="dvips waiting")
        # One job at a time: the save is refused while dvips runs.
        self.x.key(save, "Return")
        text = max(Controls(self.x, log).leaves, key=lambda w: w.width * w.height)
        self.x.click(text, 20, 20)
        self.x.key(log, "ctrl+c")
        xh.wait_for(lambda: os.path.exists(os.path.join(self.records, "dvips0.sigint")), what="SIGINT")
        self.assertEqual(len(self.calls()), 1)
        # The hang times are negative: the log stays until the keep toggle is set.
        keep = Controls(self.x, log).toggles[-1]
        self.x.click(keep, 6, keep.height // 2)
        self.stored("dvipsHangTime", "1500")
        self.stored("dvipsFailHangTime", "5000")
        self.x.click(text, 20, 20)
        self.x.key(log, "Return")
        self.x.wait_gone(log)
        os.unlink(os.path.join(self.records, "mode"))
        self.x.key(save, "Return")
        log = self.x.wait_popup("Pemuk: Saving")
        self.wait_calls(2)
        self.x.wait_gone(log, timeout=10)  # closes by itself after 1.5 s


if __name__ == "__main__":
    unittest.main()
