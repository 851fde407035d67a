// MIME types from extensions, the mime.types and mailcap readers, the shell
// form that keeps file names out of the shell's parsing, and the argument
// vectors of browser commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "services/browser.h"
#include "services/mailcap.h"
#include "services/mime-files.h"
#include "services/mime-types.h"

namespace fs = std::filesystem;

namespace {

// A directory of its own, with the table variables pointing into it; the
// tables are read afresh for each test.
class MimeFiles : public ::testing::Test {
protected:
    // Checks how a file name or address becomes a MIME type, the type a viewer command, and the
    // command an argument list. The fixture gives each test a directory of its own and points the
    // two table variables at files that do not exist there, so the machine's own tables have no
    // influence. A test that wants a table writes one, sets the variable and then makes the first
    // lookup, which reads the table; a later change of the variable needs the tables forgotten
    // first. The last steps run real shell commands to see which arguments arrive.
    void SetUp() override {
        globals.program_name = "pemu";
        dir_ = fs::temp_directory_path() / ("pemu-mime-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("EXTENSIONMAPS", (dir_ / "none.types").c_str(), 1);
        setenv("MAILCAPS", (dir_ / "none.mailcap").c_str(), 1);
        resource.unknown_mime_suffix = const_cast<char *>("application/x-unknown");
        resource.no_mime_suffix = const_cast<char *>("application/x-none");
        forget_mime_tables();
    }
    void TearDown() override {
        // The tables are kept between lookups, so rows read from this directory would otherwise
        // reach the next test.
        forget_mime_tables();
        unsetenv("EXTENSIONMAPS");
        unsetenv("MAILCAPS");
        fs::remove_all(dir_);
    }
    std::string write(const std::string &name, const std::string &text) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before its path is handed out.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(MimeFiles, TypesFromTheBuiltInRows) {
    struct {
        const char *name, *type;
    } cases[] = {
        {"paper.PDF", "application/x-unknown"}, {"paper.pdf", "application/pdf"},
        {"a.dvi", "application/x-dvi"},         {"a.Dvi", "application/x-dvi"},
        {"a.DVI", "application/x-dvi"},         {"a.tar.gz", "application/gzip"},
        {"dir.d/file", "application/x-unknown"}, {"http://host/", "application/x-unknown"},
        {"README", "application/x-none"},       {"x.Z", "application/compress"},
        {"x.bz2", "application/bzip2"},         {"x.mpe", "video/mpeg"},
        {"x.t", "application/x-troff"},         {"x.ps", "application/postscript"},
    };
    // The text after the last dot decides, so a.tar.gz is gzip. Case counts, as paper.PDF shows,
    // except for dvi. The dot in dir.d/file belongs to the directory, yet the name gets the type
    // for unknown suffixes and not the one for names without any.
    for (const auto &c : cases)
        EXPECT_STREQ(figure_mime_type(c.name), c.type) << c.name;
    EXPECT_EQ(mime_map.size(), 58u);
}

TEST_F(MimeFiles, EmptyExtensionWarns) {
    testing::internal::CaptureStderr();
    // A dot with nothing after it gets the type for names without a suffix, plus a warning.
    EXPECT_STREQ(figure_mime_type("a."), "application/x-none");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pemu: Warning: Empty extension for file name or URL `a.'\n\n");
}

TEST_F(MimeFiles, ATypesFileWithoutUsableLinesStillReplacesTheBuiltIns) {
    // The list is separated by colons and the missing file is passed over. The second file can be
    // read, and that alone displaces the built-in rows, although its only type has no extension.
    setenv("EXTENSIONMAPS", (path("missing") + ":" + write("t", "# only comments\n\t\ntext/html\n")).c_str(), 1);
    for (const char *name : {"a.dvi", "a.html", "a.txt"})
        EXPECT_STREQ(figure_mime_type(name), "application/x-unknown") << name;
    EXPECT_TRUE(mime_map.empty());
}

TEST_F(MimeFiles, TypesFileRowsAndWholeWords) {
    setenv("EXTENSIONMAPS",
           write("t", "# comment\n  text/x-a\tab  abc\nimage/x-b bb cc\\\n  dd\ntext/x-html html\n"
                      "text/x-late html\n").c_str(),
           1);
    EXPECT_STREQ(figure_mime_type("f.abc"), "text/x-a");
    EXPECT_STREQ(figure_mime_type("f.ab"), "text/x-a");
    // Extensions are compared as whole words: a is only the start of ab, and b only a part of bb.
    EXPECT_STREQ(figure_mime_type("f.a"), "application/x-unknown");
    EXPECT_STREQ(figure_mime_type("f.b"), "application/x-unknown");
    EXPECT_STREQ(figure_mime_type("f.dd"), "image/x-b"); // continued line
    // Two rows claim html, and the earlier one wins.
    EXPECT_STREQ(figure_mime_type("f.html"), "text/x-html");
}

TEST_F(MimeFiles, HomeInTheList) {
    std::string home = dir_.string();
    write(".mime.types", "text/x-home\thome\n");
    const char *old_home = std::getenv("HOME");
    // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
    std::string saved = old_home != nullptr ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    for (const char *list : {"$HOME/.mime.types", "~/.mime.types"}) {
        // The first round has loaded a table; without this the second list would never be read.
        forget_mime_tables();
        setenv("EXTENSIONMAPS", list, 1);
        EXPECT_STREQ(figure_mime_type("x.home"), "text/x-home") << list;
    }
    testing::internal::CaptureStderr();
    // An unknown user leaves the path as it was and only causes a warning.
    EXPECT_EQ(maybe_expand_homedir("~no-such-user-here/x"), "~no-such-user-here/x");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pemu: Warning: Couldn't expand path `~no-such-user-here/x'\n"), std::string::npos) << err;
    // The variable is expanded only at the start of a path.
    EXPECT_EQ(maybe_expand_homedir("/etc/$HOME"), "/etc/$HOME");
    setenv("HOME", saved.c_str(), 1);
}

TEST_F(MimeFiles, ContinuedLines) {
    struct {
        std::string text;
        std::vector<std::string> lines;
        int physical;
    } cases[] = {
        {"a  \nb\t\n", {"a", "b"}, 2},
        {"a \\\n  b\\\nc\n", {"a   bc"}, 3},
        {"\\\nx\n", {"\\", "x"}, 2}, // too short to continue
        {"   \n", {""}, 1},
        {std::string(5000, 'w') + "\n", {std::string(5000, 'w')}, 1},
    };
    for (const auto &c : cases) {
        std::string p = write("lines", c.text);
        FILE *fp = std::fopen(p.c_str(), "r");
        std::vector<std::string> got;
        std::string line;
        // The reader adds to this count, so it starts at 0 once per file and ends as the number of
        // physical lines. Three lines joined by backslashes give one entry in got but a count of
        // 3.
        int n = 0;
        while (read_continued_line("lines", fp, line, n))
            got.push_back(line);
        std::fclose(fp);
        // Joining drops the backslash and the newline but keeps the blanks around them: "a " and "
        // b" and "c" become "a   bc". Blanks at the end of a line are dropped.
        EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(n, c.physical) << c.text.substr(0, 20);
    }
}

TEST_F(MimeFiles, MailcapRowsAndWarnings) {
    std::string mc = write("mc", "# viewers\n"
                                 "image/*; imgview %s\n"
                                 "image; bare '%s'\n"
                                 "text/plain; first %s; test=false %s\n"
                                 "text/plain; second %s; test=true; needsterminal; x-unknown=1; copiousoutput\n"
                                 "application/x-u; useurl %u\n"
                                 "application/x-e; noplace \\%s\n"
                                 "text/x-semi; a\\;b %s\n"
                                 "text/x-cont; con\\\n"
                                 "  tinued %s\n"
                                 ";;\n"
                                 "text/x-nothing\n"
                                 "text/x-empty; ; test=true\n"
                                 "*/*; anything %s");
    setenv("MAILCAPS", mc.c_str(), 1);
    testing::internal::CaptureStderr();
    init_mailcap();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "pemu: Warning: " + mc + ", line 11: skipping malformed line \";;\" (no command specified)\n\n"
                   "pemu: Warning: " + mc + ", line 12: skipping malformed line \"text/x-nothing\" (empty command)\n\n"
                   "pemu: Warning: " + mc + ", line 13: skipping malformed line \"text/x-empty; ; test=true\" "
                   "(empty command)\n\n"
                   "pemu: Warning: " + mc + ", line 14: missing newline at end of file.\n");
    // Three malformed rows are skipped. The last row, with no newline after it, is reported but
    // still kept.
    ASSERT_EQ(mailcap.size(), 9u);
    EXPECT_EQ(mailcap[1].type, "image/*");
    EXPECT_EQ(mailcap[3].test, "true");
    EXPECT_TRUE(mailcap[3].needsterminal);
    EXPECT_FALSE(mailcap[2].needsterminal);
    EXPECT_EQ(mailcap[4].format, "%u");
    // The placeholder in this row is escaped with a backslash and does not count as one.
    EXPECT_EQ(mailcap[5].format, "");
    EXPECT_EQ(mailcap[6].command, "a;b %s");
    EXPECT_EQ(mailcap[7].command, "con  tinued %s");

    struct {
        const char *type, *command, *format;
        bool terminal;
    } cases[] = {
        {"image/png", "imgview %s", "%s", false},     {"text/plain", "second %s; test=true", nullptr, true},
        {"application/x-u", "useurl %u", "%u", false}, {"video/anything", "anything %s", "%s", false},
        {"application/x-dvi", "pemu %s", "%s", false},
    };
    for (const auto &c : cases) {
        // Both outputs start with values that most of the cases do not expect, so a call that left
        // them alone would be noticed.
        std::string format = "?";
        bool terminal = true;
        std::optional<std::string> viewer = mime_get_viewer(c.type, format, terminal, "/tmp/f");
        ASSERT_TRUE(viewer) << c.type;
        if (c.format == nullptr) { // the row with the test
            EXPECT_EQ(*viewer, "second %s") << c.type;
            EXPECT_TRUE(terminal);
            continue;
        }
        EXPECT_EQ(*viewer, c.command) << c.type;
        EXPECT_EQ(format, c.format) << c.type;
        EXPECT_EQ(terminal, c.terminal) << c.type;
    }
}

TEST_F(MimeFiles, NoMailcapFileGivesTheBuiltInViewers) {
    std::string format;
    bool terminal = true;
    EXPECT_EQ(mime_get_viewer("image/gif", format, terminal, "/x.gif"), "xv %s");
    EXPECT_EQ(mime_get_viewer("text/html", format, terminal, "/x.html"),
              "netscape -raise -remote 'openURL(%s,new-window)'");
    // Without a mailcap file only the built-in rows are there, and none of them matches plain
    // text.
    EXPECT_FALSE(mime_get_viewer("text/plain", format, terminal, "/x.txt"));
    EXPECT_EQ(mailcap.size(), 7u);
}

TEST(MimeTypeMatches, Patterns) {
    struct {
        const char *pattern, *type;
        bool matches;
    } cases[] = {
        {"image/*", "image/png", true},   {"image/*", "imagex/png", false}, {"*/*", "text/plain", true},
        {"*/plain", "text/plain", true},  {"*/plain", "text/html", false},  {"text/plain", "text/plain", true},
        {"text/plain", "Text/plain", false}, {"text/plain", "text/plainer", false},
        {"text/html", "texx/html", false},
    };
    // Each half must be equal, with case counting, or be a star in the pattern.
    for (const auto &c : cases)
        EXPECT_EQ(mime_type_matches(c.pattern, c.type), c.matches) << c.pattern << " " << c.type;
    // This test has no fixture, and the expected warnings begin with the program name.
    globals.program_name = "pemu";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mime_type_matches("image", "image/png"));
    EXPECT_FALSE(mime_type_matches("*/*", "plain"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Warning: Malformed content-type \"image\" (should be \"type/subtype\")\n\n"
              "pemu: Warning: Malformed content-type \"plain\" (should be \"type/subtype\")\n\n");
}

// A hostile file name reaches a command as exactly one argument, whatever
// the quoting around the placeholder, and runs nothing.
TEST_F(MimeFiles, FileNamesNeverReachTheShellAsCode) {
    std::string out = path("args");
    // The script writes each argument it receives in brackets, so the output shows where one
    // argument ends and the next begins.
    std::string rec = write("rec", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done > \"$OUT\"\n");
    fs::permissions(rec, fs::perms::owner_all);
    setenv("OUT", out.c_str(), 1);
    std::string hostile = path("a;b $(touch PWNED) `touch PWNED` 'q' \"d\" \\ $HOME.txt");
    struct {
        std::string test, expected;
    } cases[] = {
        {rec + " %s", "[" + hostile + "]"},
        {rec + " \"%s\"", "[" + hostile + "]"},
        {rec + " '%s'", "[" + hostile + "]"},
        {rec + " 'openURL(%s,new-window)'", "[openURL(" + hostile + ",new-window)]"},
        {rec + " \"x%sy\" %s", "[x" + hostile + "y][%s]"},
        {rec + " \\%s %u", "[%s][" + hostile + "]"},
        {rec + " plain", "[plain]"},
    };
    fs::path before = fs::current_path();
    fs::current_path(dir_); // where a relative PWNED would appear
    for (const auto &c : cases) {
        // Removed before each run, so that a command that never started cannot pass on the output
        // of the one before.
        fs::remove(out);
        EXPECT_TRUE(run_test_command(c.test, hostile)) << c.test;
        std::ifstream in(out);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the first placeholder is replaced: a second %s arrives literally, as does one
        // escaped with a backslash. A test command without a placeholder gets no file name at all.
        EXPECT_EQ(got, c.expected) << c.test;
    }
    EXPECT_FALSE(fs::exists(path("PWNED")));
    EXPECT_FALSE(fs::exists("PWNED"));
    // Left again before TearDown deletes the directory.
    fs::current_path(before);
    EXPECT_FALSE(run_test_command(std::string("false %s"), hostile));
    // A row without a test counts as passed.
    EXPECT_TRUE(run_test_command(std::nullopt, hostile));
    // With an empty format the file is appended as a quoted positional parameter, so the shell
    // never parses the name itself.
    EXPECT_EQ(positional_shell_script("view", ""), "view \"$1\"");
    // A relative name that starts with a dash gets ./ in front, or the viewer would read it as
    // options; an absolute name needs nothing.
    EXPECT_EQ(positional_file_argument("-rf"), "./-rf");
    EXPECT_EQ(positional_file_argument("/-rf"), "/-rf");
    unsetenv("OUT");
}

TEST(BrowserArguments, WordsQuotesAndTheAddress) {
    using words = std::vector<std::string>;
    struct {
        const char *command;
        words expected;
    } cases[] = {
        {"  lynx   %s ", {"lynx", "http://h/a,b"}},
        {"firefox", {"firefox", "http://h/a,b"}},
        {"xterm -e lynx", {"xterm", "-e", "lynx", "http://h/a,b"}},
        {"b --url=%s --x", {"b", "--url=http://h/a,b", "--x"}},
        {"b 'a b' \"c %s\"  d", {"b", "a b", "c http://h/a,b", "d"}},
        {"netscape -raise -remote \"openURL(%s,new-window)\"",
         {"netscape", "-raise", "-remote", "openURL(http://h/a%2Cb,new-window)"}},
        {"netscape -remote openURL(%s)", {"netscape", "-remote", "openURL(http://h/a%2Cb)"}},
        {"b '100%%'", {"b", "100%"}},
        {"b ''", {"b", "", "http://h/a,b"}},
        {"b 'open %s", {"b", "open http://h/a,b"}},
        {"b '", {"b", "http://h/a,b"}},
    };
    // The address is appended only when the command has no placeholder; '100%%' yields a single
    // percent sign and gets no address either. An unclosed quote runs to the end of the command.
    // Inside openURL( ) the comma becomes %2C, because there it separates arguments, while
    // elsewhere the address stays as it is.
    for (const auto &c : cases)
        EXPECT_EQ(browser_arguments(c.command, "http://h/a,b"), c.expected) << c.command;
    // A closing parenthesis would end the openURL call early, so it is encoded as %29.
    EXPECT_EQ(browser_arguments("b openURL(%s)", "http://h/x)y")[1], "openURL(http://h/x%29y)");
}

} // namespace
