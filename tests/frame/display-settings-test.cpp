// The mode and display-setting actions without a display: what they change
// and what they say (status texts go to standard output while no status
// line exists).
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/display-actions.h"
#include "frame/mouse-actions.h"

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/color-device.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "gui/help-window.h"
#include "services/preferences.h"
#include "tests/frame/action-state.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Runs the actions against the global settings they change. SetUp gives each test the same start:
// shrink factor 8 at 600 pixels per inch, ten pages, all window parts shown and Ghostscript
// allowed.
class DisplaySettings : public testing::Test {
protected:
    void SetUp() override {
        reset_action_state();
        resource.expert_mode = XPRT_SHOW_ALL;
        resource.gamma = 1.0f;
        resource.use_gs = True;
        resource.pixels_per_inch = 600;
        resource.wheel_unit = 80;
        page_win = win_rec{};
        page_win.shrinkfactor = 8;
        total_pages = 10;
    }

    // What the action prints to standard output (the status texts), and
    // what it warns on standard error.
    static std::string run(XtActionProc proc, std::vector<std::string> params = {}, std::string *err = nullptr) {
        // The pointers lead into params, which is this call's own copy: the texts are writable, as
        // String requires, and live until the action has returned.
        std::vector<String> argv;
        for (std::string &p : params)
            argv.push_back(p.data());
        Cardinal n = static_cast<Cardinal>(argv.size());
        CaptureStdout();
        CaptureStderr();
        proc(nullptr, nullptr, argv.data(), &n);
        // Standard error is fetched even when the caller does not ask for it: GoogleTest allows
        // one capture per stream at a time, and the next run() would abort.
        std::string e = GetCapturedStderr();
        if (err != nullptr)
            *err = e;
        return GetCapturedStdout();
    }

    // Sends one Act_digit per character, which builds up the count that the next action takes when
    // it gets no parameter. An empty text sends nothing.
    static void type_prefix(const char *digits) {
        for (const char *d = digits; *d != '\0'; ++d)
            run(Act_digit, {std::string(1, *d)});
    }
};

// "+" enlarges and so lowers the factor by one; "-" raises it. Refused values, below 1 or above
// 999, leave the factor as it was. 99999999999 does not fit an int and is reported as the largest
// one, 2147483647.
TEST_F(DisplaySettings, ShrinkFactor) {
    struct {
        int from;
        const char *param; // null: none
        const char *prefix;
        int to;
        const char *message;
    } cases[] = {
        {8, "3", "", 3, "pemu: shrink factor: 3\n"},
        {3, nullptr, "5", 5, "pemu: shrink factor: 5\n"},
        {3, "-", "", 4, "pemu: shrink factor: 4\n"},
        {3, "+", "", 2, "pemu: shrink factor: 2\n"},
        {1, "+", "", 1, "pemu: No more enlarging possible\n"},
        {4, "0", "", 4, "pemu: No more enlarging possible\n"},
        {4, "1000", "", 4, "pemu: Shrink factor 1000 too large (maximum: 999)\n"},
        {999, "-", "", 999, "pemu: Shrink factor 1000 too large (maximum: 999)\n"},
        {4, "99999999999", "", 4, "pemu: Shrink factor 2147483647 too large (maximum: 999)\n"},
    };
    for (const auto &c : cases) {
        page_win.shrinkfactor = c.from;
        type_prefix(c.prefix);
        std::vector<std::string> params;
        if (c.param != nullptr)
            params.push_back(c.param);
        EXPECT_EQ(run(Act_set_shrink_factor, params), c.message) << c.from << " " << (c.param ? c.param : "");
        EXPECT_EQ(page_win.shrinkfactor, c.to) << c.from << " " << (c.param ? c.param : "");
    }
    // The stored setting follows only accepted changes. The last one was "+" from 3, giving 2; the
    // loop's own writes to page_win do not touch it.
    EXPECT_EQ(resource.shrink_factor, 2);
    globals.ev.flags = 0;
    globals.page.unshrunk_w = 1000;
    globals.page.unshrunk_h = 2000;
    run(Act_set_shrink_factor, {"5"});
    // 1000 / 5 = 200 and 2000 / 5 = 400, each with two pixels added.
    EXPECT_EQ(globals.page.w, 202);
    EXPECT_EQ(globals.page.h, 402);
    EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
}

