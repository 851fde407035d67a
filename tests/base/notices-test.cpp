// Messages from below the windows: the installed popup and status line get
// the formatted text; without them the terminal gets what the windows' own
// code writes before they exist.
#include <gtest/gtest.h>

#include "base/notices.h"

#include <string>

#include "base/globals.h"
#include "base/resources.h"

namespace {

// Checks where popup and status texts go: to the hooks in notice_procs when these are installed,
// otherwise to standard error and standard output. The test hooks copy what they receive into the
// global seen, which the test then compares. Hooks, hush setting and record are reset before each
// test, and the hooks are cleared again afterwards so that none outlives its test.
struct seen_notice {
    message_kind kind = MSG_INFO;
    std::string help, text;
    int timeout = -1;
    int calls = 0;
};
seen_notice seen;

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_global_state();
        notice_procs = notice_procedures{};
        resource.hush_stdout = False;
        seen = seen_notice{};
    }
    void TearDown() override { notice_procs = notice_procedures{}; }
};

TEST_F(NoticesTest, WithoutWindowsPopupsGoToStandardError) {
    struct {
        message_kind kind;
        const char *help;
        const char *expected;
    } cases[] = {
        {MSG_WARNING, nullptr, "\nPemu Warning:\nfont cmr10 at 600 dpi: 'x y'\n"},
        {MSG_ERROR, "Check the file.",
         "\nPemu Error:\nfont cmr10 at 600 dpi: 'x y'\n---------- helptext ----------\nCheck the file.\n"
         "---------- end of helptext ----------\n"},
        {MSG_QUESTION, nullptr, "\nPemu Question:\nfont cmr10 at 600 dpi: 'x y'\n"},
    };
    for (const auto &c : cases) {
        // Both streams are captured before the call, since a popup must also leave standard output
        // empty. Fetching the text ends a capture, so each case starts new ones.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        popup_notice(nullptr, c.kind, c.help, "font %s at %d dpi: %s", "cmr10", 600, "'x y'");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST_F(NoticesTest, WithoutWindowsStatusGoesToStandardOutputUnlessHushed) {
    testing::internal::CaptureStdout();
    status_notice(10, "File changed %s", "...");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pemu: File changed ...\n");

    // Silences the status line on the terminal; SetUp turns it off again for the next test.
    resource.hush_stdout = True;
    testing::internal::CaptureStdout();
    status_notice(10, "File changed ...");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(NoticesTest, InstalledHooksGetTheTextAndTheTerminalNothing) {
    notice_procs.popup = [](Widget, message_kind kind, const char *help, const std::string &text) {
        seen.kind = kind;
        // The help may be null, from which a std::string must not be built, so it is recorded as
        // empty.
        seen.help = help ? help : "";
        seen.text = text;
        ++seen.calls;
    };
    notice_procs.status = [](int timeout, const std::string &text) {
        seen.timeout = timeout;
        seen.text = text;
        ++seen.calls;
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The file name contains "%s", which must reach the hook unchanged: the text is formatted once
    // and then passed on as plain text.
    popup_notice(nullptr, MSG_ERROR, "help", "Could not open \"%s\": %s.", "a%sb.dvi", "No such file");
    EXPECT_EQ(seen.kind, MSG_ERROR);
    EXPECT_EQ(seen.help, "help");
    EXPECT_EQ(seen.text, "Could not open \"a%sb.dvi\": No such file.");
    status_notice(5, "%s", "100% done");
    EXPECT_EQ(seen.timeout, 5);
    EXPECT_EQ(seen.text, "100% done");
    // One call for each hook, so neither notice was delivered twice or to both.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
