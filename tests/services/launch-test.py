"""The browser launcher and the viewers of link targets, run by launch-driver
in the real event loop: which browser commands are tried with which
arguments, what a failing list reports, that the viewer never waits for a
browser and keeps no descriptor of it, and that mailcap viewers and tests get
a hostile file name as one argument without running any of it."""
import json
import os
import unittest

import xharness as xh
from driverproc import LineDriver
from launch_standins import OPENERS, Standins

DRIVER = os.path.join(os.environ.get("PEMU_BUILD_DIR", ""), "tests", "services", "launch-driver")

class Driver(LineDriver):
    def __init__(self, test, env):
        super().__init__([DRIVER], test.x, env=env, cwd=test.work)
        self.wait_line("ready")

    def popups(self):
        return [json.loads(l[6:]) for l in self.lines if l.startswith("popup ")]

    def count(self, what):
        return int(self.ask(what, what + " ").split()[1])

    def wait_children_gone(self, timeout=None):
        xh.wait_for(lambda: self.count("children") == 0, timeout or xh.DEFAULT_TIMEOUT, what="the launcher's end")


class Launching(xh.PemuTestCase):
    @classmethod
    def setUpClass(cls):
        xh.require_file(DRIVER, "launch-driver (build the tests)")
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.work = self.path("work")
        self.docs = self.path("docs")
        for d in (self.work, self.docs):
            os.makedirs(d)
        self.standins = Standins(self.path("bin"), self.path("records"))
        self.records = self.standins.records
        self.addCleanup(self.standins.stop_slow_browsers)

    def driver(self, **env):
        base = dict(self.standins.env(), HOME=self.home, EXTENSIONMAPS=self.path("no.types"),
                    MAILCAPS=self.path("mailcap"))
        base.update(env)
        d = Driver(self, base)
        self.addCleanup(self.ends_cleanly, d)
        d.ask("dir " + self.docs + "/", "set")
        return d

    def ends_cleanly(self, d):
        d.close()
        self.assertNotIn("Sanitizer", d.stderr())
        self.assertEqual(d.proc.returncode, 0, d.stderr())

    def calls(self):
        return self.standins.calls()

    def argvs(self):
        return self.standins.argvs()


