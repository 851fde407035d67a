"""Clicking links to local files and remote addresses in pemu under Xvfb:
the mailcap viewer and its test get the file's absolute path as one
argument, a hostile name runs nothing, a file without a viewer is reported,
and a remote address reaches the built-in browser list. Skipped while the
viewer does not make links of hyperlink specials."""
import os
import unittest

import dvigen as dv
import xharness as xh
from launch_standins import OPENERS, Standins

DEBUG = str(0x80000 | 0x1000)  # files, htex
HOSTILE = "a;b $(touch PWNED) 'q'.txt"


class LinkClicks(xh.PemuTestCase):
    links_built = None

    def setUp(self):
        super().setUp()
        self.standins = Standins(self.path("bin"), self.path("records"))
        self.addCleanup(self.standins.stop_slow_browsers)

    def click_link(self, target, mailcap=None):
        """Opens a page whose only link (a rule) goes to target and clicks it."""
        if LinkClicks.links_built is False:
            self.skipTest("hyperlinks not built yet")
        doc = dv.DviWriter()
        p = doc.page()
        p.down(dv.pixels_to_dvi(40)).special('html:<a href="%s">' % target)
        p.set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(80)).special("html:</a>")
        env = dict(self.standins.env(), EXTENSIONMAPS=self.path("no.types"), MAILCAPS=self.path("mailcap"))
        with open(self.path("mailcap"), "w") as f:
            f.write(mailcap or "")
        pemu, win = self.open_dvi(doc, "-q", "-expertmode", "0", "-debug", DEBUG, "-s", "1", "-paper", "2x2in",
                                  "-offsets", "0.1in", env=env)
        area = self.x.wait_child(win, min_width=100, min_height=100)
        pemu.wait_output("redraw_page: current_page = 0", stream="stderr")
        # The page has been drawn once the drawing area shows the rule.
        self.x.wait_image(area, lambda im: im.ink(), visible=True)
        LinkClicks.links_built = "adding HREF" in pemu.stderr
        if not LinkClicks.links_built:
            self.skipTest("hyperlinks not built yet")
        # The rule's middle: 0.1in offset, 40 pixels down, 20 high, 80 wide.
        # The link is found by pointer motion: the pointer first leaves the
        # place where the last test left it.
        self.x.move_pointer(area, 5, 5)
        self.x.move_pointer(area, 61 + 40, 61 + 40 - 10)
        self.x.click(area, 61 + 40, 61 + 40 - 10)
        return pemu

    def no_pwned(self):
        for root, dirs, files in os.walk(self.tmp):
            self.assertNotIn("PWNED", files, root)

    def test_a_hostile_file_name_is_one_argument(self):
        target = self.path(HOSTILE)
        open(target, "w").close()
        for row, expected in (("recorder %s", [target]),
                              ("netscape -remote 'openURL(%s,new-window)'",
                               ["-remote", "openURL(%s,new-window)" % target])):
            with self.subTest(row):
                self.standins.clear()
                self.click_link("file:" + HOSTILE, "text/plain; %s; test=tester %%s\n" % row)
                xh.wait_for(lambda: len(self.standins.calls()) == 2, what="the tester and the viewer")
                who = "recorder" if row.startswith("recorder") else "netscape"
                self.assertEqual(self.standins.argvs(), [("tester", [target]), (who, expected)])
                self.no_pwned()

    def test_a_file_without_a_viewer_is_reported(self):
        open(self.path("data.zzz"), "w").close()
        pemu = self.click_link("data.zzz", "text/plain; recorder %s\n")
        self.x.wait_popup("Pemu Warning")
        self.assertEqual(self.standins.calls(), [])

    def test_a_remote_address_reaches_the_built_in_browser_list(self):
        self.click_link("http://h/a,b")
        xh.wait_for(lambda: len(self.standins.argvs()) == 4, what="the browsers")
        self.assertEqual(self.standins.argvs(),
                         [(opener, ["http://h/a,b"]) for opener in OPENERS] +
                         [("netscape", ["-raise", "-remote", "openURL(http://h/a%2Cb,new-window)"])])


if __name__ == "__main__":
    unittest.main()
