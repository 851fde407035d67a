"""Type 1 fonts in the viewer, pemu under Xvfb: a page of the manual shows
on the screen pixel for pixel as pemu-render draws it with the delivered
pemu.cfg, and a pemu.cfg that names no readable map says so in a popup
while the page is drawn from pixel fonts."""

import os
import re
import unittest

import fontgen as fg
import xharness as xh
from grey_oracle import DEFAULT_SHRINK, RENDER, WHITE, frame_of, on_frame, render_offscreen

SOURCE = os.environ.get("PEMU_SOURCE_DIR", ".")


class Type1Screen(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(RENDER):
            self.skipTest("pemu-render not built")
        self.env = fg.without_tex_variables(os.environ)
        self.env.update(xh.shared_env())

    def show(self, name, env):
        path = xh.shared_dvi(name)
        offscreen, err = render_offscreen(path, 0, "-s", str(DEFAULT_SHRINK), env=dict(self.env, **env),
                                          type1=True)
        # Link marks and colours are the window's own: the memory drawing has none.
        pemu = self.start_pemu("-q", "-linkstyle", "0", path, env=env)
        win = pemu.wait_window(title=re.compile("^pemuk:"))
        area = self.x.wait_child(win, width=offscreen.width, height=offscreen.height)
        return pemu, area, offscreen, err

    def assert_same_page(self, area, offscreen):
        frame = frame_of(offscreen)
        self.x.wait_image(area, lambda im: im.differs(WHITE), visible=True)
        img = self.x.wait_stable(area, visible=True)
        ox, oy = img.origin
        wrong = [(x + ox, y + oy) for y in range(img.height) for x in range(img.width)
                 if not on_frame((x + ox, y + oy), frame) and img.get(x, y) != offscreen.get(x + ox, y + oy)]
        self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))
        return img

    def test_manual_page_shows_as_drawn_into_memory(self):
        pemu, area, offscreen, err = self.show("manual-en.dvi", {"PEMUINPUTS": os.path.join(SOURCE, "config")})
        self.assertEqual(err, "")
        img = self.assert_same_page(area, offscreen)
        greys = {img.get(x, y) for y in range(img.height) for x in range(img.width)}
        self.assertGreater(len(greys), 30)
        self.assertNotIn("pemu.cfg", pemu.stdout + pemu.stderr)

    def test_no_readable_map_pops_up_and_pixel_fonts_draw(self):
        cfg = os.path.join(self.tmpdir, "cfg")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "pemu.cfg"), "w") as f:
            f.write("dvipsmap missing.map\n")
        pemu, area, offscreen, _ = self.show("tutorial.dvi", {"PEMUINPUTS": cfg})
        popup = self.x.wait_popup("Pemu Error")
        pemu.wait_output('Could not find map file "missing.map".', stream="stderr")
        # the popup goes with its default button, and the page shows in full
        self.x.key(popup, "Return")
        self.x.wait_gone(popup)
        self.assert_same_page(area, offscreen)


if __name__ == "__main__":
    unittest.main()
