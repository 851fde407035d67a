// The compiler of action texts, running a compiled list, and the menu toggle
// checks, without a display.
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "frame/compiled-actions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "tests/frame/action-state.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// One node of a compiled list, expected or seen. The parameter pointer is borrowed from the node,
// so a step made by compile() must not be used once that list has been freed.
struct step {
    XtActionProc procedure;
    const char *param; // null: no parameter
};

// Owns the compiled list and the temporary file that stands in for the document, and releases both
// after each test, even when an ASSERT ends the body early.
class CompiledActions : public testing::Test {
protected:
    void SetUp() override {
        reset_action_state();
    }
    void TearDown() override {
        // A test that compiles nothing, such as MenuChecks, leaves the list null, so this call
        // relies on null being accepted.
        free_compiled_actions(list_);
        // The global lets go of the stream before it is closed, so it is not left holding a closed
        // one.
        globals.dvi_file.bak_fp = nullptr;
        if (file_ != nullptr)
            std::fclose(file_);
        pageinfo_deallocate();
        total_pages = 0;
    }

    // The list compiled from text, as steps, and what the compiler warned.
    std::vector<step> compile(const char *text, std::string &warnings) {
        // The table test compiles many texts through this one pointer; overwriting it without this
        // call would lose the old nodes.
        free_compiled_actions(list_);
        CaptureStderr();
        list_ = compile_action(text);
        warnings = GetCapturedStderr();
        std::vector<step> steps;
        for (compiled_action *n = list_; n != nullptr; n = n->next) {
            // A node carries at most one parameter, and the count and the pointer have to agree: 1
            // with a text, 0 with null.
            EXPECT_EQ(n->num_params, n->param != nullptr ? 1u : 0u) << text;
            steps.push_back({n->procedure, n->param});
        }
        return steps;
    }

    // Sets up pages with indices from 0 and numbers from 1, so goto-page(12) means index 11. The
    // stream is an empty temporary file, so page movement can be tested but not page contents.
    void open_document(int pages) {
        total_pages = pages;
        pageinfo_allocate(total_pages + 1);
        for (int i = 0; i < total_pages; ++i)
            pageinfo_set_number(i, i + 1);
        file_ = std::tmpfile();
        globals.dvi_file.bak_fp = file_;
        current_page = 0;
    }

    compiled_action *list_ = nullptr;
    FILE *file_ = nullptr;
};

// Steps read before a fault are kept, and an unknown action is quoted with what follows it:
// back-page(1) foo() home() gives one step and a warning about "foo() home()". A newline ends the
// list without a warning, so the forward-page() after one is dropped. Blanks alone inside the
// parentheses count as no parameter.
TEST_F(CompiledActions, CompilerTable) {
    struct {
        const char *text;
        std::vector<step> steps;
        const char *warnings;
    } cases[] = {
        {"back-page(1) toggle-mark()", {{Act_back_page, "1"}, {Act_toggle_mark, nullptr}}, ""},
        {"back-page(1)toggle-mark()", {{Act_back_page, "1"}, {Act_toggle_mark, nullptr}}, ""},
        {"back-page(1", {}, "pemu: Warning: Syntax error in action back-page(1.\n"},
        {"back-page(1\nhome()", {}, "pemu: Warning: Syntax error in action back-page(1.\n"},
        {"back-page 1)", {}, "pemu: Warning: Syntax error in action back-page 1).\n"},
        {"foo()", {}, "pemu: Warning: Cannot compile action \"foo()\".\n"},
        // A name must match a row exactly, not a prefix of it.
        {"back-pag()", {}, "pemu: Warning: Cannot compile action \"back-pag()\".\n"},
        {"(1)", {}, "pemu: Warning: Cannot compile action \"(1)\".\n"},
        {"back-page(1) foo() home()",
         {{Act_back_page, "1"}},
         "pemu: Warning: Cannot compile action \"foo() home()\".\n"},
        {"help( Page Motion )", {{Act_help, "Page Motion"}}, ""},
        {"help(a, b)", {{Act_help, "a, b"}}, ""},
        {"print()", {{Act_print, nullptr}}, ""},
        {"print( \t)", {{Act_print, nullptr}}, ""},
        {" \thome ( ) \n forward-page()", {{Act_home, nullptr}}, ""},
        {"", {}, ""},
        {"   ", {}, ""},
    };
    for (const auto &c : cases) {
        std::string warnings;
        std::vector<step> steps = compile(c.text, warnings);
        EXPECT_EQ(warnings, c.warnings) << c.text;
        ASSERT_EQ(steps.size(), c.steps.size()) << c.text;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].procedure, c.steps[i].procedure) << c.text << " node " << i;
            // EXPECT_STREQ takes two nulls as equal but null and "" as different, so an absent
            // parameter cannot pass for an empty one.
            EXPECT_STREQ(steps[i].param, c.steps[i].param) << c.text << " node " << i;
        }
    }
}

