"""The status line in a real window, driven through statusline-driver: what
the field shows, when it clears, what goes to standard output instead, the
page-history click, and the one-shot scroll of a target into view."""

import os
import subprocess
import unittest

import xharness as xh


def driver_binary():
    return os.path.join(os.environ.get("PEMU_BUILD_DIR", "build"), "tests", "gui", "statusline-driver")


class Driver:
    """The driver as a process: one command in, the answer line out."""

    def __init__(self, server):
        self.p = xh.Pemu(server, binary=driver_binary(), stdin=subprocess.PIPE)
        self.seen = 0
        ready = self.wait_line(lambda l: l.startswith("ready "))
        self.own_timers = ready == "ready own-timers"

    def lines(self):
        return self.p.stdout.splitlines()

    def wait_line(self, accept):
        """The first line not yet seen that accept() takes; the lines before
        it count as seen too."""
        def check():
            lines = self.lines()
            for i in range(self.seen, len(lines)):
                if accept(lines[i]):
                    self.seen = i + 1
                    return lines[i]
            if not self.p.running():
                raise AssertionError("driver ended: " + self.p.stderr)
            return None
        return xh.wait_for(check, what="driver answer")

    def ask(self, command):
        """Sends a command; returns (answer, lines printed before it)."""
        start = self.seen
        self.p.proc.stdin.write((command + "\n").encode())
        self.p.proc.stdin.flush()
        answer = self.wait_line(lambda l: l == "done" or l.split(" ")[0] in
                                ("text", "at", "scroll", "pixel", "find", "parent", "heights"))
        return answer, self.lines()[start:self.seen - 1]

    def text(self):
        answer, _ = self.ask("text")
        return answer[len("text ["):-1]

    def wait_text(self, wanted, timeout=xh.DEFAULT_TIMEOUT):
        return xh.wait_for(lambda: self.text() == wanted, timeout, what="status line %r" % wanted)

    def close(self):
        try:
            self.p.proc.stdin.close()
        except OSError:
            pass
        self.p.close()


class StatusLineCase(xh.PemuTestCase):
    screen = (800, 600, 24)

    def setUp(self):
        super().setUp()
        xh.require_file(driver_binary(), "statusline-driver (build the tests)")
        self.d = Driver(self.x)
        self.addCleanup(self.d.close)

    def need_own_timers(self):
        if not self.d.own_timers:
            self.skipTest("the toolkit's timers do not run from the program's event loop")


class Messages(StatusLineCase):
    def test_start_text(self):
        self.assertEqual(self.d.text(), "This is pemuk 4.12.7")

    def test_shown_in_the_field_not_on_standard_output(self):
        _, printed = self.d.ask("print 5 Last page of DVI file")
        self.assertEqual(printed, [])
        self.assertEqual(self.d.text(), "Last page of DVI file")
        # Outside text is shown as it stands, conversions and all.
        self.d.ask("print 0 file%s%d%n.dvi")
        self.assertEqual(self.d.text(), "file%s%d%n.dvi")

    def test_long_text_is_cut_to_512_characters(self):
        text = "".join("%d " % i for i in range(200))[:600]
        self.d.ask("print 0 " + text)
        self.assertEqual(self.d.text(), text[:512])

    def test_append(self):
        cases = [
            # (shown before, pattern, new text, shown after)
            ("   Re-opening file \"a.dvi\" failed!", "Re-opening file", "Re-opening file \"b.dvi\" failed!",
             "Re-opening file \"b.dvi\" failed!"),
            ("Searching on page 3", "- cancelled.", "- cancelled.", "Searching on page 3 - cancelled."),
            ("Opened \"a.dvi\"", "Opened ", "Opened \"b.dvi\"", "Opened \"b.dvi\""),
            ("anything", "", "new", "new"),
            ("x" * 511, "zz", "tail", "x" * 511 + "t"),  # no room for the blank
        ]
        for before, pattern, new, after in cases:
            with self.subTest(before=before[:20], pattern=pattern):
                self.d.ask("print 0 " + before)
                self.d.ask("append 0 %s|%s" % (pattern, new))
                self.assertEqual(self.d.text(), after)

    def test_cleared_after_its_time(self):
        self.need_own_timers()
        self.d.ask("print 1 File reloaded.")
        self.assertEqual(self.d.text(), "File reloaded.")
        self.d.wait_text(" ", timeout=5 + xh.DEFAULT_TIMEOUT)

    def test_a_message_without_time_goes_with_the_earlier_timer(self):
        self.need_own_timers()
        self.d.ask("print 2 first")
        self.d.ask("print 0 second")
        self.assertEqual(self.d.text(), "second")
        self.d.wait_text(" ", timeout=6 + xh.DEFAULT_TIMEOUT)

    def test_erase_empties_now_and_blanks_later(self):
        self.need_own_timers()
        self.d.ask("print 0 something")
        self.d.ask("erase")
        self.assertEqual(self.d.text(), "")
        self.d.wait_text(" ", timeout=9 + xh.DEFAULT_TIMEOUT)


