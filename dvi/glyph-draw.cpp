// Putting glyphs on the page.
#include "dvi/glyph-draw.h"

#include <cstdio>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/dvi-draw.h"
#include "dvi/shrink.h"

namespace {

void send_bitmap(const bitmap &bm, int x, int y) {
    if (fg_current != fg_active)
        do_color_change();
    int wx = x - current_win.base_x, wy = y - current_win.base_y;
    if (debugging(DBG_BITMAP))
        std::printf("X(%d,%d)\n", wx, wy);
    page_target().put_bitmap(bm, wx, wy);
}

void send_image(glyph &g, int x, int y, int s) {
    if (!g.grey_image.exists() || g.grey_fg != fg_current)
        shrink_glyph_grey(g, s);
    else if (fg_active != g.grey_fg)
        do_color_change();
    page_target().put_grey_image(g.grey_image, x - current_win.base_x, y - current_win.base_y);
}

} // namespace

void put_bitmap(const bitmap &bm, int x, int y) {
    if (begin_primitive(x, y, bm.w, bm.h))
        send_bitmap(bm, x, y);
}

void put_image(glyph &g, int x, int y, int s) {
    if (begin_primitive(x, y, g.grey_image.w, g.grey_image.h))
        send_image(g, x, y, s);
}

void put_glyph(glyph &g, int x, int y, int s) {
    if (s <= 1) {
        put_bitmap(g.bitmap, x - g.x, y - g.y);
        return;
    }
    // The shrunk form is made only for a glyph that meets the area drawn:
    // where it goes and how large it is come from the geometry alone.
    const shrink_geometry geo = shrunk_geometry(g, s);
    const int left = x - geo.x2, top = y - geo.y2;
    if (!begin_primitive(left, top, static_cast<int>(geo.w), static_cast<int>(geo.h)))
        return;
    if (resource.use_grey) {
        send_image(g, left, top, s);
        return;
    }
    if (g.bitmap2.bits.empty())
        shrink_glyph(g, s);
    send_bitmap(g.bitmap2, left, top);
}