// From index 0 the steps lead to 5, 4, 11 (page number 12) and 12.
TEST_F(CompiledActions, RunningAListCallsEachActionInTurn) {
    open_document(20);
    std::string warnings;
    compile("forward-page(5) back-page() goto-page(12) forward-page()", warnings);
    ASSERT_EQ(warnings, "");
    CaptureStdout();
    run_compiled_actions(nullptr, list_, nullptr);
    GetCapturedStdout();
    EXPECT_EQ(current_page, 12);
}

TEST_F(CompiledActions, EventDebugLineNamesEachParameter) {
    open_document(5);
    std::string warnings;
    compile("forward-page(2) home()", warnings);
    // Debugging goes on after compiling and off before the checks, so the captured text is the
    // run's alone and later tests start without it.
    globals.debug = DBG_EVENT;
    CaptureStdout();
    CaptureStderr();
    run_compiled_actions(nullptr, list_, nullptr);
    std::string err = GetCapturedStderr();
    GetCapturedStdout();
    globals.debug = 0;
    // A node without a parameter prints an empty text, never "(null)".
    EXPECT_NE(err.find("EVENT: calling action with param: 2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("EVENT: calling action with param: \n"), std::string::npos) << err;
    EXPECT_EQ(err.find("(null)"), std::string::npos) << err;
    EXPECT_EQ(current_page, 2);
}

TEST_F(CompiledActions, MenuChecks) {
    int shrink = 3;
    EXPECT_TRUE(check_int(&shrink, "3"));
    EXPECT_FALSE(check_int(&shrink, "4"));
    int negative = -1;
    EXPECT_TRUE(check_int(&negative, "-1"));

    Boolean on = True, off = False;
    EXPECT_TRUE(check_toggle(&on, "toggle"));
    EXPECT_FALSE(check_toggle(&off, "toggle"));

    // Parts count from 1, so part n is bit n - 1: 0x1 is part 1 and 0x4 is part 3.
    int expert = 0x1 | 0x4; // status line and page list
    int all = -1;
    struct {
        const char *part;
        bool in_expert;
        bool in_all;
    } bits[] = {{"1", true, true}, {"2", false, true}, {"3", true, true}, {"4", false, true}, {"5", false, true},
                // Parts outside the word are never on, whatever it holds.
                {"0", false, false}, {"-3", false, false}, {"99", false, false}};
    for (const auto &b : bits) {
        EXPECT_EQ(check_bit_set(&expert, b.part) != 0, b.in_expert) << b.part;
        EXPECT_EQ(check_bit_set(&all, b.part) != 0, b.in_all) << b.part;
    }

    char paper[] = "a4";
    // Both paper checks answer false even where the value matches: the paper is a4 and the flag is
    // True.
    EXPECT_FALSE(check_papersize(paper, "a4"));
    EXPECT_FALSE(check_paper_landscape(&on, "toggle"));
}

} // namespace
