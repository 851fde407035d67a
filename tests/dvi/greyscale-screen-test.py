"""Shrunk pages on the screen, pemu under Xvfb: the window as a user first
sees it, greyscale at the default shrink factor, 1-bit and in colours, pixel
for pixel as the drawing into memory gives it, with the MIT-SHM extension and
without; an exposed rectangle redrawn exactly; colours that need both set
and cleared bits and the colour-shortage warning; an 8-bit PseudoColor
screen, with its colour planes (with MIT-SHM and without) and with its
colormap full."""

import os
import re
import struct
import unittest

import dvigen as dv
import fontgen as fg
import refimage as ri
import xharness as xh
import xproto
from grey_oracle import (DEFAULT_SHRINK, RENDER, WHITE, band_counts, fixture_font, frame_of, level, on_frame,
                         pseudo_color_ink, render_offscreen, rule_pixels)


class Screen(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        xh.require_file(RENDER, "pemu-render (build the tests)")
        self.texmf = xh.shared_texmf()
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.texmf_env(self.texmf))

    def open_shared(self, name, *options, render=()):
        """pemu on a shared document at the defaults: (its drawing area, the
        page as pemu-render draws it with the options render)."""
        path = xh.shared_dvi(name)
        offscreen, _ = render_offscreen(path, 0, "-s", str(DEFAULT_SHRINK), *render, env=self.env)
        pemu = self.start_pemu("-q", "-not1lib", *options, path)
        win = pemu.wait_window(title=re.compile("^pemuk:"))  # not a warning shown before it
        area = self.x.wait_child(win, width=offscreen.width, height=offscreen.height)
        return pemu, area, offscreen

    def warnings(self):
        return self.x.find_windows(title="Pemu Warning")

    def has_shared_memory(self):
        reply = self.x.conn.request(98, 0, struct.pack("<H2x", 7) + b"MIT-SHM", True)  # QueryExtension
        return bool(reply[8])


# What the window shows, as pemu is started and as pemu-render draws it;
# the frame is in the highlight colour, the foreground by default.
COLOUR_MODES = (
    ("greyscale", (), (), (0, 0, 0)),
    ("1-bit", ("-nogrey",), ("-nogrey",), (0, 0, 0)),
    ("red on blue, thorough", ("-fg", "red", "-bg", "blue", "-thorough"),
     ("-fg", "ff0000", "-bg", "0000ff", "-thorough"), (255, 0, 0)),
)


def same_pixels_in_every_colour_mode(self):
    for what, options, render, frame_colour in COLOUR_MODES:
        with self.subTest(what):
            pemu, area, offscreen = self.open_shared("tutorial.dvi", *options, render=render)
            frame = frame_of(offscreen)
            background = offscreen.get(frame[0] + 3, frame[1] + 3)

            def expected(x, y):
                return frame_colour if on_frame((x, y), frame) else offscreen.get(x, y)

            self.x.wait_image(area, lambda im: len(im.differs(background)) > 2000, visible=True)
            img = self.x.wait_stable(area, visible=True)
            ox, oy = img.origin
            wrong = [((x + ox, y + oy), img.get(x, y), expected(x + ox, y + oy))
                     for y in range(img.height) for x in range(img.width)
                     if img.get(x, y) != expected(x + ox, y + oy)]
            self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
            self.assertGreater(img.width * img.height, 200000, "most of the page is visible")
            greys = {img.get(x, y) for y in range(img.height) for x in range(img.width)}
            self.assertGreaterEqual(len(greys), 30 if not options else 2)
            pemu.stop()


