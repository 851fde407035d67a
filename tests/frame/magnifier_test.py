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
    def __init__(self, test, doc, *options, size="700x600+0+0", paper="4x3in"):
        self.x = test.x
        tree = test.font_tree()
        tree.add_pk("ktest", fg.pattern_font("AB", 24, 30))
        self.doc, self.tree = doc, tree
        self.pemu, self.window = test.open_dvi(doc, "-q", "-expertmode", "0", "-debug", str(DEBUG_FILES),
                                               "-geometry", size, "-paper", paper, "-offsets", "0.1in",
                                               *options, texmf=tree)
        self.offsets = {"stdout": 0, "stderr": 0}
        self.expect_page(None)
        shrink = int(options[options.index("-s") + 1])
        self.area = dv.page_pixel_size(*dv.paper_pixels(paper), shrink)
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
        v = self.start("-s", "4", "-xrm", "pemu.tickLength: 0", "-rulecolor", "red")
        before = v.stable_page()
        root = self.press(v, 150, 120)
        mag = v.magnifier(200, 150)
        self.assertEqual(mag.border, 1)
        self.assertEqual((mag.abs_x, mag.abs_y), (root[0] - 100 + 1, root[1] - 75 + 1))
        info = self.x.run("xwininfo", "-id", str(mag.id), "-all").decode()
        self.assertIn("Override Redirect State: yes", info)
        self.assertIn("Save Under State: yes", info)
        # The border is drawn in the rule colour.
        corner = self.x.capture("root", mag.abs_x - 1, mag.abs_y - 1, 1, 1)
        self.assertEqual(corner.get(0, 0), (255, 0, 0))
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
        # Outside ruler mode the unit switch says where it went.
        self.x.key(None, "t")
        v.expect_status("Ruler units: pt")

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


def link_document():
    """A link on the first page to an anchor on the second."""
    doc = dv.DviWriter()
    doc.define_font(0, "ktest")
    p = doc.page(1)
    p.font(0).down(px(400)).right(px(400))
    p.special('html:<a href="#here">').text("ABAB").special("html:</a>")
    q = doc.page(2)
    q.font(0).down(px(400)).special('html:<a name="here">').text("B").special("html:</a>")
    return doc


class Links(MagnifierTest):
    def test_a_click_on_a_link_follows_it_and_opens_no_magnifier(self):
        v = self.start("-s", "4", doc=link_document())
        glyphs = dv.interpret(v.doc, 0, fonts=v.tree, xoffset=OFFSET, yoffset=OFFSET).glyphs
        x = (glyphs[0].x + glyphs[-1].x) // 2 // 4
        y = (glyphs[0].y - 10) // 4
        self.press(v, x, y)
        v.expect_page(1)
        # A magnifier would have been mapped before the new page was drawn.
        self.assertEqual(v.new_windows(), [])
        self.x.button_up()
        # Away from a link the same button magnifies.
        self.press(v, x, y + 60)
        mag = v.magnifier(200, 150)
        self.x.button_up()
        self.x.wait_gone(mag)


def dark(c):
    return sum(c) < 384


def run_length(img, x, y, dx, dy):
    """How many dark pixels follow each other from (x, y) on."""
    n = 0
    while 0 <= x < img.width and 0 <= y < img.height and dark(img.get(x, y)):
        n, x, y = n + 1, x + dx, y + dy
    return n


def tick_length(i, unit=4):
    return unit * (3 if i % 10 == 0 else 2 if i % 5 == 0 else 1)