TEST_F(DisplaySettings, ShrinkToDpi) {
    EXPECT_EQ(run(Act_shrink_to_dpi, {"150"}), "");
    EXPECT_EQ(page_win.shrinkfactor, 4);
    // 600/250 = 2.4 rounds down, 600/240 = 2.5 rounds up.
    run(Act_shrink_to_dpi, {"250"});
    EXPECT_EQ(page_win.shrinkfactor, 2);
    run(Act_shrink_to_dpi, {"240"});
    EXPECT_EQ(page_win.shrinkfactor, 3);
    // 10000 is positive, but 600 / 10000 = 0.06 rounds to a factor of 0, so it is refused like 0
    // and -5.
    for (const char *bad : {"0", "-5", "10000"}) {
        EXPECT_EQ(run(Act_shrink_to_dpi, {bad}), "pemu: shrink-to-dpi requires a positive argument\n") << bad;
        EXPECT_EQ(page_win.shrinkfactor, 3) << bad;
    }
    EXPECT_EQ(run(Act_shrink_to_dpi), "pemu: shrink-to-dpi requires a positive argument\n");
}

// Two pixels are taken off the window's width and height, the quotients are rounded up and the
// larger wins: 1000 / 500 = 2 and 2000 / 100 = 20 give 20, and 1001 / 100 gives 11. A window of 2
// or 0 leaves no room and counts as one pixel, hence 2000.
TEST_F(DisplaySettings, FitShrinkNeverDividesByZero) {
    struct {
        int page_w, page_h, window_w, window_h, factor;
    } cases[] = {
        {1000, 2000, 102, 202, 10}, {1000, 2000, 502, 102, 20}, {1001, 10, 102, 1000, 11},
        {1000, 2000, 2, 2, 2000},   {1000, 2000, 0, 0, 2000},   {0, 0, 100, 100, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fit_shrink(c.page_w, c.page_h, c.window_w, c.window_h), c.factor)
            << c.page_w << "x" << c.page_h << " in " << c.window_w << "x" << c.window_h;
}

// A change multiplies the value by 1 + 1/count: 1.0 * (1 - 1/10) = 0.9, then 0.9 * (1 + 1/10) =
// 0.99. A count of -1 makes the multiplier 0, and a count of 0 would divide by zero.
TEST_F(DisplaySettings, DensityWithGreyscaling) {
    resource.use_grey = True;
    EXPECT_EQ(run(Act_change_density, {"-10"}), "pemu: density value: 0.900\n");
    EXPECT_FLOAT_EQ(resource.gamma, 0.9f);
    EXPECT_FLOAT_EQ(globals.curr_gamma, 0.9f);
    EXPECT_EQ(run(Act_change_density, {"10"}), "pemu: density value: 0.990\n");
    // No count and a count of 0 only ring the bell: no infinite density.
    EXPECT_EQ(run(Act_change_density), "");
    EXPECT_EQ(run(Act_change_density, {"0"}), "");
    EXPECT_FLOAT_EQ(resource.gamma, 0.99f);
    EXPECT_EQ(run(Act_change_density, {"-1"}), "pemu: density value: 0.000\n");
    EXPECT_FLOAT_EQ(resource.gamma, 0.0f);
    // set-density is absolute, in hundredths: 150 is 1.5. A count of 0 gives 1.0 instead, and a
    // negative one is held at 0.
    EXPECT_EQ(run(Act_set_density, {"150"}), "pemu: density value: 1.500\n");
    EXPECT_EQ(run(Act_set_density, {"0"}), "pemu: density value: 1.000\n");
    EXPECT_EQ(run(Act_set_density, {"-20"}), "pemu: density value: 0.000\n");
    EXPECT_EQ(run(Act_set_density), "");
    EXPECT_FLOAT_EQ(resource.gamma, 0.0f);
}

// The help's examples of S are what the status line shows for them.
TEST_F(DisplaySettings, TheHelpGivesTheDarknessAsTheStatusLineShowsIt) {
    resource.use_grey = True;
    std::string help = builtin_help_body("Other Commands");
    for (const char *count : {"40", "0"}) {
        std::string shown = run(Act_set_density, {count});
        // A test for the prefix. It has to end the test on failure, since the code below removes
        // the last character of what follows the last space.
        ASSERT_EQ(shown.rfind("pemu: density value: ", 0), 0u) << shown;
        std::string value = shown.substr(shown.rfind(' ') + 1);
        // Drops the newline: for 40 the value is then "0.400", and the help must contain "40S
        // makes it 0.400".
        value.pop_back();
        EXPECT_NE(help.find(std::string(count) + "S makes it " + value), std::string::npos) << value << "\n" << help;
    }
}

// Without greyscaling the percentage is stored as an integer in density, and gamma is left alone.
// The shrink factor of 3 matters: at 1 the action refuses.
TEST_F(DisplaySettings, DensityWithoutGreyscalingSetsThePercentageInForce) {
    resource.use_grey = False;
    resource.density = 40;
    page_win.shrinkfactor = 3;
    EXPECT_EQ(run(Act_set_density, {"55"}), "pemu: density value: 0.550\n");
    EXPECT_EQ(resource.density, 55);
    // Never below 1 %: a density of none would set no pixel at all.
    EXPECT_EQ(run(Act_set_density, {"-3"}), "pemu: density value: 0.010\n");
    EXPECT_EQ(resource.density, 1);
    EXPECT_FLOAT_EQ(resource.gamma, 1.0f);
    page_win.shrinkfactor = 1;
    EXPECT_EQ(run(Act_set_density, {"70"}), "pemu: set-density ignored at magnification 1\n");
    EXPECT_EQ(resource.density, 1);
}

// No parameter toggles, 0 is off and 1 is on. Other counts are shown as hundredths, 50 as 0.5.
TEST_F(DisplaySettings, Greyscaling) {
    struct {
        bool from;
        const char *param;
        bool to;
        const char *message;
    } cases[] = {
        {false, nullptr, true, "pemu: greyscaling on\n"},
        {true, nullptr, false, "pemu: greyscaling off\n"},
        {true, "0", false, "pemu: greyscaling off\n"},
        {false, "1", true, "pemu: greyscaling on\n"},
        // Any count other than 0 means on, whatever value it shows.
        {false, "50", true, "pemu: greyscale value: 0.5\n"},
        {false, "250", true, "pemu: greyscale value: 2.5\n"},
    };
    for (const auto &c : cases) {
        resource.use_grey = c.from;
        // Cleared for each case, so that each has to ask for the redraw itself.
        globals.ev.flags = 0;
        std::vector<std::string> params;
        if (c.param != nullptr)
            params.push_back(c.param);
        EXPECT_EQ(run(Act_set_greyscaling, params), c.message) << (c.param ? c.param : "()");
        EXPECT_EQ(resource.use_grey != 0, c.to) << (c.param ? c.param : "()");
        EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
    }
}

// One bit per pixel cannot hold grey levels. A toggle, 1 and 50 would otherwise each turn
// greyscaling on, and each has to end at off. The empty string in the loop means no parameter.
TEST_F(DisplaySettings, GreyscalingStaysOffWhereGreyImagesCannotBeWritten) {
    color_device one_bit;
    one_bit.bits_per_pixel = 1;
    set_color_device(&one_bit);
    resource.use_grey = False;
    for (const char *param : {"", "1", "50"}) {
        std::vector<std::string> params;
        if (*param != '\0')
            params.push_back(param);
        EXPECT_EQ(run(Act_set_greyscaling, params), "pemu: greyscaling off\n") << param;
        EXPECT_FALSE(resource.use_grey) << param;
    }
    // The device is a local, so the global pointer must be dropped before it goes out of scope.
    set_color_device(nullptr);
}

TEST_F(DisplaySettings, PostScriptCyclesAndKeepsTheHeaderPosition) {
    resource.postscript = 0;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
        seen.push_back(run(Act_set_ps));
    EXPECT_EQ(seen, (std::vector<std::string>{"pemu: Postscript rendering on\n",
                                              "pemu: Postscript rendering on (with bounding box)\n",
                                              "pemu: Postscript rendering off; displaying bounding box instead\n"}));
    EXPECT_EQ(resource.postscript, 0);

    // Off when already off must not lose where the headers were scanned to.
    resource.postscript = 1;
    header_scan_page = 4;
    scanned_page = 6;
    color_scan_page = 6;
    run(Act_set_ps, {"0"});
    // Turning rendering off puts the header scan at the end, 10, and keeps the old 4. A second off
    // must not keep the 10 in its place. Turning it on brings back 4, and scanned_page becomes the
    // smaller of the two scan positions, 4 and 6.
    EXPECT_EQ(header_scan_page, total_pages);
    run(Act_set_ps, {"0"});
    run(Act_set_ps, {"1"});
    EXPECT_EQ(header_scan_page, 4);
    EXPECT_EQ(scanned_page, 4);
}

// A toggle, 1 and 2 each ask for rendering and are refused with a warning; 0 asks for nothing that
// needs Ghostscript and is quiet.
TEST_F(DisplaySettings, PostScriptStaysOffWithoutGhostscript) {
    resource.use_gs = False;
    for (const char *param : {"", "1", "2"}) {
        std::string err;
        std::vector<std::string> params;
        if (*param != '\0')
            params.push_back(param);
        EXPECT_EQ(run(Act_set_ps, params, &err), "pemu: Postscript rendering off; displaying bounding box instead\n");
        EXPECT_NE(err.find("Option ``-noghostscript'' is active; cannot enable Postscript rendering without "
                           "ghostscript."),
                  std::string::npos)
            << err;
        EXPECT_EQ(resource.postscript, 0);
    }
    std::string err;
    run(Act_set_ps, {"0"}, &err);
    EXPECT_EQ(err, "");
}

// scanned_page is the smaller of the two scan positions. Colours off moves the colour scan to the
// end, 10, so the header's 7 is the smaller. Colours on restarts it at prescan_start_page, -1, not
// at the former 3.
TEST_F(DisplaySettings, ColourSpecialsMoveThePrescan) {
    resource.use_color = True;
    prescan_start_page = -1;
    color_scan_page = 3;
    header_scan_page = 7;
    scanned_page = 3;
    EXPECT_EQ(run(Act_set_color), "pemu: color specials off\n");
    EXPECT_FALSE(resource.use_color);
    EXPECT_FALSE(globals.curr_use_color);
    EXPECT_EQ(color_scan_page, total_pages);
    EXPECT_EQ(scanned_page, 7);
    EXPECT_EQ(run(Act_set_color, {"0"}), "");
    EXPECT_EQ(run(Act_set_color, {"toggle"}), "pemu: color specials on\n");
    EXPECT_EQ(color_scan_page, -1);
    EXPECT_EQ(scanned_page, -1);
}

TEST_F(DisplaySettings, GhostscriptAlpha) {
    resource.gs_alpha = False;
    EXPECT_EQ(run(Act_set_gs_alpha), "pemu: ghostscript alpha active\n");
    EXPECT_EQ(run(Act_set_gs_alpha, {"1"}), "");
    EXPECT_EQ(run(Act_set_gs_alpha, {"0"}), "pemu: ghostscript alpha inactive\n");
    EXPECT_FALSE(resource.gs_alpha);
}

// Without a parameter the action swaps all parts shown for none. The expert flag follows at the
// two ends: True with none, False with all.
TEST_F(DisplaySettings, ExpertMode) {
    resource.expert = False;
    resource.expert_mode = XPRT_SHOW_ALL;
    run(Act_set_expert_mode);
    EXPECT_EQ(resource.expert_mode, 0);
    EXPECT_TRUE(resource.expert);
    run(Act_set_expert_mode);
    EXPECT_EQ(resource.expert_mode, XPRT_SHOW_ALL);
    EXPECT_FALSE(resource.expert);
    // A number flips one part: 3 is the page list, so the same call a second time brings it back.
    run(Act_set_expert_mode, {"3"});
    EXPECT_EQ(resource.expert_mode, XPRT_SHOW_ALL & ~XPRT_SHOW_PAGELIST);
    EXPECT_FALSE(resource.expert); // some parts shown, some not: unchanged
    run(Act_set_expert_mode, {"3"});
    EXPECT_EQ(resource.expert_mode, XPRT_SHOW_ALL);
    EXPECT_EQ(run(Act_set_expert_mode, {"9"}),
              "pemu: Number 9 too large for `set-expert-mode', using 0 (= toggle) instead.\n");
    EXPECT_EQ(resource.expert_mode, 0);
}

TEST_F(DisplaySettings, PaperActionsPrintTheirParameter) {
    std::string err;
    run(Act_set_papersize, {"a4"}, &err);
    EXPECT_EQ(err, "set_paperformat: a4\n");
    // The copy of the parameter made for run() is gone by now, so resource.paper has to own its
    // text.
    EXPECT_STREQ(resource.paper, "a4");
    // Without a parameter, an empty text rather than a null pointer.
    run(Act_set_papersize, {}, &err);
    EXPECT_EQ(err, "set_paperformat: \n");
    resource.paper_landscape = False;
    run(Act_set_paper_landscape, {}, &err);
    EXPECT_EQ(err, "set_paper_landscape: \n");
    EXPECT_TRUE(resource.paper_landscape);
}

// The refusal must come first (in this file's order, for a run of the whole
// binary): once a binding with the magnifier was seen, the answer is
// remembered.
TEST_F(DisplaySettings, MouseModes) {
    // Button 1 has no magnifier() here, so both actions refuse and the mode stays 0.
    char deaf[] = "<Btn1Down>:source-special()\n<Key>q:quit()";
    resource.main_translations = deaf;
    EXPECT_EQ(run(Act_switch_mode), "pemu: Cannot switch modes: Action list for Btn1Down (source-special()) does "
                                    "not contain magnifier() action.\n");
    EXPECT_EQ(run(Act_text_mode), "pemu: Cannot switch modes: Action list for Btn1Down (source-special()) does "
                                  "not contain magnifier() action.\n");
    EXPECT_EQ(resource.mouse_mode, 0);
    char hearing[] = "<Btn1Down>: do-href()magnifier(*1)";
    resource.main_translations = hearing;
    std::vector<std::string> seen;
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        seen.push_back(run(Act_switch_mode));
        modes.push_back(resource.mouse_mode);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"pemu: Text selection mode; click and drag Mouse-1 to select a region\n",
                                              "pemu: Ruler mode; click Mouse-1 to set ruler\n",
                                              "pemu: Magnifier mode; click Mouse-1 to magnify text\n"}));
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
    // Remembered now: even a deaf table is not looked at again.
    resource.main_translations = deaf;
    // The 7 is reported and then treated as no parameter: the mode steps from 0 to 1.
    EXPECT_EQ(run(Act_switch_mode, {"7"}), "pemu: Argument for Act_switch_mode outside of range from 0 to 2\n"
                                           "pemu: Text selection mode; click and drag Mouse-1 to select a region\n");
    EXPECT_EQ(resource.mouse_mode, 1);
    run(Act_switch_mode, {"2"});
    EXPECT_EQ(resource.mouse_mode, 2);
    // Asking for ruler mode while in it turns it off, back to 0; from there the same action turns
    // it on again.
    EXPECT_EQ(run(Act_ruler_mode), "pemu: Ruler mode off\n");
    EXPECT_EQ(resource.mouse_mode, 0);
    EXPECT_EQ(run(Act_ruler_mode), "pemu: Ruler mode on; use Mouse-1 to set/drag ruler\n");
    EXPECT_EQ(run(Act_text_mode), "");
    EXPECT_EQ(resource.mouse_mode, 1);
    // A second text-mode returns to 2, the mode from which the first one came.
    EXPECT_EQ(run(Act_text_mode), "");
    EXPECT_EQ(resource.mouse_mode, 2);
}

