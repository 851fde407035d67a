// Colours: the ways glyphs are combined with the window for each pair of
// foreground and background, the grey levels between colours other than
// black and white, palettes through extra colour planes or colour cells on
// visuals that are not TrueColor, running out of cells, and the records of
// page backgrounds.
#include <gtest/gtest.h>

#include <X11/X.h>

#include <string>
#include <utility>
#include <vector>

#include "dvi/color-change.h"
#include "dvi/shrink.h"
#include "tests/dvi/glyph-fixture.h"

using namespace glyphtest;

namespace {

// At shrink factor 2 the glyph falls into five cells of 2x2 pixels with 0, 1, 2, 3 and 4 pixels
// set, from left to right. One drawing therefore shows every grey level at x, x+1 and so on up to
// x+4.
glyph counting_glyph() { return make_glyph({"..#.#.####", ".....##.##"}, 0, 1); }

constexpr color_value black{0, 0, 0}, white{65535, 65535, 65535};

// A colormap of a PseudoColor visual with a given number of free cells.
struct fake_colormap {
    int free_cells = 0;
    // Cells are handed out in rising order from 100, so a test can tell from a pixel value which
    // allocation it came from.
    unsigned long next_pixel = 100;
    bool planes_free = true;
    std::vector<std::pair<unsigned long, color_value>> stored;
    // Logs in the order of the calls: pixels given back, and pixels announced as the window's
    // background by the page or by the plane path.
    std::vector<unsigned long> freed, page_backgrounds, plane_backgrounds;
    glyph_contexts applied;
} cmap;

// The callbacks keep their state in the global cmap and not in the device, so a test sets the
// supply of cells there and reads there what the colour code asked for.
color_device pseudo_color_device() {
    color_device d;
    d.true_color = false;
    d.red_mask = d.green_mask = d.blue_mask = 0;
    d.bits_per_pixel = 8;
    d.alloc_cell = [](color_value *, unsigned long *pixel) {
        if (cmap.free_cells == 0)
            return false;
        --cmap.free_cells;
        *pixel = cmap.next_pixel++;
        return true;
    };
    // Freed cells are only recorded. They do not go back into free_cells, so a colormap that has
    // run out stays that way after a reset.
    d.free_cells = [](const unsigned long *p, size_t n) { cmap.freed.insert(cmap.freed.end(), p, p + n); };
    // The base 0x30 has the four plane bits clear, so ORing any combination of planes 1, 2, 4 and
    // 8 onto it gives the sixteen pixels 0x30 to 0x3f.
    d.alloc_planes = [](unsigned long *base, unsigned long planes[4]) {
        if (!cmap.planes_free)
            return false;
        *base = 0x30;
        for (int i = 0; i < 4; ++i)
            planes[i] = 1ul << i;
        return true;
    };
    d.store_cell = [](unsigned long pixel, const color_value &c) { cmap.stored.push_back({pixel, c}); };
    d.apply_contexts = [](const glyph_contexts &gcs) { cmap.applied = gcs; };
    d.set_page_background = [](unsigned long p) { cmap.page_backgrounds.push_back(p); };
    d.set_plane_background = [](unsigned long p) { cmap.plane_backgrounds.push_back(p); };
    return d;
}

// Step 0 of n is the background and step n the foreground. The difference is taken in double
// because it may be negative: from 65535 to 0, step 1 of 4 is 49151.25, cut to 49151.
uint16_t blend_channel(uint16_t fg, uint16_t bg, int i, int n) {
    return static_cast<uint16_t>(bg + (static_cast<double>(fg) - bg) * i / n);
}

// Packs the high byte of each 16-bit channel as 0xRRGGBB, the pixel layout these tests expect of
// memory images. The 49151 of the example above becomes 0xbf.
uint32_t blend_pixel(color_value fg, color_value bg, int i, int n) {
    return static_cast<uint32_t>(blend_channel(fg.red, bg.red, i, n) >> 8) << 16 |
           static_cast<uint32_t>(blend_channel(fg.green, bg.green, i, n) >> 8) << 8 |
           static_cast<uint32_t>(blend_channel(fg.blue, bg.blue, i, n) >> 8);
}

class Colors : public glyph_test {
protected:
    void SetUp() override {
        glyph_test::SetUp();
        // cmap is shared by all tests in the process, so the supply of cells and the logs start
        // afresh for each one.
        cmap = fake_colormap{};
    }
    // The contexts for fg on bg, as the first drawing of a page sets them.
    const glyph_contexts &contexts_for(color_value fg, color_value bg) {
        // The colours must be set before do_color_change, which fills glyph_gcs from them. The
        // reference returned is to that shared record, so the next call overwrites what it shows.
        offscreen_set_colors(fg, bg);
        begin_window(2, 10, 10);
        do_color_change();
        return glyph_gcs;
    }
    // A PseudoColor visual: the colour records start from pixels 1
    // (black) and 0 (white), as the colormap's own cells.
    void use_pseudo_color(int free_cells, bool planes_free) {
        // The colour code is given the device's address, so the device must outlive this function;
        // being static, it is filled anew on each call.
        static color_device dev;
        dev = pseudo_color_device();
        cmap.free_cells = free_cells;
        cmap.planes_free = planes_free;
        set_color_device(&dev);
        // The resource pixels and the records made by init_colors must name the same two cells, as
        // code under test may read either.
        resource.fore_Pixel = 1;
        resource.back_Pixel = 0;
        init_colors(black, 1, white, 0);
    }
};

// One row of the table: the resources in force, the colours, and the contexts expected. fore2 is
// compared only when second is not none.
struct mode_case {
    const char *what;
    bool grey, copy, thorough;
    unsigned long fg, bg; // 0xRRGGBB
    gc_setting fore;
    second_gc second;
    gc_setting fore2;
};

// Each 8-bit channel goes into the high byte and the low byte stays zero: 0xff becomes 0xff00, not
// 65535. That is enough here, as pixels are compared by their high bytes.
color_value color_of(unsigned long p) {
    return {static_cast<uint16_t>((p >> 16 & 0xff) << 8), static_cast<uint16_t>((p >> 8 & 0xff) << 8),
            static_cast<uint16_t>((p & 0xff) << 8)};
}

// A foreground that only adds bits to the background can be ORed in, and one that only removes
// bits can be cleared out with GXandInverted. Red on blue must add 0xff0000 and remove 0x0000ff,
// which takes either a copy or, with thorough, a second context. With greyscale the bits to clear
// widen to the whole channel less the foreground's own: for 0x400000 that is 0xff0000 without
// 0x400000, or 0xbf0000, instead of 0x300000.
TEST_F(Colors, GlyphsAreCombinedByTheBitsTheForegroundAddsOrTakesAway) {
    const mode_case cases[] = {
        {"black on white takes bits away", true, false, false, 0x000000, 0xffffff,
         {GXandInverted, 0xffffff, 0}, second_gc::none, {}},
        {"white on black adds bits", true, false, false, 0xffffff, 0x000000, {GXor, 0xffffff, 0}, second_gc::none, {}},
        {"red on blue needs both: copy", true, false, false, 0xff0000, 0x0000ff,
         {GXcopy, 0xff0000, 0x0000ff}, second_gc::none, {}},
        {"red on blue, thorough: a second context", true, false, true, 0xff0000, 0x0000ff, {GXor, 0xff0000, 0},
         second_gc::alt1, {GXandInverted, 0x0000ff, 0}},
        {"copy resource", true, true, false, 0x000000, 0xffffff, {GXcopy, 0x000000, 0xffffff}, second_gc::none, {}},
        {"greyscale widens to whole channels", true, false, true, 0x400000, 0x300000, {GXor, 0x400000, 0},
         second_gc::alt1, {GXandInverted, 0xbf0000, 0}},
        {"without greyscale the bits stay as they are", false, false, true, 0x400000, 0x300000,
         {GXor, 0x400000, 0}, second_gc::alt2, {GXandInverted, 0x300000, 0}},
        {"without greyscale, black on white", false, false, false, 0x000000, 0xffffff,
         {GXandInverted, 0xffffff, 0}, second_gc::none, {}},
        {"without greyscale, red on blue: copy", false, false, false, 0xff0000, 0x0000ff,
         {GXcopy, 0xff0000, 0x0000ff}, second_gc::none, {}},
    };
    for (const mode_case &c : cases) {
        resource.use_grey = c.grey;
        resource.copy = c.copy;
        resource.thorough = c.thorough;
        const glyph_contexts &gcs = contexts_for(color_of(c.fg), color_of(c.bg));
        EXPECT_EQ(gcs.fore, c.fore) << c.what;
        EXPECT_EQ(gcs.second, c.second) << c.what;
        if (c.second != second_gc::none) {
            EXPECT_EQ(gcs.fore2, c.fore2) << c.what;
        }
        // Rules are copied with the plain foreground, whichever way the glyphs are combined.
        EXPECT_EQ(gcs.rule, (gc_setting{GXcopy, c.fg, c.bg})) << c.what;
        // After the change the active foreground is the current one, so the contexts stand for the
        // colour about to be drawn.
        EXPECT_EQ(fg_active, fg_current) << c.what;
    }
}

// Each way of combining must give the same linear blend. Dark red on darker red runs from 0x30 to
// 0x40 in the red channel, so cells with 0 to 4 pixels set read 0x30, 0x34, 0x38, 0x3c and 0x40.
TEST_F(Colors, ColoursOtherThanBlackAndWhiteGiveBlendedLevels) {
    const struct {
        const char *what;
        color_value fg, bg;
        bool thorough;
    } cases[] = {
        {"red on blue, copy mode", {65535, 0, 0}, {0, 0, 65535}, false},
        {"red on blue, two contexts", {65535, 0, 0}, {0, 0, 65535}, true},
        {"dark red on darker red", {16384, 0, 0}, {12288, 0, 0}, true},
        {"yellow on white", {65535, 65535, 0}, white, false},
        {"cyan on green", {0, 65535, 65535}, {0, 65535, 0}, false},
    };
    for (const auto &c : cases) {
        resource.thorough = c.thorough;
        offscreen_set_colors(c.fg, c.bg);
        glyph g = counting_glyph();
        page_image img = draw_glyph(g, 2, 10, 10);
        EXPECT_EQ(img.background, blend_pixel(c.fg, c.bg, 0, 4)) << c.what;
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(img.at(10 + n, 10), blend_pixel(c.fg, c.bg, n, 4)) << c.what << ", " << n << " set";
        // The pixel just right of the five cells must be untouched.
        EXPECT_EQ(img.at(15, 10), img.background) << c.what;
    }
}

TEST_F(Colors, RulesAndUnshrunkGlyphsTakeTheForeground) {
    offscreen_set_colors({65535, 0, 0}, {0, 0, 65535});
    resource.thorough = True;
    // The glyph's y offset of 1 puts its upper row at y = 4 when drawn at (5, 5). Its two set
    // pixels land on (5, 4) and (6, 5), and the blank at (6, 4) keeps the blue background.
    glyph g = make_glyph({"#.", ".#"}, 0, 1);
    page_image img = draw_glyph(g, 1, 5, 5);
    EXPECT_EQ(img.at(5, 4), 0xff0000u);
    EXPECT_EQ(img.at(6, 4), 0x0000ffu);
    EXPECT_EQ(img.at(6, 5), 0xff0000u);
    image_target t(img);
    t.fill_rule(0, 0, 2, 1);
    EXPECT_EQ(img.at(1, 0), 0xff0000u);
}

// The right shift drops the bits of a 16-bit channel that the mask has no room for, and the left
// shift moves the rest into place. The six bits of 0x7e0 give 16 - 6 = 10 and 5. A mask wider than
// 16 bits drops nothing and lines up at its top: 0xffffc ends at bit 19, so the shift is 4
// although its lowest bit is 2.
TEST_F(Colors, ChannelMasksBecomeShifts) {
    const struct {
        unsigned long mask;
        int right, left;
    } cases[] = {{0xff0000, 8, 16}, {0xff00, 8, 8}, {0xff, 8, 0}, {0xf800, 11, 11}, {0x7e0, 10, 5},
                 {0x1f, 11, 0}, {0x3ff00000, 6, 20}, {0xffffc, 0, 4}};
    for (const auto &c : cases) {
        int right = -1, left = -1;
        mask_shift(c.mask, &right, &left);
        EXPECT_EQ(right, c.right) << std::hex << c.mask;
        EXPECT_EQ(left, c.left) << std::hex << c.mask;
    }
    static color_device rgb565;
    rgb565.red_mask = 0xf800;
    rgb565.green_mask = 0x7e0;
    rgb565.blue_mask = 0x1f;
    rgb565.bits_per_pixel = 16;
    set_color_device(&rgb565);
    // By channel: 65535 >> 11 is 31, which fills 0xf800; 32768 >> 10 is 32; 2048 >> 11 is 1.
    EXPECT_EQ(alloc_color({65535, 32768, 2048}, 0), 0xf800ul | (32ul << 5) | 1ul);
}

TEST_F(Colors, ExtraPlanesGiveTheDefaultColoursTheirSixteenSteps) {
    // With no free cells, the sixteen colours can come only from the planes.
    use_pseudo_color(0, true);
    alloc_extra_planes();
    ASSERT_TRUE(extra_planes_allocated());
    // The background is the base pixel alone and the foreground the base with all four plane bits
    // set.
    EXPECT_EQ(resource.back_Pixel, 0x30ul);
    EXPECT_EQ(resource.fore_Pixel, 0x3ful);
    EXPECT_FALSE(globals.gc.do_copy);
    testing::internal::CaptureStderr();
    glyph g = counting_glyph();
    page_image img = draw_glyph(g, 2, 10, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "setting window background!\n");
    EXPECT_EQ(cmap.plane_backgrounds, std::vector<unsigned long>{0x30});
    ASSERT_EQ(cmap.stored.size(), 16u);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(cmap.stored[i].first, 0x30ul | i);
        // The steps run from white at 0 to black at 15, and each takes 4369 off the channel: step
        // 1 is 61166.
        uint16_t v = blend_channel(0, 65535, static_cast<int>(i), 15);
        EXPECT_EQ(cmap.stored[i].second, (color_value{v, v, v})) << i;
    }
    // Every foreground bit lies on top of the base, so ORing 0x3f onto 0x30 is enough and no copy
    // is needed, for rules as well as glyphs.
    EXPECT_EQ(cmap.applied.fore, (gc_setting{GXor, 0x3f, 0x30}));
    EXPECT_EQ(cmap.applied.rule, (gc_setting{GXor, 0x3f, 0x30}));
    // the nearest of the sixteen steps, ORed onto the base pixel
    img.background = 0x30;
    // n of 4 set pixels is n * 15 / 4 steps: 0, 3.75, 7.5, 11.25 and 15, rounded to 0, 4, 8, 11
    // and 15.
    const uint32_t steps[5] = {0x30, 0x34, 0x38, 0x3b, 0x3f};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(img.at(10 + n, 10), steps[n]) << n << " set";
}

