// The page text extraction character by character: hyphens and the search
// positions at their limits, sizes that overflow, ideographs, glyph names of
// Type 1 fonts through their hooks, and the helpers of the match pass.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/globals.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/geom-scan.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "glyph-fixture.h"

namespace {

// An 8 × 10 glyph with its reference point at the bottom left, 9 pixels of
// advance.
glyph letter() {
    glyph g = glyphtest::make_glyph(std::vector<std::string>(10, "########"), 0, 9);
    g.dvi_adv = 9 * 65536;
    return g;
}

class PageTextChars : public ::testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        // One DVI unit is a pixel in 16.16 fixed point, matching the factor 65536 in put() and
        // letter().
        dimconv = 65536;
        current_page = 0;
        f.name = "cmr10";
        f.scale = 80; // a size unit of 10 pixels
        f.set_char_p = set_char;
        // The extraction writes through this pointer, so tests may assign a new value to w but
        // must keep the object.
        info.data = &w;
        reset_text_extraction();
    }
    void TearDown() override {
        // The hooks are global; without this, the fake Type 1 functions would stay installed for
        // later tests.
        geom_hooks = geom_scan_hooks{};
        text_t1 = text_t1_hooks{};
    }

    // Sets code with its reference point at pixel (x, baseline).
    void put(uint32_t code, int x, int baseline) {
        draw_state st;
        st.font = &f;
        st.set_char_p = f.set_char_p;
        st.pos.dvi_h = x * 65536;
        // The right edge is inclusive: at x = 100 the glyph covers columns 100 to 107, and the
        // next one starts at 109.
        text_store_char(code, st, &info, baseline, baseline - g.y, x - g.x, x - g.x + 7, g);
    }
    // Sets the codes from x on, one after another.
    int word(const std::string &codes, int x, int baseline) {
        // The unsigned type keeps codes above 127 from turning negative before they widen to
        // uint32_t.
        for (unsigned char c : codes) {
            put(c, x, baseline);
            x += 9;
        }
        return x;
    }

    font f;
    glyph g = letter();
    w_info w;
    geom_scan_info info;
};

// The hyphen ending the first line raises hyphen_delta by 2 in both runs, from 4 to 6 and from 0
// to 2, whether or not the hyphen stays in the text. With from_pos at INT_MAX, adding the delta to
// it would overflow.
TEST_F(PageTextChars, HyphenCountsStayInRangeAtTheEndOfTheSearchBuffer) {
    searchinfo match;
    match.from_pos = INT_MAX; // "from the end"
    search_settings settings;
    settings.search_state = &match;
    settings.ignore_linebreaks = true;
    settings.hyphen_delta = 4; // hyphens of the page before
    w.build_search_buffer = true;
    w.settings = &settings;
    w.buffer_offset = 100;
    word("ab-", 100, 100);
    word("cd", 100, 140);
    EXPECT_EQ(w.txt_buf, "ab- cd");
    EXPECT_EQ(settings.hyphen_delta, 6);

    // A fresh w starts with empty text, while settings still ignores line breaks; with hyphens
    // ignored too, the word closes up to "abcd".
    w = w_info{};
    w.build_search_buffer = true;
    w.settings = &settings;
    settings.ignore_hyphens = true;
    settings.hyphen_delta = 0;
    reset_text_extraction();
    word("ab-", 100, 100);
    word("cd", 100, 140);
    EXPECT_EQ(w.txt_buf, "abcd");
    EXPECT_EQ(settings.hyphen_delta, 2);
}

TEST_F(PageTextChars, AHostileFontScaleMakesNoSpacesAndNoOverflow) {
    f.scale = INT_MAX;
    int x = word("ab", 100, 100);
    // The gap of 2000 pixels would be 200 size units at the usual scale, but is tiny against this
    // one.
    word("cd", x + 2000, 100);
    EXPECT_EQ(w.txt_buf, "abcd");
}

// The second glyph starts 91 pixels after the first one's advance ends and the third is on a new
// line, yet the three UTF-8 sequences must adjoin.
TEST_F(PageTextChars, NextToIdeographsNoSpaceAndNoLineBreakIsInserted) {
    f.name = "gbk01"; // position 0 is U+4E02
    put(0, 100, 100);
    put(0, 200, 100);
    put(0, 100, 200);
    EXPECT_EQ(w.txt_buf, "\xE4\xB8\x82\xE4\xB8\x82\xE4\xB8\x82");
}

