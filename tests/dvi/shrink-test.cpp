// Shrunk glyphs: where the bands fall, the grey levels they give, the
// density threshold of 1-bit shrinking, where shrunk glyphs land on the
// page, and the caches that colour and shrink changes drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "dvi/color-change.h"
#include "dvi/shrink.h"
#include "tests/dvi/glyph-fixture.h"
#include "tests/dvi/pixel-set.h"

using namespace glyphtest;

namespace {

// Bands of 0, 1, 2, 3 and 4 set pixels at shrink factor 2: the reference
// point at the bottom left pixel starts the first column band and ends the
// row band.
glyph counting_glyph() { return make_glyph({"..#.#.####", ".....##.##"}, 0, 1); }

int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Where each source pixel must land: the reference column starts a band of
// s columns, the reference row ends a band of s rows.
pixel_set expected_ink(const glyph &g, int s, int ref_x, int ref_y) {
    pixel_set out;
    for (int j = 0; j < g.bitmap.h; ++j)
        for (int i = 0; i < g.bitmap.w; ++i)
            if (g.bitmap.pixel(static_cast<unsigned>(i), static_cast<unsigned>(j)))
                out.insert({ref_x + floor_div(i - g.x, s), ref_y + floor_div(j - g.y + s - 1, s)});
    return out;
}

class Shrink : public glyph_test {};

struct geometry_case {
    const char *what;
    int x, y, w, h, s;
    int x2, y2, first_cols, first_rows, w2, h2;
};

TEST_F(Shrink, BandsStartAtTheReferenceColumnAndEndAtTheReferenceRow) {
    const geometry_case cases[] = {
        {"reference at the left edge", 0, 9, 10, 10, 4, 0, 2, 4, 2, 3, 3},
        {"reference five columns in", 5, 9, 10, 10, 4, 2, 2, 1, 2, 4, 3},
        {"reference row ends a whole band", 3, 7, 8, 8, 4, 1, 1, 3, 4, 3, 2},
        {"reference left of the bitmap", -3, 1, 6, 2, 2, -1, 0, 1, 2, 4, 1},
        {"reference four columns left", -4, 1, 6, 2, 2, -2, 0, 2, 2, 3, 1},
        {"reference above the bitmap", 0, -3, 2, 2, 2, 0, -2, 2, 2, 1, 1},
        {"reference one row above", 0, -1, 2, 3, 2, 0, -1, 2, 2, 1, 2},
        {"reference below the bitmap", 0, 10, 4, 6, 4, 0, 2, 4, 3, 1, 3},
        {"reference right of the bitmap", 10, 0, 6, 1, 4, 3, 0, 2, 1, 3, 1},
        {"a huge shrink factor", 5, 5, 10, 10, INT_MAX, 1, 0, 5, 6, 2, 2},
    };
    for (const geometry_case &c : cases) {
        std::vector<std::string> rows(static_cast<size_t>(c.h), std::string(static_cast<size_t>(c.w), '.'));
        glyph g = make_glyph(rows, c.x, c.y);
        shrink_geometry geo = shrunk_geometry(g, c.s);
        EXPECT_EQ(geo.x2, c.x2) << c.what;
        EXPECT_EQ(geo.y2, c.y2) << c.what;
        EXPECT_EQ(geo.first_cols, c.first_cols) << c.what;
        EXPECT_EQ(geo.first_rows, c.first_rows) << c.what;
        EXPECT_EQ(geo.w, c.w2) << c.what;
        EXPECT_EQ(geo.h, c.h2) << c.what;
    }
}

TEST_F(Shrink, SampleAreaCountsAcrossUnitBoundaries) {
    std::string row(70, '.');
    for (int i : {0, 5, 30, 31, 32, 33, 63, 64, 69})
        row[static_cast<size_t>(i)] = '#';
    glyph g = make_glyph({row, row, std::string(70, '#')}, 0, 0);
    struct {
        int x, w, h;
        unsigned long n;
    } cases[] = {{0, 1, 1, 1}, {0, 70, 1, 9}, {30, 4, 1, 4}, {31, 2, 2, 4}, {6, 24, 1, 0},
                 {60, 10, 3, 16}, {0, 32, 1, 4}, {32, 32, 1, 3}, {0, 70, 3, 88}};
    for (const auto &c : cases)
        EXPECT_EQ(sample_area(g.bitmap.row(0), g.bitmap.bytes_wide, c.x, c.w, c.h), c.n)
            << "x " << c.x << " w " << c.w << " h " << c.h;
}

struct level_case {
    float gamma;
    int levels[5]; // the grey drawn for 0 to 4 set pixels of a band
};

TEST_F(Shrink, GreyLevelsFollowTheCountAndTheGammaCurve) {
    const level_case cases[] = {
        {1.0f, {255, 191, 127, 63, 0}},
        {2.0f, {255, 127, 74, 34, 0}},
        {-1.0f, {255, 191, 127, 63, 0}},
    };
    for (const level_case &c : cases) {
        resource.gamma = c.gamma;
        reset_colors();
        glyph g = counting_glyph();
        page_image img = draw_glyph(g, 2, 10, 10);
        ASSERT_EQ(g.grey_image.w, 5);
        ASSERT_EQ(g.grey_image.h, 1);
        for (int n = 0; n < 5; ++n) {
            // black on white: the image takes away what the step lacks...
            EXPECT_EQ(g.grey_image.pixel(g.grey_image.grey_pixels, static_cast<unsigned>(n), 0),
                      0xffffffu & ~grey(c.levels[n]))
                << "gamma " << c.gamma << ", " << n << " set";
            // ...and the page shows the step.
            EXPECT_EQ(img.at(10 + n, 10), grey(c.levels[n])) << "gamma " << c.gamma << ", " << n << " set";
        }
        EXPECT_EQ(img.at(9, 10), grey(255));
        EXPECT_EQ(img.at(10, 9), grey(255));
        EXPECT_EQ(img.at(10, 11), grey(255));
    }
}

TEST_F(Shrink, OverlappingGreyGlyphsDarkenEachOther) {
    glyph g = counting_glyph();
    begin_window(2, 40, 30);
    page_image img = window_image(40, 30);
    paint(img, g, 2, 10, 10);
    paint(img, g, 2, 11, 10); // its band n lies on band n + 1 of the first
    EXPECT_EQ(img.at(10, 10), grey(255));
    EXPECT_EQ(img.at(11, 10), grey(191));
    EXPECT_EQ(img.at(12, 10), grey(127 & 191));
    EXPECT_EQ(img.at(13, 10), grey(63 & 127));
    EXPECT_EQ(img.at(15, 10), grey(0));
}

struct density_case {
    int s, density;
    std::vector<std::string> rows;
    const char *drawn; // the shrunk pixels set, one row
};

TEST_F(Shrink, OneBitShrinkingSetsPixelsFromTheDensityThresholdOn) {
    resource.use_grey = False;
    const density_case cases[] = {
        {2, 40, {"..#.#.####", ".....##.##"}, ".####"},
        {2, 50, {"..#.#.####", ".....##.##"}, "..###"},
        {2, 100, {"..#.#.####", ".....##.##"}, "....#"},
        // below one pixel of the band: at least one set pixel is needed
        {2, 10, {"..#.#.####", ".....##.##"}, ".####"},
        {2, 0, {"..#.#.####", ".....##.##"}, ".####"},
        // 9 pixels of a band at 40%: three are enough, two are not
        {3, 40, {"##.#.#...", "..#......", "........."}, "#.."},
        {3, 40, {"#..#...##", ".........", "........#"}, "..#"},
    };
    for (const density_case &c : cases) {
        resource.density = c.density;
        glyph g = make_glyph(c.rows, 0, static_cast<int>(c.rows.size()) - 1);
        page_image img = draw_glyph(g, c.s, 10, 10);
        std::string got;
        for (int i = 0; i < static_cast<int>(std::string(c.drawn).size()); ++i)
            got += img.at(10 + i, 10) == grey(0) ? '#' : img.at(10 + i, 10) == grey(255) ? '.' : '?';
        EXPECT_EQ(got, c.drawn) << "s " << c.s << ", density " << c.density;
        EXPECT_EQ(ink_of(img).size(), static_cast<size_t>(std::count(got.begin(), got.end(), '#')))
            << "s " << c.s << ", density " << c.density << ": nothing drawn beyond the glyph";
    }
    EXPECT_EQ(density_threshold(2, 10), 1);
    EXPECT_EQ(density_threshold(3, 40), 3);
    EXPECT_EQ(density_threshold(INT_MAX, INT_MAX), INT64_MAX);
}

struct anchor_case {
    const char *what;
    std::vector<std::string> rows;
    int x, y;
};

TEST_F(Shrink, ShrunkGlyphsLandWhereTheirReferencePointPutsThem) {
    const anchor_case cases[] = {
        {"reference inside", {"###", "#.#", "###"}, 1, 2},
        {"reference above the bitmap", {"##", "##"}, 0, -3},
        {"reference one row above", {"#.", ".#", "##"}, 1, -1},
        {"reference far above", {"#", "#", "#", "#", "#"}, 0, -7},
        {"reference left of the bitmap", {"#..#", ".##."}, -3, 1},
        {"reference left and above", {"#.#", "###", "#.#"}, -2, -2},
        {"reference right of and below the bitmap", {"##", "#."}, 5, 4},
    };
    for (const anchor_case &c : cases)
        for (int s : {2, 3, 4})
            for (bool grey_on : {true, false}) {
                resource.use_grey = grey_on;
                resource.density = 1; // any set pixel shows
                glyph g = make_glyph(c.rows, c.x, c.y);
                page_image img = draw_glyph(g, s, 15, 15);
                EXPECT_EQ(ink_of(img), expected_ink(g, s, 15, 15))
                    << c.what << ", s " << s << (grey_on ? ", grey" : ", 1-bit");
            }
}

TEST_F(Shrink, GreyLevelsFollowTheShrinkFactorOfTheWindowDrawn) {
    const int black_levels[5] = {255, 191, 127, 63, 0};
    // The main window draws a red glyph...
    glyph red = counting_glyph();
    begin_window(2, 40, 30);
    set_fg_color({65535, 0, 0});
    page_image main = window_image(40, 30);
    paint(main, red, 2, 10, 10);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(main.at(10 + n, 10), 0xff0000u | (grey(black_levels[n]) & 0xffff)) << n << " set, red";
    // ...the magnifier draws black glyphs unshrunk...
    begin_window(1, 40, 30);
    page_image mag = window_image(40, 30);
    paint(mag, red, 1, 10, 10);
    // ...and a black glyph new to the main window gets black levels.
    glyph black = counting_glyph();
    begin_window(2, 40, 30);
    page_image again = window_image(40, 30);
    paint(again, black, 2, 10, 10);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(again.at(10 + n, 10), grey(black_levels[n])) << n << " set, black";
}

TEST_F(Shrink, HugeShrinkFactorsNeitherOverflowNorTableEveryStep) {
    glyph g = make_glyph({"###", "###", "###"}, 1, 1);
    page_image img = draw_glyph(g, 1 << 20, 10, 10);
    EXPECT_EQ(g.grey_image.w, 2);
    EXPECT_EQ(g.grey_image.h, 2);
    // a few of 2^40 pixels: steps so near the background that they round to it
    EXPECT_EQ(img.ink_count(), 0);
    resource.use_grey = False;
    resource.density = 0;
    glyph h = make_glyph({"###", "###", "###"}, 1, 1);
    page_image one_bit = draw_glyph(h, INT_MAX, 10, 10);
    EXPECT_EQ(one_bit.ink_count(), 4);
}

TEST_F(Shrink, GreyImageSizesAreChecked) {
    grey_image img;
    EXPECT_TRUE(alloc_grey_image(&img, 65535, 1, 32, false));
    EXPECT_EQ(img.bytes_per_line, 65535u * 4);
    EXPECT_TRUE(alloc_grey_image(&img, 3, 2, 24, false));
    EXPECT_EQ(img.bytes_per_line, 12u);
    EXPECT_EQ(img.grey_pixels.size(), 24u);
    EXPECT_TRUE(alloc_grey_image(&img, 0, 0, 8, false));
    EXPECT_EQ(img.grey_pixels.size(), 1u);
    EXPECT_FALSE(alloc_grey_image(&img, 65536, 1, 32, false));
    EXPECT_FALSE(alloc_grey_image(&img, 1, 1UL << 40, 32, false));
    EXPECT_FALSE(alloc_grey_image(&img, 1, 1, 12, false));
    for (int bpp : {8, 16, 24, 32})
        for (bool msb : {false, true}) {
            ASSERT_TRUE(alloc_grey_image(&img, 5, 3, bpp, msb));
            unsigned long v = 0xa1b2c3d4ul & ((bpp == 32 ? 0 : 1ul << bpp) - 1);
            img.set_pixel(img.grey_pixels, 4, 2, v);
            EXPECT_EQ(img.pixel(img.grey_pixels, 4, 2), v) << bpp << " bits, msb " << msb;
            EXPECT_EQ(img.pixel(img.grey_pixels, 3, 2), 0u);
        }
    ASSERT_TRUE(alloc_grey_image(&img, 1, 1, 16, true));
    img.set_pixel(img.grey_pixels, 0, 0, 0x1234);
    EXPECT_EQ(img.grey_pixels[0], 0x12);
}

TEST_F(Shrink, CachesLiveUntilTheSettingsTheyWereMadeForChange) {
    font f;
    f.flags = FONT_LOADED;
    f.glyphs.push_back(counting_glyph());
    f.glyphs.emplace_back(); // an undecoded PK glyph keeps its flag byte in x2
    f.glyphs[1].x2 = 0x57;
    font *saved = font_list;
    font_list = &f;
    glyph &g = f.glyphs[0];
    draw_glyph(g, 2, 10, 10);
    resource.use_grey = False;
    draw_glyph(g, 2, 10, 10);
    EXPECT_TRUE(g.grey_image.exists());
    EXPECT_FALSE(g.bitmap2.bits.empty());
    // colours freed with greyscaling off: the image no longer claims one
    reset_colors();
    EXPECT_EQ(g.grey_fg, nullptr);
    EXPECT_TRUE(g.grey_image.exists());
    reset_fonts();
    EXPECT_FALSE(g.grey_image.exists());
    EXPECT_TRUE(g.bitmap2.bits.empty());
    EXPECT_EQ(f.glyphs[1].x2, 0x57);
    font_list = saved;
}

} // namespace
