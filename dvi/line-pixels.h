// The pixels of a one-pixel line, as the X server draws a line of width 0,
// so that a line drawn into memory equals the line drawn into a window.
#ifndef PEMU_DVI_LINE_PIXELS_H
#define PEMU_DVI_LINE_PIXELS_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/globals.h"

// Calls f(x, y) for each pixel of the line from (x1, y1) to (x2, y2), both
// ends included, that lies within box (max exclusive), from the first end
// on. The pixels are Bresenham's along the longer axis, counted from the
// first end, a tie stepping along the shorter axis; only the steps whose
// longer-axis position lies in the box are visited, so that a long line
// costs what shows of it.
template <typename F> void for_each_line_pixel(int x1, int y1, int x2, int y2, const redraw_box &box, F f) {
    int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    bool x_major = std::llabs(dx) > std::llabs(dy);
    int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    int64_t da = x_major ? dx : dy, db = x_major ? dy : dx;
    int sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
    int64_t major = std::llabs(da), minor = std::llabs(db);
    int64_t a_lo = x_major ? box.min_x : box.min_y, a_hi = (x_major ? box.max_x : box.max_y) - 1;
    int64_t b_lo = x_major ? box.min_y : box.min_x, b_hi = (x_major ? box.max_y : box.max_x) - 1;
    // Steps k whose longer-axis position a1 + sa·k lies in [a_lo, a_hi].
    int64_t k0 = sa > 0 ? a_lo - a1 : a1 - a_hi, k1 = sa > 0 ? a_hi - a1 : a1 - a_lo;
    k0 = std::max<int64_t>(k0, 0);
    k1 = std::min(k1, major);
    for (int64_t k = k0; k <= k1; ++k) {
        // Shorter-axis steps taken before step k.
        // (128 bits: the ends may be a whole int range apart)
        int64_t m = major == 0 ? 0 : static_cast<int64_t>((static_cast<__int128>(2) * minor * k + major) / (2 * major));
        int64_t b = b1 + sb * m;
        if (b < b_lo || b > b_hi)
            continue;
        int64_t a = a1 + sa * k;
        if (x_major)
            f(static_cast<int>(a), static_cast<int>(b));
        else
            f(static_cast<int>(b), static_cast<int>(a));
    }
}

#endif