class Browsers(Launching):
    def test_alternatives_and_where_the_address_goes(self):
        d = self.driver()
        d.ask("browser failbrowser --url=%s --x:crashbrowser:okbrowser -new", "set")
        d.ask("launch http://h/a,b", "launched")
        d.wait_children_gone()
        self.assertEqual(self.argvs(), [("failbrowser", ["--url=http://h/a,b", "--x"]),
                                        ("crashbrowser", ["http://h/a,b"]),
                                        ("okbrowser", ["-new", "http://h/a,b"])])
        self.assertEqual(d.popups(), [])
        statuses = [l for l in d.lines if l.startswith("status ")]
        self.assertEqual(statuses, ["status Trying to launch browser ...", "status Trying to launch browser ... done."])

    def test_all_failing_shows_what_they_wrote(self):
        d = self.driver()
        listing = "failbrowser:crashbrowser %s:nosuchbrowser -x"
        d.ask("browser " + listing, "set")
        d.ask("launch http://h/", "launched")
        popup = xh.wait_for(lambda: d.popups(), what="the warning popup")
        self.assertEqual(len(popup), 1)
        self.assertEqual(popup[0]["kind"], 3)
        self.assertEqual(popup[0]["text"],
                         "failbrowser: cannot reach the display\n"
                         "Command `failbrowser' exited with error status 3\n"
                         "Command `crashbrowser' was ended by signal 15\n"
                         "pemu: Error: Execution of nosuchbrowser failed: No such file or directory\n"
                         "Command `nosuchbrowser' exited with error status 1\n"
                         "pemu: Warning: None of the browser commands in the `browser' resource (%s) worked\n\n"
                         % listing)
        self.assertEqual([who for who, _ in self.argvs()], ["failbrowser", "crashbrowser"])
        # Nothing started: the status line does not say "done".
        self.assertEqual([l for l in d.lines if l.startswith("status ")],
                         ["status Trying to launch browser ...", "status Trying to launch browser ... failed."])

    def test_a_browser_still_running_after_15_seconds_counts_as_started(self):
        d = self.driver()
        before = d.count("fds")
        d.ask("browser slowbrowser:okbrowser", "set")
        d.ask("launch http://h/slow", "launched")
        xh.wait_for(lambda: self.argvs(), what="the slow browser's start")
        # The launcher waits for the browser; the viewer does not.
        self.assertEqual(d.ask("ping", "pong"), "pong")
        self.assertEqual(d.count("children"), 1)
        d.wait_children_gone(timeout=40)
        self.assertEqual(self.argvs(), [("slowbrowser", ["http://h/slow"])])
        self.assertEqual(d.popups(), [])
        # The browser still holds the error pipe; the viewer's end is closed.
        os.kill(self.calls()[0][1]["pid"], 0)
        self.assertEqual(d.count("fds"), before)

    def test_an_address_like_an_option_goes_to_no_browser(self):
        d = self.driver()
        d.ask("browser okbrowser", "set")
        d.ask("launch --remote-debugging-port=9222:x", "launched")
        d.wait_stderr("pemu: Warning: Not a web address, not given to a browser: --remote-debugging-port=9222:x")
        d.ask("launch http://h/after", "launched")
        d.wait_children_gone()
        self.assertEqual(self.argvs(), [("okbrowser", ["http://h/after"])])

    def test_ten_launches_leave_no_descriptors(self):
        d = self.driver()
        before = d.count("fds")
        for i in range(10):
            d.ask("browser " + ("okbrowser" if i % 2 else "failbrowser"), "set")
            d.ask("launch http://h/%d" % i, "launched")
        d.wait_children_gone()
        xh.wait_for(lambda: len(d.popups()) == 5, what="five warnings")
        self.assertEqual(d.count("fds"), before)
        self.assertEqual(len(self.argvs()), 10)

    def test_which_list_is_used(self):
        cases = (({"BROWSER": "okbrowser --env"}, "okbrowser -x %s", ["-x", "http://h/"]),
                 ({"BROWSER": "okbrowser --env"}, "-", ["--env", "http://h/"]),
                 ({"BROWSER": "", "WWWBROWSER": "okbrowser --www"}, "-", ["--www", "http://h/"]))
        for env, resource, expected in cases:
            with self.subTest(env=env, resource=resource):
                self.standins.clear()
                d = self.driver(**env)
                d.ask("browser " + resource, "set")
                d.ask("launch http://h/", "launched")
                d.wait_children_gone()
                self.assertEqual(self.argvs(), [("okbrowser", expected)])
                self.assertNotIn("Info:", "\n".join(d.lines))

    def test_without_a_browser_the_built_in_list_is_used_with_two_notes(self):
        # The desktop's openers all fail here: then come the old browsers.
        d = self.driver()
        d.ask("browser -", "set")
        d.ask("launch http://h/a,b)c", "launched")
        d.wait_children_gone()
        self.assertEqual(self.argvs(), [("xdg-open", ["http://h/a,b)c"]), ("x-www-browser", ["http://h/a,b)c"]),
                                        ("sensible-browser", ["http://h/a,b)c"]),
                                        ("netscape", ["-raise", "-remote", "openURL(http://h/a%2Cb%29c,new-window)"])])
        self.assertEqual([l for l in d.lines if "Info" in l], ["pemu: Info: ", "pemu: Info: "])
        d.wait_stderr("Browser not set (pemu.wwwBrowser, -browser or $BROWSER environment variable).")
        d.wait_stderr("Using built-in default: `xdg-open %s:x-www-browser %s:sensible-browser %s:"
                      "netscape -raise -remote \"openURL(%s,new-window)\":xterm -e lynx %s:xterm -e wget %s'")
        self.assertEqual(d.popups(), [])

    def test_without_a_browser_the_desktops_opener_comes_first(self):
        for opener in OPENERS:
            with self.subTest(opener=opener):
                self.standins.clear()
                for other in OPENERS:
                    self.standins.add(other, acts="failbrowser")
                self.standins.add(opener)
                d = self.driver()
                d.ask("browser -", "set")
                d.ask("launch http://h/x", "launched")
                d.wait_children_gone()
                tried = OPENERS[:OPENERS.index(opener) + 1]
                self.assertEqual(self.argvs(), [(who, ["http://h/x"]) for who in tried])
                self.assertEqual([l for l in d.lines if l.startswith("status ")],
                                 ["status Trying to launch browser ...", "status Trying to launch browser ... done."])
                self.assertEqual(d.popups(), [])


