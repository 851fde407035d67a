"""The mode, mouse and display-setting actions as a user meets them: pemu
under Xvfb on the tutorial (page turns also on small documents of their
own), driven with keys and the mouse; status texts read
from standard output (the status line is hidden), sizes from the window tree,
the page from screenshots."""

import re
import shutil
import unittest

import dvigen as dv
import fontgen as fg
import xharness as xh

DEBUG_GUI = 0x20000
DEBUG_FILES = 0x80000


class Viewer(xh.OutputReader):
    def __init__(self, test, *options, size="700x600", debug=DEBUG_FILES, expert="0", dvi=None, texmf=None):
        self.x = test.x
        self.pemu = test.start_pemu("-q", "-expertmode", expert, "-debug", str(debug), "-geometry", size,
                                    *options, dvi or xh.shared_dvi("tutorial.dvi"), texmf=texmf)
        self.window = self.pemu.wait_window()
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_page(None)
        # Without a window manager the keys go where the pointer is.
        self.x.move_pointer(self.window, 200, 150)

    def keys(self, *names):
        self.x.key(None, *names, delay=30)

    def page(self):
        """The drawing area: the largest window, inside its clip window."""
        return self.x.find_child(self.window)[0]

    def view(self):
        p = self.page()
        return -p.x, -p.y

    def wait_page_size(self, w, h):
        return self.x.wait_child(self.window, width=w, height=h)

    def visible(self):
        """The visible part of the page as an image with its origin."""
        p = self.page()
        return self.x.capture(p, -p.x, -p.y, p.parent.width, p.parent.height)

    def drawn(self):
        self.keys("ctrl+r")
        self.expect_status("Page redrawn.")
        self.expect_page(None)
        return xh.wait_for(lambda: self.stable(), what="a stable page")

    def stable(self):
        a = self.visible()
        b = self.visible()
        return a if a.rgb == b.rgb else None


def bindings(*lines):
    return ("-xrm", "pemu.mainTranslations: " + "\\n".join(lines))


def darkness(image):
    return sum(255 * 3 - sum(image.get(x, y)) for y in range(image.height) for x in range(image.width))