TEST_F(Colors, WithoutPlanesThePaletteTakesColourCellsAndFallsBackWhenTheyRunOut) {
    use_pseudo_color(5, false);
    globals.gc.do_copy = true; // as the failed plane allocation leaves it
    testing::internal::CaptureStderr();
    glyph g = counting_glyph();
    draw_glyph(g, 2, 10, 10);
    std::string err = testing::internal::GetCapturedStderr();
    // The first and the last occurrence coincide when the text comes once, but also when it is
    // missing, as both searches then return npos. The check after this one rules that out.
    EXPECT_EQ(err.find("Cannot allocate colormap entry, displayed colors will not be exact."),
              err.rfind("Cannot allocate colormap entry, displayed colors will not be exact."))
        << "warned once: " << err;
    EXPECT_NE(err.find("Cannot allocate colormap entry"), std::string::npos) << err;
    const fg_color_rec *fg = fg_current;
    // The five free cells go to the lightest steps in order, as pixels 100 to 104.
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(fg->palette[i], 100 + i);
    // 40% density: the steps from 6 of 15 on fall back to the foreground
    EXPECT_EQ(fg->palette[5], bg_current->pixel);
    // Step 5 is a third of the way and still takes the background's pixel; step 6 is 6/15, exactly
    // 40%, and takes the foreground's pixel 1.
    for (unsigned i = 6; i < 16; ++i)
        EXPECT_EQ(fg->palette[i], 1ul) << i;
    EXPECT_EQ(cmap.applied.fore, (gc_setting{GXcopy, 1, bg_current->pixel}));
    reset_colors();
    // Only the five cells really allocated are given back, not the background and foreground
    // pixels that filled the remaining steps.
    EXPECT_EQ(cmap.freed, (std::vector<unsigned long>{100, 101, 102, 103, 104}));
    // after a reset the warning may come again
    testing::internal::CaptureStderr();
    // The colormap is still empty, so the call returns its fallback pixel, 7.
    EXPECT_EQ(alloc_color({1, 2, 3}, 7), 7ul);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot allocate colormap entry"), std::string::npos);
}

