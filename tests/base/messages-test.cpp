// Terminal messages, the debug-option parser, the orderly exit and the abort.
#include <gtest/gtest.h>

#include "base/messages.h"

#include <csignal>
#include <regex>
#include <string>

#include "base/signals.h"
#include "tests/base/child-run.h"

namespace {

// Checks what the message, debug-option and exit functions print and how they end the process.
// Each test runs the code in a child, since much of it exits or aborts, and compares the child's
// output, error text and end in the parent. Values such as a mask come back as printed text. The
// fixture resets the globals and the exit hooks before each test; tests that need hooks install
// them inside the child, before the call that should run them.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_global_state();
        // The expected warnings and errors begin with this name, so it is set after the globals
        // are reset.
        globals.program_name = "pemu";
        exit_procs = exit_procedures{};
    }
};

// Compared character for character, quotes and line breaks included, so a change to the printed
// list of names has to be made here too.
const char valid_names[] = "`bitmap', `dvi', `pk', `batch', `event', `ps',\n"
                           "`stat', `hash', `open', `paths', `expand', `search', `kpathsea',\n"
                           "`htex', `src', `client', `t1', `t1_verbose',\n"
                           "`gui', `find', `files', `all'\n";

// A text that begins with digits is read as a decimal mask, up to the first other character, and
// too large a number gives all bits. Names are matched without regard to case or surrounding
// spaces and their bits are combined: "Event,files" is 0x10 | 0x80000 = 0x80010. An unknown name
// adds nothing, so "events,client" keeps only 0x4000.
TEST_F(MessagesTest, DebugOptionValues) {
    struct {
        const char *text;
        uint32_t mask;
    } const cases[] = {
        {nullptr, 0},
        {"5", 0x5},
        {"-x", 0xfffffff7},
        {"-", 0xfffffff7},
        {"Event,files", 0x80010},
        {"t1", 0x8000},
        {"t1_verbose", 0x10000},
        {"all,batch", 0xffffffff},
        {"KPATHSEA", 0xfc0},
        // Names are combined, not added: stat lies inside kpathsea.
        {"kpathsea,stat", 0xfc0},
        {"gui,gui", 0x20000},
        {" gui , find", 0x60000},
        {"events", 0},
        {"events,client", 0x4000},
        {"4294967295", 0xffffffff},
        {"3221225472", 0xc0000000},
        {"99999999999", 0xffffffff},
        {"12abc", 12},
    };
    for (const auto &c : cases) {
        child_result r = run_in_child([&] {
            uint32_t mask = parse_debugging_option(c.text);
            // The parser's trace lines go to standard error, so standard output holds just this
            // number.
            std::printf("%u", mask);
        });
        EXPECT_TRUE(r.exited_with(0)) << (c.text ? c.text : "null");
        EXPECT_EQ(r.out, std::to_string(c.mask)) << (c.text ? c.text : "null");
    }
}

TEST_F(MessagesTest, DebugOptionTraceLines) {
    child_result r = run_in_child([] { parse_debugging_option("Event,files"); });
    // The first quoted part is the text from the current name to the end, and the number is the
    // mask so far: 16 for event, then 16 + 524288 = 524304 with files.
    EXPECT_EQ(r.err, "Debugging option: \"Event,files\" = \"event\", debug: 16\n"
                     "Debugging option: \"files\" = \"files\", debug: 524304\n");
}

TEST_F(MessagesTest, UnknownDebugNameListsTheValidOnes) {
    struct {
        const char *text;
        std::string expected;
    } const cases[] = {
        {"events", "pemu: Warning: Ignoring unknown debugging option \"events\". Valid options are:\n\n" +
                       std::string(valid_names) + "\n"},
        // The item is reported up to its comma; the known name still counts.
        {"%s%n,gui", "pemu: Warning: Ignoring unknown debugging option \"%s%n\". Valid options are:\n\n" +
                         std::string(valid_names) + "\n" +
                         "Debugging option: \"gui\" = \"gui\", debug: 131072\n"},
    };
    for (const auto &c : cases) {
        // In the second case the unknown name looks like a format. It must come out unchanged, so
        // it has to be printed as an argument and never used as the format itself.
        child_result r = run_in_child([&] { parse_debugging_string(c.text); });
        EXPECT_TRUE(r.exited_with(0));
        EXPECT_EQ(r.err, c.expected);
    }
}

