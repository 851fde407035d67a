"""What a key press costs the viewer, over thousands of them: pemu under
Xvfb on the tutorial, real keys (XTEST) over the page's clip window, the
viewer's processor time and memory read from /proc between blocks of keys.
A key that does nothing must cost the same at the end as at the start, and
the page keys of the clip window must still work after them."""

import os
import re
import unittest

import xharness as xh

DEBUG_FILES = 0x80000
BLOCKS, KEYS, PARTS = 6, 500, 5
# Keys bound to nothing: the event loop and the toolkit's dispatch alone.
IDLE_KEY = "w"
# A cheap key with an answer: keepPosition toggled, and said so.
ANSWERING_KEY, ANSWER = "k", "position when switching pages"


def cpu_seconds(pid):
    """Processor time spent on the viewer's behalf, in nanoseconds'
    resolution."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


class KeyCost(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_shared("dvi/tutorial.dvi")
        if not os.path.exists("/proc/self/schedstat"):
            self.skipTest("no /proc/PID/schedstat here")

    def start(self):
        # A page far smaller than the window: the pointer rests on the clip
        # window beside it, which gets the keys.
        self.pemu = self.start_pemu("-q", "-expertmode", "0", "-debug", str(DEBUG_FILES), "-s", "16",
                                    "-geometry", "600x500", xh.shared_dvi("tutorial.dvi"))
        self.win = self.pemu.wait_window()
        self.drawn = 0
        self.answers = 0
        self.wait_page(None)
        self.x.move_pointer(self.win, 500, 400)

    def wait_page(self, page):
        """The page drawn next (None: any); its number."""
        regex = re.compile(r"redraw_page: current_page = (\d+)$", re.M)
        found = xh.wait_for(lambda: (lambda m: m if len(m) > self.drawn else None)(regex.findall(self.pemu.stderr)),
                            what="page %s drawn" % page)
        self.drawn = len(found)
        if page is not None:
            self.assertEqual(int(found[-1]), page)
        return int(found[-1])

    def keys_served(self, count):
        """count idle keys, then one that answers on standard output, so
        that all of them are known to be served: the processor seconds."""
        start = cpu_seconds(self.pemu.pid)
        self.x.run("xdotool", "key", "--repeat", str(count), "--delay", "0", IDLE_KEY, timeout=300)
        self.answers += 1
        self.x.key(None, ANSWERING_KEY)
        xh.wait_for(lambda: self.pemu.stdout.count(ANSWER) >= self.answers, timeout=300,
                    what="the keys served")
        return cpu_seconds(self.pemu.pid) - start

    def block(self):
        """KEYS keys in parts: what they cost without the other programs'
        interference (the cheapest part, for all of them) and the resident
        KiB after them."""
        parts = [self.keys_served(KEYS // PARTS) for _ in range(PARTS)]
        return PARTS * min(parts), resident_kib(self.pemu.pid)

    def test_cost_and_memory_stay_flat_and_the_page_keys_work(self):
        self.start()
        memory = [resident_kib(self.pemu.pid)]
        cpu = []
        for i in range(BLOCKS):
            seconds, kib = self.block()
            cpu.append(seconds)
            memory.append(kib)
            # Growth shows early: stop instead of waiting for minutes.
            self.assertLess(cpu[-1], 3 * cpu[0] + 0.5, cpu)
        # Within 30 %, and the few milliseconds that a busy machine adds to
        # any figure this small.
        self.assertLessEqual(cpu[-1], 1.3 * cpu[0] + 0.01, cpu)
        # The sanitizers' allocator hands out fresh memory where the C
        # library's reuses what was freed: there the figures are its own.
        if "ASAN_OPTIONS" not in os.environ:
            first, last = memory[1] - memory[0], memory[-1] - memory[-2]
            self.assertLessEqual(last, 0.3 * first + 64, memory)
        # The clip window's own keys are still there.
        self.x.key(None, "ctrl+End")
        self.wait_page(59)
        self.x.key(None, "ctrl+Home")
        self.wait_page(0)


if __name__ == "__main__":
    unittest.main()
