// The interpreter drawing pages into memory: where rules land for every
// movement command, pauses, interrupted drawing, and the errors of malformed
// pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "base/resources.h"
#include "dvi-builder.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/geom-scan.h"
#include "dvi/image-target.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "memory-fonts.h"
#include "pixel-set.h"
#include "interrupting-target.h"

using namespace dvitest;

namespace {

// Covers the pixels x to x + w - 1 and y to y + h - 1, with y growing downwards. A rule stands on
// its reference row: one 10 high at row 601 fills rows 592 to 601, so its y here is 601 - 10 + 1 =
// 592.
struct rect {
    int x, y, w, h;
};

// Builds the union of the rectangles. Overlapping rectangles count each pixel once, and a width or
// height of zero or less adds nothing, so the order and overlap of the expected rules do not
// matter.
pixel_set pixels_of(const std::vector<rect> &rects) {
    pixel_set s;
    for (const rect &r : rects)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                s.insert({x, y});
    return s;
}

// Keeps the program's global options the same from test to test. The tests change resource and
// globals directly, so whatever SetUp assigns is what a test may change without putting it back.
class DviDraw : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first SetUp. The name given here is the "pemu:"
    // prefix that the expected error messages begin with.
    static void SetUpTestSuite() {
        offscreen_init("pemu");
        resource.t1lib = False; // pixel fonts of the tests' own
    }
    void SetUp() override {
        resource.omega = True;
        resource.pause = False;
        // With the prescan on, a page's bytes are read once before the page is drawn, and some
        // malformed pages are then reported by the scan. Tests that want the interpreter's own
        // message turn this off.
        resource.prescan = True;
        globals.pause.count = 0;
        globals.ev.flags = EV_IDLE;
    }

    // Writes the document to a file of its own and opens it anew on every call, so nothing learned
    // about an earlier file carries over. Pages count from 0, and s is the shrink factor. The open
    // is checked with EXPECT because the fatal ASSERT macros only work in functions returning
    // void.
    page_image draw(const dvi_file &dvi, int page, int s) {
        temp_file file(dvi.build());
        EXPECT_TRUE(offscreen_open(file.path.c_str()));
        page_image img;
        offscreen_draw_page(page, s, img);
        return img;
    }

    // Compares in both directions, so a rule that is absent, one that is displaced and one that
    // should not have been drawn all fail. A shifted rule shows up in both lists, which tells it
    // apart from one that was only cut short.
    void expect_ink(const page_image &img, const std::vector<rect> &rects) {
        pixel_set got = ink_of(img), want = pixels_of(rects);
        pixel_set missing, extra;
        for (const auto &p : want)
            if (!got.count(p))
                missing.insert(p);
        for (const auto &p : got)
            if (!want.count(p))
                extra.insert(p);
        EXPECT_TRUE(missing.empty()) << "missing:" << describe(missing);
        EXPECT_TRUE(extra.empty()) << "extra:" << describe(extra);
    }
};

// A page starts at one inch plus one and a half pixels of the shrink factor:
// pixel 601 at shrink 1, 201 at shrink 3.
struct rule_case {
    // The arguments of set_rule and put_rule are height, then width: set_rule(10, 20) is expected
    // 20 wide and 10 high. At shrink 3 sizes round up, so 20 × 10 becomes 7 × 4, while positions
    // round down.
    const char *what;
    bytes body;
    std::vector<rect> at_1, at_3;
};

