// The page scans over fonts made in memory: boxes inside virtual-font
// macros, an early end, the state a scan leaves, and a scan run from the
// middle of a drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/resources.h"
#include "dvi-builder.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/geom-scan.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "dvi/page-text.h"
#include "dvi/prescan.h"
#include "memory-fonts.h"
#include "pixel-set.h"

using namespace dvitest;

namespace {

struct box {
    int l, t, r, b;
    bool operator==(const box &) const = default;
};

std::ostream &operator<<(std::ostream &o, const box &x) {
    return o << "(" << x.l << "," << x.t << "," << x.r << "," << x.b << ")";
}

struct scan_record {
    std::vector<box> boxes;
    std::vector<std::string> specials;
    bool stop_at_first = false;
};

void record_box(geom_scan_info *info, int l, int t, int r, int b) {
    auto *rec = static_cast<scan_record *>(static_cast<geom_box_info *>(info->data)->data);
    rec->boxes.push_back({l, t, r, b});
    if (rec->stop_at_first)
        geom_scan_stop();
}

void record_special(geom_scan_info *info, const char *text, size_t length) {
    auto *rec = static_cast<scan_record *>(static_cast<geom_box_info *>(info->data)->data);
    rec->specials.emplace_back(text, length);
}

scan_record scan_boxes(int page, bool stop_at_first = false) {
    scan_record rec;
    rec.stop_at_first = stop_at_first;
    geom_box_info boxes;
    boxes.box_cb = record_box;
    boxes.data = &rec;
    geom_scan_info info;
    info.special_cb = record_special;
    info.data = &boxes;
    geom_scan(geom_do_char, globals.dvi_file.bak_fp, &info, page);
    return rec;
}

// A 4 × 5 glyph whose reference point lies 2 columns left of and 1 row
// above its bitmap; 6 pixels of advance.
const std::vector<std::string> small_a = {"####", "#..#", "####", "#..#", "#..#"};

class GeomScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { offscreen_init("pemu"); }
    void SetUp() override {
        resource.omega = True;
        resource.prescan = True;
        resource.xoffset_int = resource.yoffset_int = 600;
        globals.ev.flags = EV_IDLE;
        pixels.define('a', small_a, -2, -1, 6);
        pixels.define('z', small_a, 0, 0, 6); // beyond the font's largest code
        pixels.f.max_char = 'y';
        pixels.f.scale = 80; // a size unit of 10 pixels: gaps of 16 are spaces
        vf.f.vf_fonts[0] = &pixels.f;
        vf.f.vf_first_font = &pixels.f;
        // push, down 10, a, pop, a, a rule 3 high and 2 wide; 20 pixels on
        vf.define('V', cat({op(141), op_n(157, 10, 1), op('a'), op(142), op('a'), put_rule(3, 2)}), 20 * 65536);
        // a character of the first font without selecting it
        vf.define('F', op('a'), 6 * 65536);
    }

    void open(const std::vector<bytes> &pages) {
        dvi_file dvi;
        dvi.pages = pages;
        file_ = std::make_unique<temp_file>(dvi.build());
        ASSERT_TRUE(offscreen_open(file_->path.c_str()));
        dvi_fnum_table[0] = &vf.f;
        dvi_fnum_table[1] = &pixels.f;
        current_page = 0;
        prescan(globals.dvi_file.bak_fp);
    }

    memory_pixel_font pixels{"kpix", 'z'};
    memory_vf vf{"kvirt"};
    std::unique_ptr<temp_file> file_;
};

