"""pemu opening DVI files as users meet it: start-up errors, trailers, the
temporary copy, reloading a rewritten file, paper sizes and the real
documents. Each test starts pemu under a private Xvfb and reads what it
prints, shows in its window title and writes."""

import os
import select
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest

PEMU = os.environ.get("PEMU_BINARY", "pemu")
SHARED = os.environ.get("PEMU_SHARED") or os.path.join(
    os.environ.get("PEMU_SOURCE_DIR", "."), "..", "shared")
TIMEOUT = 30

# ---------------------------------------------------------------- DVI files

TEX_NUM, TEX_DEN, SP_PER_PT = 25400000, 473628672, 65536


def dvi(counts=(1, 2, 3), trailer=4, garbage=b"", pre_id=2, post_id=2, mag=1000,
        post_mag=None, pages=None):
    """A DVI file with one page of a rule per entry of counts (its \\count0),
    and a font definition in the postamble; returns the bytes and the bop
    offsets."""
    b = bytearray(struct.pack(">BBIII", 247, pre_id, TEX_NUM, TEX_DEN, mag))
    b += bytes([5]) + b" test"
    bops, previous = [], -1
    for c in counts:
        bops.append(len(b))
        b += struct.pack(">Bi", 139, c) + bytes(36) + struct.pack(">i", previous)
        b += struct.pack(">Bii", 132, SP_PER_PT, 10 * SP_PER_PT) + bytes([140])
        previous = bops[-1]
    post = len(b)
    b += struct.pack(">BiIIIiiHH", 248, previous, TEX_NUM, TEX_DEN,
                     mag if post_mag is None else post_mag,
                     100 * SP_PER_PT, 100 * SP_PER_PT, 1,
                     len(counts) if pages is None else pages)
    b += struct.pack(">BBIIIBB", 243, 0, 0, 10 * SP_PER_PT, 10 * SP_PER_PT, 0, 5) + b"cmr10"
    b += struct.pack(">BIB", 249, post, post_id) + bytes([223]) * trailer + garbage
    return bytes(b), bops


def cut_mid_page(counts):
    data, bops = dvi(counts)
    return data[:bops[-1] + 20]


# ---------------------------------------------------------------- X and pemu

def wait_for(predicate, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class Xserver:
    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("Xvfb did not start")
            chunk = os.read(r, 64)
            if not chunk:
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=self.display)
        wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True,
                                        timeout=TIMEOUT).returncode == 0, "Xvfb on " + self.display)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(TIMEOUT)


class Viewer:
    """One pemu process with its output in files and a TMPDIR of its own."""

    def __init__(self, test, args, cwd):
        self.test = test
        self.tmpdir = tempfile.mkdtemp(prefix="tmp-", dir=cwd)
        self.out_path = os.path.join(cwd, "stdout.txt")
        self.err_path = os.path.join(cwd, "stderr.txt")
        env = dict(os.environ, DISPLAY=test.x.display, TMPDIR=self.tmpdir, HOME=cwd,
                   TEXMFCNF=os.path.join(SHARED, "texmf", "web2c"),
                   TEXMF=os.path.join(SHARED, "texmf"))
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([PEMU, "-q", "-expertmode", "0"] + args, cwd=cwd, env=env,
                                         stdout=out, stderr=err)
        self.window = None

    def stdout(self):
        with open(self.out_path, encoding="latin-1") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="latin-1") as f:
            return f.read()

    def exit_status(self):
        return self.proc.wait(TIMEOUT)

    def xdotool(self, *args):
        r = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.test.x.display),
                           capture_output=True, text=True, timeout=TIMEOUT)
        return r.stdout.strip()

    def title(self):
        if self.window is None:
            found = self.xdotool("search", "--name", "^pemuk:")
            if not found:
                return None
            self.window = found.split()[0]
        return self.xdotool("getwindowname", self.window) or None

    def wait_title(self, expected):
        def matches():
            if self.proc.poll() is not None:
                raise AssertionError("pemu ended: " + self.stderr())
            return self.title() == expected
        wait_for(matches, "title " + expected)

    def wait_stdout(self, text):
        wait_for(lambda: text in self.stdout(), repr(text) + " on standard output; got " + repr(self.stdout()))

    def click(self):
        self.xdotool("mousemove", "--window", self.window, "200", "200", "click", "1")

    def temp_copies(self):
        return [os.path.join(self.tmpdir, n) for n in os.listdir(self.tmpdir) if n.startswith("pemu-")]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(TIMEOUT)


X = None