TEST_F(MessagesTest, MessageKinds) {
    struct {
        // The lambdas capture nothing, so they convert to plain function pointers and one loop can
        // call all three kinds.
        void (*say)(const char *);
        const char *expected;
    } const cases[] = {
        {[](const char *t) { pemu_warning("%s", t); }, "pemu: Warning: 100%s\n"},
        {[](const char *t) { pemu_error("%s", t); }, "pemu: Error: 100%s\n"},
        {[](const char *t) { pemu_info("%s", t); }, "pemu: Info: 100%s\n"},
    };
    for (const auto &c : cases) {
        // The percent sign in the argument must survive: formatting the finished text a second
        // time would look for an argument that does not exist.
        child_result r = run_in_child([&] { c.say("100%s"); });
        EXPECT_EQ(r.err, c.expected);
    }
}

TEST_F(MessagesTest, FatalErrorEndsWithStatusOne) {
    child_result r = run_in_child([] { pemu_fatal("Could not open `%s': %s.", "x.dvi", "gone"); });
    EXPECT_TRUE(r.exited_with(1));
    EXPECT_EQ(r.err, "pemu: Fatal error: Could not open `x.dvi': gone.\n");
}

TEST_F(MessagesTest, ACatcherTurnsFatalErrorsIntoExceptionsWhileItLives) {
    child_result r = run_in_child([] {
        {
            fatal_catcher outer;
            {
                // When the inner catcher ends, the outer one must still be in force, which the
                // end_fatally call after this block tests.
                fatal_catcher inner;
                try {
                    pemu_fatal("Bad pk file (%s), too many bits", "cmr10");
                } catch (const fatal_error &e) {
                    std::printf("[%s]", e.message.c_str());
                }
            }
            try {
                // Throws with the given message but prints nothing, so the expected error text has
                // no line for it.
                end_fatally("after the message");
            } catch (const fatal_error &e) {
                std::printf("[%s]", e.message.c_str());
            }
        }
        std::printf("alive");
        // Flushed here so that the text arrives however the fatal error below ends the process.
        std::fflush(stdout);
        pemu_fatal("the last one");
    });
    // The message goes out as without a catcher; once the last catcher is
    // gone, fatal errors end the process again.
    EXPECT_EQ(r.out, "[Bad pk file (cmr10), too many bits][after the message]alive");
    EXPECT_EQ(r.err, "pemu: Fatal error: Bad pk file (cmr10), too many bits\npemu: Fatal error: the last one\n");
    EXPECT_TRUE(r.exited_with(1));
}