class Ticks(MagnifierTest):
    def test_pixel_ticks_on_every_edge(self):
        v = self.start("-s", "4", "-xrm", "pemu.delayRulers: false", "-xrm", "pemu.tickLength: 4",
                       "-xrm", "pemu.tickUnits: px", doc=blank_document())
        self.press(v, 300, 200)
        mag = v.magnifier(200, 150)

        def ticks_right(img):
            w, h = img.width, img.height
            for i in range(1, 19):
                # Bottom edge: the line ends on the window's last row.
                if run_length(img, 10 * i, h - 1, 0, -1) != tick_length(i):
                    return False
                if not dark(img.get(10 * i, 0)) or dark(img.get(10 * i + 5, 0)):
                    return False
            for i in range(1, 14):
                if run_length(img, w - 1, 10 * i, -1, 0) != tick_length(i):
                    return False
                if not dark(img.get(0, 10 * i)) or dark(img.get(0, 10 * i + 5)):
                    return False
            # Nothing between the ticks, nor inside.
            return not any(dark(img.get(x, y)) for x in (13, 57, 101) for y in range(13, h - 13))

        self.x.wait_image(mag, ticks_right)
        # The ticks stay over the content when the window moves.
        self.x.move_pointer(v.page(), 320, 200)
        self.x.wait_image(mag, ticks_right)
        self.x.button_up()

    def test_unit_messages(self):
        v = self.start("-s", "4", "-xrm", "pemu.delayRulers: false", "-xrm", "pemu.tickUnits: in")
        for x in (100, 200):
            self.press(v, x, 100)
            self.x.move_pointer(v.page(), x + 30, 100)
            self.x.move_pointer(v.page(), x + 30, 140)
            self.x.button_up()
        xh.wait_for(lambda: v.new_windows() == [], what="the magnifier closed")
        self.assertEqual(v.pemu.stdout.count("Ruler tick interval adjusted to represent 0.01in\n"), 1)

        w = self.start("-s", "4", "-xrm", "pemu.delayRulers: false", "-xrm", "pemu.tickUnits: foo")
        self.press(w, 100, 100)
        w.expect("stderr", re.escape("pemu: Warning: Unrecognized tickUnits [foo]: defaulting to TeX points [pt]"))
        self.x.button_up()
        self.assertNotIn("adjusted", w.pemu.stdout)


def two_pages():
    doc = dv.DviWriter()
    for n in (1, 2):
        p = doc.page(n)
        p.down(px(300)).right(px(300)).set_rule(px(40), px(40))
    return doc