def setUpModule():
    global X
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        raise unittest.SkipTest("needs Xvfb and xdotool")
    if not os.path.isdir(os.path.join(SHARED, "texmf")):
        raise unittest.SkipTest("needs the shared TeX tree")
    X = Xserver()


def tearDownModule():
    if X is not None:
        X.stop()


class ViewerTest(unittest.TestCase):
    @property
    def x(self):
        return X

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dvi-e2e-")
        self.viewers = []

    def tearDown(self):
        for v in self.viewers:
            if v.proc.poll() is None:
                v.proc.kill()
                v.proc.wait(TIMEOUT)
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start(self, *args):
        v = Viewer(self, list(args), self.dir)
        self.viewers.append(v)
        return v


# ---------------------------------------------------------------- tests

class StartupErrors(ViewerTest):
    def test_files_that_cannot_be_shown_end_with_their_message(self):
        good, _ = dvi()
        cases = [
            ("empty.dvi", b"", "empty.dvi: File has zero size."),
            ("notdvi.dvi", b"%!PS-Adobe-3.0\n", "notdvi.dvi: Not a DVI file."),
            ("mismatch.dvi", dvi(post_mag=2000)[0], "mismatch.dvi: Postamble doesn't match preamble."),
            ("short.dvi", dvi(trailer=3)[0], "short.dvi: DVI file corrupted."),
            ("id.dvi", dvi(pre_id=3)[0], "id.dvi: Wrong version of DVI output for this program."),
            ("endid.dvi", dvi(post_id=5)[0], "endid.dvi: Wrong version of DVI output for this program."),
            ("nopages.dvi", dvi(pages=0)[0], "nopages.dvi: DVI file has no pages."),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                self.write(name, data)
                v = self.start(name)
                self.assertEqual(v.exit_status(), 1)
                self.assertIn("pemu: Fatal error: " + message + "\n", v.stderr())
                self.assertEqual(v.temp_copies(), [])

        os.mkdir(os.path.join(self.dir, "folder.dvi"))
        os.symlink("loop.dvi", os.path.join(self.dir, "loop.dvi"))
        for name, message in [("folder.dvi", "folder.dvi: Is a directory."),
                              ("loop.dvi", "loop.dvi: Too many levels of symbolic links."),
                              ("nothing", "nothing: No such file, and nothing.dvi doesn't exist either.")]:
            with self.subTest(name):
                v = self.start(name)
                self.assertEqual(v.exit_status(), 1)
                self.assertIn("pemu: Fatal error: " + message + "\n", v.stderr())

    @unittest.skipIf(os.geteuid() == 0, "root reads any file")
    def test_unreadable_file_names_the_reason(self):
        path = self.write("secret.dvi", dvi()[0])
        os.chmod(path, 0)
        v = self.start("secret.dvi")
        self.assertEqual(v.exit_status(), 1)
        self.assertIn("pemu: Fatal error: secret.dvi: Permission denied.\n", v.stderr())


class Opening(ViewerTest):
    def test_trailers_and_garbage(self):
        cases = [("four.dvi", dvi(counts=range(1, 5), trailer=4)[0], "four", 4),
                 ("six-hundred.dvi", dvi(counts=range(1, 3), trailer=600)[0], "six-hundred", 2),
                 ("garbage.dvi", dvi(counts=range(1, 8), garbage=bytes(range(256)) * 2)[0],
                  "garbage", 7),
                 ("one.dvi", dvi(counts=[1])[0], "one", 1)]
        for name, data, base, count in cases:
            with self.subTest(name):
                self.write(name, data)
                v = self.start(name)
                v.wait_title("pemuk:  %s   (%d page%s)" % (base, count, "" if count < 2 else "s"))
                self.assertEqual(v.stop(), 0)

    def test_real_documents(self):
        docs = [("tutorial", 60), ("refcard", 4), ("manual-en", 14)]
        for base, count in docs:
            path = os.path.join(SHARED, "dvi", base + ".dvi")
            if not os.path.exists(path):
                self.skipTest("no " + path)
            with self.subTest(base):
                v = self.start(path)
                v.wait_title("pemuk:  %s   (%d pages)" % (base, count))
                self.assertEqual(v.stop(), 0)

    def test_temporary_copy_lives_while_the_document_is_shown(self):
        data, _ = dvi()
        self.write("doc.dvi", data)
        v = self.start("doc.dvi")
        v.wait_title("pemuk:  doc   (3 pages)")
        copies = v.temp_copies()
        self.assertEqual(len(copies), 1)
        self.assertEqual(stat.S_IMODE(os.stat(copies[0]).st_mode), 0o600)
        with open(copies[0], "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(v.stop(), 0)
        self.assertEqual(v.temp_copies(), [])

    def test_no_temporary_copy_with_notempfile(self):
        self.write("doc.dvi", dvi()[0])
        v = self.start("-notempfile", "doc.dvi")
        v.wait_title("pemuk:  doc   (3 pages)")
        self.assertEqual(v.temp_copies(), [])
        self.assertEqual(v.stop(), 0)


class Reloading(ViewerTest):
    def test_reload_signal_takes_the_rewritten_file(self):
        self.write("doc.dvi", dvi()[0])
        v = self.start("doc.dvi")
        v.wait_title("pemuk:  doc   (3 pages)")
        longer, _ = dvi(counts=range(1, 6))
        self.write("doc.dvi", longer)
        v.proc.send_signal(signal.SIGUSR1)
        v.wait_stdout("pemu: File reloaded.\n")
        v.wait_title("pemuk:  doc   (5 pages)")
        with open(v.temp_copies()[0], "rb") as f:
            self.assertEqual(f.read(), longer)
        self.assertEqual(v.stop(), 0)

    def test_truncated_file_keeps_its_pages_until_a_click_finds_it_whole(self):
        old, _ = dvi()
        self.write("doc.dvi", old)
        v = self.start("doc.dvi")
        v.wait_title("pemuk:  doc   (3 pages)")

        self.write("doc.dvi", cut_mid_page(range(1, 6)))
        v.click()
        v.wait_stdout("pemu: File corrupted (click on window to reload) ...\n")
        self.assertEqual(v.title(), "pemuk:  doc   (3 pages)")
        copies = v.temp_copies()
        self.assertEqual(len(copies), 1)
        with open(copies[0], "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertNotIn("File reloaded.", v.stdout())

        self.write("doc.dvi", dvi(counts=range(1, 6))[0])
        v.click()
        v.wait_stdout("pemu: File reloaded.\n")
        v.wait_title("pemuk:  doc   (5 pages)")
        self.assertEqual(v.stop(), 0)

    @unittest.skip("waits for the watch-file timer of the event loop")
    def test_watched_file_reloads_by_itself_once_whole(self):
        self.write("doc.dvi", dvi()[0])
        v = self.start("-watchfile", "0.2", "doc.dvi")
        v.wait_title("pemuk:  doc   (3 pages)")
        self.write("doc.dvi", cut_mid_page(range(1, 6)))
        v.wait_stdout("pemu: File corrupted (will try to reload) ...\n")
        self.assertEqual(v.title(), "pemuk:  doc   (3 pages)")
        self.write("doc.dvi", dvi(counts=range(1, 6))[0])
        v.wait_stdout("pemu: File reloaded.\n")
        v.wait_title("pemuk:  doc   (5 pages)")
        self.assertEqual(v.stop(), 0)


class PaperSizes(ViewerTest):
    def page_sizes(self, v):
        """The default page and window sizes the start-up reports."""
        marker = "globals.page.unshrunk_w: "
        line = wait_for(lambda: next((l for l in v.stderr().splitlines() if marker in l), None),
                        "the page size line")
        return line[line.index(marker):]

    def test_names_in_any_case_forcing_and_dimensions_agree(self):
        self.write("doc.dvi", dvi()[0])
        a4 = "globals.page.unshrunk_w: 4961, h: 7016; window: 4961, 7016"
        letter = "globals.page.unshrunk_w: 5100, h: 6600; window: 5100, 6600"
        for paper, expected in [("a4", a4), ("A4", a4), ("+a4", a4), ("21cmx29.7cm", a4),
                                ("210x297mm", a4), ("Letter", letter), ("8.5x11in", letter)]:
            with self.subTest(paper):
                v = self.start("-debug", "524288", "-paper", paper, "doc.dvi")
                self.assertEqual(self.page_sizes(v), expected)
                self.assertEqual(v.stop(), 0)

    def test_unknown_paper_warns_and_uses_a4(self):
        self.write("doc.dvi", dvi()[0])
        v = self.start("-debug", "524288", "-paper", "quarto", "doc.dvi")
        self.assertEqual(self.page_sizes(v), "globals.page.unshrunk_w: 4961, h: 7016; window: 4961, 7016")
        self.assertIn("Unrecognized value `quarto' for paper type option; using a4 instead.\n"
                      "Possible paper types are:\n    us letter ", v.stderr())
        self.assertEqual(v.stop(), 0)


if __name__ == "__main__":
    unittest.main()