TEST_F(MessagesTest, DebugLineFormat) {
    child_result r = run_in_child([] {
        // The bit for DBG_GUI stays off, so the third debug_line below must print nothing.
        globals.debug = DBG_CLIENT | DBG_T1_VERBOSE;
        debug_line(DBG_CLIENT, "got %s", "data");
        debug_line(DBG_T1_VERBOSE, "glyph %d", 7);
        debug_line(DBG_GUI, "not shown");
    });
    // The line numbers are left open, but regex_match has to cover the whole text, so an extra
    // line fails too. The file name comes without its folder and the label without DBG_.
    std::regex expected("messages-test\\.cpp:[0-9]+: CLIENT: got data\n"
                        "messages-test\\.cpp:[0-9]+: T1_VERBOSE: glyph 7\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

TEST_F(MessagesTest, FailedConsistencyCheckPrintsBannerAndAborts) {
    // Names the line right below, so the check must stay directly under this one; anything put
    // between them breaks the expected text. The banner also quotes the condition exactly as it is
    // written there.
    const int line = __LINE__ + 1;
    child_result r = run_in_child([] { pemu_assert(1 + 1 == 3, "arithmetic is broken"); });
    EXPECT_TRUE(r.killed_by(SIGABRT));
    std::string stars(60, '*');
    EXPECT_EQ(r.err, "\n" + stars + "\nPemu 4.12.7 (Motif toolkit): Failed assertion:\n" + "messages-test.cpp:" +
                         std::to_string(line) + ": \"1 + 1 == 3\": arithmetic is broken\n" +
                         "Aborting now. Please report this as a bug to:\npemu-bugs@lists.pemu.example.org\n" +
                         "If a core dump has been produced, please invoke:\ngdb pemu core\n" +
                         "Then type \"bt\", and include the resulting output in your bug report.\n" + stars +
                         "\n");
}

TEST_F(MessagesTest, InternalErrorPrefix) {
    // As above, the call has to stay on the very next line for the expected number to be right.
    const int line = __LINE__ + 1;
    child_result r = run_in_child([] { pemu_internal_error("bad code %d", 7); });
    EXPECT_TRUE(r.killed_by(SIGABRT));
    EXPECT_EQ(r.err, "pemu 4.12.7 (Motif toolkit): messages-test.cpp:" + std::to_string(line) +
                         ": Shouldn't happen: bad code 7\n");
}

TEST_F(MessagesTest, SegmentationFaultMessageThenAbort) {
    child_result r = run_in_child([] {
        // Prints a line, so the expected text shows that the hook runs after the message. It has
        // to be in place before the signal is raised.
        exit_procs.destroy_ghostscript = [] { std::fputs("ghostscript destroyed\n", stderr); };
        setup_signal_handlers();
        std::raise(SIGSEGV);
    });
    // The handler turns the fault into an abort, so the child dies of SIGABRT and not of SIGSEGV.
    EXPECT_TRUE(r.killed_by(SIGABRT));
    std::regex expected("pemu 4\\.12\\.7 \\(Motif toolkit\\): signals\\.cpp:[0-9]+: Shouldn't happen: "
                        "Segmentation fault - trying to clean up and aborting \\.\\.\\.\n"
                        "ghostscript destroyed\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

// Each clean-up procedure reports itself, so that the order shows.
void note(const char *what) { std::fprintf(stderr, "%s\n", what); }

// The hooks capture nothing, so their answers lie in statics, which they can still read after this
// function has returned. The hook for unapplied preferences only answers and prints nothing, so
// its call does not show in the expected order.
void fill_all_exit_procs(bool unapplied, bool save_ok) {
    static bool s_unapplied, s_save_ok;
    s_unapplied = unapplied;
    s_save_ok = save_ok;
    exit_procs.record_file_history = [] { note("history"); };
    exit_procs.preferences_unapplied = [] { return s_unapplied; };
    exit_procs.save_preferences = [] {
        note("save");
        return s_save_ok;
    };
    exit_procs.destroy_ghostscript = [] { note("ghostscript"); };
    exit_procs.close_cjk_converter = [] { note("cjk"); };
}

// All hooks are installed, yet an abort runs just the one for Ghostscript: no history, no saving
// and no closing of the converter.
TEST_F(MessagesTest, AbortStopsGhostscriptAndSavesNothing) {
    child_result r = run_in_child([] {
        fill_all_exit_procs(false, true);
        pemu_abort();
    });
    EXPECT_TRUE(r.killed_by(SIGABRT));
    EXPECT_EQ(r.err, "ghostscript\n");
}

TEST_F(MessagesTest, ExitWithoutWindowOnlyCleansUp) {
    for (int status : {0, 1}) {
        child_result r = run_in_child([&] {
            fill_all_exit_procs(true, true);
            pemu_exit(status);
            // Appears in the error text only if pemu_exit comes back, so the exact comparison
            // below also proves that it does not.
            note("returned");
        });
        EXPECT_TRUE(r.exited_with(status));
        EXPECT_EQ(r.err, "ghostscript\ncjk\n");
    }
}

// History is recorded first in every case. With status 0, unapplied preferences then lead to the
// question and stop the exit; otherwise they are saved, and the result of saving decides whether
// the exit goes on. With status 1 it goes on whatever the hooks would answer.
TEST_F(MessagesTest, LeavingTheSession) {
    struct {
        int status;
        bool unapplied;
        bool save_ok;
        bool goes_on;
        const char *calls;
    } const cases[] = {
        {0, false, true, true, "history\nsave\n"},
        // The question stops the exit; its buttons come back later.
        {0, true, true, false, "history\n"},
        // A preferences file without its signature is not overwritten.
        {0, false, false, false, "history\nsave\n"},
        // A fatal error neither asks nor saves.
        {1, true, true, true, "history\n"},
        {1, false, false, true, "history\n"},
    };
    for (const auto &c : cases) {
        child_result r = run_in_child([&] {
            fill_all_exit_procs(c.unapplied, c.save_ok);
            std::printf("%d", leave_session(c.status) ? 1 : 0);
        });
        EXPECT_EQ(r.out, c.goes_on ? "1" : "0") << c.status << c.unapplied << c.save_ok;
        // Only the beginning is compared, because the text of the question may follow the hooks'
        // lines; it is looked for separately below.
        EXPECT_EQ(r.err.substr(0, std::string(c.calls).size()), c.calls);
        bool asked = r.err.find("Preferences have been changed, but not saved yet. Save them now?") !=
                     std::string::npos;
        EXPECT_EQ(asked, c.status == 0 && c.unapplied);
    }
}

} // namespace
