"""Documents from elsewhere, as a hostile author would make them: pemu under
Xvfb with a real ghostscript. Named pipes where a figure, a header, a link
target, a request or the preferences file is expected; terminal escapes in
the names a document gives; a decompression bomb; a ~/.pemurc that pemu did
not write. Checked on disk and on the process afterwards: the page draws,
the warning is printed once, and a terminate signal ends the viewer within
a second."""

import gzip
import os
import re
import signal
import stat
import time
import unittest

import dvigen as dv
import ghostscript_e2e as ge
import xharness as xh

# A terminate signal ends the viewer at once, in every state: well within
# a second on a quiet machine; the bound leaves room for a loaded one (the
# exit writes ~/.pemurc with fsync).
PROMPT_EXIT = 3.0
LIMIT = 64 << 20


def not_regular(path):
    return 'pemu: Warning: "%s" is not a regular file\n' % path


def link_doc(target, at=(100, 200), size=40):
    """A rule of size pixels whose lower-left corner is at (at), inside a link."""
    doc = dv.DviWriter()
    p = doc.page(1).push().right(ge.px(at[0] - 1)).down(ge.px(at[1] - 1))
    p.special('html:<a href="%s">' % target).set_rule(ge.px(size), ge.px(size)).special("html:</a>").pop()
    return doc


class HostileCase(ge.PostScriptCase):
    def open(self, doc, *options, name="doc.dvi", env=None, init_file=False):
        path = self.path(name)
        doc.write(path)
        pemu = self.start_pemu(*([] if init_file else ["-q"]), "-expertmode", "0", "-s", "1", "-offsets", "0in",
                               "-paper", ge.PAPER, *options, path, env=env)
        return pemu, pemu.wait_window(title=re.compile("^pemuk:"))

    def assert_prompt_exit(self, pemu, sig=signal.SIGTERM):
        # PEMU_TEST_TIMEOUT scales it, as every wait, for slow builds.
        bound = PROMPT_EXIT * xh.DEFAULT_TIMEOUT / 20
        start = time.monotonic()
        pemu.signal(sig)
        self.assertEqual(pemu.wait_exit(timeout=10 * bound), 0, pemu.stderr)
        self.assertLess(time.monotonic() - start, bound, "%s took too long" % sig.name)

    def wait_frame(self, window, w, h, at=ge.AT):
        img = self.x.wait_image(self.area(window), lambda im: ge.ink(im, at[0], at[1]) and
                                ge.ink(im, at[0] + w, at[1] - h), visible=True)
        return img

    def figure_doc(self, name):
        return self.document(ge.PSFILE % name, at=ge.AT)


