// The action conventions (numeric prefix, counts, on/off arguments, the
// parameter warning, the one-shot block) and page navigation, without a
// display: status texts go to standard output while no status line exists.
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "frame/action-procs.h"
#include "frame/actions.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "base/signals.h"
#include "dvi/page-index.h"
#include "tests/frame/action-state.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Fixture that drives the action procs as the toolkit would, but without a widget or event. The
// typed count lives outside the fixture: type() builds it up one key at a time, and it stays
// pending until something reads it, so a test calls type() first and run() after it. Page tests
// also need open_document() beforehand, because SetUp leaves zero pages.
class Actions : public testing::Test {
protected:
    void SetUp() override {
        // The typed count and the one-shot block are emptied by consuming them, so a test that
        // ends with either still pending does not affect the next one.
        reset_action_state();
        pageinfo_deallocate();
        total_pages = 0;
        current_page = 0;
    }

    void TearDown() override {
        // file_ owns the handle and the global only borrows it, so the global is cleared before
        // the close and does not keep a dangling pointer.
        globals.dvi_file.bak_fp = nullptr;
        if (file_ != nullptr)
            std::fclose(file_);
    }

    // A document whose pages carry these TeX page numbers.
    void open_document(const std::vector<int> &tex_numbers) {
        // One document per test: file_ holds a single handle, and TearDown closes just that one.
        total_pages = static_cast<int>(tex_numbers.size());
        pageinfo_allocate(total_pages + 1);
        for (int i = 0; i < total_pages; ++i)
            pageinfo_set_number(i, tex_numbers[static_cast<size_t>(i)]);
        // An empty temporary file stands in for the DVI file; page numbers come from the table
        // filled above. tmpfile() files vanish when closed.
        file_ = std::tmpfile();
        globals.dvi_file.bak_fp = file_;
        current_page = 0;
    }

    // Numbers the pages 1 to pages, so the TeX number of a page is its index plus one, the same as
    // its physical number.
    void open_document(int pages) {
        std::vector<int> numbers;
        for (int i = 1; i <= pages; ++i)
            numbers.push_back(i);
        open_document(numbers);
    }

    // What the action prints to standard output.
    static std::string run(XtActionProc proc, std::vector<std::string> params = {}) {
        // argv points into the strings of params, which is a by-value copy, so the pointers stay
        // valid and writable until run() returns.
        std::vector<String> argv;
        for (std::string &p : params)
            argv.push_back(p.data());
        Cardinal n = static_cast<Cardinal>(argv.size());
        CaptureStdout();
        proc(nullptr, nullptr, argv.data(), &n);
        return GetCapturedStdout();
    }

    // Digits and minus signs as the keys would type them.
    static std::string type(const std::string &keys) {
        // Each character is its own action call: "12" calls Act_digit with "1" and then with "2".
        // The result joins whatever the calls echoed, in order.
        std::string out;
        for (char c : keys)
            out += c == '-' ? run(Act_minus) : run(Act_digit, {std::string(1, c)});
        return out;
    }

    FILE *file_ = nullptr;
};

TEST_F(Actions, PrefixFromTypedKeys) {
    // A minus flips the sign wherever it comes, so "3-" gives -3 and "--3" gives 3. A lone minus
    // already counts as typed, with value 0. The last row adds a 9 to INT_MAX, and the value stays
    // at INT_MAX instead of wrapping.
    struct {
        const char *keys;
        bool typed;
        int value;
    } cases[] = {
        {"", false, 0},          {"12", true, 12},
        {"-3", true, -3},        {"--3", true, 3},
        {"3-", true, -3},        {"-", true, 0},
        {"007", true, 7},        {"2147483647", true, INT_MAX},
        {"21474836479", true, INT_MAX},
    };
    for (const auto &c : cases) {
        type(c.keys);
        // No row expects -99, so the check on value also proves that the function writes its
        // output when it returns false.
        int value = -99;
        EXPECT_EQ(get_prefix_value(&value), c.typed) << c.keys;
        EXPECT_EQ(value, c.value) << c.keys;
        // Reading it reset it.
        EXPECT_FALSE(get_prefix_value(&value)) << c.keys;
        EXPECT_EQ(value, 0) << c.keys;
    }
}