TEST(ColorShortage, NoPlanesMeansCopyModeAndOneWarning) {
    // The threadsafe style runs the test program again for the child, so state left in this
    // process by other tests, such as a warning already given, cannot change the result.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            offscreen_init("pemu");
            static color_device dev;
            dev = pseudo_color_device();
            dev.alloc_planes = [](unsigned long *, unsigned long *) { return false; };
            set_color_device(&dev);
            resource.use_grey = True;
            alloc_extra_planes();
            alloc_extra_planes();
            std::fprintf(stderr, "copy mode %d\n", globals.gc.do_copy ? 1 : 0);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "Couldn't allocate enough colors - expect low display quality\\.(.|\n)*copy mode 1");
}

TEST(ColorShortage, ForegroundNeedingBothBitsWithoutThoroughWarnsOnAScreenOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        color_value fg, bg;
        bool thorough;
        bool on_screen;
        bool warned;
    } cases[] = {{{65535, 0, 0}, {0, 0, 65535}, false, true, true},
                 {{65535, 0, 0}, {0, 0, 65535}, true, true, false},
                 {black, white, false, true, false},
                 {white, black, false, true, false},
                 // drawn into memory: the same copy mode, nothing to tell
                 {{65535, 0, 0}, {0, 0, 65535}, false, false, false}};
    for (const auto &c : cases) {
        // Runs in the child process, so it sets up everything itself and must end with exit. The
        // fixture is not used here.
        auto draw = [&] {
            offscreen_init("pemu");
            // A TrueColor screen as the memory stand-in is one.
            static color_device screen;
            // Only on_screen differs from the memory device, so a difference in the warning can
            // come from nothing else.
            screen = memory_color_device();
            screen.on_screen = true;
            if (c.on_screen)
                set_color_device(&screen);
            resource.thorough = c.thorough;
            offscreen_set_colors(c.fg, c.bg);
            glyph g = counting_glyph();
            draw_glyph(g, 2, 10, 10);
            // Marks that drawing finished. In the quiet cases the anchored pattern below requires
            // this line to be the whole output.
            std::fputs("drawn\n", stderr);
            std::exit(0);
        };
        // EXPECT_EXIT matches its pattern against the child's standard error, so the warning has
        // to be looked for there.
        if (c.warned)
            EXPECT_EXIT(draw(), testing::ExitedWithCode(0), "Couldn't allocate enough colors(.|\n)*drawn");
        else
            EXPECT_EXIT(draw(), testing::ExitedWithCode(0), "^drawn\n$");
    }
}