class NamedPipes(HostileCase):
    def test_pipes_named_by_the_document_are_left_out_and_the_page_draws(self):
        w, h = ge.figure_box_size()
        cases = {
            "figure": (lambda: self.figure_doc("pipe.eps"), "pipe.eps"),
            "compressed figure": (lambda: self.figure_doc("pipe.eps.gz"), "pipe.eps.gz"),
            "header": (lambda: self.document("header=pipe.pro", ge.PSFILE % "fig.eps", at=ge.AT), "pipe.pro"),
        }
        self.write_file("fig.eps", ge.FIGURE)
        for what, (make, name) in cases.items():
            with self.subTest(what):
                fifo = self.path(name)
                os.mkfifo(fifo)
                pemu, window = self.open(make(), name=name + ".dvi")
                pemu.wait_output(not_regular(fifo))
                if what == "header":
                    self.wait_colour(window, ge.BLUE)  # the figure after it
                else:
                    self.wait_frame(window, w, h)
                self.assertEqual(pemu.stderr.count(not_regular(fifo)), 1, pemu.stderr)
                self.assert_prompt_exit(pemu)
                os.unlink(fifo)

    def test_pipes_as_link_target_request_and_preferences(self):
        fifo = self.path("pipe.dvi")
        os.mkfifo(fifo)
        with self.subTest("link target"):
            pemu, window = self.open(link_doc("pipe.dvi"), name="links.dvi")
            self.x.wait_image(self.area(window), lambda im: ge.ink(im, 120, 180), visible=True)
            self.x.click(self.area(window), 120, 180)
            pemu.wait_output(not_regular(fifo))
            self.assert_prompt_exit(pemu)
        with self.subTest("NEWDOC request"):
            pemu, window = self.open(self.document("ps: " + ge.blue_square()))
            self.x.set_property(window.id, "NEWDOC", fifo)
            pemu.wait_output(not_regular(fifo))
            self.x.wait_popup("Pemu Error")
            self.assert_prompt_exit(pemu)
        for name in (".pemurc", ".pemurc.tmp"):
            with self.subTest("~/" + name):
                path = os.path.join(self.home, name)
                os.mkfifo(path)
                pemu, window = self.open(self.document("ps: " + ge.blue_square()), name="prefs.dvi",
                                         init_file=True)
                self.wait_colour(window, ge.BLUE)
                if name == ".pemurc.tmp":
                    self.x.set_property(window.id, "REREAD_PREFS", "Y")
                pemu.wait_output(not_regular(path))
                self.assert_prompt_exit(pemu)
                if name == ".pemurc":  # unchecked, so never replaced (the side file goes after a save)
                    self.assertTrue(os.path.exists(path) and not os.path.isfile(path), "the pipe was replaced")
                if os.path.lexists(path):
                    os.unlink(path)

    def test_terminate_signals_end_the_viewer_with_a_foreign_pemurc(self):
        pemurc = os.path.join(self.home, ".pemurc")
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig.name):
                with open(pemurc, "w") as f:
                    f.write("! my own resources\npemu.shrinkFactor: 2\n")
                pemu, window = self.open(self.document("ps: " + ge.blue_square()), name="own.dvi",
                                         init_file=True)
                self.wait_colour(window, ge.BLUE)
                self.assert_prompt_exit(pemu, sig)
                self.assertIn("The file `%s' was apparently not written by pemu(k): the preferences are not saved."
                              % pemurc, pemu.stderr)
                with open(pemurc) as f:
                    self.assertEqual(f.read(), "! my own resources\npemu.shrinkFactor: 2\n")


class Escapes(HostileCase):
    ESC_NAME = "\x1b]0;owned\x07\x1b[2J"
    SHOWN = "\\033]0;owned\\007\\033[2J"

    def test_names_from_the_document_reach_the_terminal_printable(self):
        name, shown = self.ESC_NAME, self.SHOWN
        cases = (
            ("figure", self.figure_doc(name + ".eps"),
             'pemu: Warning: Could not find graphics file "%s.eps"\n' % shown),
            ("header", self.document("header=%s.pro" % name),
             'pemu: Warning: Could not find graphics file "%s.pro"\n' % shown),
            ("pipe", self.figure_doc(name + "-pipe.eps"),
             'pemu: Warning: "%s/%s-pipe.eps" is not a regular file\n' % (self.tmp, shown)),
        )
        os.mkfifo(self.path(name + "-pipe.eps"))
        for what, doc, expected in cases:
            with self.subTest(what):
                pemu, window = self.open(doc, name=what + ".dvi")
                pemu.wait_output(expected)
                self.assertNotIn("\x1b", pemu.stderr + pemu.stdout)
                self.assertNotIn("\x07", pemu.stderr + pemu.stdout)
                pemu.close()

    def test_link_targets_reach_the_terminal_printable(self):
        pemu, window = self.open(link_doc(self.ESC_NAME + ".dvi"), name="links.dvi")
        self.x.wait_image(self.area(window), lambda im: ge.ink(im, 120, 180), visible=True)
        self.x.click(self.area(window), 120, 180)
        pemu.wait_output(self.SHOWN)
        self.assertNotIn("\x1b", pemu.stderr + pemu.stdout)
        self.assertNotIn("\x07", pemu.stderr + pemu.stdout)


def as_nobody():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