TEST_F(Actions, PrefixStopsAtItsMaximum) {
    EXPECT_EQ(type("2147483647"), "");
    // One more digit would make 21474836470, which does not fit an int, so the digit is dropped.
    // This message appears even though ordinary digits are not echoed here.
    EXPECT_EQ(type("0"), "pemu: numerical prefix: 2147483647: no larger value possible\n");
    type("-");
    // The minus turned the stored value into -2147483647. The limit is symmetric: the negative end
    // is -INT_MAX, not INT_MIN, so flipping the sign cannot overflow.
    EXPECT_EQ(type("9"), "pemu: numerical prefix: -2147483647: no larger value possible\n");
    int value = 0;
    get_prefix_value(&value);
    EXPECT_EQ(value, -INT_MAX);
}

TEST_F(Actions, PrefixIsEchoedOnlyWithTheStatusLine) {
    EXPECT_EQ(type("4-"), "");
    int value = 0;
    // Drops the pending -4; otherwise the next 4 would extend it instead of starting a new number.
    get_prefix_value(&value);
    resource.expert_mode = XPRT_SHOW_STATUSLINE; // shown, but no field yet: the text still reaches stdout
    EXPECT_EQ(type("4"), "pemu: numerical prefix: 4\n");
    EXPECT_EQ(type("-"), "pemu: numerical prefix: -4\n");
    EXPECT_EQ(run(Act_discard_number), "pemu: numerical prefix discarded\n");
    EXPECT_FALSE(get_prefix_value(&value));
}

TEST_F(Actions, DigitRefusesBadParameters) {
    type("5");
    // No parameter, a non-digit, two parameters and an empty one must all leave the pending 5
    // alone. An accepted digit would have been appended to it and changed the final value.
    for (std::vector<std::string> params : std::vector<std::vector<std::string>>{{}, {"x"}, {"1", "2"}, {""}})
        run(Act_digit, params);
    Cardinal one = 1;
    // A count of one with a null array, then a null count: both have to be checked before the
    // parameter is read.
    Act_digit(nullptr, nullptr, nullptr, &one);
    Act_digit(nullptr, nullptr, nullptr, nullptr);
    int value = 0;
    EXPECT_TRUE(get_prefix_value(&value));
    EXPECT_EQ(value, 5);
}

TEST_F(Actions, IntParamPrefersTheParameter) {
    // Parsing takes leading blanks and stops at the first character that is not a digit, so
    // "12abc" is 12. "abc" still counts as given, with value 0, and too large a number is held at
    // INT_MAX. When a parameter wins, as in the "3" and "7" row, the typed 7 stays pending.
    struct {
        const char *param; // null: none
        const char *prefix;
        bool given;
        int value;
        bool prefix_left;
    } cases[] = {
        {"12", "", true, 12, false},
        {"12abc", "", true, 12, false},
        {"abc", "", true, 0, false},
        {" -4", "", true, -4, false},
        {"99999999999", "", true, INT_MAX, false},
        {"3", "7", true, 3, true},
        {nullptr, "7", true, 7, false},
        {nullptr, "-7", true, -7, false},
        {nullptr, "", false, 0, false},
    };
    for (const auto &c : cases) {
        type(c.prefix);
        String argv[] = {const_cast<String>(c.param)};
        Cardinal n = c.param ? 1 : 0;
        int value = -99;
        EXPECT_EQ(get_int_param(argv, &n, &value), c.given) << (c.param ? c.param : "(none)") << c.prefix;
        EXPECT_EQ(value, c.value) << (c.param ? c.param : "(none)") << c.prefix;
        // This read also empties the prefix for the next row. The 7 left by the "3" row would
        // otherwise turn the following typed 7 into 77.
        int left = 0;
        EXPECT_EQ(get_prefix_value(&left), c.prefix_left) << (c.param ? c.param : "(none)") << c.prefix;
    }
}