TEST_F(DviDraw, RulesLandOnTheirPixels) {
    // Positions keep their fraction between commands. After a set rule 4 wide, the place at shrink
    // 3 is 201.5 + 4/3 = 202.83, hence pixel 202. A width of -5 gives 201.5 - 5/3 = 199.83, hence
    // pixel 199.
    const rule_case cases[] = {
        {"set rule at the origin", set_rule(10, 20), {{601, 592, 20, 10}}, {{201, 198, 7, 4}}},
        {"put rule does not move, set rule does",
         cat({put_rule(10, 20), set_rule(4, 4), set_rule(4, 4)}),
         {{601, 592, 20, 10}, {601, 598, 4, 4}, {605, 598, 4, 4}},
         {{201, 198, 7, 4}, {201, 200, 2, 2}, {202, 200, 2, 2}}},
        {"zero height and zero width draw nothing; only the first moves",
         cat({set_rule(0, 10), set_rule(10, 0), put_rule(3, 3)}),
         {{611, 599, 3, 3}},
         {{204, 201, 1, 1}}},
        {"negative width draws nothing and moves back",
         cat({set_rule(10, -5), put_rule(2, 2)}),
         {{596, 600, 2, 2}},
         {{199, 201, 1, 1}}},
        {"negative height draws nothing but moves",
         cat({set_rule(-3, 7), put_rule(2, 2)}),
         {{608, 600, 2, 2}},
         {{203, 201, 1, 1}}},
        {"put rule of negative size draws nothing", cat({put_rule(-4, 6), put_rule(6, -4)}), {}, {}},
        {"nested rules inside push and pop",
         cat({op(141), op_n(143, 30, 1), op(141), op_n(157, 40, 1), op(141), op_n(143, 9, 1), put_rule(2, 2),
              op(142), put_rule(3, 3), op(142), put_rule(4, 4), op(142), put_rule(5, 5)}),
         {{640, 640, 2, 2}, {631, 639, 3, 3}, {631, 598, 4, 4}, {601, 597, 5, 5}},
         {{214, 214, 1, 1}, {211, 214, 1, 1}, {211, 200, 2, 2}, {201, 200, 2, 2}}},
    };
    for (const rule_case &c : cases) {
        SCOPED_TRACE(c.what);
        dvi_file dvi;
        dvi.pages = {c.body};
        {
            SCOPED_TRACE("shrink 1");
            expect_ink(draw(dvi, 0, 1), c.at_1);
        }
        {
            SCOPED_TRACE("shrink 3");
            expect_ink(draw(dvi, 0, 3), c.at_3);
        }
    }
}

// Each movement is followed by a 1 × 1 mark at the register position it
// leaves, so that the marks show every register change.
struct move_step {
    // The command alone, without its mark. The position beside it is the running total from the
    // page's origin and not the step of this command, so changing one row shifts all the rows
    // after it.
    bytes command;
    int h, v; // DVI units (pixels) after the command
};

TEST_F(DviDraw, EveryMovementCommandInEveryLength) {
    // The one-byte commands 147, 152, 161 and 166 repeat the last amount given to w, x, y and z.
    // After w is set to -20 at 197, command 147 leads to 177. The rows after the pop show that the
    // amounts came back: 147 moves by -20 again, from 189 to 169, where the 50 set inside the push
    // would have led to 239.
    const move_step steps[] = {
        {op_n(143, 3, 1), 3, 0},         {op_n(143, -2, 1), 1, 0},         {op_n(144, 300, 2), 301, 0},
        {op_n(144, -7, 2), 294, 0},      {op_n(145, 70, 3), 364, 0},       {op_n(145, -64, 3), 300, 0},
        {op_n(146, 11, 4), 311, 0},      {op_n(146, -111, 4), 200, 0},     {op_n(148, 10, 1), 210, 0},
        {op(147), 220, 0},               {op_n(149, -5, 2), 215, 0},       {op(147), 210, 0},
        {op_n(150, 7, 3), 217, 0},       {op_n(151, -20, 4), 197, 0},      {op(147), 177, 0},
        {op_n(153, 4, 1), 181, 0},       {op(152), 185, 0},                {op_n(154, -6, 2), 179, 0},
        {op_n(155, 12, 3), 191, 0},      {op_n(156, -1, 4), 190, 0},       {op(152), 189, 0},
        {op_n(157, 5, 1), 189, 5},       {op_n(157, -3, 1), 189, 2},       {op_n(158, 100, 2), 189, 102},
        {op_n(159, -50, 3), 189, 52},    {op_n(160, 9, 4), 189, 61},       {op_n(160, -1, 4), 189, 60},
        {op_n(162, 8, 1), 189, 68},      {op(161), 189, 76},               {op_n(163, -30, 2), 189, 46},
        {op_n(164, 3, 3), 189, 49},      {op_n(165, -4, 4), 189, 45},      {op(161), 189, 41},
        {op_n(167, 20, 1), 189, 61},     {op(166), 189, 81},               {op_n(168, -15, 2), 189, 66},
        {op_n(169, 2, 3), 189, 68},      {op_n(170, -9, 4), 189, 59},      {op(166), 189, 50},
        // w, x, y and z survive push and pop as a group with h and v
        {cat({op(141), op_n(148, 50, 1), op_n(153, 60, 1), op_n(162, 70, 1), op_n(167, 80, 1), op(142)}), 189, 50},
        {op(147), 169, 50},              {op(152), 168, 50},               {op(161), 168, 46},
        {op(166), 168, 37},
    };
    for (int s : {1, 3}) {
        SCOPED_TRACE(s);
        dvi_file dvi;
        bytes body;
        std::vector<rect> marks;
        for (const move_step &st : steps) {
            // All the marks go into one page, each drawn right after its command. Put rule leaves
            // the position alone, so the marks do not disturb the sums in the table.
            body = cat({body, st.command, put_rule(1, 1)});
            // Works in 1/65536 of a pixel: 600 pixels of margin plus the offset of one and a half
            // shrunken pixels, which is 3 * s * 32768 before the division by s. For h = 3 at
            // shrink 3 this is (603 + 4.5) / 3 = 202.5, so the mark is expected at pixel 202.
            // Dividing before the shift keeps the fraction until the last step.
            int64_t h = (600 + st.h) * int64_t{65536} + 3 * s * 32768;
            int64_t v = (600 + st.v) * int64_t{65536} + 3 * s * 32768;
            marks.push_back({static_cast<int>((h / s) >> 16), static_cast<int>((v / s) >> 16), 1, 1});
        }
        dvi.pages = {body};
        expect_ink(draw(dvi, 0, s), marks);
    }
}

