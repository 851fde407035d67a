"""The window icon as the window manager finds it: the root window's
WM_ICON_SIZE chooses the picture, which WM_HINTS names as icon pixmap."""

import struct
import unittest

import dvigen as dv
import xharness as xh

ICON_PIXMAP_HINT = 4


class WindowIcon(xh.PemuTestCase):
    def icon_geometry(self, max_height):
        root = self.x.conn.root
        if max_height is None:
            self.x.delete_property(root, "WM_ICON_SIZE")
        else:
            self.x.set_property(root, "WM_ICON_SIZE", [8, 8, max_height, max_height, 1, 1],
                                type="WM_ICON_SIZE", format=32)
            self.addCleanup(self.x.delete_property, root, "WM_ICON_SIZE")
        doc = dv.DviWriter()
        doc.page(1).set_rule(dv.pixels_to_dvi(10), dv.pixels_to_dvi(10))
        pemu, win = self.open_dvi(doc, "-q", texmf=self.font_tree())
        # Xt writes WM_HINTS at realisation; the icon comes in a later update.
        def icon_hints():
            hints = self.x.get_property(win, "WM_HINTS")
            return hints if hints and hints.value[0] & ICON_PIXMAP_HINT else None
        hints = xh.wait_for(icon_hints, what="WM_HINTS with an icon pixmap")
        pixmap = hints.value[3]
        geometry = self.x.conn.geometry(pixmap)
        pemu.close()
        return geometry

    def test_the_icon_size_follows_the_window_manager(self):
        for max_height, size in ((16, 16), (48, 48), (None, 32), (15, 32)):
            g = self.icon_geometry(max_height)
            self.assertEqual((g[2], g[3]), (size, size), max_height)


if __name__ == "__main__":
    unittest.main()
