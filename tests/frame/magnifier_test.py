"""The magnifier and the ruler as a user meets them: pemu under Xvfb on a
small document of its own, pressed, moved and released with the mouse; the
magnifier found as a new mapped child of the root, its pixels compared with
the kit's unshrunk reference page; status texts read from standard output
(the status line is hidden)."""

import re
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh

DEBUG_FILES = 0x80000
OFFSET = 60  # -offsets 0.1in at 600 dpi


def px(n):
    return dv.pixels_to_dvi(n)


def sample_document():
    """Glyphs and rules spread over a 4 x 3 inch page, so that any
    magnified area holds something to compare."""
    doc = dv.DviWriter()
    doc.define_font(0, "ktest")
    p = doc.page()
    p.font(0)
    for row in range(8):
        p.push()
        p.down(px(120 + row * 200))
        for col in range(10):
            p.text("ABBA")
            p.right(px(40))
            p.set_rule(px(20 + 7 * col), px(9 + row))
            p.right(px(60))
        p.pop()
    return doc


def blank_document():
    doc = dv.DviWriter()
    doc.page()
    return doc


class Viewer(xh.OutputReader):
    def __init__(self, test, doc, *options, size="700x600+0+0"):
        self.x = test.x
        tree = test.font_tree()
        tree.add_pk("ktest", fg.pattern_font("AB", 24, 30))
        self.doc, self.tree = doc, tree
        self.pemu, self.window = test.open_dvi(doc, "-q", "-expertmode", "0", "-debug", str(DEBUG_FILES),
                                               "-geometry", size, "-paper", "4x3in", "-offsets", "0.1in",
                                               *options, texmf=tree)
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_page(None)
        shrink = int(options[options.index("-s") + 1])
        self.area = dv.page_pixel_size(*dv.paper_pixels("4x3in"), shrink)
        self.x.wait_child(self.window, width=self.area[0], height=self.area[1])
        self.known = {w.id for w in self.x.windows()}

    def page(self):
        """The drawing area (the page window)."""
        return self.x.find_child(self.window, width=self.area[0], height=self.area[1])[0]

    def stable_page(self):
        def same():
            p = self.page()
            a = self.x.capture(p, -p.x, -p.y, p.parent.width, p.parent.height)
            b = self.x.capture(p, -p.x, -p.y, p.parent.width, p.parent.height)
            return a if a.rgb == b.rgb else None
        return xh.wait_for(same, what="a stable page")

    def new_windows(self):
        return [w for w in self.x.windows(mapped_only=True)
                if w.id not in self.known and w.parent is not None and w.parent.parent is None]

    def magnifier(self, width, height):
        def found():
            ws = [w for w in self.new_windows() if (w.width, w.height) == (width, height)]
            return ws[0] if ws else None
        return xh.wait_for(found, what="a %d x %d magnifier" % (width, height))

    def reference(self):
        return ri.render_page(self.doc, 0, fonts=self.tree, xoffset=OFFSET, yoffset=OFFSET).black


class MagnifierTest(xh.PemuTestCase):
    def start(self, *options, doc=None, **kw):
        return Viewer(self, doc or sample_document(), *options, **kw)

    def press(self, v, x, y, button=1):
        """Presses at (x, y) of the page window; returns the pointer's
        screen position."""
        self.x.button_down(v.page(), x, y, button)
        return self.x.pointer()

    def assert_shows_page_around(self, v, mag, page_x, page_y, shrink):
        base = (page_x * shrink - mag.width // 2, page_y * shrink - mag.height // 2)
        expected = v.reference()
        try:
            xh.wait_for(lambda: not ri.compare(self.x.capture(mag), expected, offset=(-base[0], -base[1])),
                        what="the magnifier showing the page at %r" % (base,))
        except xh.Timeout:
            ri.assert_same(self, self.x.capture(mag), expected, offset=(-base[0], -base[1]))


class Window(MagnifierTest):
    def test_press_opens_follows_and_release_restores(self):
        v = self.start("-s", "4", "-xrm", "pemu.tickLength: 0")
        before = v.stable_page()
        root = self.press(v, 150, 120)
        mag = v.magnifier(200, 150)
        self.assertEqual(mag.border, 1)
        self.assertEqual((mag.abs_x, mag.abs_y), (root[0] - 100 + 1, root[1] - 75 + 1))
        self.assertTrue(re.search(r"Override Redirect State: yes",
                                  self.x.run("xwininfo", "-id", str(mag.id), "-all").decode()))
        self.assert_shows_page_around(v, mag, 150, 120, 4)
        # A move mostly along one axis, then one along both.
        for (x, y) in ((190, 122), (160, 160)):
            self.x.move_pointer(v.page(), x, y)
            r = self.x.pointer()
            xh.wait_for(lambda: (lambda m: (m.abs_x, m.abs_y) == (r[0] - 99, r[1] - 74))(v.magnifier(200, 150)),
                        what="the magnifier under the pointer")
            self.assert_shows_page_around(v, mag, x, y, 4)
        self.x.button_up()
        self.x.wait_gone(mag)
        xh.wait_for(lambda: v.stable_page().rgb == before.rgb, what="the page intact")

    def test_at_the_screen_edge_it_stays_on_screen(self):
        v = self.start("-s", "4", "-xrm", "pemu.tickLength: 0", size="700x600+600+0")
        # The point of the page window near the screen's right edge.
        x = 1275 - v.page().abs_x
        root = self.press(v, x, 100)
        self.assertEqual(root[0], 1275)
        mag = v.magnifier(200, 150)
        self.assertEqual(mag.abs_x, 1280 - 200 - 2 + 1)
        self.assertEqual(mag.abs_y, root[1] - 75 + 1)
        self.assert_shows_page_around(v, mag, x, 100, 4)
        self.x.button_up()


class Sizes(MagnifierTest):
    def test_buttons_and_size_resources(self):
        v = self.start("-s", "4", "-mgs", "300", "-mgs2", "300x0", "-mgs4", "5000x4000",
                       "-xrm", "pemu.wheelTranslations:")
        for button, size in ((1, (300, 300)), (3, (700, 500)), (4, (1280, 1024))):
            self.press(v, 120, 100, button)
            mag = v.magnifier(*size)
            if size == (1280, 1024):
                # Wider than the screen: limited to it, at its corner.
                self.assertEqual((mag.abs_x, mag.abs_y), (1, 1))
            self.x.button_up(button)
            self.x.wait_gone(mag)
        # The disabled size only rings; button 3 afterwards still opens.
        self.press(v, 120, 100, 2)
        self.x.button_up(2)
        self.press(v, 120, 100, 3)
        v.magnifier(700, 500)
        self.assertEqual([w for w in v.new_windows() if (w.width, w.height) != (700, 500)], [])
        self.x.button_up(3)

    def test_shrink_factor_1_has_no_magnification(self):
        v = self.start("-s", "1")
        self.press(v, 100, 100)
        v.expect_status("No magnification available at shrink factor 1")
        self.x.button_up()
        self.assertEqual(v.new_windows(), [])

    def test_release_before_the_first_expose_still_closes(self):
        v = self.start("-s", "4")
        for _ in range(3):
            self.x.click(v.page(), 150, 120)
        xh.wait_for(lambda: v.new_windows() == [], what="no magnifier left")
        # The mouse is idle again: the next press opens one.
        self.press(v, 150, 120)
        mag = v.magnifier(200, 150)
        self.x.button_up()
        self.x.wait_gone(mag)


if __name__ == "__main__":
    unittest.main()