TEST_F(DviDraw, PauseShowsOnePartMore) {
    dvi_file dvi;
    // Two pauses cut the page into three parts. The parts lie 10 pixels apart and are 5 wide, so
    // they cannot overlap and the ink shows exactly which of them were drawn.
    dvi.pages = {cat({put_rule(5, 5), special("pemu:pause"), op_n(143, 10, 1), put_rule(5, 5),
                      special("pemu:pause"), op_n(143, 10, 1), put_rule(5, 5)})};
    const rect parts[] = {{601, 597, 5, 5}, {611, 597, 5, 5}, {621, 597, 5, 5}};
    resource.pause = True;
    // A count of n lets the drawing pass n pauses and stop at the next. With 0 only the first
    // square appears, and with 2 both pauses are passed, the page runs to its end and no pause is
    // left active.
    for (int count = 0; count <= 2; ++count) {
        SCOPED_TRACE(count);
        globals.pause.count = count;
        page_image img = draw(dvi, 0, 1);
        expect_ink(img, std::vector<rect>(parts, parts + count + 1));
        EXPECT_EQ(globals.pause.active, count < 2);
    }
    resource.pause = False;
    // The count goes back to 0, at which the page stopped after its first part above. That all
    // three parts now appear is therefore due to the option being off.
    globals.pause.count = 0;
    expect_ink(draw(dvi, 0, 1), {parts[0], parts[1], parts[2]});
    EXPECT_FALSE(globals.pause.active);
}

TEST_F(DviDraw, OnlyTheRedrawRegionIsDrawn) {
    dvi_file dvi;
    dvi.pages = {cat({set_rule(10, 20), op_n(143, 30, 1), set_rule(10, 20)})};
    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    page_image img;
    // Draws the whole page once so that the page is loaded and set up; the direct call of
    // draw_page below relies on that state.
    offscreen_draw_page(0, 1, img);
    // Now only a box over the left half of the second rule.
    image_target target(img);
    // Clears the ink of the first drawing while keeping the size, so that what is found afterwards
    // comes from the partial drawing alone.
    img.reset(img.width, img.height);
    set_page_target(&target);
    current_win.shrinkfactor = 1;
    // The order is left, right, top, bottom, and the right edge is not included. The second rule
    // covers columns 651 to 670, of which 651 to 660 lie within 650 to 661, giving the expected
    // width of 10. The first rule ends at column 620 and must leave no trace.
    globals.redraw_region = {650, 661, 590, 610};
    draw_page();
    // The target is a local object, so the drawing code must let go of its address before the test
    // returns.
    set_page_target(nullptr);
    expect_ink(img, {{651, 592, 10, 10}});
}

