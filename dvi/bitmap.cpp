// Allocation of glyph rasters.
#include "dvi/bitmap.h"

#include <limits>

bool alloc_bitmap(bitmap &bm, unsigned long w, unsigned long h) {
    if (w > std::numeric_limits<uint16_t>::max() || h > std::numeric_limits<uint16_t>::max())
        return false;
    size_t units = (static_cast<size_t>(w) + 31) / 32;
    if (units * 4 > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        return false;
    size_t total = units * static_cast<size_t>(h);
    if (units != 0 && total / units != h)
        return false;
    bm.w = static_cast<uint16_t>(w);
    bm.h = static_cast<uint16_t>(h);
    bm.bytes_wide = static_cast<int16_t>(units * 4);
    bm.bits.assign(total == 0 ? 1 : total, 0u);
    return true;
}