class TrueColorScreen(Screen):
    test_the_window_shows_every_colour_mode_pixel_for_pixel = same_pixels_in_every_colour_mode

    def test_the_server_offers_shared_memory(self):
        self.assertTrue(self.has_shared_memory())

    def test_an_exposed_rectangle_is_redrawn_exactly(self):
        _, area, offscreen = self.open_shared("tutorial.dvi")
        self.x.wait_image(area, lambda im: im.differs(WHITE), visible=True)
        img = self.x.wait_stable(area, visible=True)
        ox, oy = img.origin
        # Another client paints over much of the page without exposing it,
        # then clears a small rectangle of that, which exposes it.
        conn = self.x.conn
        gc = conn.new_id()
        green = 0x00ff00
        conn.request(55, 0, struct.pack("<IIII", gc, area.id, 0x4, green), False)  # CreateGC, foreground
        painted = (ox + 20, oy + 20, img.width - 40, img.height - 40)
        ink = next((x, y) for y in range(painted[1] + 60, painted[1] + painted[3] - 60)
                   for x in range(painted[0] + 60, painted[0] + painted[2] - 100) if offscreen.get(x, y) != WHITE)
        small = (ink[0] - 30, ink[1] - 20, 83, 45)
        conn.request(70, 0, struct.pack("<II", area.id, gc) + struct.pack("<hhHH", *painted), False)
        conn.request(61, 1, struct.pack("<I", area.id) + struct.pack("<hhHH", *small), False)  # ClearArea
        conn.sync()

        def inside(p, r):
            return r[0] <= p[0] < r[0] + r[2] and r[1] <= p[1] < r[1] + r[3]

        def redrawn(im):
            return all(im.get(x - ox, y - oy) == offscreen.get(x, y)
                       for x in range(small[0], small[0] + small[2]) for y in range(small[1], small[1] + small[3]))

        self.assertTrue(any(offscreen.get(x, y) != WHITE for x in range(small[0], small[0] + small[2])
                            for y in range(small[1], small[1] + small[3])), "ink in the rectangle")
        img = self.x.wait_image(area, redrawn, visible=True)
        img = self.x.wait_stable(area, visible=True)
        still_green = [(x, y) for x in range(painted[0], painted[0] + painted[2])
                       for y in range(painted[1], painted[1] + painted[3])
                       if not inside((x, y), small) and img.get(x - ox, y - oy) != (0, 255, 0)]
        self.assertEqual(still_green[:10], [], "only the exposed rectangle is redrawn")
        self.assertTrue(redrawn(img))


class TrueColorScreenWithoutSharedMemory(Screen):
    server_args = ("-extension", "MIT-SHM")
    test_the_window_shows_every_colour_mode_pixel_for_pixel = same_pixels_in_every_colour_mode

    def test_the_server_offers_no_shared_memory(self):
        self.assertFalse(self.has_shared_memory())

    def fixture(self):
        tree = self.font_tree()
        tree.add_pk("kgrey", fixture_font())
        doc = dv.DviWriter()
        doc.define_font(0, "kgrey")
        doc.page().down(dv.pixels_to_dvi(40)).font(0).text("A")
        return doc, tree

    def test_colours_that_need_both_bits_warn_unless_thorough(self):
        red, blue = (65535, 0, 0), (0, 0, 65535)
        cases = (("red on blue", ("-fg", "red", "-bg", "blue"), 1),
                 ("red on blue, thorough", ("-fg", "red", "-bg", "blue", "-thorough"), 0),
                 ("black on white", (), 0))
        doc, tree = self.fixture()
        trace = dv.interpret(doc, 0, fonts=tree, shrink=2, xoffset=60, yoffset=60)
        g = trace.glyphs[0]
        for what, colours, popups in cases:
            with self.subTest(what):
                pemu, win = self.open_dvi(doc, "-q", "-s", "2", "-paper", "3x2in", "-offsets", "0.1in",
                                          *colours, texmf=tree)
                w, h = dv.page_pixel_size(*dv.paper_pixels("3x2in"), 2)
                area = self.x.wait_child(win, width=w, height=h)
                img = self.x.wait_image(area, lambda im: im.get(g.x + 4, g.y) != im.get(g.x + 5, g.y))
                if colours:
                    for n in range(5):
                        want = tuple(level(n, 4, 1.0, f, b) for f, b in zip(red, blue))
                        self.assertEqual(img.get(g.x + n, g.y), want, "%d set" % n)
                # the warning is asked for before the first glyph is drawn
                if popups:
                    self.x.wait_popup("Pemu Warning")
                self.x.conn.sync()
                self.assertEqual(len(self.warnings()), popups)
                pemu.stop()