TEST_F(Actions, ToggleParamDiffers) {
    // The result says whether the setting has to change, not what it becomes: asking for "1" while
    // it is already on gives false. An unknown word such as "x" changes nothing, and a nonzero
    // prefix means on.
    struct {
        bool current;
        const char *param;
        const char *prefix;
        bool differs;
    } cases[] = {
        {false, nullptr, "", true},  {true, nullptr, "", true},     // toggle
        {true, "toggle", "", true},  {false, "t", "", true},
        {true, "1", "", false},      {false, "1", "", true},
        {true, "0", "", true},       {false, "0", "", false},
        {false, "x", "", false},     {true, nullptr, "0", true},
        {true, nullptr, "5", false}, {false, nullptr, "-5", true}, // the sign does not count
        {false, nullptr, "0", false},
    };
    for (const auto &c : cases) {
        type(c.prefix);
        String argv[] = {const_cast<String>(c.param)};
        Cardinal n = c.param ? 1 : 0;
        EXPECT_EQ(toggle_param_differs(c.current, argv, &n), c.differs)
            << c.current << " " << (c.param ? c.param : "(none)") << " " << c.prefix;
        int left = 0;
        EXPECT_FALSE(get_prefix_value(&left)) << "prefix left over";
    }
}

TEST_F(Actions, TooManyParametersWarns) {
    String argv[] = {const_cast<String>("7"), const_cast<String>("9"), const_cast<String>("11")};
    struct {
        Cardinal n;
        const char *expected;
    } cases[] = {
        {0, ""},
        {1, ""},
        {2, "pemu: Warning: Too many parameters (2) for action \"goto-page()\", ignoring all after \"7\"\n"},
        {3, "pemu: Warning: Too many parameters (3) for action \"goto-page()\", ignoring all after \"7\"\n"},
    };
    for (const auto &c : cases) {
        CaptureStderr();
        // The last argument is the number of parameters the action accepts. The warning quotes the
        // last accepted one, here argv[0], and goes to standard error, unlike the status texts.
        warn_too_many_params("goto-page()", argv, &c.n, 1);
        EXPECT_EQ(GetCapturedStderr(), c.expected);
    }
}

TEST_F(Actions, CheckGotoPageClamps) {
    open_document(60);
    // The argument is a zero-based index, while the messages count from one: index 60 is reported
    // as page 61. The last two rows lie outside the int range and must be clamped as long long,
    // since narrowing them first could wrap to a valid page.
    struct {
        long long page;
        int result;
        const char *message;
    } cases[] = {
        {0, 0, ""},
        {59, 59, ""},
        {-1, 0, "pemu: Can't go to page 0, going to first page instead\n"},
        {60, 59, "pemu: Can't go to page 61, going to last page (60) instead\n"},
        {INT_MAX + 5LL, 59, "pemu: Can't go to page 2147483653, going to last page (60) instead\n"},
        {INT_MIN - 5LL, 0, "pemu: Can't go to page -2147483652, going to first page instead\n"},
    };
    for (const auto &c : cases) {
        CaptureStdout();
        EXPECT_EQ(check_goto_page(c.page), c.result) << c.page;
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.page;
    }
}

TEST_F(Actions, CheckGotoPageWithoutPages) {
    // With no pages the last index would be -1, so clamping has to settle on 0 in both numbering
    // modes.
    for (long long page : {-1LL, 0LL, 1LL, 100LL}) {
        EXPECT_EQ(check_goto_page(page), 0) << page;
        resource.use_tex_pages = True;
        EXPECT_EQ(check_goto_tex_page(page), 0) << page;
        resource.use_tex_pages = False;
    }
}