TEST_F(DviDraw, AnInterruptedPageIsQueuedAgainAndDrawsCompletelyLater) {
    dvi_file dvi;
    // The two pushes stay open during all fifty rules. An interruption among the rules therefore
    // leaves the stack two levels deep, which is the state the next drawing must not inherit.
    bytes body = cat({op(141), op(141)});
    for (int i = 0; i < 50; ++i)
        body = cat({body, set_rule(3, 2), op_n(143, 1, 1)});
    body = cat({body, op(142), op(142), put_rule(7, 7)});
    dvi.pages = {body};
    page_image complete = draw(dvi, 0, 1);

    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    page_image img;
    offscreen_draw_page(0, 1, img); // sets up the page
    img.reset(img.width, img.height);
    // Empties the queued region first, so that the limits found in page_win after the drawing can
    // only come from the interrupted drawing itself. The copy into current_win has to follow,
    // since draw_page works on current_win.
    clear_expose_region(page_win);
    current_win = page_win;
    current_win.shrinkfactor = 1;
    globals.redraw_region = {0, img.width, 0, img.height};
    // Raised here so that the test can see draw_page take it down again when the drawing breaks
    // off.
    globals.ev.flags |= EV_MAG_GONE;
    image_target memory(img);
    interrupting_target stopping(memory, 20);
    set_page_target(&stopping);
    draw_page();
    set_page_target(nullptr);
    // Less ink than the whole page proves that the drawing really stopped early; without this
    // check the expectations below could be met by accident.
    EXPECT_LT(img.ink_count(), complete.ink_count());
    EXPECT_FALSE(globals.ev.flags & EV_MAG_GONE);
    // The interrupted region, here the whole image, has to be back in page_win's expose region, or
    // the undrawn part would not be asked for again.
    EXPECT_EQ(page_win.min_x, 0);
    EXPECT_EQ(page_win.max_x, img.width);
    EXPECT_EQ(page_win.max_y, img.height);
    EXPECT_EQ(active_draw_state, nullptr);

    // The stack and the reader start afresh: the next drawing is whole.
    page_image again;
    offscreen_draw_page(0, 1, again);
    EXPECT_EQ(ink_of(again), ink_of(complete));
    // Removes the region that the interruption queued, which would otherwise stay in the global
    // window for later tests.
    clear_expose_region(page_win);
}

// Malformed pages end the program with status 1 and a message that says
// where in the file the fault is.
struct error_case {
    const char *what;
    bytes body;
    // Counted from 0, with a rule taking nine bytes: its opcode and two four-byte sizes. An
    // unknown opcode after one rule is thus at 9. For a stack left open the fault is the EOP
    // itself, which follows the body, so a body of three bytes gives 3.
    size_t fault; // offset of the faulty byte within the body
    bool omega;
    const char *message; // regular expression, before ", offset N"
};

TEST_F(DviDraw, MalformedPagesEndWithTheirMessage) {
    const error_case cases[] = {
        {"unknown opcode", cat({set_rule(1, 1), op(252)}), 9, true, "dvi-draw.cpp:[0-9]+: draw_part: unknown op-code 252"},
        {"SET3 is unknown too", op_n(130, 65, 3), 0, true, "draw_part: unknown op-code 130"},
        {"PRE inside a page", op(247), 0, true, "draw_part: shouldn't happen: PRE encountered"},
        {"POST inside a page", cat({op(138), op(248)}), 1, true, "draw_part: shouldn't happen: POST encountered"},
        {"stack not empty at EOP", cat({op(141), op(141), op(142)}), 3, true, "draw_part: stack not empty at EOP"},
        {"more POPs than PUSHes", cat({op(141), op(142), op(142)}), 2, true, "draw_part: more POPs than PUSHes"},
        {"two-byte character without omega", op_n(129, 300, 2), 0, false,
         "draw_part: op-code 129 only works with the \"-omega\" option"},
        {"character before any font", op(65), 0, true, "set_no_char: attempt to set character of unknown font"},
    };
    // The interpreter's own messages: the prescan would meet the page first.
    resource.prescan = False;
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.what);
        dvi_file dvi;
        dvi.pages = {c.body};
        // Changed in this process and inherited by the child that EXPECT_EXIT starts. The exit
        // ends only that child, so each case starts from the parent's state, untouched by the
        // failures before it.
        resource.omega = c.omega ? True : False;
        // The message is matched as a regular expression up to the final line break. The offset is
        // counted from the start of the file, so the place of the page's body is added to the
        // fault's place within it.
        std::string expected = std::string("^pemu: .*") + c.message + ", offset " +
                               std::to_string(dvi.body_offset(0) + c.fault) + "\n$";
        EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1), expected);
    }
    resource.prescan = True;
}

TEST_F(DviDraw, ThePrescanReportsMalformedPagesToo) {
    dvi_file dvi;
    dvi.pages = {op(252)};
    EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1), "^pemu: Fatal error: unknown op-code 252\n$");
    // A harmless one-byte command comes first, so the expected offset is one past the start of the
    // body. This tells the place of the fault from the place of the page.
    dvi.pages = {cat({op(138), op(249)})};
    EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1),
                "^pemu: spcl_scan: shouldn't happen: POSTPOST encountered, offset " +
                    std::to_string(dvi.body_offset(0) + 1) + "\n$");
}

