"""pemu opening DVI files as users meet it: start-up errors, trailers, the
temporary copy, reloading a rewritten file, paper sizes and the real
documents. pemu runs with -expertmode 0, so that the status line's messages
come on standard output."""

import os
import re
import signal
import stat
import unittest

import dvigen as dv
import xharness as xh


def document(pages=3):
    """Pages of one rule each, \\count0 1, 2, ..., with a font definition."""
    w = dv.DviWriter()
    w.define_font(0, "cmr10")
    for _ in range(pages):
        w.page().set_rule(dv.pt(1), dv.pt(10))
    return w


def cut_mid_page(pages):
    """A file of that many pages cut in the middle of its last page, as TeX
    leaves it while it writes."""
    f = document(pages).build()
    return dv.truncate(f.data, keep=f.bop_offsets[-1] + 20)


def title(base, pages):
    return "pemuk:  %s   (%d page%s)" % (base, pages, "" if pages < 2 else "s")


class ViewerTest(xh.PemuTestCase):
    def start(self, *args):
        return self.start_pemu("-q", "-expertmode", "0", *args)

    def show(self, name, *args):
        """pemu on a file of the test directory, once its window is up."""
        p = self.start(*args, name)
        return p, p.wait_window()

    def wait_title(self, p, text):
        return p.wait_window(title=text)

    def temp_folders(self):
        return [os.path.join(self.tmpdir, n) for n in os.listdir(self.tmpdir) if n.startswith("pemu-")]

    def temp_copies(self):
        """The files in the viewer's own temporary folders."""
        return [os.path.join(d, n) for d in self.temp_folders() for n in os.listdir(d)]

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class StartupErrors(ViewerTest):
    def test_files_that_cannot_be_shown_end_with_their_message(self):
        w = document()
        os.mkdir(self.path("folder.dvi"))
        os.symlink("loop.dvi", self.path("loop.dvi"))
        cases = [
            ("empty.dvi", b"", "empty.dvi: File has zero size."),
            ("notdvi.dvi", b"%!PS-Adobe-3.0\n", "notdvi.dvi: Not a DVI file."),
            ("mismatch.dvi", dv.postamble_mismatch(w, "mag"), "mismatch.dvi: Postamble doesn't match preamble."),
            ("short.dvi", dv.short_trailer(w, 3), "short.dvi: DVI file corrupted."),
            ("id.dvi", dv.wrong_id(w, pre=True), "id.dvi: Wrong version of DVI output for this program."),
            ("endid.dvi", dv.wrong_id(w, post=True), "endid.dvi: Wrong version of DVI output for this program."),
            ("nopages.dvi", dv.zero_pages(), "nopages.dvi: DVI file has no pages."),
            ("folder.dvi", None, "folder.dvi: Is a directory."),
            ("loop.dvi", None, "loop.dvi: Too many levels of symbolic links."),
            ("nothing", None, "nothing: No such file, and nothing.dvi doesn't exist either."),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                if data is not None:
                    self.write_file(name, data)
                status, out, err = self.run_pemu("-q", name)
                self.assertEqual(status, 1, err)
                self.assertIn("pemu: Fatal error: " + message + "\n", err)
                self.assertEqual(self.temp_copies(), [])

    @unittest.skipIf(os.geteuid() == 0, "root reads any file")
    def test_unreadable_file_names_the_reason(self):
        os.chmod(self.write_dvi(document(), "secret.dvi"), 0)
        status, out, err = self.run_pemu("-q", "secret.dvi")
        self.assertEqual(status, 1, err)
        self.assertIn("pemu: Fatal error: secret.dvi: Permission denied.\n", err)


class Opening(ViewerTest):
    def test_trailers_and_garbage(self):
        cases = [
            ("four", 4, dict(trailer=4)),
            ("six-hundred", 2, dict(trailer=600)),
            ("garbage", 7, dict(trailer=4, garbage=bytes(range(256)) * 2)),  # lone 223s among it
            ("one", 1, dict()),
        ]
        for base, pages, build in cases:
            with self.subTest(base):
                self.write_dvi(document(pages), base + ".dvi", **build)
                p, win = self.show(base + ".dvi")
                self.wait_title(p, title(base, pages))
                self.assertEqual(p.stop(), 0)

    def test_real_documents(self):
        for base, pages in [("tutorial", 60), ("refcard", 4), ("manual-en", 14)]:
            with self.subTest(base):
                p, win = self.show(xh.shared_dvi(base + ".dvi"))
                self.wait_title(p, title(base, pages))
                self.assertEqual(p.stop(), 0)

    def test_temporary_copy_lives_while_the_document_is_shown(self):
        data = document().data()
        self.write_file("doc.dvi", data)
        p, win = self.show("doc.dvi")
        copies = self.temp_copies()
        self.assertEqual(len(copies), 1)
        self.assertEqual(stat.S_IMODE(os.stat(copies[0]).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.lstat(os.path.dirname(copies[0])).st_mode), 0o700)
        self.assertEqual(self.read(copies[0]), data)
        self.assertEqual(p.stop(), 0)
        self.assertEqual(self.temp_folders(), [])

    def test_no_temporary_copy_with_notempfile(self):
        self.write_dvi(document(), "doc.dvi")
        p, win = self.show("doc.dvi", "-notempfile")
        self.assertEqual(self.temp_copies(), [])
        self.assertEqual(p.stop(), 0)


class Reloading(ViewerTest):
    def test_reload_signal_takes_the_rewritten_file(self):
        self.write_dvi(document(3), "doc.dvi")
        p, win = self.show("doc.dvi")
        self.wait_title(p, title("doc", 3))
        longer = document(5).data()
        self.write_file("doc.dvi", longer)
        p.signal(signal.SIGUSR1)
        p.wait_output("pemu: File reloaded.\n", stream="stdout")
        self.wait_title(p, title("doc", 5))
        self.assertEqual(self.read(self.temp_copies()[0]), longer)
        self.assertEqual(p.stop(), 0)

    def test_truncated_file_keeps_its_pages_until_a_click_finds_it_whole(self):
        old = document(3).data()
        self.write_file("doc.dvi", old)
        p, win = self.show("doc.dvi")
        self.wait_title(p, title("doc", 3))

        self.write_file("doc.dvi", cut_mid_page(5))
        self.x.click(win, 200, 200)
        p.wait_output("pemu: File corrupted (click on window to reload) ...\n", stream="stdout")
        self.assertEqual(self.x.find_windows(title=title("doc", 3), pid=p.pid)[0].id, win.id)
        copies = self.temp_copies()
        self.assertEqual(len(copies), 1)
        self.assertEqual(self.read(copies[0]), old)
        self.assertNotIn("File reloaded.", p.stdout)

        self.write_file("doc.dvi", document(5).data())
        self.x.click(win, 200, 200)
        p.wait_output("pemu: File reloaded.\n", stream="stdout")
        self.wait_title(p, title("doc", 5))
        self.assertEqual(p.stop(), 0)

    def test_watched_file_reloads_by_itself_once_whole(self):
        self.write_dvi(document(3), "doc.dvi")
        p, win = self.show("doc.dvi", "-watchfile", "0.2")
        self.write_file("doc.dvi", cut_mid_page(5))
        p.wait_output("pemu: File corrupted (will try to reload) ...\n", stream="stdout")
        self.wait_title(p, title("doc", 3))
        self.write_file("doc.dvi", document(5).data())
        p.wait_output("pemu: File reloaded.\n", stream="stdout")
        self.wait_title(p, title("doc", 5))
        self.assertEqual(p.stop(), 0)


class PaperSizes(ViewerTest):
    SIZES = re.compile(r"FILES: globals\.page\.unshrunk_w: \d+, h: \d+; window: (\d+), (\d+)\n")

    def test_names_in_any_case_forcing_and_dimensions_agree(self):
        self.write_dvi(document(), "doc.dvi")
        a4, letter = (4961, 7016), (5100, 6600)
        for paper, size in [("a4", a4), ("A4", a4), ("+a4", a4), ("21cmx29.7cm", a4), ("210x297mm", a4),
                            ("Letter", letter), ("8.5x11in", letter), ("+US", letter)]:
            with self.subTest(paper):
                p = self.start("-debug", "files", "-paper", paper, "doc.dvi")
                m = p.wait_output(self.SIZES)
                self.assertEqual((int(m.group(1)), int(m.group(2))), size)
                self.assertEqual(p.stop(), 0)


if __name__ == "__main__":
    unittest.main()