TEST_F(DisplaySettings, DragAndWheelArguments) {
    struct {
        XtActionProc proc;
        std::vector<std::string> params;
        const char *warning;
    } cases[] = {
        {Act_drag, {}, "pemu: Warning: drag() requires 1 argument (got 0)\n"},
        {Act_drag, {"+", "-"}, "pemu: Warning: drag() requires 1 argument (got 2)\n"},
        {Act_drag, {"x"}, "pemu: Warning: drag(): Valid arguments are `+', `|' or `-'\n"},
        {Act_wheel, {}, "pemu: Warning: wheel() requires 1 argument (got 0)\n"},
        {Act_wheel, {"1", "2"}, "pemu: Warning: wheel() requires 1 argument (got 2)\n"},
    };
    for (const auto &c : cases) {
        std::string err;
        run(c.proc, c.params, &err);
        EXPECT_EQ(err, c.warning);
    }
    // Refused calls must not leave a drag begun: the mouse is still idle and no drag cursor is
    // asked for.
    EXPECT_TRUE(mouse_idle());
    EXPECT_EQ(globals.cursor_flags & (CURSOR_DRAG_V | CURSOR_DRAG_H | CURSOR_DRAG_A), 0u);
}

TEST_F(DisplaySettings, SelectionGeometry) {
    XRectangle r;
    // The corners may come in either order: x spans 10 to 30 and y spans 5 to 25, and the smaller
    // of each becomes the origin.
    points_to_xrect(&r, 30, 5, 10, 25);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, 20);
    // X gives its request limit in four-byte units; 32 bytes are kept back, which leaves 262108
    // here.
    EXPECT_EQ(max_selection_bytes(65535), 65535 * 4 - 32);
}

