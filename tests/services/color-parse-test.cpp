// The colour syntax: the special forms with their warning, the PostScript
// operator forms, and the named colours.
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "services/color-parse.h"

namespace {

struct parse_case {
    const char *text;
    bool ok;
    color_value want; // when ok
};

constexpr color_value unchanged{1, 2, 3};

void expect_parse(const parse_case &c, bool postscript) {
    SCOPED_TRACE(c.text);
    color_value got = unchanged;
    testing::internal::CaptureStderr();
    bool ok = parse_color("the special", c.text, &got, postscript);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(got, unchanged);
        EXPECT_EQ(err, postscript ? "" : "pemu: Warning: Ignoring invalid color name in special `the special'\n");
    }
}

TEST(ParseColor, SpecialForms) {
    globals.program_name = "pemu";
    const parse_case cases[] = {
        {"rgb 1 0 0", true, {65535, 0, 0}},
        {"  RGB 0.5 0.25 1", true, {32768, 16384, 65535}},
        {"rgb 0 1 0 0.7", true, {0, 65535, 0}}, // a fourth number is ignored
        {"rgb 1.5 0 0", false, {}},
        {"rgb -0.1 0 0", false, {}},
        {"rgb 1 0", false, {}},
        {"rgb nan 0 0", false, {}},
        {"gray inf", false, {}},
        {"gray 0.5", true, {32768, 32768, 32768}},
        {"gray 0", true, {0, 0, 0}},
        {"cmyk 0 1 1 0.5", true, {32768, 0, 0}},
        {"hsb 1 1 1", true, {65535, 0, 0}},
        {"hsb 0.5 1 1", true, {0, 65535, 65535}},
        {"hsb 0 0 0.5", true, {32768, 32768, 32768}},
        {"Red", true, {65535, 0, 0}},
        {"red", false, {}},
        {"Tan", true, {56360, 38010, 28835}},
        {"Brown", true, {26214, 0, 0}},
        {"Fuchsia", true, {29491, 655, 60292}},
        {"Black and more", true, {0, 0, 0}},
        {"NoSuchColour", false, {}},
        {"", false, {}},
    };
    for (const parse_case &c : cases)
        expect_parse(c, false);
}

TEST(ParseColor, WarningWithoutSpecialNamesNull) {
    globals.program_name = "pemu";
    color_value got;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse_color(nullptr, "rgb 2 2 2", &got, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Warning: Ignoring invalid color name in special `<NULL>'\n");
}

TEST(ParseColor, PostScriptForms) {
    const parse_case cases[] = {
        {"1 0 0 setrgbcolor", true, {65535, 0, 0}},
        {"1 0 0 setrgbcolor newpath", false, {}}, // more than the operator
        {"0 1 1 0.5 setcmykcolor", true, {32768, 0, 0}},
        {"1 1 1 sethsbcolor", true, {65535, 0, 0}},
        {"0.5 setgray", true, {32768, 32768, 32768}},
        {"2 setgray", false, {}},
        {"1 0 setrgbcolor", false, {}},
        {"moveto", false, {}},
    };
    for (const parse_case &c : cases)
        expect_parse(c, true);
}

// A hue a quarter into each sixth of the circle, half saturated: the
// channels take four distinct values, so that each sector's order of them
// shows. The expected values are those of the common HSV formula.
TEST(ParseColor, HsbInEveryHueSector) {
    const struct {
        const char *hue;
        color_value want;
    } sectors[] = {
        {"0.041667", {65535, 40959, 32768}}, // red to yellow
        {"0.208333", {57343, 65535, 32768}}, // yellow to green
        {"0.375", {32768, 65535, 40959}},    // green to cyan
        {"0.541667", {32768, 57343, 65535}}, // cyan to blue
        {"0.708333", {40959, 32768, 65535}}, // blue to magenta
        {"0.875", {65535, 32768, 57343}},    // magenta to red
    };
    for (const auto &c : sectors) {
        std::string special = std::string("hsb ") + c.hue + " 0.5 1";
        std::string postscript = std::string(c.hue) + " 0.5 1 sethsbcolor";
        expect_parse({special.c_str(), true, c.want}, false);
        expect_parse({postscript.c_str(), true, c.want}, true);
    }
}

TEST(ParseColor, EveryNamedColourIsFoundByItsName) {
    for (const named_color &n : named_colors) {
        SCOPED_TRACE(n.name);
        color_value got;
        ASSERT_TRUE(parse_color(n.name, n.name, &got, false));
        EXPECT_EQ(got, (color_value{n.red, n.green, n.blue}));
    }
}

} // namespace