TEST_F(Actions, CheckGotoTexPageLooksUpNumbers) {
    open_document({3, 4, 5, 5, 7});
    resource.use_tex_pages = True;
    // The argument is one less than the TeX number, the result is a physical index. TeX page 6 is
    // absent although it lies between 5 and 7, and the request goes to the last page rather than
    // to a neighbour.
    struct {
        long long page; // TeX number minus one
        int result;
        const char *message;
    } cases[] = {
        {2, 0, ""},
        {4, 2, ""}, // the first page numbered 5
        {6, 4, ""},
        {5, 4, "pemu: Can't go to page 6, going to last page instead\n"},
        {0, 0, "pemu: Can't go to page 1, going to first page instead\n"},
        {-3, 0, "pemu: Can't go to page -2, going to first page instead\n"},
        {INT_MAX + 1LL, 4, "pemu: Can't go to page 2147483649, going to last page instead\n"},
    };
    for (const auto &c : cases) {
        CaptureStdout();
        EXPECT_EQ(check_goto_tex_page(c.page), c.result) << c.page;
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.page;
    }
}

TEST_F(Actions, GotoPageByNumber) {
    open_document(60);
    struct {
        const char *prefix;
        std::vector<std::string> params;
        int page;
    } cases[] = {
        {"12", {}, 11}, {"", {"1"}, 0}, {"", {}, 59}, {"3", {"e"}, 59}, {"", {"end"}, 59}, {"", {"7", "9"}, 6},
    };
    for (const auto &c : cases) {
        // Page 30 is no row's target, so an action that does nothing fails every row.
        current_page = 30;
        int stale = 0;
        // A row that has both a prefix and a parameter may leave its count pending, and it would
        // run into the digits of the next row.
        get_prefix_value(&stale);
        type(c.prefix);
        CaptureStderr();
        run(Act_goto_page, c.params);
        GetCapturedStderr();
        EXPECT_EQ(current_page, c.page) << c.prefix;
        EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
        // Cleared so that each row has to raise EV_NEWPAGE by itself.
        globals.ev.flags = EV_IDLE;
    }
}

// With TeX page numbers, a number that equals the index of the last page must
// still be looked up as a TeX number.
TEST_F(Actions, GotoTexPageWhoseNumberIsTheLastIndex) {
    open_document({3, 4, 5, 6, 7});
    resource.use_tex_pages = True;
    // 5 minus one is 4, which is also the index of the last page, yet the page numbered 5 is at
    // index 2. The call without a number below is the one that must reach index 4.
    type("5");
    run(Act_goto_page);
    EXPECT_EQ(current_page, 2);
    run(Act_goto_page);
    EXPECT_EQ(current_page, 4);
    run(Act_goto_page, {"4"});
    EXPECT_EQ(current_page, 1);
}

TEST_F(Actions, DeclaredPageNumberShiftsTypedNumbers) {
    open_document(10);
    current_page = 2;
    type("7");
    EXPECT_EQ(run(Act_declare_page_number), "pemu: Current page number set to 7\n");
    // The offset is the declared number minus the zero-based index: 7 - 2 = 5. Typing 9 then leads
    // to index 9 - 5 = 4.
    EXPECT_EQ(globals.page_number_offset, 5);
    type("9");
    run(Act_goto_page);
    EXPECT_EQ(current_page, 4);
}

TEST_F(Actions, ForwardAndBack) {
    open_document(60);
    // The sum is formed in a wider type: 5 + 2147483647 is index 2147483652, reported as page
    // 2147483653. On the last page, forward reports the end even with a count of -3, so that check
    // comes before the sign matters. A count of 0 redraws.
    struct {
        int from;
        XtActionProc proc;
        const char *prefix;
        int to;
        const char *message;
    } cases[] = {
        {5, Act_forward_page, "", 6, ""},
        {5, Act_forward_page, "12", 17, ""},
        {5, Act_forward_page, "-3", 2, ""},
        {5, Act_back_page, "", 4, ""},
        {5, Act_back_page, "-2", 7, ""},
        // Huge counts go to the end they point to.
        {5, Act_forward_page, "2147483647", 59,
         "pemu: Can't go to page 2147483653, going to last page (60) instead\n"},
        {5, Act_back_page, "2147483647", 0, "pemu: Can't go to page -2147483641, going to first page instead\n"},
        {5, Act_forward_page, "-2147483647", 0,
         "pemu: Can't go to page -2147483641, going to first page instead\n"},
        {59, Act_forward_page, "", 59, "pemu: Last page of DVI file\n"},
        {59, Act_forward_page, "-3", 59, "pemu: Last page of DVI file\n"},
        {0, Act_back_page, "", 0, "pemu: First page of DVI file\n"},
        {7, Act_forward_page, "0", 7, "pemu: Page redrawn.\n"},
    };
    for (const auto &c : cases) {
        current_page = c.from;
        globals.ev.flags = EV_IDLE;
        type(c.prefix);
        EXPECT_EQ(run(c.proc), c.message) << c.from << " " << c.prefix;
        EXPECT_EQ(current_page, c.to) << c.from << " " << c.prefix;
    }
    current_page = 3;
    EXPECT_EQ(run(Act_forward_page, {"0"}), "pemu: Page redrawn.\n");
    EXPECT_TRUE(globals.ev.flags & EV_NEWPAGE);
}

