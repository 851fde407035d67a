"""pemu's status line as users meet it: a reload (SIGUSR1) reports "File
reloaded." in the status line, or on standard output while the line is
hidden, or nowhere with -hushstdout."""

import signal
import subprocess
import unittest

import xharness as xh

# The files debug category: its "Redraw page" lines show that the reload
# has been served.
DEBUG_FILES = "524288"


def own_timers(binary):
    """Whether the program runs its own timer queue (the toolkit's timers
    never fire from pemu's event loop)."""
    symbols = subprocess.run(["nm", binary], capture_output=True, text=True).stdout
    return any(l.split()[-2:] == ["T", "XtAppAddTimeOut"] for l in symbols.splitlines() if l.strip())


def dark_pixels(im):
    """Text pixels inside the field, its shadows left out."""
    inner = im.crop(6, 4, im.width - 12, im.height - 8)
    px = inner.rgb
    return sum(1 for i in range(0, len(px), 3) if px[i] + px[i + 1] + px[i + 2] < 200)


class Reload(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.dvi = xh.shared_dvi("tutorial.dvi")

    def start(self, *args):
        p = self.start_pemu("-not1lib", "-debug", DEBUG_FILES, *args, self.dvi)
        win = p.wait_window()
        return p, win

    def reload(self, p):
        before = p.stderr.count("Redraw page")
        p.signal(signal.SIGUSR1)
        xh.wait_for(lambda: p.stderr.count("Redraw page") > before, what="the reload")

    def statusline(self, win):
        # The bottom-most child as wide as the window and one text line high.
        kids = self.x.find_child(win, width=win.width,
                                 predicate=lambda w: 10 < w.height < 60 and w.abs_y + w.height >= win.abs_y + win.height - 2)
        self.assertTrue(kids, "no status line in the window")
        return kids[0]

    def test_shown_in_the_status_line_and_cleared(self):
        p, win = self.start()
        line = self.statusline(win)
        start = self.x.capture(line)
        self.assertGreater(dark_pixels(start), 20, "the start text is shown")
        self.reload(p)
        shown = self.x.wait_image(line, lambda im: im.rgb != start.rgb and dark_pixels(im) > 20)
        self.assertGreater(dark_pixels(shown), 20)
        self.assertNotIn("File reloaded", p.stdout)
        if own_timers(p.binary):
            self.x.wait_image(line, lambda im: dark_pixels(im) == 0, timeout=10 + xh.DEFAULT_TIMEOUT)

    def test_hidden_status_line_prints_to_standard_output(self):
        p, _ = self.start("-expertmode", "0")
        self.reload(p)
        p.wait_output("pemu: File reloaded.\n", stream="stdout")
        self.assertEqual(p.stdout.count("pemu: "), 1)

    def test_hush_stdout_prints_nowhere(self):
        p, _ = self.start("-expertmode", "0", "-hushstdout")
        self.reload(p)
        self.reload(p)
        self.assertNotIn("pemu:", p.stdout)
        self.assertNotIn("File reloaded", p.stderr)


if __name__ == "__main__":
    unittest.main()
