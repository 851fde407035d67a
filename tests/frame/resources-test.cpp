// Converters, checks and derived values of the application resources.
#include <gtest/gtest.h>

#include "frame/resource-tables.h"

#include <cstring>
#include <string>

#include "base/globals.h"
#include "dvi/dvi-init.h"
#include "tests/base/child-run.h"

namespace {

// The defaults of the rows that the checks read.
void set_default_resources() {
    // Value-initialising clears whatever an earlier test or table row stored, so a loop that calls
    // this for each row starts every row from the same record.
    resource = resource_rec{};
    resource.shrink_factor = 8;
    resource.density = 40;
    resource.pixels_per_inch = 600;
    resource.link_style = 3;
    // The string resources are plain char pointers, hence the casts; nothing may write through
    // them into these literals.
    resource.paper = const_cast<char *>("a4");
    resource.gs_palette = const_cast<char *>("Color");
    resource.expert_mode = 31;
    resource.gs_safer = True;
}

class ResourcesTest : public ::testing::Test {
protected:
    // The program name set here is the prefix that the link style test expects in its error
    // message.
    void SetUp() override {
        init_global_state();
        globals.program_name = "pemu";
        set_default_resources();
    }
};

// Results are rounded by adding one half and then truncating toward zero. At 600 dpi 10mm is
// 236.22, plus one half 236.72, giving 236; -1in is -600, plus one half -599.5, giving -599. The
// unknown unit in 1.5xy gives 1.5 / 2.54 * 600 = 354.33, so 354.
TEST_F(ResourcesTest, DimensionsInEveryUnit) {
    struct {
        const char *text;
        bool allow_negative;
        int pixels;
    } const cases[] = {
        {"1in", false, 600},
        {"2.54cm", false, 600},
        {"2.54", false, 600}, // no unit: centimetres
        {"25.4mm", false, 600},
        {"10mm", false, 236},
        {"72.27pt", false, 600},
        {"72bp", false, 600},
        {"6.0225pc", false, 600},
        {"67.545dd", false, 600},
        {"5.62875cc", false, 600},
        {"4736287sp", false, 600},
        {"1", false, 236},   // too short for a unit: centimetres
        {"0.5in", false, 300},
        {"-1in", true, -599}, // truncated after adding one half
        {"-1in", false, 0},   // no number where negatives are not allowed
        {"1.5xy", false, 354}, // an unknown unit is a centimetre
        {"12345678901in", false, 0},
        {"1234567890in", false, 0}, // beyond what an int holds
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dimen_to_pixels(c.text, c.allow_negative), c.pixels) << (c.text ? c.text : "null");
}

// The same lengths at half the resolution give half the pixels, so the conversion must read
// pixels_per_inch at each call and not keep an earlier value.
TEST_F(ResourcesTest, DimensionsFollowTheResolution) {
    resource.pixels_per_inch = 300;
    EXPECT_EQ(dimen_to_pixels("2in", false), 600);
    EXPECT_EQ(dimen_to_pixels("72.27pt", false), 300);
}

// The split is at the last colon, so odd:mode:1200 keeps odd:mode as its mode. Without a colon the
// resolution stays as it was, while a colon with nothing after it gives 0.
TEST_F(ResourcesTest, MfModeWithResolution) {
    struct {
        const char *mode;
        const char *split;
        int dpi;
    } const cases[] = {
        {"ljfour:600", "ljfour", 600},
        {"ljfour:300", "ljfour", 300},
        {"ljfour", "ljfour", 8000},
        {"odd:mode:1200", "odd:mode", 1200},
        {"ljfour:", "ljfour", 0},
    };
    for (const auto &c : cases) {
        char toolkit_string[32];
        // A writable copy for each row, so that a split which cut the string in place would show
        // up in the last check. The longest mode, 13 characters and its NUL, fits the 32 bytes.
        std::strcpy(toolkit_string, c.mode);
        resource.mfmode = toolkit_string;
        // A value that no row's text contains, which shows whether split_mfmode left the
        // resolution alone.
        resource.pixels_per_inch = 8000;
        split_mfmode();
        EXPECT_STREQ(resource.mfmode, c.split);
        EXPECT_EQ(resource.pixels_per_inch, c.dpi) << c.mode;
        EXPECT_STREQ(toolkit_string, c.mode) << "the toolkit's string must stay as it is";
    }
}

// The half-inch offset follows the rounding of dimen_to_pixels: -300 plus one half is -299.5,
// truncated to -299. An unset margin becomes 0, unlike an unset offset, and the shrink factor is
// carried over to page_win.
TEST_F(ResourcesTest, DerivedMarginsAndOffsets) {
    resource.sidemargin = const_cast<char *>("1in");
    resource.xoffset = const_cast<char *>("-0.5in");
    check_resource_values();
    EXPECT_EQ(resource.sidemargin_int, 600);
    EXPECT_EQ(resource.topmargin_int, 0);
    EXPECT_EQ(resource.xoffset_int, -299);
    EXPECT_EQ(resource.yoffset_int, 600); // one inch when unset
    EXPECT_EQ(page_win.shrinkfactor, 8);
}

// A single number gives a square, and a zero in either dimension empties the whole entry, so 300x0
// becomes 0 by 0. The last two entries are not set here and show the built-in sizes.
TEST_F(ResourcesTest, MagnifierSizes) {
    resource.mg_arg[0] = const_cast<char *>("300");
    resource.mg_arg[1] = const_cast<char *>("300x0");
    resource.mg_arg[2] = const_cast<char *>("640x480");
    check_resource_values();
    struct {
        int w, h;
    } const expected[] = {{300, 300}, {0, 0}, {640, 480}, {1000, 800}, {1200, 1200}};
    // An assertion, so that the test ends here if the table has another length than the five rows
    // expected below.
    ASSERT_EQ(get_magglass_items(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(get_magglass_width(i), expected[i].w) << i;
        EXPECT_EQ(get_magglass_height(i), expected[i].h) << i;
    }
    // An index just past the last item gives 0.
    EXPECT_EQ(get_magglass_width(5), 0);
}

// The lower-case words are replaced by a single capital letter, while the capitalised Color and
// Mono are kept as given.
TEST_F(ResourcesTest, GhostscriptPalette) {
    struct {
        const char *given;
        const char *result;
    } const cases[] = {{"Color", "Color"}, {"gray", "G"}, {"grayscale", "G"}, {"monochrome", "M"},
                       {"color", "C"},     {"Mono", "Mono"}};
    for (const auto &c : cases) {
        // check_resource_values writes its result back into the record, so each row needs a fresh
        // one.
        set_default_resources();
        resource.gs_palette = const_cast<char *>(c.given);
        check_resource_values();
        EXPECT_STREQ(resource.gs_palette, c.result) << c.given;
    }
}

TEST_F(ResourcesTest, LinkStyleOutOfRangeBecomesThree) {
    for (int style : {7, -1, 4}) {
        // The check runs in a child so that its error output can be compared as a whole; the
        // corrected value comes back through the child's standard output.
        child_result r = run_in_child([&] {
            resource.link_style = style;
            check_resource_values();
            std::printf("%d", resource.link_style);
        });
        EXPECT_TRUE(r.exited_with(0));
        EXPECT_EQ(r.out, "3");
        EXPECT_EQ(r.err, "pemu: Error: Unrecognized value " + std::to_string(style) +
                             " for resource \"linkstyle\" (valid range is 0 - 3); assuming 3.\n");
    }
}

// safer overrides both other settings: it turns allow_shell off and gs_safer on, whatever the
// record held.
TEST_F(ResourcesTest, SaferHoldsForTheWholeRun) {
    resource.safer = True;
    resource.allow_shell = True;
    resource.gs_safer = False;
    check_resource_values();
    EXPECT_FALSE(resource.allow_shell);
    EXPECT_TRUE(resource.gs_safer);
    // Later changes to the record, as a dialog or a reload makes them.
    resource.safer = False;
    resource.allow_shell = True;
    resource.gs_safer = False;
    // Both answers must come from what check_resource_values settled, since the record now says
    // the opposite.
    EXPECT_FALSE(allow_shell_in_force());
    EXPECT_TRUE(gs_safer_in_force());
}

// After the check, expert is true exactly when expert_mode is 0. A true expert clears the mode, 31
// to 0; otherwise the mode decides, so 0 turns expert on and 5 leaves it off.
TEST_F(ResourcesTest, ExpertFlagFollowsExpertMode) {
    struct {
        Boolean expert;
        int mode;
        int mode_after;
        Boolean expert_after;
    } const cases[] = {
        {True, 31, 0, True},
        {False, 31, 31, False},
        {False, 0, 0, True},
        {False, 5, 5, False},
    };
    for (const auto &c : cases) {
        set_default_resources();
        resource.expert = c.expert;
        resource.expert_mode = c.mode;
        check_resource_values();
        EXPECT_EQ(resource.expert_mode, c.mode_after);
        EXPECT_EQ(resource.expert, c.expert_after);
    }
}

// Names match in any case and may carry a leading plus sign; a width and height with a unit also
// pass, unless one is zero. The last row is a name of 21 characters.
TEST_F(ResourcesTest, PaperNames) {
    struct {
        const char *paper;
        bool accepted;
    } const cases[] = {
        {"a4", true},         {"A4R", true},     {"letter", true}, {"+legal", true},
        {"21x29.7cm", true},  {"8.5x11in", true}, {"foo", false},  {"0x10cm", false},
        {"", false},          {"123456789012345678901", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(set_paper_type(c.paper), c.accepted) << c.paper;
    // Pins the size of the paper table, so adding or removing a paper means changing this number
    // too.
    EXPECT_EQ(get_paper_types_count(), 162u);
}

TEST_F(ResourcesTest, Bool3Words) {
    struct {
        const char *text;
        char value;
    } const cases[] = {{"true", 1}, {"YES", 1}, {"On", 1}, {"1", 1},     {"false", 0},
                       {"No", 0},   {"OFF", 0}, {"0", 0},  {"Maybe", 2}, {"MAYBE", 2}};
    for (const auto &c : cases) {
        XrmValue from{static_cast<unsigned>(std::strlen(c.text) + 1), const_cast<char *>(c.text)};
        // 7 is none of the three results, so a converter that stores nothing is noticed.
        char stored = 7;
        XrmValue to{sizeof stored, &stored};
        Cardinal n = 0;
        ASSERT_TRUE(cvt_string_to_bool3(nullptr, nullptr, &n, &from, &to, nullptr)) << c.text;
        EXPECT_EQ(stored, c.value) << c.text;
        EXPECT_EQ(to.size, 1u);
        // Without a buffer of the caller's the result comes from a static byte.
        XrmValue handed{0, nullptr};
        ASSERT_TRUE(cvt_string_to_bool3(nullptr, nullptr, &n, &from, &handed, nullptr));
        // Must stop the test on null, because the next line reads through the pointer.
        ASSERT_NE(handed.addr, nullptr);
        EXPECT_EQ(*handed.addr, c.value);
    }
}

} // namespace