// The page origin is pixel (601, 601); a DVI unit is a pixel.
TEST_F(GeomScan, BoxesInsideMacrosLieWhereDrawingPutsTheGlyphs) {
    open({cat({op(171), op('V'), op('F'), op(172), op('a'), special("after"), op(171), op('W')})});
    scan_record rec = scan_boxes(0);
    EXPECT_EQ(rec.boxes, (std::vector<box>{
                             {603, 612, 606, 616}, // inside the push, 10 rows down
                             {603, 602, 606, 606}, // after the pop
                             {607, 599, 608, 601}, // the rule at the glyph's advance
                             {623, 602, 626, 606}, // F: the first font's a, after V's 20 pixels
                             {629, 602, 632, 606},
                         }));
    EXPECT_EQ(rec.specials, (std::vector<std::string>{"after"}));

    // Drawing puts the same glyphs there.
    page_image img;
    offscreen_draw_page(0, 1, img);
    pixel_set in_boxes;
    for (const box &b : rec.boxes)
        for (int y = b.t; y <= b.b; ++y)
            for (int x = b.l; x <= b.r; ++x)
                in_boxes.insert({x, y});
    pixel_set ink = ink_of(img);
    for (const auto &p : ink)
        EXPECT_TRUE(in_boxes.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(ink.size(), 4 * (10 + 4) + 6);
}

TEST_F(GeomScan, ACodeAboveTheFontsLargestSetsNothing) {
    // z lies beyond the pixel font's largest code, 300 beyond the virtual
    // font's; neither moves
    open({cat({op(172), op('z'), op('a'), op(171), op_n(129, 300, 2), op(172), op('a')})});
    EXPECT_EQ(scan_boxes(0).boxes, (std::vector<box>{{603, 602, 606, 606}, {609, 602, 612, 606}}));
}

TEST_F(GeomScan, AnEarlyEndLeavesTheReadingStateWhole) {
    open({cat({op(171), op('V')}), cat({op(172), op('a'), op('a')})});
    draw_state before = currinf;
    before.pos = {1, 2, 3, 4, 5, 6, 7};
    before.font = &pixels.f;
    before.set_char_p = set_char;
    currinf = before;
    max_char = 1234;
    scan_record rec = scan_boxes(1, true);
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(currinf.pos.dvi_h, 1);
    EXPECT_EQ(currinf.pos.pixel_v, 7);
    EXPECT_EQ(currinf.font, &pixels.f);
    EXPECT_EQ(currinf.set_char_p, set_char);
    EXPECT_EQ(currinf.fnum_table, before.fnum_table);
    EXPECT_EQ(currinf.buf_pos, before.buf_pos);
    EXPECT_EQ(currinf.buf_end, before.buf_end);
    EXPECT_EQ(currinf.virtual_font, nullptr);
    EXPECT_EQ(max_char, 1234u);
    // and the next scan starts from the bottom of its stack again
    EXPECT_EQ(scan_boxes(0).boxes.size(), 3u);
}

TEST_F(GeomScan, AScanBeforeThePrescanReachedThePageReportsNothing) {
    open({cat({op(172), op('a')})});
    scanned_page = -1;
    testing::internal::CaptureStderr();
    scan_record rec = scan_boxes(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shouldn't happen: -1 >= 0!\n");
    EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(GeomScan, FontsThatFailAndBrokenMacros) {
    font failed;
    failed.name = "gone";
    failed.flags = FONT_IN_USE | FONT_LOADED; // looked for when defined, not found
    failed.set_char_p = load_n_set_char;
    open({cat({op(173), op('a'), op('a')})});
    dvi_fnum_table[2] = &failed;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(scan_boxes(0).boxes.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "geom_do_char: Character(s) will be left blank.\n");
    EXPECT_EQ(failed.set_char_p, set_empty_char);

    vf.define('P', cat({op('a'), op(142)}), 0);
    open({cat({op(171), op('P')})});
    EXPECT_EXIT(scan_boxes(0), ::testing::ExitedWithCode(1), "more POPs than PUSHes in virtual font kvirt\n$");

    memory_vf self("selfish");
    self.f.vf_fonts[0] = &self.f;
    self.define('A', {171, 'A'}, 0);
    open({cat({op(171), op('A')})});
    dvi_fnum_table[0] = &self.f;
    EXPECT_EXIT(scan_boxes(0), ::testing::ExitedWithCode(1),
                "^pemu: Fatal error: Virtual font selfish nests its characters more than 32 deep");

    font odd;
    odd.name = "odd";
    odd.set_char_p = [](uint32_t) -> long { return 0; };
    open({cat({op(173), op('a')})});
    dvi_fnum_table[2] = &odd;
    EXPECT_EXIT(scan_boxes(0), ::testing::ExitedWithCode(1),
                "^pemu: Fatal error: currinf.set_char_p not a registered routine!\n$");
}

// Drawing page 0 polls at each glyph and rule; the poll on the n-th step,
// inside the macro of V, scans page 1 for its boxes and its text.
int steps_left = 0;
scan_record scanned;
std::string scanned_text;
bool scan_ran_inside_macro = false;

void scan_other_page_in_the_middle() {
    if (--steps_left != 0)
        return;
    scan_ran_inside_macro = currinf.virtual_font != nullptr;
    scanned = scan_boxes(1);
    w_info text;
    scan_page_text(globals.dvi_file.bak_fp, &text, 1);
    scanned_text = text.txt_buf;
}

TEST_F(GeomScan, AScanFromAPollInsideAMacroLeavesTheDrawingWhole) {
    // Enough bytes after the macro that the drawing must read on from its
    // own place in the file, not the scan's.
    bytes page0 = cat({op(171), op('V'), op('V')});
    for (int i = 0; i < 300; ++i)
        page0 = cat({page0, op(171), op('V'), op_n(143, -20, 1), op_n(157, 1, 1), put_rule(1, 1), special("filler")});
    open({page0, cat({op(172), op('a'), op_n(143, 30, 1), op('a')})});
    page_image whole;
    offscreen_draw_page(0, 1, whole, 800, 800);

    for (int n : {2, 5, 601}) {
        SCOPED_TRACE(n);
        steps_left = n;
        scanned = {};
        drawing_loop.offscreen_step = scan_other_page_in_the_middle;
        page_image img;
        offscreen_draw_page(0, 1, img, 800, 800);
        drawing_loop.offscreen_step = nullptr;
        EXPECT_TRUE(scan_ran_inside_macro);
        EXPECT_EQ(scanned.boxes, (std::vector<box>{{603, 602, 606, 606}, {639, 602, 642, 606}}));
        EXPECT_EQ(scanned_text, "a a");
        EXPECT_EQ(ink_of(img), ink_of(whole));
        EXPECT_EQ(active_draw_state, nullptr);
    }
}

} // namespace
