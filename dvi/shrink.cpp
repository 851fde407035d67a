// Shrinking glyph rasters.
#include "dvi/shrink.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/colors.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-trace.h"

namespace {

// Division that rounds toward minus infinity: points above or left of the
// bitmap have negative offsets.
int64_t floor_div(int64_t a, int64_t b) {
    // C++ division truncates toward zero, so an inexact quotient of operands with opposite signs
    // comes out one too high: -7 / 3 gives -2, which must become -3.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Calls fn(column, row, set pixels) for every pixel of the shrunk form,
// counting over the band of source pixels under it (none for pixels whose
// band lies outside the bitmap).
template <typename F> void for_each_band(const glyph &g, const shrink_geometry &geo, int s, F fn) {
    const bitmap &src = g.bitmap;
    const int64_t w = src.w, h = src.h;
    for (int64_t row = 0; row < geo.h; ++row) {
        // The first band may be shorter than s, and later ones are counted from its end. With s =
        // 4 and first_rows = 3, the rows start at 0, 3 and 7. The arithmetic is 64-bit, so large
        // glyphs and factors do not overflow it.
        int64_t y0 = row == 0 ? 0 : geo.first_rows + (row - 1) * s;
        int64_t y1 = std::min(row == 0 ? geo.first_rows : y0 + s, h);
        for (int64_t col = 0; col < geo.w; ++col) {
            int64_t x0 = col == 0 ? 0 : geo.first_cols + (col - 1) * s;
            int64_t x1 = std::min(col == 0 ? geo.first_cols : x0 + s, w);
            unsigned long n = 0;
            // Clipping to the bitmap can leave a band empty. sample_area must not see one, because
            // it takes x + w - 1 as the last column.
            if (x0 < x1 && y0 < y1)
                n = sample_area(src.row(static_cast<int>(y0)), src.bytes_wide, static_cast<int>(x0),
                                static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
            fn(static_cast<unsigned>(col), static_cast<unsigned>(row), n);
        }
    }
}

void print_grey_image(const grey_image &img) {
    for (unsigned y = 0; y < img.h; ++y) {
        for (unsigned x = 0; x < img.w; ++x) {
            unsigned long p = img.pixel(img.grey_pixels, x, y);
            // Keeps the high-order part of wide pixel values so that columns stay narrow: 0xabcd
            // prints as ab.
            unsigned long top = p > 65536 ? p >> 16 : p > 256 ? p >> 8 : p;
            if (top != 0)
                std::printf(",%.2lx", top);
            else
                std::fputs(",..", stdout);
        }
        std::putchar('\n');
    }
}

} // namespace

shrink_geometry shrunk_geometry(const glyph &g, int s) {
    shrink_geometry geo;
    const int64_t x = g.x, y = g.y, w = g.bitmap.w, h = g.bitmap.h, sf = s;
    int64_t x2 = floor_div(x, sf), r = x - x2 * sf;
    // Column x must start a band, so the x columns to its left are cut from there backwards and
    // the remainder forms the first band. With x = 10 and s = 4, the bands start at 0, 2, 6 and
    // 10, giving first_cols = 2 and x2 = 3.
    if (r > 0) {
        ++x2;
        geo.first_cols = r;
    } else {
        geo.first_cols = sf;
    }
    // Row y must end a band, so it is the y + 1 rows down to it that are divided. With y = 10 and
    // s = 4, the bands end at rows 2, 6 and 10: first_rows is 3 and yb, the index of the band
    // holding y, is 2.
    int64_t yb = floor_div(y + 1, sf);
    r = y + 1 - yb * sf;
    if (r > 0) {
        geo.first_rows = r;
    } else {
        // The rows divide evenly, so the quotient counts whole bands and the index of the last is
        // one less: y = 11 and s = 4 give 3 bands and yb = 2.
        geo.first_rows = sf;
        --yb;
    }
    // Bands before the reference column plus those from it onward, rounded up. For w = 20, x = 10
    // and s = 4 that is 3 + 3 = 6.
    geo.w = std::max<int64_t>(x2 + (w - x + sf - 1) / sf, 0);
    geo.h = std::max<int64_t>(yb + (h - (y + 1) + sf - 1) / sf + 1, 0);
    geo.x2 = static_cast<int>(x2);
    geo.y2 = static_cast<int>(floor_div(y, sf));
    return geo;
}

unsigned long sample_area(const uint32_t *row0, int bytes_wide, int x, int w, int h) {
    unsigned long n = 0;
    const auto *base = reinterpret_cast<const uint8_t *>(row0);
    // Bit 0 of a unit is its leftmost pixel. For x = 30 and w = 5, the count takes bits 30 and 31
    // of unit 0 and bits 0 to 2 of unit 1.
    const unsigned first_unit = static_cast<unsigned>(x) / 32, last_unit = static_cast<unsigned>(x + w - 1) / 32;
    for (int r = 0; r < h; ++r) {
        const auto *row = reinterpret_cast<const uint32_t *>(base + static_cast<size_t>(r) * bytes_wide);
        for (unsigned u = first_unit; u <= last_unit; ++u) {
            unsigned lo = u == first_unit ? static_cast<unsigned>(x) % 32 : 0;
            unsigned hi = u == last_unit ? static_cast<unsigned>(x + w - 1) % 32 : 31;
            // Shifting a 32-bit value by 32 is undefined, so a full unit gets its mask separately.
            uint32_t mask = (hi - lo == 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
            n += static_cast<unsigned long>(std::popcount(row[u] & mask));
        }
    }
    return n;
}

int64_t density_threshold(int s, int density_percent) {
    // The product can exceed 64 bits for a large s, hence the wider type. The result is rounded
    // down: s = 3 at 40 percent gives 3.6, so 3 pixels suffice.
    __int128 t = static_cast<__int128>(s) * s * density_percent / 100;
    // A threshold of zero would set every pixel, including those over blank bands.
    if (t < 1)
        return 1;
    if (t > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(t);
}

void shrink_glyph(glyph &g, int s) {
    shrink_geometry geo = shrunk_geometry(g, s);
    if (!alloc_bitmap(&g.bitmap2, static_cast<unsigned long>(geo.w), static_cast<unsigned long>(geo.h)))
        pemu_fatal("Shrunk glyph too large (%lld x %lld)", static_cast<long long>(geo.w),
                   static_cast<long long>(geo.h));
    const uint64_t threshold = static_cast<uint64_t>(density_threshold(s, resource.density));
    // Only sets bits, so the bitmap must start out clear. Bands cut short at the edges are held to
    // the same threshold as full ones.
    for_each_band(g, geo, s, [&](unsigned col, unsigned row, unsigned long n) {
        if (n >= threshold)
            g.bitmap2.row(static_cast<int>(row))[col / 32] |= 1u << (col % 32);
    });
    g.x2 = static_cast<int16_t>(geo.x2);
    g.y2 = static_cast<int16_t>(geo.y2);
    if (debugging(DBG_BITMAP))
        print_bitmap(g.bitmap2);
}

void shrink_glyph_grey(glyph &g, int s) {
    // The colour change comes before the grey levels and glyph_gcs are used, because the finished
    // image is recorded as belonging to fg_current.
    if (fg_active != fg_current)
        do_color_change();
    prepare_grey_levels(s);
    shrink_geometry geo = shrunk_geometry(g, s);
    const color_device &dev = colors_device();
    grey_image &img = g.grey_image;
    // An image of the same size and pixel format is reused. Its old contents do not matter, since
    // the loop below writes every pixel.
    if (!img.exists() || img.w != geo.w || img.h != geo.h || img.bits_per_pixel != dev.bits_per_pixel ||
        img.msb_first != dev.msb_first) {
        if (!alloc_grey_image(&img, static_cast<unsigned long>(geo.w), static_cast<unsigned long>(geo.h),
                              dev.bits_per_pixel, dev.msb_first))
            pemu_fatal("Shrunk glyph too large (%lld x %lld)", static_cast<long long>(geo.w),
                       static_cast<long long>(geo.h));
    }
    bool second = glyph_gcs.second != second_gc::none;
    if (second && img.grey_pixels2.size() != img.grey_pixels.size())
        img.grey_pixels2.assign(img.grey_pixels.size(), 0);
    for_each_band(g, geo, s, [&](unsigned col, unsigned row, unsigned long n) {
        img.set_pixel(img.grey_pixels, col, row, grey_level(n, false));
        if (second)
            img.set_pixel(img.grey_pixels2, col, row, grey_level(n, true));
    });
    if (debugging(DBG_PK))
        print_grey_image(img);
    g.x2 = static_cast<int16_t>(geo.x2);
    g.y2 = static_cast<int16_t>(geo.y2);
    g.grey_fg = fg_current;
}

void free_shrunk_glyphs(font *f) {
    release_page_rasters();
    // An undecoded PK glyph keeps its flag byte in x2: the hot spot stays.
    for (glyph &g : f->glyphs) {
        // The source bitmap stays in g.bitmap, so the shrunk forms can be built again from it, at
        // another factor if need be.
        g.bitmap2 = bitmap{};
        g.grey_image = grey_image{};
        g.grey_fg = nullptr;
    }
}

void reset_fonts() {
    for (font *f = font_list; f != nullptr; f = f->next)
        if ((f->flags & FONT_LOADED) && !(f->flags & FONT_VIRTUAL))
            free_shrunk_glyphs(f);
}