TEST_F(DisplaySettings, ChangedSettingsAreKeptAsPreferences) {
    char hearing[] = "<Btn1Down>: magnifier(*1)";
    // Needed when this test runs alone: without a magnifier() binding on button 1 the mode switch
    // is refused.
    resource.main_translations = hearing;
    resource.use_grey = True;
    run(Act_switch_mode, {"1"});
    run(Act_set_ps, {"2"});
    run(Act_set_gs_alpha, {"1"});
    run(Act_set_density, {"80"});
    run(Act_set_expert_mode, {"1"});
    // Density has two entries: with greyscaling, 80 was kept as a gamma of 0.8; without it, 35 is
    // kept as a percentage and the gamma entry stays.
    resource.use_grey = False;
    page_win.shrinkfactor = 3;
    run(Act_set_density, {"35"});
    auto entries = preference_entries(prefs_db);
    EXPECT_EQ(entries["pemu.mouseMode"], "1");
    EXPECT_EQ(entries["pemu.postscript"], "2");
    EXPECT_EQ(entries["pemu.gsAlpha"], "True");
    EXPECT_EQ(entries["pemu.gamma"], "0.800000");
    EXPECT_EQ(entries["pemu.densityPercent"], "35");
    // With all parts shown the value is 31; flipping part 1 takes away bit 0 and leaves 30.
    EXPECT_EQ(entries["pemu.expertMode"], "30");
}

} // namespace