class PrivateFolder(HostileCase):
    x_per_test = True  # one test ends its X server

    def setUp(self):
        super().setUp()
        # TMPDIR as /tmp is: everybody's, sticky.
        os.chmod(self.tmp, 0o755)
        os.chmod(self.tmpdir, 0o1777)

    def folders(self):
        """The viewers' own folders (the ghostscript child's are tested with the child)."""
        return sorted(os.path.join(self.tmpdir, n) for n in os.listdir(self.tmpdir)
                      if not n.startswith("pemu-gs-"))

    def copy_of(self, pemu):
        """The viewer's temporary copy of its DVI file, from its descriptors."""
        def found():
            for fd in os.listdir("/proc/%d/fd" % pemu.pid):
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (pemu.pid, fd))
                except OSError:
                    continue
                if target.startswith(self.tmpdir + "/"):
                    return target
            return None
        return xh.wait_for(found, what="the temporary copy")

    def attempt(self, action):
        """What another user's process gets when it tries action: None, or the error."""
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            try:
                as_nobody()
                action()
                os.write(w, b"done")
            except OSError as e:
                os.write(w, type(e).__name__.encode())
            os._exit(0)
        os.close(w)
        os.waitpid(pid, 0)
        with os.fdopen(r, "rb") as f:
            return f.read().decode()

    def test_each_viewer_keeps_its_files_in_a_folder_of_its_own(self):
        doc = self.document("ps: " + ge.blue_square())
        a, _ = self.open(doc, name="a.dvi")
        b, _ = self.open(doc, name="b.dvi")
        copies = [self.copy_of(a), self.copy_of(b)]
        folders = [os.path.dirname(c) for c in copies]
        self.assertNotEqual(folders[0], folders[1])
        for folder in folders:
            self.assertNotEqual(folder, self.tmpdir)
            st = os.lstat(folder)
            self.assertEqual((stat.S_ISDIR(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid),
                             (True, 0o700, os.getuid()))
        self.assertEqual(self.folders(), sorted(folders))
        if os.getuid() == 0:
            # Another user can neither see nor touch what is in them.
            with open(copies[0], "rb") as f:
                before = f.read()
            self.assertEqual(self.attempt(lambda: os.listdir(folders[0])), "PermissionError")
            self.assertEqual(self.attempt(lambda: open(copies[0], "r+b").write(b"x")), "PermissionError")
            self.assertEqual(self.attempt(lambda: open(os.path.join(folders[1], "planted"), "w")),
                             "PermissionError")
            with open(copies[0], "rb") as f:
                self.assertEqual(f.read(), before)
        # Each folder goes with its viewer: at a terminate signal, and at an
        # exit for a lost X connection.
        self.assert_prompt_exit(a)
        self.assertEqual(self.folders(), [folders[1]])
        self.x.stop()
        self.assertNotEqual(b.wait_exit(), 0)
        self.assertEqual(self.folders(), [])


class SideFile(HostileCase):
    def test_reread_takes_only_what_the_preferences_dialog_writes(self):
        side = os.path.join(self.home, ".pemurc.tmp")
        with open(side, "w") as f:
            f.write("pemu.allowShell:\tTrue\npemu*allowShell:\tTrue\npemu.unknownThing:\t1\n"
                    "pemu.shrinkFactor:\t3\n")
        pemu, window = self.open(self.document("ps: " + ge.blue_square()), "-debug", "client", init_file=True)
        self.wait_colour(window, ge.BLUE)
        self.x.set_property(window.id, "REREAD_PREFS", "Y")
        pemu.wait_output("CLIENT: atom_reread_prefs()")
        self.assert_prompt_exit(pemu)
        with open(os.path.join(self.home, ".pemurc")) as f:
            saved = f.read()
        self.assertIn("\npemu.shrinkFactor:\t3\n", saved)
        self.assertNotIn("allowShell", saved)
        self.assertNotIn("unknownThing", saved)


STANDIN_GUNZIP = """#!/bin/sh
# Holds its output until the test lets it go, then writes without end.
while [ ! -e "%s" ]; do sleep 0.02; done
exec cat /dev/zero
"""


class DecompressionBomb(HostileCase):
    def largest_temp_file(self):
        sizes = [os.lstat(os.path.join(d, f)).st_size for d, _, fs in os.walk(self.tmpdir) for f in fs]
        return max(sizes, default=0)

    def test_a_small_figure_that_decompresses_to_gigabytes_stops_at_the_limit(self):
        self.write_file("bomb.eps.gz", gzip.compress(b"%!PS\n" + bytes(LIMIT + (16 << 20)), compresslevel=1))
        w, h = ge.figure_box_size()
        pemu, window = self.open(self.figure_doc("bomb.eps.gz"))
        largest = [0]

        def warned():
            largest[0] = max(largest[0], self.largest_temp_file())
            return "is larger than" in pemu.stderr
        xh.wait_for(warned, what="the warning")
        self.assertIn('pemu: Warning: Graphics file "%s" is larger than 64 MB when decompressed: not shown\n'
                      % self.path("bomb.eps.gz"), pemu.stderr)
        self.assertLessEqual(largest[0], LIMIT)
        self.wait_frame(window, w, h)
        self.assertLess(self.largest_temp_file(), 1 << 20, "the cut-off figure was kept")
        self.assertEqual(pemu.stderr.count("is larger than"), 1)
        self.assert_prompt_exit(pemu)

    def test_the_viewer_goes_on_while_the_decompressor_works(self):
        bin_dir = self.path("bin")
        os.makedirs(bin_dir)
        release = self.path("release")
        with open(os.path.join(bin_dir, "gunzip"), "w") as f:
            f.write(STANDIN_GUNZIP % release)
        os.chmod(os.path.join(bin_dir, "gunzip"), 0o755)
        self.write_file("slow.eps.gz", gzip.compress(ge.FIGURE))
        doc = dv.DviWriter()
        doc.page(1).push().right(ge.px(ge.AT[0] - 1)).down(ge.px(ge.AT[1] - 1)).special(
            ge.PSFILE % "slow.eps.gz").pop()
        doc.page(2).push().right(ge.px(99)).down(ge.px(199)).special("ps: " + ge.blue_square()).pop()
        pemu, window = self.open(doc, env={"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
        self.wait_decompressor(pemu)
        # The next page, drawn while the first one's figure is still coming.
        self.x.key(window, "n")
        self.wait_colour(window, ge.BLUE)
        self.assertFalse(os.path.exists(release))
        with open(release, "w"):
            pass
        pemu.wait_output("is larger than 64 MB when decompressed")
        self.assertLessEqual(self.largest_temp_file(), LIMIT)
        self.assert_prompt_exit(pemu)

    def test_a_terminate_signal_ends_the_viewer_while_the_decompressor_waits(self):
        bin_dir = self.path("bin")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "gunzip"), "w") as f:
            f.write(STANDIN_GUNZIP % self.path("never"))
        os.chmod(os.path.join(bin_dir, "gunzip"), 0o755)
        self.write_file("slow.eps.gz", gzip.compress(ge.FIGURE))
        pemu, window = self.open(self.figure_doc("slow.eps.gz"),
                                 env={"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
        self.wait_decompressor(pemu)
        self.assert_prompt_exit(pemu)
        xh.wait_for(lambda: not self.standins(), what="the decompressor gone with the viewer")

    def standins(self):
        """Processes running the stand-in decompressor."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if self.path("bin").encode() in f.read():
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def wait_decompressor(self, pemu):
        """Until the stand-in decompressor runs as the viewer's child."""
        def running():
            try:
                with open("/proc/%d/task/%d/children" % (pemu.pid, pemu.pid)) as f:
                    children = f.read().split()
                for c in children:
                    with open("/proc/%s/cmdline" % c, "rb") as f:
                        if f.read().split(b"\0")[1:2] == [os.path.join(self.path("bin"), "gunzip").encode()]:
                            return True
            except OSError:
                pass
            return False
        xh.wait_for(running, what="the decompressor")


if __name__ == "__main__":
    unittest.main()
