"""Printing and saving jobs run in the real event loop by print-job-driver:
the dvips command lines, what dvips reads, the print log's texts, ps2pdf for
real, DVI saves, Cancel, the automatic close, and output files that only
replace their targets when the job succeeded."""
import json
import os
import stat
import subprocess
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh
from driverproc import LineDriver

DRIVER = os.path.join(os.environ.get("PEMU_BUILD_DIR", ""), "tests", "services", "print-job-driver")

PS = b"%!PS-Adobe-2.0\n%%Pages: 1\n/Times-Roman findfont 12 scalefont setfont\n72 720 moveto (stand-in) show\nshowpage\n"

# dvips and ps2pdf as the tests need them: each call records its arguments,
# working directory and standard input under STANDIN_DIR; the file "mode"
# there says how the next call behaves.
STANDIN = r'''#!/usr/bin/env python3
import json, os, signal, sys, time
d = os.environ["STANDIN_DIR"]
who = os.path.basename(sys.argv[0])
n = len([f for f in os.listdir(d) if f.endswith(".json")])
rec = os.path.join(d, "%s%d" % (who, n))
mode = open(os.path.join(d, "mode")).read().split() if os.path.exists(os.path.join(d, "mode")) else []
stdin_path = os.readlink("/proc/self/fd/0")
data = sys.stdin.buffer.read() if who == "dvips" else b""
with open(rec + ".stdin", "wb") as f:
    f.write(data)
with open(rec + ".json", "w") as f:
    json.dump({"argv": sys.argv[1:], "cwd": os.getcwd(), "stdin": stdin_path}, f)
if who + ":quiet-fail" in mode:
    sys.exit(3)
sys.stderr.write("This is the stand-in %s\n" % who)
sys.stderr.flush()
if who + ":sleep" in mode:
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    open(rec + ".waiting", "w").close()
    time.sleep(60)
if who + ":utf8" in mode:
    # One byte per write: the reads that the log gets cut characters in two.
    for b in "gr\u00fc\u00dfe \u20ac \u4e2d\n".encode():
        sys.stderr.buffer.write(bytes([b]))
        sys.stderr.flush()
        time.sleep(0.01)
if who + ":hang" in mode:
    signal.signal(signal.SIGINT, lambda *a: (sys.stderr.write("got SIGINT\n"), sys.stderr.flush()))
    open(rec + ".waiting", "w").close()
    while True:
        signal.pause()
if who == "ps2pdf":
    os.execvp("ps2pdf", ["ps2pdf"] + sys.argv[1:])
if not any(a.startswith("-o") for a in sys.argv[1:]):
    sys.stdout.buffer.write(@PS@)
sys.exit(2 if "dvips:fail" in mode else 0)
'''.replace("@PS@", repr(PS))



def temp_files_left(tmpdir):
    """Files in TMPDIR, also in the viewer's own folder there (which lives
    as long as the viewer)."""
    return sorted(os.path.relpath(os.path.join(d, f), tmpdir) for d, _, files in os.walk(tmpdir) for f in files)

class Driver(LineDriver):
    """The job driver, with the print log and the popups it reports."""

    def __init__(self, server, cwd, env):
        super().__init__([DRIVER], server, env=env, cwd=cwd)
        self.wait_line("ready")

    def log(self):
        return json.loads(self.ask("log", "log ")[4:])

    def wait_log(self, condition, what, timeout=xh.DEFAULT_TIMEOUT):
        return xh.wait_for(lambda: (lambda l: l if condition(l) else None)(self.log()), timeout, what=what)

    def popups(self):
        return [json.loads(l[6:]) for l in self.lines if l.startswith("popup ")]


