"""Message popups under Xvfb: titles by kind, buttons and keys running their
callbacks, the ten-slot limit, and messages before the window exists."""
import os
import subprocess
import unittest

import xharness as xh
from driverproc import LineDriver

DRIVER = os.path.join(os.environ.get("PEMU_BUILD_DIR", ""), "tests", "gui", "popup-driver")


class Driver(LineDriver):
    """The popup driver: commands in, reported callbacks out."""

    def __init__(self, server):
        super().__init__([DRIVER], server)
        self.wait_line("ready")


class Popups(xh.PemuTestCase):
    x_per_test = True

    @classmethod
    def setUpClass(cls):
        xh.require_file(DRIVER, "popup-driver (build the tests)")
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.driver = Driver(self.x)
        self.addCleanup(self.driver.close)

    def show(self, command):
        line = self.driver.ask(command, "shown")
        return int(line.split()[1]), line.split()[2]

    def click_button(self, n, button):
        x, y = map(int, self.driver.ask("where %d %s" % (n, button), "where").split()[1:])
        self.x.click("root", x, y)

    def test_each_kind_has_its_title(self):
        titles = ["Pemu Question", "Pemu Help", "Pemu Info", "Pemu Warning", "Pemu Error"]
        for kind, title in enumerate(titles):
            n, shown = self.show("show %d message of kind %d" % (kind, kind))
            self.assertEqual(shown, "popup")
            popup = self.x.wait_popup(title)
            self.click_button(n, "OK")
            self.x.wait_gone(popup)

    def test_yes_and_cancel_lead_to_different_callbacks(self):
        n, _ = self.show("choice Really quit?")
        self.x.wait_popup("Pemu Question")
        self.click_button(n, "OK")
        self.driver.wait_line("ok %d" % n)
        n, _ = self.show("choice Really quit?")
        popup = self.x.wait_popup("Pemu Question")
        self.click_button(n, "Cancel")
        self.driver.wait_line("cancel %d" % n)
        self.x.wait_gone(popup)
        outcome = [l for l in self.driver.lines if l.split()[0] in ("pre", "ok", "cancel")]
        self.assertEqual(outcome, ["pre 0", "ok 0", "pre 1", "cancel 1"])

    def test_no_in_the_second_of_two_closes_only_that_one(self):
        first, _ = self.show("choice3 First question")
        second, _ = self.show("choice3 Second question")
        xh.wait_for(lambda: len(self.x.find_windows(title="Pemu Question")) == 2, what="two questions")
        self.click_button(second, "no_button")
        self.driver.wait_line("no %d" % second)
        xh.wait_for(lambda: len(self.x.find_windows(title="Pemu Question")) == 1, what="one question left")
        self.assertNotIn("no %d" % first, self.driver.lines)

    def test_escape_runs_pre_then_cancel(self):
        for command in ("choice Escape me", "nocancel No cancel button"):
            with self.subTest(command=command):
                n, _ = self.show(command)
                popup = self.x.wait_popup("Pemu Question")
                self.assertEqual(self.driver.ask("where %d Cancel" % n, "where"),
                                 "where none" if command.startswith("nocancel") else self.driver.lines[-1])
                self.x.key(popup, "Escape")
                self.x.wait_gone(popup)
                self.driver.wait_line("pre %d" % n)
                if command.startswith("choice"):
                    self.driver.wait_line("cancel %d" % n)

    def test_help_button_opens_a_help_popup(self):
        n, _ = self.show("show 3 help Something went wrong")
        self.x.wait_popup("Pemu Warning")
        self.click_button(n, "Help")
        self.x.wait_popup("Pemu Help")
        self.assertEqual(len(self.x.find_windows(title="Pemu Warning")), 1, "the first popup stays open")

    def test_at_most_ten_then_standard_error(self):
        for i in range(10):
            self.assertEqual(self.show("show 2 message %d" % i)[1], "popup")
        xh.wait_for(lambda: len(self.x.find_windows(title="Pemu Info")) == 10, what="ten popups")
        self.assertEqual(self.show("show 2 the eleventh, 100% sure")[1], "NULL")
        xh.wait_for(lambda: "Pemu Info:\nthe eleventh, 100% sure" in self.driver.stderr(), what="stderr")
        # closing one frees its slot
        self.assertEqual(self.driver.ask("kill 3", "killed"), "killed yes")
        self.assertEqual(self.driver.ask("kill 3", "killed"), "killed no")
        self.assertEqual(self.show("show 2 fits again")[1], "popup")

    def test_killing_runs_no_callback(self):
        n, _ = self.show("choice Going away")
        self.x.wait_popup("Pemu Question")
        self.assertEqual(self.driver.ask("kill %d" % n, "killed"), "killed yes")
        self.x.wait_gone(self.x.find_windows(title="Pemu Question", mapped=False)[0]
                         if self.x.find_windows(title="Pemu Question", mapped=False) else 0)
        self.assertFalse([l for l in self.driver.lines if l.split()[0] in ("pre", "ok", "cancel")])


class BeforeTheWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xh.require_file(DRIVER, "popup-driver (build the tests)")
    def test_standard_error_with_title_and_help(self):
        r = subprocess.run([DRIVER, "--before-window"], capture_output=True, text=True, timeout=20,
                           env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "\nPemu Warning:\nearly 50% message\n"
                                   "---------- helptext ----------\nhelp %s\n"
                                   "---------- end of helptext ----------\n")


if __name__ == "__main__":
    unittest.main()
