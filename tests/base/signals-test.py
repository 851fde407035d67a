"""pemu under Xvfb: terminate and reload signals, the watch-file timer, the
widget set's own time-outs, and children that end."""
import os
import re
import shutil
import signal
import time
import unittest

import xharness as xh

RELOADED = re.compile(r"^pemu: File reloaded\.$", re.M)


def reloads(pemu):
    return len(RELOADED.findall(pemu.stdout))


class SignalsTest(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.document = xh.shared_dvi("tutorial.dvi")

    def start(self, *args, env=None, binary=None):
        pemu = self.start_pemu(*args, env=env, binary=binary)
        return pemu, pemu.wait_window()

    def test_terminate_signals_end_with_status_zero(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(sig.name):
                pemu, window = self.start("-q", self.document)
                pemu.signal(sig)
                self.assertEqual(pemu.wait_exit(), 0, pemu.stderr)
                self.x.wait_gone(window)

    def test_three_terminate_signals_give_one_orderly_exit(self):
        pemu, _ = self.start("-q", self.document)
        for _ in range(3):
            pemu.signal(signal.SIGTERM)
        self.assertEqual(pemu.wait_exit(), 0)
        self.assertNotRegex(pemu.stderr, "Shouldn't happen|Failed assertion|Fatal")

    def test_each_reload_signal_reloads_within_a_second(self):
        pemu, _ = self.start("-q", "-expertmode", "0", self.document)
        for n in range(1, 6):
            pemu.signal(signal.SIGUSR1)
            xh.wait_for(lambda: reloads(pemu) >= n, 1.0, what=f"reload {n}")
            time.sleep(1.0)  # the stimulus: signals a second apart, as a user's script sends them
        self.assertEqual(reloads(pemu), 5)

    def test_watched_file_reloads_every_rewrite_without_x_input(self):
        path = self.path("watched.dvi")
        shutil.copy(self.document, path)
        stamp = int(os.stat(path).st_mtime) - 1000
        os.utime(path, (stamp, stamp))
        with open(self.document, "rb") as f:
            data = f.read()
        pemu, _ = self.start("-q", "-watchfile", "0.02", "-expertmode", "0", path)
        for n in range(1, 21):
            # A new file with its own time stamp takes the old one's place at
            # once, so that each round is exactly one change.
            fresh = path + ".new"
            with open(fresh, "wb") as f:
                f.write(data)
            os.utime(fresh, (stamp + n, stamp + n))
            os.replace(fresh, path)
            xh.wait_for(lambda: reloads(pemu) >= n, 5, what=f"reload of round {n}")
        self.assertEqual(reloads(pemu), 20)

    def test_widget_set_time_outs_run_through_the_program_queue(self):
        # A scroll bar repeats while its arrow is held: a first delay, then
        # short ones that only the first delay's own procedure adds.
        pemu, window = self.start("-q", "-expertmode", "2", "-geometry", "400x300+0+0", self.document,
                                  env={"PEMUDEBUG": "16"})
        bar = self.x.wait_child(window, predicate=lambda w: w.width < 30 and w.height > 100 and w.x > 100)
        self.x.button_down("root", bar.abs_x + bar.width // 2, bar.abs_y + bar.height - 6)
        try:
            xh.wait_for(lambda: pemu.stderr.count("XtAppAddTimeOut: 50 msecs") >= 3, what="repeats")
        finally:
            self.x.button_up()
        self.assertIn("XtAppAddTimeOut: 250 msecs", pemu.stderr)

    def test_ended_children_are_reaped(self):
        # Children that the program has no record of (here inherited through
        # exec) are reaped all the same.
        marker = self.path("go")
        script = (f'for i in 1 2 3; do (while [ ! -e {marker} ]; do sleep 0.05; done) & done; '
                  f'exec "$0" -q "$1"')
        pemu, _ = self.start("-c", script, xh.pemu_binary(), self.document, binary="/bin/sh")
        with open(f"/proc/{pemu.pid}/task/{pemu.pid}/children") as f:
            children = [int(p) for p in f.read().split()]
        self.assertEqual(len(children), 3)
        open(marker, "w").close()
        xh.wait_for(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in children), 10,
                    what="the children to be reaped")
        self.assertTrue(pemu.running())


if __name__ == "__main__":
    unittest.main()