TEST_F(Colors, EachPageBackgroundHasItsOwnRecordsAndPixel) {
    use_pseudo_color(10, true);
    reset_colors();
    start_page_colors(); // the first drawing may come before any page change
    ASSERT_NE(bg_current, nullptr);
    // The records are compared by address below: going back to a background must find the same
    // record, not an equal new one.
    bg_color_rec *first = bg_current;
    fg_color_rec *black_on_white = fg_current;
    EXPECT_EQ(first->color, white);
    EXPECT_EQ(cmap.page_backgrounds, std::vector<unsigned long>{100});
    use_page_background({0, 0, 65535});
    EXPECT_NE(bg_current, first);
    // Changing the background leaves no foreground active, so the contexts must be set up again
    // before drawing.
    EXPECT_EQ(fg_active, nullptr);
    start_page_colors();
    EXPECT_NE(fg_current, black_on_white) << "a foreground belongs to one background";
    EXPECT_EQ(fg_current->color, black);
    use_page_background(white);
    EXPECT_EQ(bg_current, first);
    start_page_colors();
    EXPECT_EQ(fg_current, black_on_white);
    // White took cell 100 and blue 101. Returning to white announces 100 again without allocating
    // a third cell.
    EXPECT_EQ(cmap.page_backgrounds, (std::vector<unsigned long>{100, 101, 100}));
    use_page_background(white); // no change, nothing to tell the window
    EXPECT_EQ(cmap.page_backgrounds.size(), 3u);
}

TEST_F(Colors, GreyImagesAreRemadeForAnotherForeground) {
    glyph g = counting_glyph();
    draw_glyph(g, 2, 10, 10);
    // grey_fg names the foreground record the glyph's cached grey images were made for. A
    // different current record is what makes painting build them again.
    const fg_color_rec *made_for = g.grey_fg;
    EXPECT_EQ(made_for, fg_current);
    begin_window(2, 40, 30);
    set_fg_color({65535, 0, 0});
    page_image img = window_image(40, 30);
    paint(img, g, 2, 10, 10);
    EXPECT_EQ(g.grey_fg, fg_current);
    EXPECT_NE(g.grey_fg, made_for);
    // x = 14 is the cell with all four pixels set, so it shows the new foreground unblended.
    EXPECT_EQ(img.at(14, 10), 0xff0000u);
}

} // namespace
