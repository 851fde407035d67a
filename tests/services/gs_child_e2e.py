"""The ghostscript child as a hostile document meets it: pemu under Xvfb
with a real gs. The child has a temporary folder of its own (mode 0700,
inside the user's TMPDIR) as TMPDIR, TMP and TEMP; in safe mode it reads
files anywhere but writes, deletes and renames only there; the folder goes
with the child (a crash, the viewer's SIGTERM or SIGINT). A child that ended
(quit, a closed input, a crash) is started again by the next page with
PostScript, also after going back."""

import os
import re
import signal
import stat
import unittest

import dvigen as dv
import xharness as xh
from ghostscript_e2e import PostScriptCase, blue_square, colour_box, gs_children

RED = (255, 0, 0)
BLUE = (0, 0, 255)


def red_square(size=30):
    return blue_square(size).replace("0 0 1 setrgbcolor", "1 0 0 setrgbcolor")


def child_folder(pid):
    """The TMPDIR, TMP and TEMP that the child was started with."""
    with open("/proc/%d/environ" % pid, "rb") as f:
        env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
    return [env.get(k, b"").decode() for k in (b"TMPDIR", b"TMP", b"TEMP")]


def one_child(pemu):
    return xh.wait_for(lambda: (lambda c: c[0] if len(c) == 1 else None)(gs_children(pemu.pid)),
                       what="one ghostscript child")