class Hidden(StatusLineCase):
    def test_standard_output_instead(self):
        self.d.ask("print 0 shown")
        self.d.ask("hide")
        cases = [("print 5 Last page of DVI file", ["pemu: Last page of DVI file"]),
                 ("printf 5 ", ["pemu: 7"]),
                 ("print 0 100%s sure", ["pemu: 100%s sure"]),
                 ("append 5 x|y", ["pemu: y"]),
                 ("erase", [])]
        for command, printed in cases:
            with self.subTest(command=command):
                self.assertEqual(self.d.ask(command)[1], printed)
        # The field kept its text, and shows the next message again.
        self.d.ask("show")
        self.assertEqual(self.d.text(), "shown")
        self.assertEqual(self.d.ask("print 0 back")[1], [])
        self.assertEqual(self.d.text(), "back")

    def test_hush_stdout_prints_nothing(self):
        self.d.ask("hide")
        self.d.ask("hush 1")
        for command in ("print 5 Last page of DVI file", "printf 0 ", "append 0 a|b"):
            with self.subTest(command=command):
                self.assertEqual(self.d.ask(command)[1], [])
        self.assertNotIn("pemu:", self.d.p.stdout)


class HistoryClick(StatusLineCase):
    def click_at(self, pos):
        answer, _ = self.d.ask("where %d" % pos)
        _, x, y = answer.split()
        self.x.click("root", int(x) + 2, int(y))
        return int(self.d.wait_line(lambda l: l.startswith("move ")).split()[1])

    def test_click_on_an_entry_walks_the_history(self):
        text = "Page history: 1 2 [3] 4 5"
        self.d.ask("print 0 " + text)
        for entry, steps in (("1", -2), ("2", -1), ("[", 0), ("4", 1), ("5", 2)):
            with self.subTest(entry=entry):
                self.assertEqual(self.click_at(text.index(entry)), steps)

    def test_other_texts_only_show_the_history(self):
        text = "Opened \"a [1] 2 3.dvi\""
        self.d.ask("print 0 " + text)
        self.assertEqual(self.click_at(text.index("3")), 0)


class ScrollIntoView(StatusLineCase):
    def scroll(self):
        answer, _ = self.d.ask("scroll")
        return tuple(int(v) for v in answer.split()[1:])

    def test_target_is_brought_into_view_once(self):
        self.assertEqual(self.scroll(), (0, 0))
        # A box far down and to the right of the page.
        self.d.ask("target 1500 1400 2500 2480")
        x, y = self.scroll()
        self.assertGreater(y, 2000)
        self.assertLessEqual(y, 2480)
        self.assertGreater(x, 1000)
        self.assertLessEqual(x, 1400)
        # The user scrolls up with the bar's arrow.
        answer, _ = self.d.ask("bar")
        _, bx, by = answer.split()
        self.x.click("root", int(bx), int(by), repeat=3)
        xh.wait_for(lambda: self.scroll()[1] < y, what="the view to move up")
        moved = self.scroll()
        # A later automatic scroll (a reload drawing the target again) leaves
        # the user's position alone.
        self.d.ask("again 1500 1400 2500 2480")
        self.assertEqual(self.scroll(), moved)

    def test_visible_target_uses_the_permission_up(self):
        self.d.ask("target 50 10 60 20")
        self.assertEqual(self.scroll(), (0, 0))
        self.d.ask("again 1500 1400 2500 2480")
        self.assertEqual(self.scroll(), (0, 0))

    def test_upwards_and_without_horizontal_requirement(self):
        self.d.ask("target 1500 1400 2500 2480")
        x, _ = self.scroll()
        self.d.ask("target -1 0 120 100")
        self.assertEqual(self.scroll(), (x, 99))


class Helpers(StatusLineCase):
    def test_colour_names(self):
        self.assertEqual(self.d.ask("pixel red")[0], "pixel %d" % 0xff0000)
        self.assertEqual(self.d.ask("pixel no-such-colour")[0], "pixel 0")
        self.d.p.wait_output("String to pixel conversion failed for no-such-colour!\n")

    def test_widgets_by_name(self):
        self.assertEqual(self.d.ask("find drawing")[0], "find drawing")
        self.assertEqual(self.d.ask("find statusline")[0], "find statusline")
        self.assertEqual(self.d.ask("find " + "n" * 2000)[0], "find no")
        popup = self.x.wait_popup("Pemu Error")
        self.assertIsNotNone(popup)

    def test_matching_parent(self):
        # The page's ancestors: the clip window, "mainWindow", "form", "main".
        cases = [("main form", "main"), ("form main", "form"), ("nothing main", "main"),
                 ("nothing", "none"), ("drawing", "drawing")]
        for names, found in cases:
            with self.subTest(names=names):
                self.assertEqual(self.d.ask("parent " + names)[0], "parent " + found)

    def test_adjust_heights(self):
        self.assertEqual(self.d.ask("heights 12 30 20")[0], "heights 30 30 30")


if __name__ == "__main__":
    unittest.main()