TEST_F(Actions, OnOffSettings) {
    struct {
        XtActionProc proc;
        Boolean *setting;
        bool before;
        const char *prefix;
        std::vector<std::string> params;
        bool after;
    } cases[] = {
        {Act_use_tex_pages, &resource.use_tex_pages, false, "", {"toggle"}, true},
        {Act_use_tex_pages, &resource.use_tex_pages, true, "", {}, false},
        {Act_use_tex_pages, &resource.use_tex_pages, true, "1", {}, true},
        {Act_use_tex_pages, &resource.use_tex_pages, false, "", {"0"}, false},
        {Act_set_keep_flag, &resource.keep_flag, false, "", {}, true},
        {Act_set_keep_flag, &resource.keep_flag, true, "0", {}, false},
    };
    // The status text is expected in every row, including those where the setting already had the
    // requested value.
    for (const auto &c : cases) {
        *c.setting = c.before;
        type(c.prefix);
        std::string out = run(c.proc, c.params);
        EXPECT_EQ(static_cast<bool>(*c.setting), c.after) << c.prefix;
        if (c.proc == Act_use_tex_pages)
            EXPECT_EQ(out, c.after ? "pemu: Using TeX page numbers for \"g\", goto-page()\n"
                                   : "pemu: Using physical page numbers for \"g\", goto-page()\n");
        else
            EXPECT_EQ(out, c.after ? "pemu: Keeping position when switching pages\n"
                                   : "pemu: Not keeping position when switching pages\n");
    }
}

TEST_F(Actions, ToggleMarkMarksByArgumentPrefixOrCurrentPage) {
    open_document(5);
    // Marking works only while the page list is shown; the next test covers the case without it.
    resource.expert_mode = XPRT_SHOW_PAGELIST;
    auto marked = [] {
        std::string m;
        for (int i = 0; i < total_pages; ++i)
            m += pageinfo_is_marked(i) ? '*' : '.';
        return m;
    };
    // Odd and even refer to page numbers counted from one, so "1" toggles indices 0, 2 and 4.
    EXPECT_EQ(run(Act_toggle_mark, {"1"}), "");
    EXPECT_EQ(marked(), "*.*.*");
    current_page = 1;
    EXPECT_EQ(run(Act_toggle_mark, {}), "");
    EXPECT_EQ(marked(), "***.*");
    // Toggles indices 1 and 3: the mark just set on index 1 goes away and index 3 gains one. A
    // prefix is read as the same code as a parameter, not as a page number.
    type("2");
    run(Act_toggle_mark, {});
    EXPECT_EQ(marked(), "*.***"); // the prefix toggles the even pages
    type("0");
    run(Act_toggle_mark, {});
    EXPECT_EQ(marked(), ".....");
    EXPECT_EQ(run(Act_toggle_mark, {"-1"}), "");
    EXPECT_EQ(marked(), "*****");
}

TEST_F(Actions, ToggleMarkRefusesBadArgumentsAndStops) {
    open_document(10);
    resource.expert_mode = XPRT_SHOW_PAGELIST;
    EXPECT_EQ(run(Act_toggle_mark, {"5"}),
              "pemu: Possible arguments: none (toggle current), -1 (mark all), 0 (unmark all), 1 (toggle odd), "
              "2 (toggle even)\n");
    // The text starts at offset 6, right after "pemu: ", so -2 is refused with the same message as
    // 5.
    EXPECT_EQ(run(Act_toggle_mark, {"-2"}).find("Possible arguments"), 6u);
    EXPECT_EQ(run(Act_toggle_mark, {"1"}), "");
    resource.expert_mode = 0; // no page list: nothing at all
    EXPECT_EQ(run(Act_toggle_mark, {"5"}), "");
}