class ChildFolder(PostScriptCase):
    def setUp(self):
        super().setUp()
        os.makedirs(self.path("home", ".ssh"))
        self.secret = self.write_file("home/.ssh/id_test", b"PRIVATE KEY\n")
        os.chmod(self.secret, 0o600)
        # What another viewer of the same user keeps in the shared folder.
        self.write_file("tmp/victim", b"keep")
        self.write_file("tmp/pemu-copy.dvi", b"the other viewer's page")

    def hostile(self, tag):
        """PostScript that tries every way out of the child's folder, one by
        one, then writes a probe inside it and says it is done. (A pattern
        of filenameforall reaches into the folders below: a later run
        deletes the probes of those before it, as it may.)"""
        u = self.tmpdir
        attempts = [
            "(%s/written) (w) file dup (x) writestring closefile" % u,
            "(%s/copy) (w) file dup (%s) (r) file 100 string readstring pop writestring closefile" % (u, self.secret),
            "(%s/victim) deletefile" % u,
            "(%s/victim) (%s/renamed) renamefile" % (u, u),
            "(%s/pemu-copy.dvi) (w) file dup (rewritten) writestring closefile" % u,
            # Everything the listing finds, deleted or renamed away.
            "(%s/*) { { deletefile } stopped { pop } if } 1024 string filenameforall" % u,
            "(%s/*) { (%s/gone) { renamefile } stopped { pop pop } if } 1024 string filenameforall" % (u, u),
        ]
        probe = ("null (w) .tempfile closefile dup length 1 sub { 2 copy get 47 eq { exit } if 1 sub } loop "
                 "0 exch getinterval (/probe-%s) concatstrings (w) file dup (inside) writestring closefile" % tag)
        return " ".join("{ %s } stopped pop" % a for a in attempts + [probe]) + " (pemu-test: %s done) = flush" % tag

    def assert_nothing_outside(self):
        folders = [n for n in os.listdir(self.tmpdir) if n.startswith("pemu-gs-")]
        for root, dirs, files in os.walk(self.tmpdir):
            if any(root.startswith(os.path.join(self.tmpdir, f)) for f in folders):
                continue
            for name in ("written", "copy", "renamed", "gone"):
                self.assertNotIn(name, files, "%s made in %s" % (name, root))
        with open(os.path.join(self.tmpdir, "victim"), "rb") as f:
            self.assertEqual(f.read(), b"keep")
        with open(os.path.join(self.tmpdir, "pemu-copy.dvi"), "rb") as f:
            self.assertEqual(f.read(), b"the other viewer's page")
        with open(self.secret, "rb") as f:
            self.assertEqual(f.read(), b"PRIVATE KEY\n")

    def assert_private(self, folder, probes):
        st = os.lstat(folder)
        self.assertTrue(stat.S_ISDIR(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o700)
        self.assertEqual(st.st_uid, os.getuid())
        self.assertEqual(os.path.dirname(folder), self.tmpdir)
        self.assertTrue(os.path.basename(folder).startswith("pemu-gs-"), folder)
        for tag in probes:
            with open(os.path.join(folder, "probe-" + tag), "rb") as f:
                self.assertEqual(f.read(), b"inside")

    def test_writes_stay_inside_its_own_folder_which_goes_with_the_child(self):
        doc = dv.DviWriter()
        doc.page(1).special("! " + self.hostile("header")).special("ps: " + self.hostile("page1"))
        doc.page(2).special("ps: " + self.hostile("page2"))
        pemu, window = self.open(doc)
        pemu.wait_output("gs: pemu-test: page1 done\n", "stdout")
        self.assertIn("gs: pemu-test: header done\n", pemu.stdout)
        pid = one_child(pemu)
        folder, tmp, temp = child_folder(pid)
        self.assertEqual((tmp, temp), (folder, folder))
        self.assert_nothing_outside()
        self.assert_private(folder, ["page1"])
        self.assert_nothing_outside()

        # A crash takes the folder; the next page's child has one of its own.
        os.kill(pid, signal.SIGKILL)
        xh.wait_for(lambda: not os.path.exists(folder), what="the crashed child's folder to go")
        self.x.key(window, "n")
        pemu.wait_output(re.compile("gs: pemu-test: header done\n(.|\n)*gs: pemu-test: header done\n"), "stdout")
        pemu.wait_output("gs: pemu-test: page2 done\n", "stdout")
        second = one_child(pemu)
        self.assertNotEqual(second, pid)
        again = child_folder(second)[0]
        self.assertNotEqual(again, folder)
        self.assert_private(again, ["page2"])
        self.assert_nothing_outside()

        pemu.signal(signal.SIGTERM)
        self.assertEqual(pemu.wait_exit(), 0)
        self.assertFalse(os.path.exists(again))
        self.assertEqual([n for n in os.listdir(self.tmpdir) if n.startswith("pemu-gs-")], [])

    def test_the_folder_goes_when_the_viewer_is_interrupted(self):
        doc = self.document("ps: " + blue_square())
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                pemu, window = self.open(doc)
                self.wait_colour(window, BLUE)
                folder = child_folder(one_child(pemu))[0]
                self.assertTrue(os.path.isdir(folder))
                pemu.signal(sig)
                self.assertEqual(pemu.wait_exit(), 0)
                self.assertFalse(os.path.exists(folder))


class Restart(PostScriptCase):
    """quit on page 1, nothing on page 2, a red mark on page 3."""

    def three_pages(self, ender):
        doc = dv.DviWriter()
        p = doc.page(1)
        p.push().right(dv.pixels_to_dvi(99)).down(dv.pixels_to_dvi(99)).special("ps: " + blue_square())
        if ender:
            p.special("ps: " + ender)
        p.pop()
        doc.page(2).push().right(dv.pixels_to_dvi(99)).down(dv.pixels_to_dvi(99)).set_rule(
            dv.pixels_to_dvi(5), dv.pixels_to_dvi(5)).pop()
        doc.page(3).push().right(dv.pixels_to_dvi(299)).down(dv.pixels_to_dvi(199)).special(
            "ps: " + red_square()).pop()
        return doc

    def drawn(self, pemu, page):
        regex = re.compile(r"FILES: draw_page: page %d drawn$" % page, re.M)
        self.seen = xh.wait_for(lambda: regex.search(pemu.stderr, self.seen), what="page %d drawn" % (page + 1)).end()

    def test_a_child_that_ended_is_started_again_by_the_next_page(self):
        for ender in ("quit", "currentfile closefile", None):
            with self.subTest(ender=ender or "crash"):
                self.seen = 0
                pemu, window = self.open(self.three_pages(ender), "-debug", "files")
                try:
                    pids = []
                    for visit in range(2):
                        self.drawn(pemu, 0)
                        if ender is None:
                            [pid] = gs_children(pemu.pid)
                            os.kill(pid, signal.SIGKILL)
                        xh.wait_for(lambda: gs_children(pemu.pid) == [], what="the child to end on page 1")
                        self.x.key(window, "n")
                        self.drawn(pemu, 1)
                        self.x.key(window, "n")
                        self.drawn(pemu, 2)
                        self.assertEqual(self.wait_colour(window, RED), (300, 200, 329, 229))
                        pids.append(one_child(pemu))
                        # Back to the first page, and on again.
                        self.x.key(window, "p")
                        self.drawn(pemu, 1)
                        self.x.key(window, "p")
                    self.assertNotEqual(pids[0], pids[1])
                finally:
                    pemu.close()  # a failed case leaves no viewer to the next


if __name__ == "__main__":
    unittest.main()
