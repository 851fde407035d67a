// The paper table lookups and the number reader of the preferences pages.
#include <gtest/gtest.h>

#include <climits>

#include "gui/prefs-pages.h"

// Checks which menu row a paper value gets, when it counts as landscape, and which texts are read
// as numbers. A row matches when its name begins the value, so "a4r" and "a4" share the row A4,
// and the final "r" matters only to paper_is_landscape. The match is case-sensitive, and a value
// without a row gives -1.
TEST(PaperTable, FirstRowWhoseNameBeginsTheValue) {
    struct {
        const char *paper;
        const char *label; // null: no row
    } const cases[] = {
        {"a4r", "A4"},         {"a4", "A4"},       {"us", "US (Letter)"}, {"usr", "US (Letter)"},
        {"legalr", "Legal"},   {"b7", "B7"},       {"a0", "A0"},          {"letter", nullptr},
        {"ledger", nullptr},   {"", nullptr},      {"A4", nullptr},       {"21x29.7cm", nullptr},
        {"tabloid", "Tabloid"},
    };
    for (const auto &c : cases) {
        int row = paper_row_of(c.paper);
        if (c.label == nullptr) {
            EXPECT_EQ(row, -1) << c.paper;
        } else {
            // Stops the test here, since -1 must not go on to paper_row_label.
            ASSERT_GE(row, 0) << c.paper;
            EXPECT_STREQ(paper_row_label(row), c.label) << c.paper;
        }
    }
    EXPECT_EQ(paper_row_of(nullptr), -1);
    EXPECT_EQ(paper_row_name(12), nullptr);
    EXPECT_STREQ(paper_row_name(paper_row_of("b5r")), "b5");
}

TEST(PaperTable, LandscapeEndsInR) {
    EXPECT_TRUE(paper_is_landscape("a4r", true));
    EXPECT_FALSE(paper_is_landscape("a4", true));
    // This ends in "r" too, yet is upright with either flag, so the last letter alone does not
    // decide.
    EXPECT_FALSE(paper_is_landscape("letter", false));
    EXPECT_FALSE(paper_is_landscape("", false));
    EXPECT_FALSE(paper_is_landscape(nullptr, false));
    // "ledger" counts as upright only where the menu is first made.
    EXPECT_FALSE(paper_is_landscape("ledger", true));
    EXPECT_TRUE(paper_is_landscape("ledger", false));
}

// A trailing blank is accepted, but a blank alone is not a number.
TEST(WholeNumbers, OnlyCompleteNumbersThatFitAnInt) {
    struct {
        const char *text;
        bool ok;
        int value;
    } const cases[] = {
        {"500", true, 500}, {"0", true, 0},      {"-3", true, -3},    {"150 ", true, 150},
        {"", false, 0},     {"-", false, 0},     {"abc", false, 0},   {"12x", false, 0},
        {" ", false, 0},    {"99999999999", false, 0}, {"2147483647", true, INT_MAX},
    };
    for (const auto &c : cases) {
        // No row expects -42, so finding it afterwards shows that a refused text left the output
        // alone.
        int v = -42;
        EXPECT_EQ(parse_whole_int(c.text, &v), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -42) << c.text;
    }
    int v = 0;
    EXPECT_FALSE(parse_whole_int(nullptr, &v));
}