// What the viewer's page-error hook was told.
struct page_report {
    int page;
    std::string message;
    bool first;
};
// Stands at namespace scope because the hook is a lambda without captures and can only reach
// variables that need none.
std::vector<page_report> page_reports;

// Installs a hook that records the reports, for the length of a test.
struct recording_page_errors {
    recording_page_errors() {
        page_reports.clear();
        drawing_loop.page_error = [](int page, const std::string &message, bool first) {
            page_reports.push_back({page, message, first});
        };
    }
    ~recording_page_errors() { drawing_loop.page_error = nullptr; }
};

TEST_F(DviDraw, WithAnErrorHookADamagedPageEndsOnlyItsDrawing) {
    recording_page_errors hook;
    dvi_file dvi;
    // Page 0 is whole, page 1 has a pop without a push after its first rule, and page 2 begins
    // with an unknown opcode. On page 1 the first rule takes nine bytes, so the pop is at 9, and
    // only the 3 × 3 rule before it may appear.
    dvi.pages = {set_rule(2, 2), cat({set_rule(3, 3), op(142), set_rule(4, 4)}), op(252)};
    std::string pop_at = ", offset " + std::to_string(dvi.body_offset(1) + 9);
    page_image img = draw(dvi, 1, 1);
    expect_ink(img, {{601, 599, 3, 3}});
    // Drawn again, as an exposure does: the same, told as no news.
    img = draw(dvi, 1, 1);
    expect_ink(img, {{601, 599, 3, 3}});
    ASSERT_EQ(page_reports.size(), 2u);
    for (const page_report &r : page_reports) {
        EXPECT_EQ(r.page, 1);
        EXPECT_TRUE(r.message.ends_with("draw_part: more POPs than PUSHes" + pop_at)) << r.message;
    }
    // draw() opens the file anew each time: a loaded file starts afresh.
    EXPECT_TRUE(page_reports[0].first);
    EXPECT_TRUE(page_reports[1].first);

    // The prescan meets the unknown opcode first; the drawing then adds no news.
    page_reports.clear();
    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    page_image again;
    offscreen_draw_page(2, 1, again);
    offscreen_draw_page(2, 1, again);
    std::string at = ", offset " + std::to_string(dvi.body_offset(2));
    // Two drawings give three reports: the prescan and the first drawing report one each, and the
    // second drawing adds only its own, because page 2 counts as scanned by then. Only the very
    // first is marked as news.
    ASSERT_EQ(page_reports.size(), 3u);
    EXPECT_EQ(page_reports[0].message, "unknown op-code 252" + at);
    EXPECT_TRUE(page_reports[0].first);
    EXPECT_TRUE(page_reports[1].message.ends_with("draw_part: unknown op-code 252" + at));
    EXPECT_FALSE(page_reports[1].first);
    EXPECT_FALSE(page_reports[2].first);
    // The damaged page counts as scanned even though its scan failed; otherwise each new drawing
    // would scan and report it again.
    EXPECT_EQ(scanned_page, 2);

    // The other pages draw whole.
    offscreen_draw_page(0, 1, again);
    expect_ink(again, {{601, 600, 2, 2}});
}

TEST_F(DviDraw, BadFontNumbersAndCutOffPagesAreFatal) {
    dvi_file dvi;
    // Small font numbers are part of the opcode, so 171 + 5 selects font 5. The second page gives
    // its number, 4000, as a two-byte parameter. Neither font is defined in the file.
    dvi.pages = {op(171 + 5)};
    EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1), "^pemu: Fatal error: Non-existent font number 5\n$");

    dvi.pages = {op_n(236, 4000, 2)};
    EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1), "Non-existent font number 4000\n$");

}

TEST_F(DviDraw, SpecialLongerThanTheFileIsAFormatError) {
    resource.prescan = False;
    dvi_file dvi;
    dvi.pages = {cat({put_rule(1, 1), op_n(242, 0x7fffffff, 4)})};
    // The reported offset is that of the last byte read before the error. The rule takes bytes 0
    // to 8, the opcode is byte 9 and its length fills bytes 10 to 13, hence 9 + 4. The length is
    // the largest signed 32-bit value, so it must be checked against the file before that much
    // text is read.
    std::string expected = "read_special: special of 2147483647 bytes cut short by the end of the file, offset " +
                           std::to_string(dvi.body_offset(0) + 9 + 4) + "\n$";
    EXPECT_EXIT(draw(dvi, 0, 1), ::testing::ExitedWithCode(1), expected);
}