HOSTILE = "a;b $(touch PWNED) 'q'.txt"


class Viewers(Launching):
    def mailcap(self, text):
        with open(self.path("mailcap"), "w") as f:
            f.write(text)

    def no_pwned(self):
        for root, dirs, files in os.walk(self.tmp):
            self.assertNotIn("PWNED", files, root)

    def test_a_hostile_name_is_one_argument_to_the_viewer_and_its_test(self):
        target = os.path.join(self.docs, HOSTILE)
        open(target, "w").close()
        rows = (("recorder %s", [target]),
                ("recorder -remote 'openURL(%s,new-window)'", ["-remote", "openURL(%s,new-window)" % target]),
                ("recorder \"%s\" x", [target, "x"]))
        for command, expected in rows:
            with self.subTest(command):
                self.standins.clear()
                self.mailcap("text/plain; %s; test=tester %%s\n" % command)
                d = self.driver()
                d.ask("program " + HOSTILE, "launched")
                xh.wait_for(lambda: len(self.calls()) == 2, what="the tester and the viewer")
                d.wait_children_gone()
                self.assertEqual(self.argvs(), [("tester", [target]), ("recorder", expected)])
                self.assertEqual(self.calls()[1][1]["cwd"], self.docs)
                self.assertEqual(d.popups(), [])
                self.no_pwned()

    def test_terminal_rows_and_names_not_found(self):
        self.mailcap("text/plain; recorder %s; needsterminal\n")
        d = self.driver()
        d.ask("program -x.txt", "launched")
        xh.wait_for(lambda: self.argvs(), what="xterm")
        self.assertEqual(self.argvs(), [("xterm", ["-e", "recorder", "./-x.txt"])])
        d.wait_stderr("pemu: Warning: Couldn't find file -x.txt; passing to application unchanged.")

    def test_the_first_row_whose_test_passes_wins(self):
        target = os.path.join(self.docs, "t.txt")
        open(target, "w").close()
        self.mailcap("text/plain; okbrowser %s; test=false\nimage/*; failbrowser %s\ntext/*; recorder %s\n")
        d = self.driver()
        d.ask("program t.txt", "launched")
        xh.wait_for(lambda: self.argvs(), what="the viewer")
        d.wait_children_gone()
        self.assertEqual(self.argvs(), [("recorder", [target])])

    def test_no_viewer_pops_up_and_starts_nothing(self):
        target = os.path.join(self.docs, "data.zzz")
        open(target, "w").close()
        self.mailcap("text/plain; recorder %s\n")
        d = self.driver()
        d.ask("program data.zzz", "launched")
        popup = xh.wait_for(lambda: d.popups(), what="the popup")
        self.assertEqual(popup[0]["kind"], 3)
        self.assertEqual(popup[0]["text"], "Could not determine an application for the file %s, MIME type "
                                           "`application/x-unknown'." % target)
        self.assertTrue(popup[0]["help"].startswith("Please assign an application to the MIME type "
                                                    "`application/x-unknown' in your ~/.mailcap file."))
        self.assertTrue(popup[0]["help"].endswith("application/x-unknown; netscape -raise  -remote "
                                                  "'openURL(%s,new-window)'\n\n"))
        self.assertEqual(d.count("children"), 0)
        self.assertEqual(self.calls(), [])

    def test_a_viewer_that_fails_shows_its_error(self):
        target = os.path.join(self.docs, "f.txt")
        open(target, "w").close()
        self.mailcap("text/plain; failbrowser %s\n")
        d = self.driver()
        d.ask("program f.txt", "launched")
        popup = xh.wait_for(lambda: d.popups(), what="the popup")
        self.assertEqual(popup[0]["text"], "Command \"/bin/sh -c failbrowser \"$1\" sh %s\" exited with error "
                                           "code 3\nfailbrowser: cannot reach the display\n\n" % target)

    def test_remote_addresses_go_to_the_browser(self):
        d = self.driver()
        d.ask("browser okbrowser", "set")
        d.ask("program http://h/x.txt", "launched")
        d.wait_children_gone()
        self.assertEqual(self.argvs(), [("okbrowser", ["http://h/x.txt"])])


if __name__ == "__main__":
    unittest.main()