class Jobs(xh.PemuTestCase):
    driver_env = {}

    @classmethod
    def setUpClass(cls):
        xh.require_file(DRIVER, "print-job-driver (build the tests)")
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.records = self.path("records")
        os.makedirs(self.records)
        self.bin = self.path("bin")
        os.makedirs(self.bin)
        for name in ("dvips", "ps2pdf"):
            p = os.path.join(self.bin, name)
            with open(p, "w") as f:
                f.write(STANDIN)
            os.chmod(p, 0o755)
        self.docdir = self.path("doc")
        os.makedirs(self.docdir)
        doc = dv.DviWriter()
        for i in range(6):
            doc.page().special("psfile=\"fig%d.eps\"" % (i % 2)).set_rule(10, 10)
        self.dvi = os.path.join(self.docdir, "doc.dvi")
        self.doc = doc
        doc.write(self.dvi)
        self.work = self.path("work")
        os.makedirs(self.work)
        self.fonts = self.font_tree()
        self.fonts.add_pk("ktest", fg.pattern_font("AB"))
        self.d = Driver(self.x, self.work, dict(self.fonts.env(), STANDIN_DIR=self.records, TMPDIR=self.tmpdir,
                                                **self.driver_env))
        self.addCleanup(self.ends_cleanly)
        self.d.ask("open " + self.dvi, "opened")
        self.d.ask("set dvips " + os.path.join(self.bin, "dvips"), "set")

    def ends_cleanly(self):
        self.d.close()
        self.assertNotIn("Sanitizer", self.d.stderr())
        self.assertEqual(self.d.proc.returncode, 0, self.d.stderr())

    def mode(self, *words):
        with open(os.path.join(self.records, "mode"), "w") as f:
            f.write(" ".join(words))

    def calls(self, who="dvips"):
        out = []
        for name in sorted(os.listdir(self.records)):
            if name.startswith(who) and name.endswith(".json"):
                with open(os.path.join(self.records, name)) as f:
                    out.append(json.load(f))
        return out

    def finished(self):
        return self.d.wait_log(lambda l: l["state"] != 1 and l["close"], "the job's end")

    def test_dvips_command_lines(self):
        self.d.ask("set printer  lpr -Pcolor ", "set")
        self.d.ask("set options -t a4 -x \"a b\"", "set")
        for offset, first, last in ((1, 3, 5), (5, 7, 9)):
            with self.subTest(offset=offset):
                self.d.ask("set offset %d" % offset, "set")
                self.d.ask("print range %d %d" % (first, last), "started")
                log = self.finished()
                call = self.calls()[-1]
                self.assertEqual(call["argv"], ["-t", "a4", "-x", "a b", "-f", "-o!lpr -Pcolor", "-p=3", "-l=5"])
                self.assertEqual((call["cwd"], call["stdin"]), (self.docdir, self.dvi))
                self.assertEqual(log["title"], "Pemuk: Printing")
                self.assertEqual(log["label"], "Automatically close this window when printing finishes")
                self.assertEqual(log["text"], "Calling: `%s -t a4 -x a b -f -o!lpr -Pcolor -p=3 -l=5'\n"
                                 "This is the stand-in dvips\nDone.\n" % os.path.join(self.bin, "dvips"))
                self.assertTrue(log["up"])  # the hang times are negative: it stays

    def test_dvips_that_cannot_run(self):
        # The failed start is the cause, told once; no exit code of a
        # dvips that never ran.
        missing = os.path.join(self.bin, "no-dvips")
        self.d.ask("set dvips " + missing, "set")
        failure = "Execution of \"%s\" failed: No such file or directory.\n" % missing
        for job in ("print all", "save 0 all %s" % os.path.join(self.work, "out.ps"),
                    "save 1 all %s" % os.path.join(self.work, "out.pdf")):
            with self.subTest(job):
                self.d.ask(job, "started")
                log = self.finished()
                self.assertTrue(log["text"].endswith("'\n" + failure), log["text"])
                self.assertEqual(log["text"].count("Execution of"), 1, log["text"])
                self.assertNotIn("exit code", log["text"])
                self.assertIn("bell", self.d.lines)
                self.assertEqual(os.listdir(self.work), [])
                self.d.ask("close", "done")

    def test_printer_command_kept_as_typed_and_bad_ones_refused(self):
        self.d.ask("set printer lpr -P'my printer'", "set")
        self.d.ask("print all", "started")
        self.finished()
        self.assertEqual(self.calls()[-1]["argv"], ["-f", "-o!lpr -P'my printer'"])
        for setting, text in (("printer  \t", "No printer command given"),
                              ("options " + " ".join(["-v"] * 130), "Too many dvips options")):
            with self.subTest(setting):
                self.d.ask("set " + setting, "set")
                self.d.ask("print all", "started")
                xh.wait_for(lambda: any(text in p["text"] for p in self.d.popups()), what=text)
                self.assertEqual(len(self.calls()), 1)
                self.d.ask("set printer lpr", "set")
                self.d.ask("set options -", "set")

    def test_marked_pages_reach_dvips_as_a_temporary_file(self):
        self.d.ask("mark 1,3", "marked")
        tmp = self.d.ask("print marked", "tmpdvi ")[7:]
        self.finished()
        call = self.calls()[-1]
        self.assertEqual(call["stdin"], tmp)
        with open(os.path.join(self.records, "dvips0.stdin"), "rb") as f:
            written = dv.ParsedDvi(f.read())
        self.assertEqual([written.counts(i)[0] for i in range(written.total_pages)], [2, 4])
        self.assertFalse(os.path.exists(tmp))
        self.mode("dvips:fail")
        tmp = self.d.ask("print marked", "tmpdvi ")[7:]
        self.finished()
        self.assertFalse(os.path.exists(tmp), "temporary DVI file kept after a failed run")

    def test_writer_failure_stops_the_job(self):
        self.d.ask("set breaktrailer 1", "set")
        self.d.ask("mark 1", "marked")
        tmp = self.d.ask("print marked", "tmpdvi ")[7:]
        xh.wait_for(lambda: self.d.popups(), what="the popup")
        self.assertEqual(self.d.popups()[-1]["text"],
                         "Could not write the selected pages to %s: DVI file corrupted." % tmp)
        self.assertEqual(self.calls(), [])
        self.doc.write(self.dvi)
        tmp = self.d.ask("save 2 marked %s" % os.path.join(self.work, "out.dvi"), "tmpdvi ")[7:]
        xh.wait_for(lambda: len(self.d.popups()) == 2, what="the second popup")
        self.assertEqual(self.d.popups()[-1], {"kind": 2, "help": "",
                                               "text": "Could not save DVI file to %s: DVI file corrupted." % tmp})
        self.assertEqual(temp_files_left(self.tmpdir), [])
        self.assertEqual(os.listdir(self.work), [])

    def test_postscript_file_replaces_target_only_on_success(self):
        target = os.path.join(self.work, "out.ps")
        self.d.ask("save 0 all %s" % target, "started")
        log = self.finished()
        self.assertTrue(log["text"].endswith("\nCreated Postscript file %s.\n" % target), log["text"])
        self.assertEqual(log["title"], "Pemuk: Saving")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), PS)
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode) & 0o044, 0o044)  # not the temporary's 0600
        with open(target, "wb") as f:
            f.write(b"the user's old file")
        self.mode("dvips:fail")
        self.d.ask("printfile all %s" % target, "started")
        log = self.finished()
        self.assertTrue(log["text"].endswith("\nDvips returned exit code 2.\n"), log["text"])
        self.assertIn("bell", self.d.lines)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the user's old file")
        self.assertEqual(sorted(os.listdir(self.work)), ["out.ps"])

    def test_pdf_through_real_ps2pdf(self):
        xh.require_tool("ps2pdf", "ghostscript")
        target = os.path.join(self.work, "out.pdf")
        self.d.ask("save 1 all %s" % target, "started")
        log = self.d.wait_log(lambda l: l["state"] != 1 and l["close"], "ps2pdf's end")
        self.assertTrue(log["text"].endswith("\nCalling ps2pdf ...\nCreated PDF file %s.\n" % target), log["text"])
        self.assertIn("-Ppdf", self.calls()[-1]["argv"])
        r = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", target],
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(temp_files_left(self.tmpdir), [], "temporary files left")
        self.assertEqual(os.listdir(self.work), ["out.pdf"])

    def test_pdf_job_whose_dvips_fails(self):
        self.d.ask("set ps2pdf " + os.path.join(self.bin, "ps2pdf"), "set")
        self.mode("dvips:fail")
        self.d.ask("save 1 all %s" % os.path.join(self.work, "out.pdf"), "started")
        log = self.finished()
        self.assertTrue(log["text"].endswith("\nPrint process returned exit code 2.\n"), log["text"])
        self.assertIn("bell", self.d.lines)
        self.assertEqual(self.calls("ps2pdf"), [])
        self.assertNotIn("Calling " + os.path.join(self.bin, "ps2pdf"), log["text"])
        self.assertEqual(os.listdir(self.work), [])

    def test_ps2pdf_failing_silently_is_a_failure(self):
        self.d.ask("set ps2pdf " + os.path.join(self.bin, "ps2pdf"), "set")
        self.mode("ps2pdf:quiet-fail")
        self.d.ask("save 1 all %s" % os.path.join(self.work, "out.pdf"), "started")
        log = self.finished()
        self.assertIn("\nCommand exited with error code 3:\n", log["text"])
        self.assertNotIn("Created PDF file", log["text"])
        self.assertIn("bell", self.d.lines)
        self.assertEqual(os.listdir(self.work), [])
        self.assertEqual(temp_files_left(self.tmpdir), [])

    def test_hostile_pdf_name(self):
        xh.require_tool("ps2pdf", "ghostscript")
        self.d.ask("set ps2pdf " + os.path.join(self.bin, "ps2pdf"), "set")
        name = "-x;$(touch P).pdf"
        self.d.ask("save 1 all %s" % name, "started")
        log = self.finished()
        # The log names the file where it is, not as typed.
        self.assertTrue(log["text"].endswith("Created PDF file %s.\n" % os.path.join(self.work, name)), log["text"])
        self.assertTrue(os.path.isfile(os.path.join(self.work, name)))
        self.assertFalse(os.path.exists(os.path.join(self.work, "P")))
        argv = self.calls("ps2pdf")[-1]["argv"]
        self.assertEqual(len(argv), 2)
        self.assertTrue(all(os.path.isabs(a) for a in argv), argv)
        self.assertEqual(os.path.dirname(argv[1]), self.work)

    def test_dvi_save(self):
        target = os.path.join(self.work, "marked.dvi")
        self.d.ask("mark 1,3", "marked")
        tmp = self.d.ask("save 2 marked %s" % target, "tmpdvi ")[7:]
        popup = xh.wait_for(lambda: self.d.popups(), what="the popup")[-1]
        self.assertEqual(popup["kind"], 2)
        self.assertEqual(popup["text"], "Created %s.\nPlease note that the following files are referenced by this "
                         "file, and are needed for displaying or printing it correctly:\nfig1.eps\n\n" % target)
        self.assertIn("distribute all the referenced files", popup["help"])
        with open(target, "rb") as f:
            self.assertEqual(dv.ParsedDvi(f.read()).total_pages, 2)
        self.assertFalse(os.path.exists(tmp))

        plain = dv.DviWriter()
        plain.page().set_rule(5, 5)
        plain_path = os.path.join(self.docdir, "plain.dvi")
        plain.write(plain_path)
        self.d.ask("open " + plain_path, "opened")
        real = os.path.join(self.docdir, "saved.dvi")
        with open(real, "wb") as f:
            f.write(b"old")
        link = os.path.join(self.work, "link.dvi")
        os.symlink(real, link)
        self.d.ask("save 2 all %s" % link, "started")
        xh.wait_for(lambda: len(self.d.popups()) == 2, what="the second popup")
        self.assertEqual(self.d.popups()[-1]["text"], "Created DVI file: %s." % link)
        self.assertTrue(os.path.islink(link))  # the file it names was replaced, not the link
        with open(real, "rb") as f:
            self.assertEqual(dv.ParsedDvi(f.read()).total_pages, 1)

    def test_dvi_save_into_unwritable_directory(self):
        if os.geteuid() == 0:
            target = "/proc/pemu-no-such-dir/out.dvi"  # root writes into read-only directories
        else:
            ro = self.path("ro")
            os.makedirs(ro)
            os.chmod(ro, 0o555)
            self.addCleanup(os.chmod, ro, 0o755)
            target = os.path.join(ro, "out.dvi")
        self.d.ask("save 2 all %s" % target, "started")
        popup = xh.wait_for(lambda: self.d.popups(), what="the popup")[-1]
        self.assertEqual(popup["kind"], 4)
        self.assertTrue(popup["text"].startswith("Creating %s failed: " % target), popup["text"])
        self.assertEqual(temp_files_left(self.tmpdir), [])
        self.assertFalse(os.path.exists(target))

    def test_text_save(self):
        doc = dv.DviWriter()
        doc.define_font(0, "ktest")
        doc.page().font(0).text("AB")
        doc.page().font(0).text("BA")
        path = os.path.join(self.docdir, "text.dvi")
        doc.write(path)
        self.d.ask("open " + path, "opened")
        self.d.ask("mark 1", "marked")
        target = os.path.join(self.work, "out.txt")
        self.d.ask("save 4 marked %s" % target, "started")
        self.assertEqual(self.d.popups()[-1]["text"], "Created text file %s." % target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"BA\n\n")
        self.d.ask("save 3 all %s" % os.path.join(self.work, "no-dir", "out.txt"), "started")
        self.assertEqual([p["text"] for p in self.d.popups()[-2:]],
                         ["Could not open %s for writing: No such file or directory." %
                          os.path.join(self.work, "no-dir", "out.txt"), "Extracting text from DVI file failed!"])

    def test_cancel_interrupts_then_kills(self):
        self.mode("dvips:hang")
        self.d.ask("print all", "started")
        xh.wait_for(lambda: os.path.exists(os.path.join(self.records, "dvips0.waiting")), what="dvips to run")
        self.d.ask("cancel", "done")
        self.d.wait_log(lambda l: "got SIGINT" in l["text"], "dvips to get SIGINT")
        self.assertEqual(self.d.log()["state"], 1)
        self.d.ask("cancel", "done")
        log = self.finished()
        self.assertEqual(log["text"].count("^C"), 2)
        self.assertTrue(log["text"].endswith("\nDvips terminated by signal 9.\n"), log["text"])

    def test_cancel_reaches_ps2pdf(self):
        self.d.ask("set ps2pdf " + os.path.join(self.bin, "ps2pdf"), "set")
        self.mode("ps2pdf:hang")
        self.d.ask("save 1 all %s" % os.path.join(self.work, "out.pdf"), "started")
        xh.wait_for(lambda: os.path.exists(os.path.join(self.records, "ps2pdf1.waiting")), what="ps2pdf to run")
        self.d.ask("cancel", "done")
        self.d.ask("cancel", "done")
        log = self.finished()
        self.assertTrue(log["text"].endswith("^C^C\n%s terminated by signal 9.\n" % os.path.join(self.bin, "ps2pdf")),
                        log["text"])
        self.assertFalse(any("Internal error" in p["text"] for p in self.d.popups()))
        self.assertEqual(os.listdir(self.work), [])
        self.assertEqual(temp_files_left(self.tmpdir), [])

    def test_keep_toggle_makes_the_log_close_itself(self):
        self.d.ask("print all", "started")
        log = self.finished()
        self.assertEqual((log["keep"], log["hang"], log["failhang"]), (False, -1500, -5000))
        self.d.ask("close", "done")
        self.assertFalse(self.d.log()["up"])
        self.d.ask("keep", "done")
        self.assertIn("pref dvipsHangTime 1500", self.d.lines)
        self.assertIn("pref dvipsFailHangTime 5000", self.d.lines)
        self.d.ask("print all", "started")
        self.d.wait_log(lambda l: l["state"] == 2, "the close timer")
        self.d.wait_log(lambda l: not l["up"] and l["state"] == 0, "the log to close itself")



