// Paper sizes from names and from dimensions.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/paper-size.h"

namespace {

// Sets the global paper from a text and reads its size back in pixels, rounded to the nearest at
// 600 per inch: 210 mm / 25.4 × 600 is 4960.6, hence 4961. The resolution and the forced flag are
// set anew before each test, as both are global.
class paper_test : public testing::Test {
protected:
    void SetUp() override {
        resource.pixels_per_inch = 600;
        paper_forced = false;
    }
};

TEST_F(paper_test, NamesInAnyCaseAndDimensionsGiveTheSameSize) {
    struct paper_case {
        const char *text;
        int w, h;
    } cases[] = {
        {"a4", 4961, 7016},         {"A4", 4961, 7016},          {"210x297mm", 4961, 7016},
        {"21cmx29.7cm", 4961, 7016}, {"21CMX29.7CM", 4961, 7016}, {"21x29.7cm", 4961, 7016},
        {"a4r", 7016, 4961},        {"us", 5100, 6600},          {"Letter", 5100, 6600},
        {"8.5x11in", 5100, 6600},   {"8.5inx11in", 5100, 6600},  {"612x792bp", 5100, 6600},
    };
    for (const paper_case &c : cases) {
        // Without this, a text that left the size alone could pass on the result of the case
        // before.
        ASSERT_TRUE(set_paper_type("a0")); // something else first
        EXPECT_TRUE(set_paper_type(c.text)) << c.text;
        EXPECT_EQ(paper_width(), c.w) << c.text;
        EXPECT_EQ(paper_height(), c.h) << c.text;
    }
    EXPECT_FALSE(paper_forced);
}

TEST_F(paper_test, PlusForcesThePaper) {
    EXPECT_TRUE(set_paper_type("+A4"));
    EXPECT_EQ(paper_width(), 4961);
    EXPECT_EQ(paper_height(), 7016);
    EXPECT_TRUE(paper_forced);
}

// A refused text must leave the paper set before it; a5 is 148 mm wide, which gives 3496 pixels.
TEST_F(paper_test, TextsThatAreNoPaperAreRefused) {
    ASSERT_TRUE(set_paper_type("a5"));
    for (const char *text : {"foo", "", "x", "a4x", "x297mm", "0x297mm", "210x0mm", "123456789012x5in",
                             "210.0000000x297.000mm" /* 21 characters */}) {
        EXPECT_FALSE(set_paper_type(text)) << text;
        EXPECT_EQ(paper_width(), 3496) << text; // a5 stays
    }
    // One zero fewer than the last refused text, so this pins the length limit at 20.
    EXPECT_TRUE(set_paper_type("210.000000x297.000mm")); // 20 characters
}

} // namespace