long fake_t1_set_char(uint32_t) { return 0; }

TEST_F(PageTextChars, TypeOneFontsGiveTheirGlyphNames) {
    // The same function goes into the hook and into the font's set_char_p, which makes this a Type
    // 1 font for the extraction.
    geom_hooks.t1_set_char = fake_t1_set_char;
    text_t1.t1lib_id = [](const font *) { return 3; };
    text_t1.char_name = [](int id, unsigned char code) -> const char * {
        if (id != 3)
            return nullptr;
        return code == 0x5C ? "quotedblleft.cm" : code == 0x22 ? "quotedblright.cm" : code == 'f' ? "fi" : "nosuch";
    };
    f.set_char_p = fake_t1_set_char;
    word("\\f\"x", 100, 100);
    // The codes go through their names: the backslash gives two backquotes, f gives the two
    // letters fi, the quote gives two apostrophes, and the unknown name a question mark. The
    // suffix ".cm" doesn't hinder the match.
    EXPECT_EQ(w.txt_buf, "``fi''?");

    text_t1.t1lib_id = [](const font *) { return -1; };
    EXPECT_DEATH(put('f', 200, 100), "Font must have been loaded at this point!");
}

TEST_F(PageTextChars, MatchPositionsAreRelativeToTheirPage) {
    const page_mapping_pair mapping[2] = {{4, 100}, {5, 180}};
    searchinfo m;
    int from = 0, to = 0;
    m.from_pos = 150, m.to_pos = 160;
    // Position 150 lies between the page starts 100 and 180, so 100 is taken off; 20 lies before
    // both and stays as it is.
    text_page_offsets(m, mapping, &from, &to);
    EXPECT_EQ(from, 50);
    EXPECT_EQ(to, 60);
    m.from_pos = 20, m.to_pos = 30;
    text_page_offsets(m, mapping, &from, &to);
    EXPECT_EQ(from, 20);
    EXPECT_EQ(to, 30);
    m.from_pos = -1;
    EXPECT_DEATH(text_page_offsets(m, mapping, &from, &to), "index must be > 0");

    // The lower bound is excluded and the upper one included, despite the name.
    EXPECT_TRUE(in_open_range(5, 4, 5));
    EXPECT_FALSE(in_open_range(4, 4, 5));
    bbox box{10, 10, 20, 20};
    // Centres on the edge count as inside: here the centre is (10, 10), and below 16 + 8 / 2 = 20
    // is still in range while 21 is not.
    EXPECT_TRUE(char_center_in_box(5, 5, 10, 10, box));
    EXPECT_FALSE(char_center_in_box(0, 0, 10, 10, box));
    EXPECT_TRUE(y_center_in_range(16, 8, box));
    EXPECT_FALSE(y_center_in_range(17, 8, box));
}

TEST_F(PageTextChars, TheLastCharacterGoesWholeAndBoxesGrowOnDemand) {
    // Characters of one, two and three bytes; the fourth deletion meets an empty buffer and must
    // do nothing.
    w.txt_buf = "a\xC3\xA9\xE2\x82\xAC";
    text_delete_last_char(&w);
    EXPECT_EQ(w.txt_buf, "a\xC3\xA9");
    text_delete_last_char(&w);
    text_delete_last_char(&w);
    text_delete_last_char(&w);
    EXPECT_EQ(w.txt_buf, "");

    extend_bbox(&w, 5, 6, 3, 4);
    new_bbox(&w);
    extend_bbox(&w, 1, 2, 1, 1);
    // The union of (1, 2, 2, 3) and (0, 3, 1, 4) is (0, 2, 2, 4); the first box stays untouched.
    extend_bbox(&w, 0, 3, 1, 1);
    ASSERT_GE(w.bboxes.size(), 2u);
    EXPECT_EQ(w.bboxes[0], (bbox{5, 6, 8, 10}));
    EXPECT_EQ(w.bboxes[1], (bbox{0, 2, 2, 4}));
    reset_current_bbox(&w);
    EXPECT_EQ(w.bboxes[1], bbox{});
    // Box 1 is current, so forty more make 41 the current index, which needs at least 42 boxes.
    for (int i = 0; i < 40; ++i)
        new_bbox(&w);
    EXPECT_GT(w.bboxes.size(), 41u);
}

} // namespace