class WindowLog(Jobs):
    """The same jobs reporting into the real print log window."""

    driver_env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

    def setUp(self):
        super().setUp()
        self.d.ask("set window 1", "set")

    def test_print_then_save_texts_and_titles(self):
        self.d.ask("set printer lpr -Plaser", "set")
        self.d.ask("print all", "started")
        log = self.finished()
        self.assertEqual(log["text"], "Calling: `%s -f -o!lpr -Plaser'\nThis is the stand-in dvips\nDone.\n"
                         % os.path.join(self.bin, "dvips"))
        self.assertEqual((log["title"], log["up"], log["keep"]), ("Pemuk: Printing", True, False))
        self.d.ask("close", "done")
        self.assertFalse(self.d.log()["up"])
        out = os.path.join(self.work, "out.ps")
        self.d.ask("save 0 all " + out, "started")
        log = self.finished()
        self.assertEqual(log["title"], "Pemuk: Saving")
        self.assertEqual(log["label"], "Automatically close this window after file has been saved")
        self.assertTrue(log["text"].startswith("Calling: `"), log["text"])  # a fresh log, from the top
        self.assertTrue(log["text"].endswith("\nCreated Postscript file %s.\n" % out), log["text"])

    def test_cancel_ends_dvips_with_sigint(self):
        self.mode("dvips:sleep")
        self.d.ask("print all", "started")
        xh.wait_for(lambda: os.path.exists(os.path.join(self.records, "dvips0.waiting")), what="dvips to run")
        self.d.ask("close", "done")  # ignored while dvips runs
        self.assertTrue(self.d.log()["up"])
        self.d.ask("cancel", "done")
        log = self.finished()
        self.assertTrue(log["text"].endswith("^C\nDvips terminated by signal 2.\n"), log["text"])

    def test_keep_toggle_closes_the_next_log_by_itself(self):
        self.d.ask("print all", "started")
        self.finished()
        self.d.ask("keep", "done")
        self.assertEqual([l for l in self.d.lines if l.startswith("pref ")],
                         ["pref dvipsHangTime 1500", "pref dvipsFailHangTime 5000"])
        self.d.ask("close", "done")
        self.d.ask("print all", "started")
        self.d.wait_log(lambda l: not l["up"] and l["state"] == 0, "the log to close itself")
        self.assertTrue(self.d.log()["keep"])

    def test_a_new_job_is_not_closed_by_the_last_ones_timer(self):
        self.d.ask("set hang 300", "set")
        self.d.ask("set failhang 300", "set")
        self.d.ask("print all", "started")
        self.assertEqual(self.finished()["state"], 2)  # the close timer is armed
        self.mode("dvips:sleep")
        self.d.ask("print all", "started")
        with self.assertRaises(xh.Timeout):
            self.d.wait_log(lambda l: not l["up"] or l["state"] != 1, "the running job's log to go",
                            timeout=1.5)
        self.d.ask("cancel", "done")
        self.finished()

    def test_multibyte_output_reads_back_in_order(self):
        self.mode("dvips:utf8")
        self.d.ask("print all", "started")
        # The driver reports the widget's bytes one by one.
        text = self.finished()["text"].encode("latin-1").decode("utf-8")
        self.assertIn("This is the stand-in dvips\ngr\u00fc\u00dfe \u20ac \u4e2d\n", text)


if __name__ == "__main__":
    unittest.main()
