// Special dispatch: which texts are recognised, the warning for the others,
// the restart rule and the prescan's side.
#include <gtest/gtest.h>

#include <string>

#include "dvi/colors.h"
#include "dvi/page-colors.h"
#include "dvi/paper-size.h"
#include "dvi/page-index.h"
#include "base/globals.h"
#include "base/resources.h"
#include "services/special.h"

namespace {

// Feeds special texts to the drawing side and to the prescan, and checks the warnings on standard
// error and the global scan state they leave. The fixture sets resources and page count, then
// starts the prescan and colours from them. A scan page of -1 means scanning starts from the
// beginning, and total_pages + 1 means there is nothing to scan. Specials that arrive while
// prescanning is off can move the state from the second to the first and ask for a new page.
class Special : public testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        globals.warn_specials = true;
        globals.ev.flags = EV_IDLE;
        globals.ev.abort_depth = 0;
        resource.use_color = True;
        resource.postscript = 1;
        resource.prescan = True;
        paper_forced = false;
        // With five pages, the "nothing to scan" mark in the tests below is 6.
        total_pages = 5;
        // Reads the resources, paper_forced and total_pages, so it has to come after them.
        init_prescan();
        init_colors({0, 0, 0}, 0, {65535, 65535, 65535}, 0xffffff);
        start_page_color_stack(0);
    }
    void TearDown() override { globals.warn_specials = false; }

    static std::string draw(const std::string &text) {
        // do_special takes a writable buffer, so it works on a copy and the caller's text stays
        // usable for the expected message.
        std::string buf = text;
        testing::internal::CaptureStderr();
        do_special(buf.data(), buf.size());
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Special, RecognisedSpecialsAreQuietTheOthersWarnOnce) {
    // Leading blanks and a lower-case pemu: prefix are skipped, and ps: is recognised in either
    // case.
    const char *quiet[] = {" pemu:  PS:x", "psfile = a.eps", "header =x", "!", "pa 1 2", "ip", "pn 3", "src:7 a.tex",
                           "html:<a name=x>", "\"quoted", "color push Black", "color pop", "background Red",
                           "papersize=1in,1in", "ps:SDict begin H.S end", "  pemu:ps:x", "fp"};
    for (const char *t : quiet)
        EXPECT_EQ(draw(t), "") << t;
    // Near misses: wrong case, a longer word such as pax for pa, or a keyword without its value.
    const char *loud[] = {"PEMU:ps:x", "Papersize=1in,1in", "header", "zz", "pax 1", "psfile", "papersize",
                          "src 1", "sdict begin"};
    for (const char *t : loud)
        EXPECT_EQ(draw(t), std::string("pemu: Warning: Special \"") + t + "\" not implemented.\n") << t;
    EXPECT_EQ(draw("  pemu: unknown thing"), "pemu: Warning: Special \"unknown thing\" not implemented.\n");
    globals.warn_specials = false;
    EXPECT_EQ(draw("zz"), "");
}

TEST_F(Special, TheWarningEscapesWhatATerminalWouldObey) {
    // Control and non-ASCII bytes become three octal digits, 0x9b being 233, while a backslash
    // stays as it is. The literal is split after \x9b because the 2 would otherwise be read as
    // part of the hex escape.
    EXPECT_EQ(draw("x\033]0;owned\007\x9b" "2J\\"),
              "pemu: Warning: Special \"x\\033]0;owned\\007\\2332J\\\" not implemented.\n");
    EXPECT_EQ(printable_special("a\tb\n\xff"), "a\\011b\\012\\377");
}

TEST_F(Special, SkipToValue) {
    // No equals sign gives null, but an equals sign with nothing after it gives an empty string,
    // so callers can tell the two apart.
    char eq[] = "  =  value", none[] = " value", bare[] = "=";
    EXPECT_STREQ(skip_to_value(eq), "value");
    EXPECT_EQ(skip_to_value(none), nullptr);
    EXPECT_STREQ(skip_to_value(bare), "");
}

TEST_F(Special, WithPrescanOffHeadersBackgroundsAndPaperSizesRestartOnce) {
    resource.prescan = False;
    const char *restarting[] = {"! x", "header=a.pro", "background Red", "papersize=1in,1in"};
    for (const char *t : restarting) {
        SCOPED_TRACE(t);
        // Puts the scan pages back to 6, undoing the restart caused by the previous text.
        init_prescan();
        ASSERT_EQ(prescan_start_page, total_pages + 1);
        globals.ev.flags = EV_IDLE;
        // Cleared each round, so the check after the loop depends on the papersize text, which
        // comes last.
        papersize_seen = false;
        EXPECT_EQ(draw(t), "");
        EXPECT_EQ(prescan_start_page, -1);
        EXPECT_EQ(scanned_page, -1);
        EXPECT_EQ(color_scan_page, -1);
        EXPECT_EQ(header_scan_page, -1);
        EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
        globals.ev.flags = EV_IDLE;
        draw(t); // prescanning is on now: nothing more happens
        EXPECT_FALSE(globals.ev.flags & EV_NEWPAGE);
    }
    EXPECT_TRUE(have_papersize_special());
}

