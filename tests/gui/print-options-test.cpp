// The print and save dialogs' decisions without a window: proposed names
// and commands, typed page ranges, outputs that are the document itself,
// and how much of a read of the log's pipe forms whole characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/print-log-window.h"
#include "gui/print-options.h"

namespace {

// Checks the values the dialogs derive from a document name, resources, the environment's printer
// and typed text, mostly by tables of input and expected result. The functions under test take
// what they need as arguments, so no widget is made. Only two tests reach outside: SameFile builds
// real files and links in a temporary directory, and CompleteMultibyteLength switches the process
// locale.
TEST(DefaultOutputName, ReplacesDvi_OtherwiseAppends) {
    struct {
        const char *dvi, *suffix;
        bool pages;
        const char *expected;
    } cases[] = {
        {"/home/u/paper.dvi", ".ps", false, "paper.ps"},
        {"/home/u/paper.dvi", ".pdf", true, "paper_pp.pdf"},
        {"paper.dvi", ".dvi", true, "paper_pp.dvi"},
        {"/tmp/paper", ".ps", false, "paper.ps"},  // no ".dvi": appended, not "p.ps"
        {"ab", ".txt", false, "ab.txt"},           // shorter than ".dvi"
        {"/x/.dvi", ".ps", false, ".dvi.ps"},      // nothing would be left of the name
        {"/x.dvi/notes", ".ps", false, "notes.ps"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(default_output_name(c.dvi, c.suffix, c.pages), c.expected) << c.dvi;
}

// A name without a dot in its last component comes back as typed; no suffix is added to it.
TEST(ReplaceExtension, LastDotOfTheLastComponentOnly) {
    struct {
        const char *typed, *suffix, *expected;
    } cases[] = {
        {"paper.ps", ".dvi", "paper.dvi"},
        {"out/paper_pp.ps", ".pdf", "out/paper_pp.pdf"},
        {"a.b.c", ".txt", "a.b.txt"},
        {"dir.d/name", ".ps", "dir.d/name"}, // the dot is in a directory
        {"name", ".ps", "name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replace_extension(c.typed, c.suffix), c.expected) << c.typed;
    // The length must not be bounded by a path-sized buffer: all 5000 characters have to survive
    // the change of suffix.
    std::string longer(5000, 'x');
    EXPECT_EQ(replace_extension(longer + ".ps", ".pdf"), longer + ".pdf");
}

// A non-empty resource wins over the printer name; an empty one counts as unset. With neither,
// plain "lpr" results and there is no warning.
TEST(DefaultPrinterCommand, ResourceThenPrinterVariableWhenPlain) {
    std::string warning;
    EXPECT_EQ(default_printer_command("lpr -Pcolor", "laser", &warning), "lpr -Pcolor");
    EXPECT_EQ(default_printer_command("", "laser", &warning), "lpr -Plaser");
    EXPECT_EQ(default_printer_command(nullptr, "hp_4.floor-2@print.example:631", &warning),
              "lpr -Php_4.floor-2@print.example:631");
    EXPECT_EQ(default_printer_command(nullptr, nullptr, &warning), "lpr");
    EXPECT_TRUE(warning.empty());
    // These names must not reach the command line: they hold blanks, shell characters, a leading
    // dash or non-ASCII bytes, or are empty. Unlike a null name, an empty one draws a warning.
    for (const char *hostile : {"x; rm -rf ~", "$(id)", "a b", "`id`", "-oops", "", "l\xc3\xa4ser"}) {
        // Cleared each time, or the first name's warning would satisfy the check for the later
        // ones.
        warning.clear();
        EXPECT_EQ(default_printer_command(nullptr, hostile, &warning), "lpr") << hostile;
        EXPECT_NE(warning.find("PRINTER"), std::string::npos) << hostile;
    }
}

// A null resource yields no options at all, while an empty one still gets the paper. A final "r"
// becomes a separate landscape option, except in "r" itself, where no paper name would remain.
TEST(DefaultDvipsOptions, PaperUnlessGivenOrSetByTheDocument) {
    struct {
        const char *resource;
        bool document_paper;
        const char *paper, *expected;
    } cases[] = {
        {nullptr, false, "a4", ""},
        {"", false, "a4", "-t a4"},
        {"-Pcmz", false, "a4r", "-t a4 -t landscape -Pcmz"},
        {"-t letter", false, "a4", "-t letter"},
        {"-Pcmz", true, "a4", "-Pcmz"},
        {"", false, "r", "-t r"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(default_dvips_options(c.resource, c.document_paper, c.paper), c.expected)
            << (c.resource ? c.resource : "(none)") << " " << c.paper;
}

TEST(PageCountText, PhysicalOrOffsetNumbers) {
    // With first number 5, the last of 12 pages is 5 + 12 - 1 = 16.
    EXPECT_EQ(page_count_text(1, 12), "of 12 physical pages");
    EXPECT_EQ(page_count_text(5, 12), "of 5 to 16 pages");
}

// Success gives zero-based indices, typed number minus offset: "7" to "9" with offset 5 gives 2 to
// 4. The last row's start is -2147483648 - 2147483647 + 1 = -4294967294, which needs arithmetic
// wider than a 32-bit int.
TEST(PageRange, ErrorsInShownNumbers_IndicesOnSuccess) {
    struct {
        const char *first, *last;
        int offset;
        const char *error; // null: valid
        int from, to;
    } cases[] = {
        {"3", "15", 1, "Invalid page range: end (15) > total_pages (12).", 0, 0},
        {"5", "2", 1, "Invalid page range: start (5) > end (2).", 0, 0},
        {"0", "3", 1, "Invalid page range: start (0) < 1.", 0, 0},
        {"3", "5", 1, nullptr, 2, 4},
        {"7", "9", 5, nullptr, 2, 4},
        {"5", "6", 5, nullptr, 0, 1},
        {"-2", "1", -3, nullptr, 1, 4},
        {"x", "5", 1, "Invalid page range: the page numbers must be whole numbers.", 0, 0},
        {"", "5", 1, "Invalid page range: the page numbers must be whole numbers.", 0, 0},
        {"3 ", "5", 1, "Invalid page range: the page numbers must be whole numbers.", 0, 0},
        {"-", "5", 1, "Invalid page range: the page numbers must be whole numbers.", 0, 0},
        {"1", "99999999999", 1, "Invalid page range: the page numbers must be whole numbers.", 0, 0},
        {"-2147483648", "1", 2147483647, "Invalid page range: start (-4294967294) < 1.", 0, 0},
    };
    for (const auto &c : cases) {
        // No valid row expects -1, so an index that was not written shows up.
        int from = -1, to = -1;
        auto error = check_page_range(c.first, c.last, c.offset, 12, &from, &to);
        if (c.error != nullptr) {
            ASSERT_TRUE(error.has_value()) << c.first << "-" << c.last;
            EXPECT_EQ(*error, c.error);
        } else {
            // The message is evaluated only when the check fails, and then the optional does hold
            // a value.
            EXPECT_FALSE(error.has_value()) << *error;
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}

TEST(SameFile, ByDeviceAndInode) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("pemu-same-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "paper.dvi") << "x";
    fs::create_symlink(dir / "paper.dvi", dir / "link.dvi");
    fs::create_hard_link(dir / "paper.dvi", dir / "hard.dvi");
    std::string doc = (dir / "paper.dvi").string();
    // "sub" has to exist for this path to resolve; the spelling differs but the inode is the same.
    EXPECT_TRUE(same_file((dir / "sub/../paper.dvi").string(), doc));
    EXPECT_TRUE(same_file((dir / "link.dvi").string(), doc));
    EXPECT_TRUE(same_file((dir / "hard.dvi").string(), doc));
    // An output that does not exist yet cannot be the document.
    EXPECT_FALSE(same_file((dir / "other.dvi").string(), doc));
    EXPECT_FALSE(same_file("", doc));
    fs::remove_all(dir);
}

TEST(CompleteMultibyteLength, HoldsBackACutCharacter) {
    // How bytes group into characters depends on LC_CTYPE, so without a UTF-8 locale the lengths
    // below would not hold.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    // The characters take 1, 2 and 3 bytes, so complete prefixes end at 1, 3 and 6.
    const std::string text = "a\xc3\xa4\xe2\x82\xac";        // a, a-umlaut, euro sign
    EXPECT_EQ(complete_multibyte_length(text.data(), 1), 1u);
    EXPECT_EQ(complete_multibyte_length(text.data(), 2), 1u); // half the umlaut
    EXPECT_EQ(complete_multibyte_length(text.data(), 3), 3u);
    EXPECT_EQ(complete_multibyte_length(text.data(), 5), 3u); // two thirds of the euro
    EXPECT_EQ(complete_multibyte_length(text.data(), 6), 6u);
    // 0xff cannot start a UTF-8 character, so holding it back for more bytes would stall the
    // output for good.
    const std::string broken = "\xff" "b";                     // not UTF-8 at all: passed on
    EXPECT_EQ(complete_multibyte_length(broken.data(), 2), 2u);
    // The locale belongs to the whole process; this also puts it back for later tests.
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(complete_multibyte_length(text.data(), 2), 2u); // bytes are characters
}

} // namespace