class DisplayTest(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_shared("dvi/tutorial.dvi")

    def start(self, *options, **kw):
        return Viewer(self, *options, **kw)


class ShrinkFactor(DisplayTest):
    def test_prefix_limits_dpi_and_fit(self):
        v = self.start("-s", "8", "-paper", "a4",
                       *bindings("<Key>z: set-shrink-factor(+)", "<Key>y: set-shrink-factor(1000)",
                                 "<Key>w: shrink-to-dpi(150)", "<Key>a: set-shrink-factor(a)"))
        a4 = dv.paper_pixels("a4")
        v.wait_page_size(*dv.page_pixel_size(*a4, 8))
        v.keys("3", "s")
        v.expect_status("shrink factor: 3")
        v.wait_page_size(*dv.page_pixel_size(*a4, 3))
        v.keys("y")
        v.expect_status("Shrink factor 1000 too large (maximum: 999)")
        v.keys("w")
        v.wait_page_size(*dv.page_pixel_size(*a4, 4))
        v.keys("1", "s")
        v.expect_status("shrink factor: 1")
        v.keys("z")
        v.expect_status("No more enlarging possible")
        v.wait_page_size(*dv.page_pixel_size(*a4, 1))
        v.keys("a")
        match = v.expect("stdout", r"^pemu: shrink factor: (\d+)$")
        factor = int(match.group(1))
        page = v.wait_page_size(*dv.page_pixel_size(*a4, factor))
        self.assertLessEqual(page.width, page.parent.width)
        self.assertLessEqual(page.height, page.parent.height)
        # One step bigger no longer fits.
        self.assertGreater(dv.page_pixel_size(*a4, factor - 1)[1], page.parent.height + 2)


class FullScreen(DisplayTest):
    def test_on_fills_the_screen_and_off_restores_the_size(self):
        v = self.start(size="700x600")
        self.assertEqual((v.window.width, v.window.height), (700, 600))
        v.keys("ctrl+l")
        xh.wait_for(lambda: (lambda w: w.width == self.x.width and w.height == self.x.height)(
            self.x.refresh(v.window)), what="a full-screen window")
        v.keys("ctrl+l")
        xh.wait_for(lambda: (lambda w: (w.width, w.height) == (700, 600))(self.x.refresh(v.window)),
                    what="the window back at 700x600")


class FullScreenUnderTwm(DisplayTest):
    """A window manager that frames windows with a title bar: the window
    must come back to its own place, not one title bar lower each time."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x.start_window_manager("twm")

    def placement(self, window):
        """The window on the screen and the frame around it."""
        w = self.x.refresh(window)
        frame = window.id
        while True:
            parent = self.x.conn.query_tree(frame)[0]
            if parent == self.x.conn.root:
                break
            frame = parent
        fx, fy = self.x.conn.geometry(frame)[:2]
        return (w.abs_x, w.abs_y, w.width, w.height), (fx, fy)

    def test_off_restores_position_and_size_exactly(self):
        v = self.start("-geometry", "700x600+40+50")
        before = xh.wait_for(lambda: (lambda p: p if p[1] == (40, 50) else None)(self.placement(v.window)),
                             what="the window framed at 40, 50")
        self.assertEqual(before[0][2:], (700, 600))
        self.assertNotEqual(before[0][:2], before[1], "twm gave the window no frame")
        for turn in range(3):
            with self.subTest(turn=turn):
                v.keys("ctrl+l")
                xh.wait_for(lambda: self.placement(v.window)[0][2:] == (self.x.width, self.x.height),
                            what="a full-screen window")
                v.keys("ctrl+l")
                after = xh.wait_for(lambda: (lambda p: p if p[0][2:] == (700, 600) else None)(
                    self.placement(v.window)), what="the window back at 700x600")
                xh.wait_for(lambda: self.placement(v.window) == before,
                            what="the window back at %r, not at %r" % (before, after))


class Density(DisplayTest):
    def test_lighter_page_and_grey_against_one_bit(self):
        v = self.start("-s", "4", *bindings("<Key>z: set-greyscaling(0)", "<Key>y: set-greyscaling(1)"))
        before = v.drawn()
        v.keys("alt+ctrl+minus")
        v.expect_status("density value: 0.900")
        v.expect_page(None)
        after = xh.wait_for(lambda: (lambda im: im if im.rgb != before.rgb else None)(v.stable()),
                            what="the page redrawn lighter")
        self.assertLess(darkness(after), darkness(before))
        v.keys("z")
        v.expect_status("greyscaling off")
        one_bit = v.drawn()
        self.assertEqual(len(one_bit.colours()), 2)
        v.keys("y")
        v.expect_status("greyscaling on")
        grey = v.drawn()
        self.assertGreater(len(grey.colours()), 2)


class PostScript(DisplayTest):
    TEXTS = ("Postscript rendering on", "Postscript rendering on (with bounding box)",
             "Postscript rendering off; displaying bounding box instead")

    def test_cycle(self):
        v = self.start("-postscript", "0")
        for text in self.TEXTS:
            v.keys("v")
            v.expect_status(text)

    def test_without_ghostscript_warns_and_stays_off(self):
        v = self.start("-noghostscript")
        for _ in range(2):
            v.keys("v")
            v.expect_status(self.TEXTS[2])
            popup = self.x.wait_popup(re.compile("Pemu Warning"))
            self.x.key(popup, "Return")
            self.x.wait_gone(popup)


class ExpertMode(DisplayTest):
    def test_status_line_hides_and_shows(self):
        v = self.start(*bindings("<Key>z: set-expert-mode(1)"), expert="1")
        v.keys("z")
        # Hidden: the texts come to standard output instead.
        v.keys("ctrl+r")
        v.expect_status("Page redrawn.")
        v.keys("z")
        v.keys("ctrl+r")
        v.keys("z")
        v.keys("ctrl+r")
        v.expect_status("Page redrawn.")
        self.assertEqual(v.pemu.stdout.count("Page redrawn."), 2)


class MouseModes(DisplayTest):
    TEXTS = ("Text selection mode; click and drag Mouse-1 to select a region",
             "Ruler mode; click Mouse-1 to set ruler",
             "Magnifier mode; click Mouse-1 to magnify text")

    def test_cycle_and_range(self):
        v = self.start(*bindings("<Key>z: switch-mode(7)"))
        for text in self.TEXTS:
            v.keys("ctrl+m")
            v.expect_status(text)
        v.keys("z")
        v.expect_status("Argument for Act_switch_mode outside of range from 0 to 2")
        v.expect_status(self.TEXTS[0])

    def test_button1_without_magnifier_refuses(self):
        v = self.start(*bindings("<Btn1Down>: source-special()"))
        v.keys("ctrl+m")
        v.expect_status("Cannot switch modes: Action list for Btn1Down (source-special()) does not contain "
                        "magnifier() action.")

    def test_display_attributes(self):
        v = self.start(*bindings("<Key>z: show-display-attributes()"))
        v.keys("z")
        v.expect_status("Unit = 32, bitord = 0, byteord = 0")


def inverted(c):
    return tuple(255 - v for v in c)


class TextSelection(DisplayTest):
    def test_rectangle_inverts_follows_and_selects(self):
        v = self.start("-s", "8", "-mousemode", "1", debug=DEBUG_FILES | DEBUG_GUI)
        before = v.drawn()
        page = v.page()
        ox, oy = v.view()
        x0, y0 = ox + 40, oy + 40
        self.x.button_down(page, x0, y0)
        self.x.move_pointer(page, x0 + 560, y0 + 520)
        self.x.move_pointer(page, x0 + 500, y0 + 460)

        def check(image):
            for (x, y) in ((45, 45), (535, 495), (300, 300)):
                if image.get(x, y) != inverted(before.get(x, y)):
                    return False
            for (x, y) in ((545, 300), (300, 505), (580, 540), (35, 35)):
                if image.get(x, y) != before.get(x, y):
                    return False
            return True

        xh.wait_for(lambda: check(v.visible()), what="the inverted rectangle")
        # An expose redraws the page under it and inverts it again.
        v.keys("ctrl+r")
        v.expect_page(None)
        xh.wait_for(lambda: check(v.stable() or before), what="the rectangle after a redraw")
        self.x.button_up()
        match = v.expect("stderr", r"GUI: Selected `([^']*)'")
        self.assertTrue(match.group(1).startswith("A Tutorial"), match.group(1))

    def test_zero_width_selects_nothing(self):
        v = self.start("-s", "4", "-mousemode", "1", debug=DEBUG_FILES | DEBUG_GUI)
        before = v.drawn()
        page = v.page()
        ox, oy = v.view()
        self.x.drag(page, ox + 60, oy + 40, ox + 60, oy + 200)
        after = v.drawn()
        self.assertEqual(after.rgb, before.rgb)
        self.assertNotIn("Selected `", v.pemu.stderr)


# A blue box 72 x 36 bp.
FILL = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 72 36
0 0 1 setrgbcolor newpath 0 0 moveto 72 0 lineto 72 36 lineto 0 36 lineto closepath fill
"""


class MarksOverAPageTurn(xh.PemuTestCase):
    """What draws over a page besides the page itself and is not taken off
    again (a link's underline, a found match, a PostScript figure) is gone
    from the next page: a page turn, which puts only the rows that changed
    when pages are sparse, shows the next page as a viewer started on it
    does."""

    def sparse_document(self, first_page):
        """Two pages with a word each on rows of their own; the first one
        has a link around its word or a PostScript figure below it."""
        tree = self.font_tree()
        tree.add_pk("cmkit10", fg.pattern_font("abcdefghijklmnop", width=8, height=10))
        doc = dv.DviWriter()
        doc.define_font(0, "cmkit10")
        p = doc.page()
        p.push().down(dv.pixels_to_dvi(100)).font(0)
        if first_page == "link":
            p.special('html:<a href="#there">').text("abcd").special("html:</a>").pop()
        else:
            p.text("abcd").pop()
        if first_page == "figure":
            self.write_file("fill.eps", FILL)
            p.push().right(dv.pixels_to_dvi(40)).down(dv.pixels_to_dvi(300))
            p.special("psfile=fill.eps llx=0 lly=0 urx=72 ury=36 rwi=360").pop()
        p = doc.page()
        p.down(dv.pixels_to_dvi(200)).font(0).special('html:<a name="there">').text("efgh").special("html:</a>")
        return self.write_dvi(doc), tree

    def test_the_next_page_shows_as_at_a_start_on_it(self):
        cases = [("a link's underline", "link", ("-linkstyle", "1")),
                 ("a found match", None, ("-nofork", "-findstring", "bc")),
                 ("a PostScript figure", "figure", ())]
        for what, first_page, options in cases:
            with self.subTest(what):
                if first_page == "figure" and not shutil.which("gs"):
                    self.skipTest("no ghostscript")
                dvi, tree = self.sparse_document(first_page)

                def start(*more):
                    return Viewer(self, "-s", "1", "-paper", "3x2in", "-offsets", "0.1in", "-keep", *more,
                                  size="500x400", debug=DEBUG_FILES, dvi=dvi, texmf=tree)

                ref = start("+2", *(o for o in options if o != "-findstring" and o != "bc"))
                ref.expect("stderr", r"draw_page: page 1 drawn$")
                want = xh.wait_for(lambda: ref.stable(), what="the second page at a start")
                ref.pemu.stop()

                v = start(*options)
                try:
                    if "-findstring" in options:
                        # The Find dialog opens over the window: moved aside.
                        dialog = self.x.wait_popup("pemuk: Find in DVI file")
                        self.x.move_window(dialog, v.window.abs_x + v.window.width + 10, 0)
                        self.x.move_pointer(v.window, 200, 150)
                        v.expect_status("Match on page 1")
                    v.expect("stderr", r"draw_page: page 0 drawn$")
                    shown = xh.wait_for(lambda: v.stable(), what="the first page")
                    v.keys("n")
                    v.expect("stderr", r"draw_page: page 1 drawn$")
                    turned = xh.wait_for(lambda: v.stable(), what="the second page")
                    self.assertEqual((turned.width, turned.height), (want.width, want.height))
                    self.assertNotEqual(turned.rgb, shown.rgb)
                    wrong = [(x, y) for y in range(turned.height) for x in range(turned.width)
                             if turned.get(x, y) != want.get(x, y)]
                    self.assertEqual(wrong[:5], [], "%s: %d pixels differ from the page at a start"
                                     % (what, len(wrong)))
                finally:
                    # A viewer left running would take the next case's request.
                    v.pemu.stop()


class DragAndWheel(DisplayTest):
    def test_drag_follows_the_pointer_both_ways(self):
        v = self.start("-s", "2", size="500x400")
        v.drawn()
        page = v.page()
        sx, sy = v.view()
        self.x.run("xdotool", "keydown", "shift")
        self.x.button_down(page, sx + 200, sy + 200)
        self.x.run("xdotool", "keyup", "shift")
        self.x.move_pointer(page, sx + 170, sy + 150)
        xh.wait_for(lambda: v.view() == (sx + 30, sy + 50), what="the view dragged by 30, 50")
        self.x.button_up()
        # Released: motion no longer moves the view.
        self.x.move_pointer(v.page(), sx + 100, sy + 100)
        v.keys("ctrl+r")
        v.expect_status("Page redrawn.")
        self.assertEqual(v.view(), (sx + 30, sy + 50))

    def test_wheel_step_moves_up_a_fifth_of_the_unit(self):
        v = self.start("-s", "2", size="500x400", *bindings("<Key>z: down(0.5)"))
        v.drawn()
        v.keys("z")
        x0, y0 = xh.wait_for(lambda: (lambda p: p if p[1] > 40 else None)(v.view()), what="scrolled down")
        page = v.page()
        self.x.click(page, x0 + 100, y0 + 100, button=4)
        xh.wait_for(lambda: v.view() == (x0, y0 - 16), what="the view 16 pixels up")


if __name__ == "__main__":
    unittest.main()
