"""pemu under Xvfb: terminate and reload signals, the watch-file timer, the
widget set's own time-outs, and children that end."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

PEMU = os.environ.get("PEMU_BINARY", "")
SHARED = os.environ.get("PEMU_SHARED", "")
DOCUMENT = os.path.join(SHARED, "dvi", "tutorial.dvi")


def poll_until(predicate, timeout, interval=0.02):
    """Calls predicate until it returns a true value or the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Xvfb:
    """A private X server on a display number of its own choosing."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


class Output:
    """Collects the lines of one stream of a process as they come."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in iter(stream.readline, ""):
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def count(self, pattern):
        with self.lock:
            return sum(1 for line in self.lines if re.search(pattern, line))

    def text(self):
        with self.lock:
            return "\n".join(self.lines)


@unittest.skipUnless(os.access(PEMU, os.X_OK), "PEMU_BINARY not set")
@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
@unittest.skipUnless(os.path.isfile(DOCUMENT), "needs the shared documents")
class SignalsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pemu-signals-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.env = dict(os.environ, DISPLAY=self.x.display, HOME=self.tmp,
                        TEXMFCNF=os.path.join(SHARED, "texmf", "web2c"), TEXMF=os.path.join(SHARED, "texmf"))
        self.env.pop("PEMUDEBUG", None)

    def start(self, *args, command=None, debug=None):
        env = dict(self.env)
        if debug is not None:
            env["PEMUDEBUG"] = str(debug)
        argv = command or [PEMU, "-q", *args]
        # The window of an earlier run may outlive its process for a moment.
        self.assertTrue(poll_until(lambda: self.window_of(None) is None, 10), "an earlier window stays")
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                cwd=self.tmp)
        proc.out = Output(proc.stdout)
        proc.err = Output(proc.stderr)
        self.addCleanup(self.stop, proc)
        self.assertTrue(poll_until(lambda: self.window_of(proc) or proc.poll() is not None, 30)
                        and proc.poll() is None, "pemu did not come up:\n" + proc.err.text())
        return proc

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=30)
        for output, stream in ((proc.out, proc.stdout), (proc.err, proc.stderr)):
            output.thread.join(timeout=30)
            stream.close()

    def window_of(self, proc):
        """The top-level window of the run (one at a time), once it is mapped."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^pemuk: "], env=self.env,
                               capture_output=True, text=True)
        return found.stdout.split()[0] if found.stdout.split() else None

    def ended(self, proc, timeout=10):
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("pemu did not end:\n" + proc.err.text())

    def test_terminate_signals_end_with_status_zero(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(sig.name):
                proc = self.start(DOCUMENT)
                proc.send_signal(sig)
                self.assertEqual(self.ended(proc), 0, proc.err.text())

    def test_three_terminate_signals_give_one_orderly_exit(self):
        proc = self.start(DOCUMENT)
        for _ in range(3):
            proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(proc), 0)
        self.assertNotRegex(proc.err.text(), "Shouldn't happen|Failed assertion|Fatal")

    def test_each_reload_signal_reloads_within_a_second(self):
        proc = self.start("-expertmode", "0", DOCUMENT)
        for n in range(1, 6):
            proc.send_signal(signal.SIGUSR1)
            self.assertTrue(poll_until(lambda: proc.out.count(r"^pemu: File reloaded\.$") >= n, 1.0),
                            f"reload {n} missing:\n{proc.out.text()}\n{proc.err.text()}")
            time.sleep(1.0)  # the signals come a second apart, as a user's script would send them
        self.assertEqual(proc.out.count(r"File reloaded"), 5)

    def test_watched_file_reloads_every_rewrite_without_x_input(self):
        path = os.path.join(self.tmp, "watched.dvi")
        shutil.copy(DOCUMENT, path)
        stamp = int(os.stat(path).st_mtime) - 1000
        os.utime(path, (stamp, stamp))
        proc = self.start("-watchfile", "0.02", "-expertmode", "0", path)
        with open(DOCUMENT, "rb") as f:
            data = f.read()
        for n in range(1, 21):
            # A new file with its own time stamp replaces the old one at once,
            # so that each round is exactly one change.
            fresh = path + ".new"
            with open(fresh, "wb") as f:
                f.write(data)
            os.utime(fresh, (stamp + n, stamp + n))
            os.replace(fresh, path)
            self.assertTrue(poll_until(lambda: proc.out.count(r"^pemu: File reloaded\.$") >= n, 5),
                            f"round {n} not reloaded:\n{proc.out.text()}")
        self.assertEqual(proc.out.count(r"File reloaded"), 20)

    def scroll_bar_arrow(self, window):
        """Screen position of the vertical scroll bar's lower arrow."""
        tree = subprocess.run(["xwininfo", "-id", window, "-tree"], env=self.env, capture_output=True,
                              text=True).stdout
        for w, h, x, y in re.findall(r"\(\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", tree):
            w, h, x, y = int(w), int(h), int(x), int(y)
            if w < 30 and h > 100 and x > 100:
                return x + w // 2, y + h - 6
        self.fail("no vertical scroll bar:\n" + tree)

    def test_widget_set_time_outs_run_through_the_program_queue(self):
        # The scroll bar repeats while its arrow is held: a first delay, then
        # short ones that only the first delay's own procedure adds.
        proc = self.start("-expertmode", "2", "-geometry", "400x300+0+0", DOCUMENT, debug=16)
        window = self.window_of(proc)
        x, y = self.scroll_bar_arrow(window)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], env=self.env, check=True)
        repeats = poll_until(lambda: proc.err.count(r"XtAppAddTimeOut: 50 msecs") >= 3, 10)
        subprocess.run(["xdotool", "mouseup", "1"], env=self.env, check=True)
        self.assertTrue(repeats, proc.err.text()[-3000:])
        self.assertGreaterEqual(proc.err.count(r"XtAppAddTimeOut: 250 msecs"), 1)

    def test_ended_children_are_reaped(self):
        # Children the program inherits have no records; they are reaped all
        # the same, as are the ones it starts without keeping a record.
        marker = os.path.join(self.tmp, "go")
        script = (f'for i in 1 2 3; do (while [ ! -e {marker} ]; do sleep 0.05; done) & done; '
                  f'exec "$0" -q "$1"')
        proc = self.start(command=["sh", "-c", script, PEMU, DOCUMENT])
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
            children = [int(p) for p in f.read().split()]
        self.assertEqual(len(children), 3)
        open(marker, "w").close()

        def gone():
            return all(not os.path.exists(f"/proc/{pid}") for pid in children)

        self.assertTrue(poll_until(gone, 10), "children left as zombies")
        self.assertIsNone(proc.poll())


if __name__ == "__main__":
    unittest.main()