TEST_F(Actions, OneShotBlock) {
    open_document(10);
    // The block is set before the digit is typed, which shows that typing does not use it up. The
    // first page action consumes the block without reading the count, so the second one moves by
    // 3.
    set_block_mouse_event();
    type("3"); // digits are never blocked
    run(Act_forward_page);
    EXPECT_EQ(current_page, 0); // the block took this one
    run(Act_forward_page);
    EXPECT_EQ(current_page, 3); // and the prefix waited for the next
}

TEST_F(Actions, RefusedActionsSaySo) {
    // Without a main window there is no Find dialog to open.
    EXPECT_EQ(run(Act_find), "");
    // Printing without a document says so instead of opening a dialog.
    CaptureStderr();
    // No test document is open, so bak_fp is null. The error goes to standard error and standard
    // output stays empty.
    EXPECT_EQ(run(Act_print), "");
    EXPECT_EQ(GetCapturedStderr(),
              "\nPemu Error:\nEmpty or incomplete DVI file. Please select a new DVI file via File -> Open.\n");
    // Without a main window there is nothing to show the preferences over.
    EXPECT_EQ(run(Act_prefs_dialog), "");
    EXPECT_EQ(run(Act_select_dvi_file, {"0"}), "pemu: Error: File history number must be >= 1\n");
    CaptureStderr();
    // History numbers count from one, positions in the list from zero, so number 3 is reported as
    // position 2 in the warning. The two messages go to different streams.
    EXPECT_EQ(run(Act_select_dvi_file, {"3"}), "pemu: No file number 3 in history (history size: 0)\n");
    EXPECT_EQ(GetCapturedStderr(), "pemu: Warning: Asked for file at position 2, but only 0 elements in list\n");
    EXPECT_EQ(run(Act_motion), "");
}

// Menus and the tool bar call actions without an event, and a direct call may
// come without parameters: nothing may read either.
TEST_F(Actions, EveryActionRunsWithoutEventOrParameters) {
    auto run_all = [] {
        for (XtActionsRec *table : {get_action_table(), get_magnifier_actions()}) {
            Cardinal count = table == get_action_table() ? get_num_actions() : get_num_magnifier_actions();
            for (Cardinal i = 0; i < count; ++i) {
                Cardinal zero = 0;
                // GoogleTest allows one capture per stream at a time, so both are released before
                // the next action starts its own.
                CaptureStdout();
                CaptureStderr();
                // A null count and a pointer to a zero count are separate cases: code that tests
                // only the value would dereference null in the first.
                table[i].proc(nullptr, nullptr, nullptr, nullptr);
                table[i].proc(nullptr, nullptr, nullptr, &zero);
                GetCapturedStderr();
                GetCapturedStdout();
            }
        }
    };
    run_all();
    open_document(3);
    // The middle of three pages, so the run with a document does not start at either end.
    current_page = 1;
    run_all();
    // Drops requests that the actions left behind, so that a later serve_signal_flags() in this
    // process does not act on them.
    sig_flags = 0;
    // Adding or removing an action means changing this number; the magnifier actions are counted
    // separately.
    EXPECT_EQ(get_num_actions(), 66u);
}

TEST_F(Actions, QuitConfirmAsksThenExitsOnOk) {
    CaptureStderr();
    run(Act_quit_confirm);
    std::string asked = GetCapturedStderr();
    EXPECT_EQ(asked, "\nPemu Question:\nReally quit pemu?\n");
    // The statement runs in a child process, so the exit does not end the test program. The
    // callback is followed by serve_signal_flags(), and the child must exit with status 0 within
    // these two calls.
    EXPECT_EXIT(
        {
            quit_confirm_ok_cb(nullptr);
            serve_signal_flags();
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
