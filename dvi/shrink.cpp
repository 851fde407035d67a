// Shrinking glyph rasters to 1-bit bitmaps.
#include "dvi/shrink.h"

#include "dvi/dvi-trace.h"
#include "frame/messages.h"
#include "frame/resources.h"

namespace {

int count_set(const bitmap &bm, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += bm.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
    return n;
}

} // namespace

void shrink_glyph(glyph &g, int s) {
    const bitmap &src = g.bitmap;
    int x = g.x, y = g.y, w = src.w, h = src.h;
    // The bands are placed so that the reference point's pixel stays whole.
    int x2 = x / s, first_cols = x - x2 * s;
    if (first_cols > 0)
        ++x2;
    else
        first_cols += s;
    int y2 = (y + 1) / s, first_rows = y + 1 - y2 * s;
    if (first_rows <= 0) {
        first_rows += s;
        --y2;
    }
    int out_w = x2 + (w - x + s - 1) / s;
    int out_h = y2 + (h - (y + 1) + s - 1) / s + 1;
    if (!alloc_bitmap(&g.bitmap2, static_cast<unsigned long>(out_w > 0 ? out_w : 0),
                      static_cast<unsigned long>(out_h > 0 ? out_h : 0)))
        pemu_fatal("Shrunk glyph too large (%d x %d)", out_w, out_h);
    int threshold = s * s * resource.density / 100;
    int row = 0;
    for (int sy = 0, band_h = first_rows; sy < h && row < out_h; sy += band_h, band_h = s, ++row) {
        int rows = band_h < h - sy ? band_h : h - sy;
        int col = 0;
        for (int sx = 0, band_w = first_cols; sx < w && col < out_w; sx += band_w, band_w = s, ++col) {
            int cols = band_w < w - sx ? band_w : w - sx;
            if (count_set(src, sx, sy, cols, rows) >= threshold && threshold >= 0)
                g.bitmap2.row(static_cast<unsigned>(row))[col / 32] |= 1u << (col % 32);
        }
    }
    g.x2 = static_cast<int16_t>(x2);
    g.y2 = static_cast<int16_t>(y / s);
    if (debugging(DBG_BITMAP))
        print_bitmap(g.bitmap2);
}
