"""Several viewers on one home directory, as a user runs them: three pemu
under one Xvfb with the same HOME, each changed by its own keys, quit one
after another; ~/.pemurc must then hold every viewer's changes and files."""

import os
import re
import unittest

import dvigen as dv
import xharness as xh

SIGNATURE = "!!! ~/.pemurc, used by pemu(1) to save user preferences.\n"


class SharedHome(xh.PemuTestCase):
    def document(self, name):
        doc = dv.DviWriter()
        for i in range(3):
            doc.page(i + 1).set_rule(dv.pixels_to_dvi(40), dv.pixels_to_dvi(10 * (i + 1)))
        return self.write_dvi(doc, name)

    def viewer(self, name, x):
        path = self.document(name)
        pemu = self.start_pemu("-expertmode", "0", "-paper", "1x1in", "-geometry", "400x300+%d+0" % x, path,
                               texmf=self.font_tree())
        # Each by its title: the viewers share their class.
        window = pemu.wait_window(title=re.compile(r":  %s   \(" % re.escape(name[:-4])))
        xh.wait_for(lambda: self.x.refresh(window).abs_x == x, what="%s at x = %d" % (name, x))
        return pemu, window, path

    def keys(self, viewer, *keys, status=None):
        pemu, window, _ = viewer
        self.x.move_pointer(window, 200, 150)
        since = len(pemu.stdout)
        self.x.key(None, *keys, delay=30)
        if status is not None:
            xh.wait_for(lambda: status in pemu.stdout[since:], what="%r from %s" % (status, pemu.args[-1]))

    def test_every_viewer_keeps_its_changes_and_its_file(self):
        old = self.path("old.dvi")
        with open(os.path.join(self.home, ".pemurc"), "w") as f:
            f.write(SIGNATURE + "pemu.postscript:\t1\npemu.fileHistory:\t2 %s\n" % old)
        a = self.viewer("a.dvi", 0)
        b = self.viewer("b.dvi", 420)
        c = self.viewer("c.dvi", 840)
        self.keys(a, "0", "v", status="Postscript rendering off")
        self.keys(a, "n")  # a.dvi left at its second page
        self.keys(b, "1", "ctrl+m", status="Text selection mode")
        self.keys(c, "V", status="ghostscript alpha")
        for viewer in (a, b, c):
            self.keys(viewer, "q")
            self.assertEqual(viewer[0].wait_exit(), 0)
        with open(os.path.join(self.home, ".pemurc")) as f:
            saved = xh.resource_entries(f.read())
        self.assertEqual(saved.get("pemu.postscript"), "0", saved)  # a's change, not the others' old copy
        self.assertEqual(saved.get("pemu.mouseMode"), "1", saved)
        self.assertIn(saved.get("pemu.gsAlpha"), ("True", "False"), saved)
        # The last one to quit comes first.
        self.assertEqual(saved.get("pemu.fileHistory"),
                         "0 %s\n0 %s\n1 %s\n2 %s" % (c[2], b[2], a[2], old), saved)
        with open(os.path.join(self.home, ".pemurc")) as f:
            self.assertTrue(f.read().startswith(SIGNATURE))
        self.assertEqual(sorted(os.listdir(self.home)), [".pemurc"])


if __name__ == "__main__":
    unittest.main()
