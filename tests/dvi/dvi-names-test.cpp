// DVI file names: what the user typed, completed with ".dvi", and the DVI
// files that links name.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/dvi/test-env.h"

namespace dvitest {
namespace {

// Each test runs inside a folder of prepared files, so that short relative names can be passed as
// a user would type them. find_dvi_file completes such a name and resolve_dvi_name builds on it
// for the command line, while for links it either opens the document or hands the target to one of
// the link_services. both has three pages and both.dvi has one, so the page count tells which was
// opened. The working directory, link_services and globals belong to the whole process, hence the
// resets around each test.
class names_test : public loader_test {
protected:
    void SetUp() override {
        // First, because dir_ and file come from the base class.
        loader_test::SetUp();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        file("doc.dvi", build(dvi_spec{}));
        file("both", build(dvi_spec{}));
        file("both.dvi", build([] {
                 dvi_spec s;
                 s.counts0 = {1};
                 return s;
             }()));
        file("empty.dvi", {});
        file("notes.txt", {'h', 'e', 'l', 'l', 'o'});
        fs::create_directory(dir_ / "folder.dvi");
        fs::create_directory(dir_ / "folder");
        // A link to itself, which the system gives up on when it is opened.
        fs::create_symlink("loop.dvi", dir_ / "loop.dvi");
        link_services = {};
        globals.dvi_file.dirname = dir_.string() + "/";
    }
    void TearDown() override {
        link_services = {};
        // Leaves the folder before the base class takes its turn, so that the process does not
        // stay in the directory of a finished test.
        ASSERT_EQ(chdir("/"), 0);
        loader_test::TearDown();
    }
};

TEST_F(names_test, NamesAreCompletedWithDvi) {
    struct found_case {
        const char *typed;
        const char *found;
        // Whether the search added ".dvi": false for a name that already ends in it.
        bool tried;
    } cases[] = {
        {"doc", "doc.dvi", true},
        {"doc.dvi", "doc.dvi", false},
        {"both", "both.dvi", true}, // the name with ".dvi" comes first
    };
    for (const found_case &c : cases) {
        // Declared anew for each row, so a true from one name cannot pass for the answer to the
        // next.
        bool tried = false;
        EXPECT_EQ(find_dvi_file(c.typed, &tried, false), path(c.found)) << c.typed;
        EXPECT_EQ(tried, c.tried) << c.typed;
    }
}

TEST_F(names_test, NamesThatCannotBeOpenedAreFatalWithTheirReason) {
    struct fatal_case {
        const char *typed;
        // A regular expression, hence the escaped full stop at the end. The text for loop.dvi is
        // the system's own for that error and not one from get_dvi_error.
        const char *message;
    } cases[] = {
        {"missing.dvi", "Fatal error: missing.dvi: No such file\\.\n"},
        {"missing", "Fatal error: missing: No such file, and missing.dvi doesn't exist either\\.\n"},
        {"empty.dvi", "Fatal error: empty.dvi: File has zero size\\.\n"},
        {"folder.dvi", "Fatal error: folder.dvi: Is a directory\\.\n"},
        {"folder", "Fatal error: folder: Is a directory, and folder.dvi doesn't exist either\\.\n"},
        {"loop.dvi", "Fatal error: loop.dvi: Too many levels of symbolic links\\.\n"},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const fatal_case &c : cases) {
        bool tried = false;
        EXPECT_EXIT(find_dvi_file(c.typed, &tried, false), testing::ExitedWithCode(1), c.message) << c.typed;
    }
}

TEST_F(names_test, NamesThatCannotBeOpenedWithoutFatalErrors) {
    bool tried = false;
    testing::internal::CaptureStderr();
    // With true as the last argument a failure comes back as an empty name instead of ending the
    // program.
    EXPECT_EQ(find_dvi_file("missing.dvi", &tried, true), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // silently, when ".dvi" was not tried
    testing::internal::CaptureStderr();
    EXPECT_EQ(find_dvi_file("missing", &tried, true), "");
    // Looks for the message within the output rather than comparing the whole, so text around it
    // does not matter.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open \"missing\": No such file.\n"),
              std::string::npos);
}

TEST_F(names_test, CommandLineNamesResolveToTheCanonicalPath) {
    fs::create_directory_symlink(dir_, dir_ / "via-link");
    bool tried = false;
    // canonical also resolves links in the path of the scratch folder itself, so the comparison
    // holds where the temporary directory is reached through a link.
    std::string canonical = fs::canonical(path("doc.dvi")).string();
    EXPECT_EQ(resolve_dvi_name("via-link/doc", true, false, &tried, true), canonical);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_dvi_name("via-link/nothing", true, false, &tried, true), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open \"via-link/nothing\""), std::string::npos);
}