// Only paper sizes are still wanted here, so only scanned_page goes back to -1; the colour and
// header pages stay at 6.
TEST_F(Special, ARestartLeavesTheKindsSwitchedOffUnscanned) {
    resource.prescan = False;
    resource.use_color = False;
    resource.postscript = 0;
    init_prescan();
    draw("papersize=1in,1in");
    EXPECT_EQ(scanned_page, -1);
    EXPECT_EQ(color_scan_page, total_pages + 1);
    EXPECT_EQ(header_scan_page, total_pages + 1);
    // switched off, these do not restart at all
    resource.prescan = False;
    init_prescan();
    globals.ev.flags = EV_IDLE;
    draw("header=a.pro");
    draw("background Red");
    EXPECT_EQ(globals.ev.flags, EV_IDLE);
}

TEST_F(Special, ARestartLeavesAnArmedDrawing) {
    resource.prescan = False;
    init_prescan();
    // A non-zero depth means a drawing is in progress that can be left by exception.
    globals.ev.abort_depth = 1;
    std::string buf = "header=a.pro";
    // Calls do_special directly, because an exception passing through draw() would leave standard
    // error captured.
    EXPECT_THROW(do_special(buf.data(), buf.size()), draw_abort);
    globals.ev.abort_depth = 0;
}

// scanned_page is -1 as soon as one kind needs scanning: paper sizes unless forced, colours or
// headers. In the last row none does, so it is 6, yet the start page is -1 because prescanning
// itself is on.
TEST_F(Special, InitPrescanFollowsTheResources) {
    struct {
        bool prescan, color, forced;
        int postscript;
        int scanned, color_page, header_page, start;
    } cases[] = {
        {true, true, false, 1, -1, -1, -1, -1},
        {false, true, false, 1, 6, 6, 6, 6},
        {true, false, false, 0, -1, 6, 6, -1},
        {true, false, true, 1, -1, 6, -1, -1},
        {true, false, true, 0, 6, 6, 6, -1},
    };
    for (const auto &c : cases) {
        resource.prescan = c.prescan;
        resource.use_color = c.color;
        resource.postscript = c.postscript;
        paper_forced = c.forced;
        init_prescan();
        EXPECT_EQ(scanned_page, c.scanned);
        EXPECT_EQ(color_scan_page, c.color_page);
        EXPECT_EQ(header_scan_page, c.header_page);
        EXPECT_EQ(prescan_start_page, c.start);
    }
}

TEST_F(Special, TooOldHyperrefIsReportedOncePerProcess) {
    // Before the main window exists the popup goes to standard error.
    std::string first = draw("ps:SDict begin /HyperStart {} def end");
    EXPECT_NE(first.find("hyperref driver - disabling hyperlinks."), std::string::npos) << first;
    EXPECT_NE(first.find("\\usepackage[hypertex]{hyperref}"), std::string::npos);
    // This flag lasts for the whole process and init_prescan doesn't clear it, so the message must
    // not have been shown earlier in the same run.
    EXPECT_TRUE(hyperref_too_old);
    EXPECT_EQ(draw("ps:SDict begin /HyperStart {} def end"), "");
    init_prescan(); // a reload
    EXPECT_EQ(draw("ps:SDict begin /HyperStart {} def end"), "");
}

// A false result tells the prescan to stop. An unknown special returns true, as reporting it is
// left to drawing.
TEST_F(Special, ThePrescanStopsAtHyperStartAndLeavesDrawnKindsAlone) {
    prescan_info info;
    std::string text = "ps:SDict begin HyperStart end";
    EXPECT_FALSE(scan_special(text.data(), text.size(), &info));
    text = "ps:SDict begin H.S end";
    EXPECT_FALSE(scan_special(text.data(), text.size(), &info)); // the flag lasts
    text = "zz";
    EXPECT_TRUE(scan_special(text.data(), text.size(), &info));
}

TEST(SpecialDeath, ThePrescanNeedsItsRecord) {
    // The threadsafe style runs the test program again for the dying statement instead of only
    // forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    globals.program_name = "pemu";
    std::string text = "color pop";
    // The pattern uses (.|\n)* because the message spans lines and a dot may not match a newline.
    EXPECT_DEATH(scan_special(text.data(), text.size(), nullptr),
                 "Failed assertion:(.|\n)*data != NULL(.|\n)*Must pass a data pointer when using HTEX");
}

} // namespace