class Ruler(MagnifierTest):
    def start_ruler(self, *options, paper="4x3in"):
        v = self.start("-s", "1", "-p", "600", "-mousemode", "2", "-hl", "red", *options, doc=two_pages(),
                       paper=paper)
        page = v.page()
        return v, -page.x, -page.y

    def lines_at(self, v, x, y):
        """Whether the ruler's two lines pass through (x, y) of the page."""
        p = v.page()
        img = self.x.capture(p, -p.x, -p.y, p.parent.width, p.parent.height)
        x, y = x + p.x, y + p.y
        red, white = (255, 0, 0), (255, 255, 255)
        return (img.get(x + 37, y) == red and img.get(x, y + 41) == red and img.get(3, y) == red
                and img.get(x, 3) == red and img.get(x + 37, y + 1) == white)

    def test_origin_distance_units_and_lines(self):
        v, ox, oy = self.start_ruler()
        x, y = ox + 100, oy + 100
        self.press(v, x, y)
        v.expect_status("Ruler/Point: %d,%d, dx: 0.00 mm, dy: 0.00 mm, dr: 0.00 mm" % (x, y))
        self.x.button_up()
        self.x.move_pointer(v.page(), x + 100, y)
        v.expect_status("Ruler: %d,%d, Point: %d,%d, dx: 4.23 mm, dy: 0.00 mm, dr: 4.23 mm" % (x, y, x + 100, y))
        xh.wait_for(lambda: self.lines_at(v, x, y), what="the ruler's lines")
        # They come back after another page is drawn.
        self.x.key(None, "n")
        v.expect_page(1)
        xh.wait_for(lambda: self.lines_at(v, x, y), what="the ruler's lines on the next page")

        units = []
        for _ in range(10):
            self.x.key(None, "t")
            units.append(v.expect("stdout", r"^pemu: Ruler: .*, dr: [0-9.]+ (\w+)$").group(1))
        self.assertEqual(units, ["pt", "in", "sp", "bp", "cc", "dd", "pc", "px", "mm", "pt"])
        self.x.key(None, "P")
        d = "%.2f" % (100 * 72.27 / 600)
        v.expect("stdout", r"^pemu: Info: Ruler: %d,%d, Point: %d,%d, dx: %s pt, dy: 0.00 pt, dr: %s pt$"
                 % (x, y, x + 100, y, d, d))
        self.x.key(None, "o")
        v.expect_status("Ruler: 0,0, Point: %d,%d, dx: %.2f pt, dy: %.2f pt, dr: %.2f pt"
                        % (x + 100, y, (x + 100) * 72.27 / 600, y * 72.27 / 600,
                           ((x + 100) ** 2 + y ** 2) ** 0.5 * 72.27 / 600))

    def red_pixels(self, v):
        """The red pixels of the visible page, in page coordinates, and the
        visible part of the page as (x0, y0, x1, y1)."""
        p = v.page()
        img = self.x.capture(p, -p.x, -p.y, p.parent.width, p.parent.height)
        red = {(x - p.x, y - p.y) for y in range(img.height) for x in range(img.width)
               if img.get(x, y) == (255, 0, 0)}
        return red, (-p.x, -p.y, -p.x + img.width, -p.y + img.height)

    def test_a_moving_ruler_leaves_no_trail(self):
        v, ox, oy = self.start_ruler()
        page_w, page_h = dv.paper_pixels("4x3in")
        x, y = ox + 100, oy + 100
        self.press(v, x, y)
        v.expect_status("Ruler/Point: %d,%d, dx: 0.00 mm, dy: 0.00 mm, dr: 0.00 mm" % (x, y))
        # Held down, the lines follow the pointer: over, under and back left
        # of where they were, and across the rule.
        for dx, dy in ((30, 20), (60, 45), (45, 240), (230, 230)):
            self.x.move_pointer(v.page(), x + dx, y + dy)
            v.expect_status("Ruler/Point: %d,%d, dx: 0.00 mm, dy: 0.00 mm, dr: 0.00 mm" % (x + dx, y + dy))
        self.x.button_up()
        x, y = x + 230, y + 230

        def only_the_last_lines():
            red, (x0, y0, x1, y1) = self.red_pixels(v)
            # the page frame is drawn in the highlight colour too
            frame = ({(i, j) for i in range(page_w + 2) for j in (0, page_h + 1)}
                     | {(i, j) for i in (0, page_w + 1) for j in range(page_h + 2)})
            lines = frame | {(i, y) for i in range(page_w + 2)} | {(x, j) for j in range(page_h + 2)}
            wanted = {(i, j) for i, j in lines if x0 <= i < x1 and y0 <= j < y1}
            return red == wanted or (red - wanted, wanted - red)
        try:
            xh.wait_for(lambda: only_the_last_lines() is True, what="only the ruler's last two lines")
        except xh.Timeout:
            extra, missing = only_the_last_lines()
            self.fail("red pixels off the lines: %s; missing on them: %s"
                      % (sorted(extra)[:10], sorted(missing)[:10]))

    def test_origin_beyond_the_page_draws_no_lines(self):
        v, ox, oy = self.start_ruler(paper="1x1in")
        self.press(v, 100, 100)
        self.x.button_up()
        xh.wait_for(lambda: self.lines_at(v, 100, 100), what="the ruler's lines")
        # Dragged past the lower right corner (the grab follows the pointer).
        self.press(v, 100, 100)
        self.x.move_pointer(v.page(), 604, 604)
        v.expect_status("Ruler/Point: 604,604, dx: 0.00 mm, dy: 0.00 mm, dr: 0.00 mm")
        self.x.button_up()
        p = v.page()

        def no_lines():
            img = self.x.capture(p)
            return all(img.get(x, y) == (255, 255, 255) for x, y in ((100, 50), (50, 100), (300, 200)))
        xh.wait_for(no_lines, what="no ruler lines")


if __name__ == "__main__":
    unittest.main()
