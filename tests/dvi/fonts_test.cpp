// Font sizes snapped to half magsteps, and the font names that may reach
// the file search.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/resources.h"
#include "dvi/fonts.h"

namespace {

// Each case holds both results of magstep_value, which rewrites the size through its pointer and
// returns the step in half magsteps, or NO_MAGSTEP when the size stays. One step is a factor of
// 1.095445115, the square root of 1.2, so at 600 pixels per inch step 1 is 657.267 and step 2 is
// 720.
struct magstep_case {
    float size;
    float snapped;
    int magstep;
};

TEST(MagstepValue, SnapsToHalfMagstepsOrLeavesTheSize) {
    // Steps are counted from this resolution, so it is set before the first call.
    resource.pixels_per_inch = 600;
    const float inf = std::numeric_limits<float>::infinity();
    const magstep_case cases[] = {
        {600.0f, 600.0f, 0},
        {657.3f, static_cast<float>(600 * 1.095445115), 1},
        {600.2f, 600.0f, 0},
        {599.8f, 600.0f, 0},
        {650.0f, 650.0f, NO_MAGSTEP},
        {static_cast<float>(600 * 1.095445115 * 1.095445115), static_cast<float>(600 * 1.095445115 * 1.095445115), 2},
        {static_cast<float>(600 * 0.9128709292), static_cast<float>(600 * 0.9128709292), -1},
        // sizes the search would never pass: it ends at once
        {0.0f, 0.0f, NO_MAGSTEP},
        {-5.0f, -5.0f, NO_MAGSTEP},
        {inf, inf, NO_MAGSTEP},
        {1e-30f, 1e-30f, NO_MAGSTEP},
        {1e30f, 1e30f, NO_MAGSTEP},
    };
    for (const magstep_case &c : cases) {
        SCOPED_TRACE(c.size);
        float size = c.size;
        EXPECT_EQ(magstep_value(&size), c.magstep);
        EXPECT_FLOAT_EQ(size, c.snapped);
    }
    // NaN compares unequal even to itself, so the table could not hold it; only the returned step
    // is checked.
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(magstep_value(&nan), NO_MAGSTEP);
    EXPECT_EQ(rounded_dpi(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(rounded_dpi(657.26709), 657);
}

TEST(PlainFontName, OnlyPlainNamesReachTheFileSearch) {
    const char *plain[] = {"cmr10", "ec-lmr10", "rm-lmr10", "ptmr8r", "cmbx12", "t1+x", "a.b", "name_1"};
    for (const char *n : plain)
        EXPECT_TRUE(plain_font_name(n)) << n;
    // Place counts as well as the character: the inner hyphen of ec-lmr10 and the single dot of
    // a.b pass, but a leading hyphen or two dots in a row do not.
    const char *hostile[] = {"",       "../cmr10", "a/b",   "/etc/passwd", "-mode",  "a..b",  "c;rm",
                             "c|x",    "c&x",      "c$x",   "c`x`",        "c x",    "c\tx",  "c\nx",
                             "c\x01x", "c\x7fx",   "c'x",   "c\"x",        "c(x)",   "c<x",   "c>x",
                             "c*",     "c?",       "c[x]",  "c{x}",        "c\\x",   "c~x",   "c#x"};
    for (const char *n : hostile)
        EXPECT_FALSE(plain_font_name(n)) << n;
}

} // namespace