TEST_F(names_test, OnlyFilesWithAGoodPreambleAreDviFiles) {
    EXPECT_EQ(is_dvi_file("doc.dvi"), path("doc.dvi"));
    // A relative and an absolute name of the same file give the same full path.
    EXPECT_EQ(is_dvi_file(path("doc.dvi").c_str()), path("doc.dvi"));
    EXPECT_EQ(is_dvi_file("notes.txt"), std::nullopt);
    EXPECT_EQ(is_dvi_file("missing.dvi"), std::nullopt);
}

// The services below append here instead of starting programs. The list outlives a single call, so
// it has to be cleared before each link.
std::vector<std::string> launched;
void record_browser(const char *t) { launched.push_back(std::string("browser ") + t); }
void record_program(const char *t) { launched.push_back(std::string("program ") + t); }
void record_pemu(const char *t, const char *anchor) {
    // The anchor may be null and is then left out of the entry.
    launched.push_back(std::string("pemu ") + t + (anchor != nullptr ? std::string(" #") + anchor : ""));
}
std::optional<std::string> local_unless_http(const char *t) {
    std::string s = t;
    // rfind with position 0 matches at the start of the string alone. No value means that the
    // target is not a local file, which sends it to the browser.
    if (s.rfind("http:", 0) == 0)
        return std::nullopt;
    return s;
}

TEST_F(names_test, LinkTargetsGoWhereTheyBelong) {
    // The order is that of the members: local path, browser, other program, new instance.
    link_services = {local_unless_http, record_browser, record_program, record_pemu};
    struct link_case {
        const char *target;
        bool new_instance;
        const char *anchor;
        std::string result;
        std::string launched;
        int pages; // of the document shown afterwards, 0: none opened
    } cases[] = {
        {"http://example.org/x.dvi", false, nullptr, "", "browser http://example.org/x.dvi", 0},
        {"notes.txt", false, nullptr, "", "program notes.txt", 0},
        {"doc.dvi", true, nullptr, "", "pemu " + path("doc.dvi"), 0},
        {"doc.dvi", true, "sec", "", "pemu " + path("doc.dvi") + " #sec", 0},
        {"both.dvi", false, nullptr, path("both.dvi"), "", 1},
        // A DVI file whose name lacks ".dvi" is shown under its own name.
        {"both", false, nullptr, path("both"), "", 3},
    };
    for (const link_case &c : cases) {
        launched.clear();
        // Set to 0 so that a document left over from the row before is not taken for one opened by
        // this link.
        total_pages = 0;
        bool tried = false;
        EXPECT_EQ(resolve_dvi_name(c.target, false, c.new_instance, &tried, true, c.anchor), c.result) << c.target;
        // Comparing whole lists also catches a second launch, or one where the document should be
        // shown in this window.
        EXPECT_EQ(launched, c.launched.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.launched})
            << c.target;
        EXPECT_EQ(total_pages, c.pages) << c.target;
    }
}

TEST_F(names_test, LinkToABrokenDviFileIsReported) {
    dvi_spec s;
    // Two bytes of 223 are too few for a trailer, while the preamble stays good. The file
    // therefore passes as a DVI file and fails when it is opened, instead of going to another
    // program as notes.txt does.
    s.trailer = 2;
    file("broken.dvi", build(s));
    bool tried = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_dvi_name("broken.dvi", false, false, &tried, true), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Error: Cannot open DVI file: " + path("broken.dvi") + ": An unknown error occurred\n");
}

} // namespace
} // namespace dvitest
