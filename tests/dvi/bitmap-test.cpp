// Glyph rasters.
#include "dvi/bitmap.h"

#include <gtest/gtest.h>

namespace {

// Widths round up to whole 32-bit units: 33 pixels take two units, or 8 bytes, so three such rows
// hold 6 units. A bitmap without rows or columns still gets one unit.
TEST(AllocBitmap, RowsPaddedToWholeUnits) {
    struct {
        unsigned long w, h;
        int bytes_wide;
        size_t units;
    } cases[] = {
        {1, 1, 4, 1},   {32, 2, 4, 2},   {33, 3, 8, 6},
        {0, 0, 0, 1},   // at least one unit
        {5, 0, 4, 1},   {0, 7, 0, 1},
        {65535, 1, 8192, 2048},
    };
    for (auto c : cases) {
        bitmap bm;
        ASSERT_TRUE(alloc_bitmap(&bm, c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(bm.w, c.w);
        EXPECT_EQ(bm.h, c.h);
        EXPECT_EQ(bm.bytes_wide, c.bytes_wide) << c.w;
        EXPECT_EQ(bm.bits.size(), c.units) << c.w << "x" << c.h;
        for (uint32_t unit : bm.bits)
            EXPECT_EQ(unit, 0u);
    }
}

TEST(AllocBitmap, RowsAreBytesWideApart) {
    bitmap bm;
    ASSERT_TRUE(alloc_bitmap(&bm, 40, 3));
    bm.row(2)[1] = 0x1; // leftmost pixel of the second unit of the last row
    // Forty pixels need two units a row, so row 2 starts at unit 4 and its second unit has index
    // 5.
    EXPECT_EQ(bm.bits[2 * 2 + 1], 0x1u);
}

TEST(AllocBitmap, SizesTheRecordCannotHoldAreRefused) {
    struct {
        unsigned long w, h;
    } cases[] = {{65536, 1}, {1, 65536}, {0xffffffffUL, 0xffffffffUL}, {~0UL, 2}};
    for (auto c : cases) {
        bitmap bm;
        // A width set beforehand shows whether a refused call touched the record. The test above
        // accepts 65535, so 65536 is the first size refused.
        bm.w = 3;
        EXPECT_FALSE(alloc_bitmap(&bm, c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(bm.w, 3) << "a refused size leaves the bitmap alone";
        EXPECT_TRUE(bm.bits.empty());
    }
}

} // namespace