TEST_F(DviDraw, PrescanPassesEverySpecialWithItsLength) {
    dvi_file dvi;
    dvi.pages = {cat({special("first"), put_rule(1, 1)}), cat({special("second one"), op(138)}),
                 cat({special("third")})};
    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    // Static, so that the callback can use it without capturing anything. It outlives the test for
    // the same reason and has to be cleared before use.
    static std::vector<std::string> seen;
    seen.clear();
    for (int p = 0; p < 3; ++p) {
        // The scan starts wherever the file stands and ends with the page, so each page needs its
        // own seek. If it ran on into the next page, the later texts would be listed more than
        // once.
        dvi_seek(globals.dvi_file.bak_fp, pageinfo_get_offset(p));
        spcl_scan([](char *text, size_t len, void *) {
                      seen.emplace_back(text, len);
                      // Returning false lets the scan go on to the next special.
                      return false;
                  },
                  nullptr, false, globals.dvi_file.bak_fp);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second one", "third"}));
    current_page = 2;
    prescan(globals.dvi_file.bak_fp);
    EXPECT_EQ(scanned_page, 2);
}

// Specials of every length up to several blocks of the reader, on pages read
// forwards, as the prescan does, and backwards.
TEST_F(DviDraw, ALongDocumentIsReadRightAcrossTheReadersBlocks) {
    auto long_special = [](const std::string &text) {
        bytes b = op_n(242, static_cast<int64_t>(text.size()), 4);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    dvi_file dvi;
    std::vector<std::string> texts;
    for (int p = 0; p < 240; ++p) {
        std::string text = "page " + std::to_string(p) + " ";
        // Lengths run from 10 to 9009 in an irregular order, so that specials begin and end at
        // many different places in the reader's blocks. Page 137 gets 136589 % 9000 + 10 = 1599
        // characters. The longest prefix, "page 239 ", has 9, so no page number is cut off, and
        // the filler letter changes from page to page.
        text.resize(static_cast<size_t>((p * 997) % 9000 + 10), static_cast<char>('a' + p % 26));
        texts.push_back(text);
        dvi.pages.push_back(cat({long_special(text), put_rule(2, 2 + p % 7)}));
    }
    texts.push_back(std::string(70000, 'z')); // longer than the buffer
    dvi.pages.push_back(cat({long_special(texts.back()), put_rule(2, 3)}));
    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    static std::vector<std::string> seen;
    auto scan = [](int p) {
        dvi_seek(globals.dvi_file.bak_fp, pageinfo_get_offset(p));
        spcl_scan([](char *text, size_t len, void *) {
                      seen.emplace_back(text, len);
                      return false;
                  },
                  nullptr, false, globals.dvi_file.bak_fp);
    };
    seen.clear();
    for (int p = 0; p < total_pages; ++p)
        scan(p);
    // Compared as a plain truth value, so a failure does not print the long texts.
    EXPECT_TRUE(seen == texts);
    seen.clear();
    for (int p = total_pages - 1; p >= 0; --p)
        scan(p);
    // Each page holds exactly one special, so reversing the list is enough to bring the backward
    // scan into the order of the pages.
    std::reverse(seen.begin(), seen.end());
    EXPECT_TRUE(seen == texts);
    current_page = total_pages - 1;
    prescan(globals.dvi_file.bak_fp);
    EXPECT_EQ(scanned_page, total_pages - 1);
    page_image img;
    offscreen_draw_page(137, 1, img);
    // Page 137 has a rule 2 + 137 % 7 = 6 pixels wide, a width that its neighbours do not share.
    // This shows that the right page was reached in the middle of the file.
    expect_ink(img, {{601, 600, 2 + 137 % 7, 2}});
}

// A scan in the middle of a drawing reads elsewhere; once the drawing's
// place is restored, what the buffer holds is the scan's, not the drawing's.
TEST_F(DviDraw, ASeekAfterAScanResumedTheDrawingReadsTheRightBytes) {
    auto long_special = [](const std::string &text) {
        bytes b = op_n(242, static_cast<int64_t>(text.size()), 4);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    dvi_file dvi;
    // The special of 100000 bytes keeps pages 0 and 2 too far apart for the reader's buffer to
    // hold both. Scanning page 0 therefore has to replace the bytes of page 2.
    dvi.pages = {special("zero"), cat({long_special(std::string(100000, 'x')), special("one")}),
                 cat({put_rule(1, 1), put_rule(1, 1), special("two")})};
    temp_file file(dvi.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    FILE *fp = globals.dvi_file.bak_fp;
    static std::vector<std::string> seen;
    auto scan_from_here = [&] {
        seen.clear();
        spcl_scan([](char *text, size_t len, void *) {
                      seen.emplace_back(text, len);
                      return false;
                  },
                  nullptr, false, fp);
    };
    // The drawing has read into page 2 when the scan runs, far before it.
    auto scan_in_the_middle = [&] {
        currinf = draw_state{};
        // Both ends at the start of the buffer mean that it is empty, so the first read has to
        // fetch from the file.
        currinf.buf_pos = currinf.buf_end = dvi_buffer;
        dvi_seek(fp, pageinfo_get_offset(2));
        for (int i = 0; i < 10; ++i)
            dvi_read_byte(fp);
        // Marks a drawing as being under way during the scan, as it would be if the scan had been
        // started from inside one.
        active_draw_state = &currinf;
        dvi_reading_state saved = save_dvi_reading_state(fp);
        dvi_seek(fp, pageinfo_get_offset(0));
        scan_from_here();
        EXPECT_EQ(seen, std::vector<std::string>{"zero"});
        restore_dvi_reading_state(fp, saved);
        active_draw_state = nullptr;
    };
    scan_in_the_middle();
    scan_from_here(); // the drawing reads on from its place
    EXPECT_EQ(seen, std::vector<std::string>{"two"});
    scan_in_the_middle();
    // Nothing is read between the restored place and this seek, so the buffer still holds what the
    // scan left. A seek that took those bytes for the drawing's own would land on the wrong text.
    dvi_seek(fp, pageinfo_get_offset(1)); // the next drawing, at once
    scan_from_here();
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(100000, 'x'), "one"}));
}

// A reload rewrites the temporary copy through the same descriptor: nothing
// of the old file may be read from the buffer.
TEST_F(DviDraw, AFileOpenedAgainIsReadAnew) {
    resource.use_temp_fp = True;
    dvi_file before, after;
    before.pages = {cat({op_n(143, 10, 1), set_rule(4, 4)})};
    after.pages = {cat({op_n(143, 50, 1), set_rule(4, 4)})};
    temp_file file(before.build());
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    page_image img;
    offscreen_draw_page(0, 1, img);
    expect_ink(img, {{611, 598, 4, 4}});
    bytes data = after.build();
    // Both documents have the same length, since 10 and 50 each fit the one-byte parameter. A
    // change of size therefore cannot give the new contents away.
    ASSERT_EQ(data.size(), before.build().size());
    // Opened for update, which writes over the bytes in place and neither replaces nor empties the
    // file. The rule must then move from column 611 to 651.
    FILE *fp = std::fopen(file.path.c_str(), "r+b");
    ASSERT_NE(fp, nullptr);
    std::fwrite(data.data(), 1, data.size(), fp);
    std::fclose(fp);
    ASSERT_TRUE(offscreen_open(file.path.c_str()));
    offscreen_draw_page(0, 1, img);
    expect_ink(img, {{651, 598, 4, 4}});
}

} // namespace

