// The magnifier's and the ruler's arithmetic: tick intervals and classes,
// the unit cycle, sizes, window positions and the ruler's report.
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "frame/magnifier-units.h"

#include <string>

#include "base/globals.h"
#include "base/resources.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Units too large or too small to tick one by one are scaled by a power of ten, and adjusted says
// so: an inch of 600 pixels is ticked every 6, a hundredth, and sp in steps of 100000. A
// millimetre, about 23.6 pixels, stays as it is.
TEST(MagnifierUnits, TickIntervalsAt600Dpi) {
    struct {
        const char *unit;
        double interval;
        bool adjusted;
    } cases[] = {
        {"mm", 600 / 25.4, false}, {"pt", 600 / 72.27, false}, {"in", 6.0, true},
        {"px", 10.0, false},       {"cm", 600 / 2.54 / 10, true}, {"sp", 600 / 4736286.72 * 1e5, true},
    };
    for (const auto &c : cases) {
        const measure_unit *u = find_measure_unit(c.unit);
        ASSERT_NE(u, nullptr) << c.unit;
        // Preset to the wrong answer, so the call has to write the right one.
        bool adjusted = !c.adjusted;
        EXPECT_NEAR(tick_interval(unit_pixels(*u, 600), &adjusted), c.interval, 1e-9) << c.unit;
        EXPECT_EQ(adjusted, c.adjusted) << c.unit;
    }
    bool adjusted = false;
    // No power of ten can widen a unit of 0 pixels, so it has to come back as 0.
    EXPECT_EQ(tick_interval(0, &adjusted), 0);
}

// The class comes from the largest of 1, 5, 10, 50, 100, 500 and 1000 that divides the tick
// number: 15 gives 2, for 5. Tick 0 is divisible by each of them but ranks with 10, class 3.
TEST(MagnifierUnits, TickClasses) {
    int expected[][2] = {{0, 3}, {1, 1}, {5, 2}, {10, 3}, {50, 4}, {100, 5}, {500, 6}, {1000, 7}, {2000, 7}, {15, 2}};
    for (auto &e : expected)
        EXPECT_EQ(tick_class(e[0]), e[1]) << e[0];
}

TEST(MagnifierUnits, CycleSkipsCentimetresAndStartsOverAtMillimetres) {
    std::string seen;
    const char *unit = "mm";
    // Nine steps visit nine units and end where they began, at mm.
    for (int i = 0; i < 9; ++i) {
        unit = next_magnifier_unit(unit);
        seen += std::string(unit) + " ";
    }
    EXPECT_EQ(seen, "pt in sp bp cc dd pc px mm ");
    EXPECT_STREQ(next_magnifier_unit("cm"), "mm");
    EXPECT_STREQ(next_magnifier_unit("foo"), "mm");
    EXPECT_STREQ(next_magnifier_unit(nullptr), "mm");
}

TEST(MagnifierUnits, UnknownUnitWarnsOnceAndBecomesPoints) {
    globals.program_name = "pemu";
    char foo[] = "foo";
    resource.tick_units = foo;
    // One capture spans both calls. The first replaces the unknown unit with pt in
    // resource.tick_units, so the second finds a known one and is silent.
    CaptureStderr();
    EXPECT_STREQ(current_measure_unit().name, "pt");
    EXPECT_STREQ(current_measure_unit().name, "pt");
    EXPECT_EQ(GetCapturedStderr(), "pemu: Warning: Unrecognized tickUnits [foo]: defaulting to TeX points [pt]\n");
    EXPECT_STREQ(resource.tick_units, "pt");
}

// One number gives a square. Both results are written even when the size is refused, as 300 and 0
// for 300x0, and a number too large for int becomes the largest int.
TEST(MagnifierUnits, Sizes) {
    struct {
        const char *text;
        bool ok;
        int w, h;
    } cases[] = {{"300", true, 300, 300}, {"300x200", true, 300, 200}, {"300x0", false, 300, 0},
                 {"0", false, 0, 0},      {"-5x10", false, -5, 10},    {"abc", false, 0, 0},
                 {"99999999999x7", true, 2147483647, 7}};
    for (const auto &c : cases) {
        int w = -1, h = -1;
        EXPECT_EQ(parse_magnifier_size(c.text, &w, &h), c.ok) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

// Half the size is taken from the given centre: 500 - 100 = 400. At the right the limit is 1280 -
// 200 - 2 = 1078. The limit of 0 has to win over that one, as a window of 1280 would otherwise
// start at -2.
TEST(MagnifierUnits, WindowStaysOnTheScreen) {
    EXPECT_EQ(magnifier_window_origin(500, 200, 1280), 400);
    EXPECT_EQ(magnifier_window_origin(50, 200, 1280), 0);
    EXPECT_EQ(magnifier_window_origin(1275, 200, 1280), 1078);
    // As wide as the screen: at its edge, never at a negative position.
    EXPECT_EQ(magnifier_window_origin(600, 1280, 1280), 0);
}

TEST(MagnifierUnits, RulerReport) {
    const measure_unit &mm = *find_measure_unit("mm");
    EXPECT_EQ(ruler_distance_text(false, 100, 100, 200, 100, mm, 600, 1),
              "Ruler: 100,100, Point: 200,100, dx: 4.23 mm, dy: 0.00 mm, dr: 4.23 mm");
    // With true, ruler and point share the second position, and 100,100 plays no part.
    EXPECT_EQ(ruler_distance_text(true, 100, 100, 7, 8, mm, 600, 1),
              "Ruler/Point: 7,8, dx: 0.00 mm, dy: 0.00 mm, dr: 0.00 mm");
    // Shrunk pixels are worth more; px counts page-window pixels; sp has one decimal, cm three.
    EXPECT_EQ(ruler_distance_text(false, 0, 0, 30, 40, *find_measure_unit("px"), 600, 4),
              "Ruler: 0,0, Point: 30,40, dx: 30.00 px, dy: 40.00 px, dr: 50.00 px");
    // The distance is first multiplied by the shrink factor: 150 * 4 = 600 pixels, one inch at 600
    // dpi.
    EXPECT_EQ(ruler_distance_text(false, 0, 0, 0, 150, *find_measure_unit("in"), 600, 4),
              "Ruler: 0,0, Point: 0,150, dx: 0.00 in, dy: 1.00 in, dr: 1.00 in");
    EXPECT_EQ(ruler_distance_text(false, 10, 0, 0, 0, *find_measure_unit("sp"), 600, 1),
              "Ruler: 10,0, Point: 0,0, dx: -78938.1 sp, dy: 0.0 sp, dr: 78938.1 sp");
    EXPECT_EQ(ruler_distance_text(false, 0, 0, 600, 0, *find_measure_unit("cm"), 600, 1),
              "Ruler: 0,0, Point: 600,0, dx: 2.540 cm, dy: 0.000 cm, dr: 2.540 cm");
}

} // namespace
