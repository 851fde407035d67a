// Glyph rasters.
#include "dvi/bitmap.h"

#include <limits>

// Checks that a raster of w by h pixels fits the record's narrow fields, then sizes, clears and
// accounts for it. The checks come before the first write, so a refused size leaves bm untouched.
bool alloc_bitmap(bitmap *bm, unsigned long w, unsigned long h) {
    if (w > std::numeric_limits<uint16_t>::max() || h > std::numeric_limits<uint16_t>::max())
        return false;
    // Rounds up to whole units: 33 pixels take 2 units, or 8 bytes.
    size_t units_wide = (static_cast<size_t>(w) + 31) / 32;
    size_t bytes_wide = units_wide * 4;
    if (bytes_wide > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        return false;
    size_t units = units_wide * static_cast<size_t>(h);
    if (units_wide != 0 && units / units_wide != h)
        return false;
    bm->w = static_cast<uint16_t>(w);
    bm->h = static_cast<uint16_t>(h);
    bm->bytes_wide = static_cast<int16_t>(bytes_wide);
    bm->bits.assign(units > 0 ? units : 1, 0);
    // Replaces the share of an earlier raster in bm, so reuse does not count twice.
    bm->share.set(bm->bits.size() * sizeof(uint32_t));
    return true;
}