class PseudoColorScreen(Screen):
    screen = (1280, 1024, 8)
    pseudocolor = True
    x_per_test = True

    def capture(self, area):
        """The visible part of the drawing area once the page is drawn, and
        where it lies on the screen."""
        self.x.wait_image(area, lambda im: len(im.differs(WHITE)) > 2000, visible=True)
        # Each capture of a colour-mapped screen takes seconds on a busy
        # machine: two equal ones need more than the default time.
        img = self.x.wait_stable(area, visible=True, timeout=4 * xh.DEFAULT_TIMEOUT)
        return img, self.x.visible_rect(area)[:2]

    def visible_ink(self, img, at, frame, exclude=()):
        """Page pixels that are not white, but the frame and the rectangles
        (screen coordinates) excluded."""
        (ox, oy), (ax, ay) = img.origin, at
        white = bytes(WHITE)
        out = set()
        for y in range(img.height):
            row = img.row(y)
            if row == white * img.width:
                continue
            for x in range(img.width):
                if row[3 * x:3 * x + 3] == white or on_frame((x + ox, y + oy), frame):
                    continue
                if any(r[0] <= x + ax < r[0] + r[2] and r[1] <= y + ay < r[1] + r[3] for r in exclude):
                    continue
                out.add((x + ox, y + oy))
        return out

    def test_greyscale_pages_draw_through_colour_planes(self):
        pemu, area, offscreen = self.open_shared("tutorial.dvi")
        frame = frame_of(offscreen)
        img, at = self.capture(area)
        trace = dv.interpret(xh.shared_dvi("tutorial.dvi"), 0, fonts=fg.TexmfTree(self.texmf),
                             shrink=DEFAULT_SHRINK)
        ox, oy = img.origin
        shown = {(x + ox, y + oy) for x in range(img.width) for y in range(img.height)}
        expected = {p for p in pseudo_color_ink(trace, DEFAULT_SHRINK) if p in shown}
        self.assertGreater(len(expected), 2000)
        ri.assert_same(self, self.visible_ink(img, at, frame), expected)
        greys = {img.get(x, y) for y in range(img.height) for x in range(img.width)}
        self.assertGreaterEqual(len(greys), 12, "most of the sixteen steps show")
        self.assertEqual(self.warnings(), [])
        self.assertIn("setting window background!", pemu.stderr)

    def test_a_full_colormap_warns_and_still_draws(self):
        # another client takes every free colour cell
        hog = xproto.XConnection(self.x.display)
        self.addCleanup(hog.close)
        taken = 0
        while True:
            try:
                hog.request(86, 0, struct.pack("<IHH", hog.colormap, 1, 0), True)  # AllocColorCells
                taken += 1
            except xproto.XError:
                break
        self.assertGreater(taken, 100)
        pemu, area, offscreen = self.open_shared("tutorial.dvi")
        xh.wait_for(lambda: len(self.warnings()) == 2, what="the two colour warnings")
        frame = frame_of(offscreen)
        img, at = self.capture(area)
        popups = [(w.abs_x, w.abs_y, w.width, w.height) for w in self.warnings()]
        ink = self.visible_ink(img, at, frame, exclude=popups)
        trace = dv.interpret(xh.shared_dvi("tutorial.dvi"), 0, fonts=fg.TexmfTree(self.texmf),
                             shrink=DEFAULT_SHRINK)
        glyph_area = {p for p, _ in band_counts(trace, DEFAULT_SHRINK)} | set(rule_pixels(trace))
        self.assertGreater(len(ink), 1000, "the page shows")
        self.assertEqual(ink - glyph_area, set(), "ink only where glyphs are")


class PseudoColorScreenWithoutSharedMemory(PseudoColorScreen):
    server_args = ("-extension", "MIT-SHM")
    test_a_full_colormap_warns_and_still_draws = None


if __name__ == "__main__":
    unittest.main()
