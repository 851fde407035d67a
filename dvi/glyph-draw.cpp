// Putting glyphs on the page.
#include "dvi/glyph-draw.h"

#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "dvi/shrink.h"

void put_glyph(glyph &g, int x, int y, int s) {
    if (s <= 1) {
        put_bitmap(g.bitmap, x - g.x, y - g.y);
        return;
    }
    if (resource.use_grey) {
        if (!g.grey_image.exists())
            shrink_glyph_grey(g, s);
        put_image(g, x - g.x2, y - g.y2);
        return;
    }
    if (g.bitmap2.bits.empty())
        shrink_glyph(g, s);
    put_bitmap(g.bitmap2, x - g.x2, y - g.y2);
}
