// The status line without a window: messages go to standard output, and the
// page-history click is worked out from the text alone.
#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "gui/statusline.h"

namespace {

struct HiddenStatusline : ::testing::Test {
    void SetUp() override {
        init_global_state();
        resource.hush_stdout = False;
        resource.expert_mode = XPRT_SHOW_ALL;
    }
};

std::string printed(void (*print)()) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

TEST_F(HiddenStatusline, MessagesGoToStandardOutput) {
    EXPECT_EQ(printed([] { statusline_print(0, "%d", 7); }), "pemu: 7\n");
    EXPECT_EQ(printed([] { statusline_print(5, "%s", "Last page of DVI file"); }), "pemu: Last page of DVI file\n");
    // Without a window there is nothing to append to.
    EXPECT_EQ(printed([] { statusline_append(5, "Opened ", "Opened \"%s\"", "a.dvi"); }), "pemu: Opened \"a.dvi\"\n");
    // A per cent sign of the text is printed, not read as a conversion.
    EXPECT_EQ(printed([] { statusline_print(5, "%s", "100%s done"); }), "pemu: 100%s done\n");
}

TEST_F(HiddenStatusline, LongMessagesAreNotCutOnStandardOutput) {
    std::string out = printed([] { statusline_print(5, "%s", std::string(600, 'x').c_str()); });
    EXPECT_EQ(out, "pemu: " + std::string(600, 'x') + "\n");
}

TEST_F(HiddenStatusline, SilentCases) {
    EXPECT_EQ(printed([] { statusline_erase(); }), "");
    resource.hush_stdout = True;
    EXPECT_EQ(printed([] { statusline_print(0, "%d", 7); }), "");
    EXPECT_EQ(printed([] { statusline_append(5, "x", "%s", "text"); }), "");
}

// "Page history: 1 2 [3] 4 5" with the insertion point of a click.
TEST(StatuslineHistoryClick, StepsFromTheClickPosition) {
    const std::string h = "Page history: 1 2 [3] 4 5";
    const size_t one = h.find('1'), two = h.find('2'), open = h.find('['), four = h.find('4'), five = h.find('5');
    struct {
        size_t pos;
        int steps;
    } cases[] = {
        {one, -2},      {one + 1, -2},  // either half of the first entry
        {two, -1},      {two + 1, -1},
        {open, 0},      {open + 1, 0},  // the current entry
        {four, 1},      {four + 1, 1},  // right half of "4" too
        {five, 2},      {five + 1, 2},
        {h.size() + 40, 2},             // past the end of the text
        {0, 0},         {5, 0},         {13, 0}, // on the heading
    };
    for (const auto &c : cases)
        EXPECT_EQ(statusline_history_steps(h, c.pos), c.steps) << "at " << c.pos;
}

TEST(StatuslineHistoryClick, FileSeparatorsAndTrailingTextAddNoStep) {
    const std::string left = "Page history: 1 - 2 [3]";
    EXPECT_EQ(statusline_history_steps(left, left.find('1')), -2);
    EXPECT_EQ(statusline_history_steps(left, left.find('2')), -1);
    const std::string right = "Page history: [1] - 2 3  - at end of page history.";
    EXPECT_EQ(statusline_history_steps(right, right.find('2')), 1);
    EXPECT_EQ(statusline_history_steps(right, right.find('3') + 1), 2);
    EXPECT_EQ(statusline_history_steps(right, right.find("end")), 2);
    EXPECT_EQ(statusline_history_steps(right, right.size()), 2);
    const std::string window = "Page history: ... 5 [6] 7 ...";
    EXPECT_EQ(statusline_history_steps(window, window.find("...")), -2);
    EXPECT_EQ(statusline_history_steps(window, window.rfind("...")), 2);
}

// Only the page history is walked; other texts with brackets show it again.
TEST(StatuslineHistoryClick, OtherTextsOnlyShowTheHistory) {
    for (const char *text : {"Opened \"a [1] b.dvi\"", "Page history empty.", "", " ", "Page history:",
                             "Loading [x] 1 2 3", "page history: 1 [2] 3"})
        for (size_t pos : {0, 3, 10, 18, 30})
            EXPECT_EQ(statusline_history_steps(text, pos), 0) << text << " at " << pos;
}

} // namespace