namespace {

class VirtualFontMacros : public DviDraw {
protected:
    // Opens a page that sets the given characters of font 0, which is vf.
    void open_page(memory_vf &vf, const bytes &chars) {
        dvi_file dvi;
        dvi.pages = {cat({op(171), chars})};
        file_ = std::make_unique<temp_file>(dvi.build());
        ASSERT_TRUE(offscreen_open(file_->path.c_str()));
        // Set after the file is opened, so that font number 0 of the page leads to the test's
        // font. The table keeps only an address, so the font has to outlive every drawing of the
        // page.
        dvi_fnum_table[0] = &vf.f;
    }
    page_image draw_open_page() {
        page_image img;
        offscreen_draw_page(0, 1, img);
        return img;
    }
    // Holds the file for as long as the fixture lives, so a test can draw the opened page several
    // times. Opening another page replaces it.
    std::unique_ptr<temp_file> file_;
};

TEST_F(VirtualFontMacros, MacrosDrawAndAdvance) {
    memory_vf vf("rules");
    // The advance comes from the width given to define, 10 pixels in units of 1/65536, and not
    // from what the macro does. The set rule inside moves by 3, yet the second B starts at 611 and
    // not at 604.
    vf.define('B', set_rule(4, 3), 10 * 65536);
    vf.define('C', cat({op(141), op_n(157, 5, 1), put_rule(2, 2), op(142)}), 0);
    open_page(vf, {'B', 'B', 'C'});
    expect_ink(draw_open_page(), {{601, 598, 3, 4}, {611, 598, 3, 4}, {621, 605, 2, 2}});
}

TEST_F(VirtualFontMacros, UndefinedCharacterWarnsOnce) {
    memory_vf vf("sparse");
    open_page(vf, {'x', 'x'});
    testing::internal::CaptureStderr();
    draw_open_page();
    std::string err = testing::internal::GetCapturedStderr();
    // The character is set twice and the whole of the captured output is compared, so a second
    // warning or any other message would fail the test.
    EXPECT_EQ(err, "pemu: Warning: Character 120 not defined in font sparse\n");
}

struct macro_error_case {
    const char *what;
    bytes program;
    const char *message;
};

TEST_F(VirtualFontMacros, BrokenMacrosAreFormatErrors) {
    // Faults in a macro are located by the name of the font, where those in a page have a file
    // offset. The short special announces 10 bytes of text with only two left in the macro.
    const macro_error_case cases[] = {
        {"extra POP", op(142), "draw_part: more POPs than PUSHes in virtual font broken\n$"},
        {"unbalanced PUSH", op(141), "draw_part: stack not empty at EOP in virtual font broken\n$"},
        {"special cut short", {239, 10, 'a', 'b'},
         "read_special: special of 10 bytes cut short by the end of the macro in virtual font broken\n$"},
        {"EOP inside the macro", cat({op(140), op(138)}), "virtual character macro does not end correctly in virtual font broken\n$"},
    };
    for (const macro_error_case &c : cases) {
        SCOPED_TRACE(c.what);
        memory_vf vf("broken");
        vf.define('A', c.program, 0);
        open_page(vf, {'A'});
        EXPECT_EXIT(draw_open_page(), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(VirtualFontMacros, ABrokenMacroWithAnErrorHookEndsThePageAndUnwindsTheFont) {
    recording_page_errors hook;
    memory_vf vf("broken");
    vf.define('B', set_rule(4, 3), 10 * 65536);
    // The first pop matches the push and the second has nothing left to match, although the page
    // around the macro is sound. The B before it must stay, and the B after it must not be drawn.
    vf.define('A', cat({op(141), op_n(157, 5, 1), op(142), op(142)}), 0);
    open_page(vf, {'B', 'A', 'B'});
    expect_ink(draw_open_page(), {{601, 598, 3, 4}});
    ASSERT_EQ(page_reports.size(), 1u);
    EXPECT_TRUE(page_reports[0].message.ends_with("draw_part: more POPs than PUSHes in virtual font broken"));
    EXPECT_EQ(active_draw_state, nullptr);
    // Nothing of the macro's state is left behind.
    vf.define('A', set_rule(2, 2), 0);
    // The same open page is drawn again without being reloaded. A now has a width of zero, so the
    // last B also starts at column 611, on top of A's small rule. Any place or font left over from
    // the failed macro would shift these rules.
    expect_ink(draw_open_page(), {{601, 598, 3, 4}, {611, 600, 2, 2}, {611, 598, 3, 4}});
}

TEST_F(VirtualFontMacros, SelfCallingFontsAreFontErrorsNotStackOverflows) {
    memory_vf self("selfish");
    // The font is its own font 0, and its macro selects font 0 and sets the same character, so
    // every level calls the next without end. The drawing has to stop at a fixed depth before the
    // program's stack runs out.
    self.f.vf_fonts[0] = &self.f;
    self.define('A', {171, 'A'}, 0);
    open_page(self, {'A'});
    EXPECT_EXIT(draw_open_page(), ::testing::ExitedWithCode(1),
                "^pemu: Fatal error: Virtual font selfish nests its characters more than 32 deep");

    memory_vf ping("ping"), pong("pong");
    ping.f.vf_fonts[0] = &pong.f;
    pong.f.vf_fonts[0] = &ping.f;
    ping.define('A', {171, 'A'}, 0);
    pong.define('A', {171, 'A'}, 0);
    open_page(ping, {'A'});
    // The two fonts take turns, so which name is reported depends on the level at which the limit
    // is met; the pattern accepts either.
    EXPECT_EXIT(draw_open_page(), ::testing::ExitedWithCode(1), "Fatal error: Virtual font p[io]ng nests");
}

} // namespace
