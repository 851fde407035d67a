// Putting glyphs on the page.
#include "dvi/glyph-draw.h"

#include <cstdio>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/shrink.h"

void put_bitmap(const bitmap &bm, int x, int y) {
    if (!begin_primitive(x, y, bm.w, bm.h))
        return;
    if (fg_current != fg_active)
        do_color_change();
    int wx = x - current_win.base_x, wy = y - current_win.base_y;
    if (debugging(DBG_BITMAP))
        std::printf("X(%d,%d)\n", wx, wy);
    page_target().put_bitmap(bm, wx, wy);
}

void put_image(glyph &g, int x, int y, int s) {
    if (!begin_primitive(x, y, g.grey_image.w, g.grey_image.h))
        return;
    if (g.grey_fg != fg_current)
        shrink_glyph_grey(g, s);
    else if (fg_active != g.grey_fg)
        do_color_change();
    page_target().put_grey_image(g.grey_image, x - current_win.base_x, y - current_win.base_y);
}

void put_glyph(glyph &g, int x, int y, int s) {
    if (s <= 1) {
        put_bitmap(g.bitmap, x - g.x, y - g.y);
        return;
    }
    if (resource.use_grey) {
        // Made now for the current colour: put_image has nothing to remake.
        if (!g.grey_image.exists())
            shrink_glyph_grey(g, s);
        put_image(g, x - g.x2, y - g.y2, s);
        return;
    }
    if (g.bitmap2.bits.empty())
        shrink_glyph(g, s);
    put_bitmap(g.bitmap2, x - g.x2, y - g.y2);
}
