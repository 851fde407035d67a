"""The load-url action in pemu under Xvfb: the address reaches the browser
stand-in, the viewer keeps paging while a browser is tried, ten launches
leave no descriptor open, and a list where nothing works ends in a warning
popup."""
import os
import unittest

import dvigen as dv
import xharness as xh
from launch_standins import OPENERS, Standins

DEBUG_FILES = str(0x80000)
KEYS = ("pemu.mainTranslations: <Key>u: load-url(\"http://h/a,b\")\\n"
        "<Key>v: load-url(http://h/v)\\n<Key>w: load-url(a, b)\\n<Key>x: load-url()")


class Viewer(xh.OutputReader):
    def __init__(self, test, *options):
        self.x = test.x
        doc = dv.DviWriter()
        for i in range(4):
            doc.page().down(dv.pixels_to_dvi(20 + 30 * i)).set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(40))
        self.pemu = test.start_pemu("-q", "-expertmode", "0", "-debug", DEBUG_FILES, "-s", "1", "-paper", "2x2in",
                                    "-offsets", "0.1in", "-xrm", KEYS, *options, test.write_dvi(doc),
                                    env=test.standins.env())
        self.window = self.pemu.wait_window()
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_page(0)

    def keys(self, *names):
        self.x.key(self.window, *names)

    def fds(self):
        return len(os.listdir("/proc/%d/fd" % self.pemu.pid))


class LoadUrl(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.standins = Standins(self.path("bin"), self.path("records"))
        self.addCleanup(self.standins.stop_slow_browsers)

    def test_the_viewer_pages_on_while_a_browser_is_tried(self):
        v = Viewer(self, "-browser", "slowbrowser:okbrowser")
        before = v.fds()
        v.keys("v")
        v.expect_status("Trying to launch browser ...")
        xh.wait_for(self.standins.argvs, what="the browser")
        for page in (1, 2, 3):
            v.keys("n")
            v.expect_page(page)
        self.assertEqual(self.standins.argvs(), [("slowbrowser", ["http://h/v"])])
        # Once the launcher gives up waiting, its pipe is closed although the
        # browser still runs; a browser that runs so long counts as started.
        xh.wait_for(lambda: v.fds() == before, 40, what="the launcher's pipe closed")
        xh.wait_for(lambda: "pemu: Trying to launch browser ... done.\n" in v.pemu.stdout, what="done")
        self.assertEqual(self.standins.argvs(), [("slowbrowser", ["http://h/v"])])

    def test_ten_launches_leave_no_descriptors(self):
        v = Viewer(self, "-browser", "okbrowser")
        before = v.fds()
        for _ in range(10):
            v.keys("v")
        xh.wait_for(lambda: len(self.standins.calls()) == 10, what="ten browsers")
        xh.wait_for(lambda: v.fds() == before, what="every pipe closed")
        self.assertEqual(set(map(str, self.standins.argvs())), {str(("okbrowser", ["http://h/v"]))})

    def test_built_in_list_and_a_quoted_address_with_a_comma(self):
        v = Viewer(self)
        v.keys("u")
        xh.wait_for(lambda: len(self.standins.argvs()) == 4, what="the browsers")
        self.assertEqual(self.standins.argvs(),
                         [(opener, ["http://h/a,b"]) for opener in OPENERS] +
                         [("netscape", ["-raise", "-remote", "openURL(http://h/a%2Cb,new-window)"])])
        v.expect("stdout", r"^pemu: Info: $")
        v.expect("stdout", r"^pemu: Info: $")
        self.assertIn("Browser not set (pemu.wwwBrowser, -browser or $BROWSER environment variable).",
                      v.pemu.stderr)

    def test_parameters_and_a_list_where_nothing_works(self):
        v = Viewer(self, "-browser", "failbrowser:nosuchbrowser")
        v.keys("x")
        v.expect("stderr", r'^pemu: Warning: Action "load-url\(\)" needs an address as its parameter$')
        v.keys("w")
        v.expect("stderr", r'^pemu: Warning: Too many parameters \(2\) for action "load-url\(\)", '
                           r'ignoring all after "a"$')
        self.x.wait_popup("Pemu Warning")
        self.assertEqual(self.standins.argvs(), [("failbrowser", ["a"])])
        v.keys("n")
        v.expect_page(1)


if __name__ == "__main__":
    unittest.main()
