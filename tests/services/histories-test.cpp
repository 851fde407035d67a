// The file history and the page history, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "services/file-history.h"
#include "services/page-history.h"
#include "tests/base/child-run.h"

namespace {

// Drives the file history and the page history through their public functions and compares the
// texts, page moves and bells they produce. The fixture replaces the procedures the histories call
// with recorders that write to the variables below, so no window is needed. File history tests
// load a list with init_history and read it back as text; page history tests record visits, move
// about and compare the status line, where brackets mark the current entry. Steps whose standard
// output or error matters run in a child, which hands both back.
std::vector<std::string> status_texts;
std::vector<std::string> appended;
std::vector<int> pages_gone_to;
int bells = 0;

// Every test starts with empty histories, document /x/a.dvi at page index 0 and empty records. The
// recorders are lambdas without captures, so what they record has to live outside the class.
class HistoryTest : public ::testing::Test {
protected:
    // Owns the characters resource.file_history points to, so it must outlive each use of that
    // pointer; TearDown clears the pointer before this string goes.
    std::string history_text;

    void SetUp() override {
        init_global_state();
        globals.program_name = "pemu";
        globals.dvi_name = "/x/a.dvi";
        resource.file_history = nullptr;
        resource.file_history_size = 20;
        resource.page_history_size = 1000;
        current_page = 0;
        total_pages = 100;
        file_history_reset();
        page_history_reset();
        status_texts.clear();
        appended.clear();
        pages_gone_to.clear();
        bells = 0;
        notice_procs.status = [](int, const std::string &text) { status_texts.push_back(text); };
        // Besides noting the page, this sets current_page as a real page change would, so a test
        // can check where the viewer ended up.
        page_history_procs.go_to_page = [](int page) {
            pages_gone_to.push_back(page);
            current_page = page;
        };
        page_history_procs.status_append = [](int, const char *, const std::string &text) { appended.push_back(text); };
        page_history_procs.bell = [] { ++bells; };
    }

    // The procedures and the resource are global, so they are put back for whatever test runs
    // next.
    void TearDown() override {
        notice_procs = notice_procedures{};
        page_history_procs = page_history_procedures{};
        resource.file_history = nullptr;
    }

    // The text has one entry per line, a page index and then the file name, with the newest file
    // first. Calling it again replaces the earlier list.
    void init_history(const std::string &text, int size) {
        history_text = text;
        resource.file_history = history_text.data();
        resource.file_history_size = size;
        file_history_init();
    }

    // Visits to pages numbered from 1, as the user counts them.
    void visit(std::initializer_list<int> pages) {
        for (int p : pages) {
            // The page becomes current before it is recorded, and the history counts from 0:
            // visit({9}) inserts index 8.
            current_page = p - 1;
            page_history_insert(p - 1);
        }
    }

    // With the history switched off nothing is said, hence the empty string when there is no text
    // to return.
    std::string shown() {
        page_history_show(nullptr);
        return status_texts.empty() ? std::string() : status_texts.back();
    }
};

// ---------------------------------------------------------------- file history

TEST_F(HistoryTest, ResourceLinesBecomeEntriesUpToTheLimit) {
    std::string lines;
    for (int i = 0; i < 25; ++i)
        lines += (i ? "\n" : "") + std::to_string(i) + " /d/f" + std::to_string(i) + ".dvi";
    // Of the 25 lines the first 20 are kept, so position 19 is the last and holds f19 with page
    // 19.
    init_history(lines, 20);
    EXPECT_EQ(file_history_size(), 20);
    int page = -1;
    EXPECT_STREQ(file_history_get_elem(19, &page), "/d/f19.dvi");
    EXPECT_EQ(page, 19);

    // Extra blanks after the number are accepted and written back as one. A line without a number
    // keeps its file, with page 0 and a warning.
    child_result r = run_in_child([this] {
        init_history("12   /x/y.dvi\n/x/z.dvi", 20);
        std::printf("%s", file_history_get_list().c_str());
    });
    EXPECT_EQ(r.out, "12 /x/y.dvi\n0 /x/z.dvi");
    EXPECT_EQ(r.err, "pemu: Warning: Missing page number in resource line `/x/z.dvi'!\n\n");
}

// The result of file_history_push tells whether the list grew. It is false when a known file moves
// to the front and also when a new file pushes out the oldest.
TEST_F(HistoryTest, PushMovesAddsAndDrops) {
    init_history("3 /a.dvi\n5 /b.dvi\n7 /c.dvi", 4);
    EXPECT_FALSE(file_history_push("/b.dvi")); // moved, with its page
    EXPECT_EQ(file_history_get_list(), "5 /b.dvi\n3 /a.dvi\n7 /c.dvi");
    EXPECT_TRUE(file_history_push("/d.dvi")); // room for one more
    EXPECT_EQ(file_history_get_list(), "0 /d.dvi\n5 /b.dvi\n3 /a.dvi\n7 /c.dvi");
    EXPECT_FALSE(file_history_push("/e.dvi")); // full: the oldest goes
    EXPECT_EQ(file_history_get_list(), "0 /e.dvi\n0 /d.dvi\n5 /b.dvi\n3 /a.dvi");
    file_history_set_page(9);
    EXPECT_EQ(file_history_get_page(), 9);
    EXPECT_EQ(file_history_size(), 4);
}

// The merged order is this run's files first, with their own pages, then the saved entries in
// their order, then files that just the old list had. In the last case that makes b, a, c, d, e,
// and the limit of 4 cuts off /e.dvi.
TEST_F(HistoryTest, ASavedHistoryJoinsBehindTheFilesShownInThisRun) {
    struct merge_case {
        const char *what, *start;
        std::vector<const char *> shown; // pushed in this order
        const char *saved, *merged;
    };
    const std::vector<merge_case> cases = {
        {"another viewer's file goes behind ours", "3 /a.dvi", {"/b.dvi"}, "4 /c.dvi\n3 /a.dvi",
         "0 /b.dvi\n4 /c.dvi\n3 /a.dvi"},
        {"a file both show keeps this run's page", "3 /a.dvi", {"/a.dvi"}, "8 /a.dvi\n1 /c.dvi",
         "3 /a.dvi\n1 /c.dvi"},
        {"a file only this viewer still lists comes last", "3 /a.dvi\n5 /d.dvi", {"/b.dvi"}, "4 /c.dvi",
         "0 /b.dvi\n4 /c.dvi\n3 /a.dvi\n5 /d.dvi"},
        {"the limit holds", "", {"/a.dvi", "/b.dvi"}, "1 /c.dvi\n2 /d.dvi\n3 /e.dvi",
         "0 /b.dvi\n0 /a.dvi\n1 /c.dvi\n2 /d.dvi"},
    };
    for (const merge_case &c : cases) {
        init_history(c.start, 4);
        for (const char *name : c.shown)
            file_history_push(name);
        file_history_merge(c.saved);
        EXPECT_EQ(file_history_get_list(), c.merged) << c.what;
    }
}

// Three lines name two files, and after the push /a.dvi is there once, with the page of its first
// line. Were the count still 3, the push of /c.dvi would find the list full and return false.
TEST_F(HistoryTest, DuplicateNamesDoNotMakeTheCountDrift) {
    init_history("1 /a.dvi\n2 /a.dvi\n3 /b.dvi", 3);
    EXPECT_FALSE(file_history_push("/a.dvi"));
    EXPECT_EQ(file_history_get_list(), "1 /a.dvi\n3 /b.dvi");
    EXPECT_TRUE(file_history_push("/c.dvi"));
    EXPECT_FALSE(file_history_push("/d.dvi"));
    EXPECT_EQ(file_history_get_list(), "0 /d.dvi\n0 /c.dvi\n1 /a.dvi");
}

TEST_F(HistoryTest, ListFormsEnumerationAndMissingPositions) {
    EXPECT_EQ(file_history_get_list(), "");
    init_history("3 /home/u/a.dvi\n0 /tmp/b.dvi", 20);
    EXPECT_EQ(file_history_get_list(), "3 /home/u/a.dvi\n0 /tmp/b.dvi");
    std::vector<std::string> seen;
    file_history_enumerate(
        [](int i, const char *name, int page, void *data) {
            static_cast<std::vector<std::string> *>(data)->push_back(std::to_string(i) + ":" + name + ":" +
                                                                     std::to_string(page));
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:/home/u/a.dvi:3", "1:/tmp/b.dvi:0"}));
    child_result r = run_in_child([this] {
        init_history("1 /a.dvi\n2 /b.dvi\n3 /c.dvi", 20);
        int page = 0;
        std::printf("%s", file_history_get_elem(5, &page) == nullptr ? "null" : "found");
    });
    // Positions count from 0, so 5 is past the end of three entries: the caller gets a null
    // pointer and a warning rather than a crash.
    EXPECT_EQ(r.out, "null");
    EXPECT_EQ(r.err, "pemu: Warning: Asked for file at position 5, but only 3 elements in list\n");
}

TEST_F(HistoryTest, NoRoomMeansNoHistoryAndNewlinesStayOut) {
    // A size of zero or less switches the history off: lines from the resource are not loaded and
    // pushes are refused.
    for (int size : {0, -3}) {
        init_history("1 /a.dvi", size);
        EXPECT_EQ(file_history_size(), 0) << size;
        EXPECT_FALSE(file_history_push("/b.dvi")) << size;
        EXPECT_EQ(file_history_size(), 0) << size;
        file_history_set_page(4); // nothing to set: no crash
        EXPECT_EQ(file_history_get_page(), 0);
    }
    init_history("", 20);
    // A newline separates entries in the saved text, so a name containing one would come back as
    // two broken lines; it is refused.
    EXPECT_FALSE(file_history_push("/x/two\nlines.dvi"));
    EXPECT_EQ(file_history_get_list(), "");
}

TEST_F(HistoryTest, OpeningAGoneOrBrokenFileKeepsTheDocumentAndDropsTheEntry) {
    std::string dir = ::testing::TempDir() + "pemu-fh-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so dir holds the real path afterwards.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string broken = dir + "/broken.dvi";
    std::FILE *f = std::fopen(broken.c_str(), "wb");
    std::fputs("not a dvi file", f);
    std::fclose(f);
    std::string gone = dir + "/gone.dvi";
    for (const std::string &name : {gone, broken}) {
        child_result r = run_in_child([&] {
            std::string lines = "2 /x/a.dvi\n4 " + name;
            init_history(lines, 20);
            // Differs from the 2 stored for /x/a.dvi, so that the 6 in the result proves the page
            // was saved before the open was tried.
            current_page = 6;
            // Cleared so that an EV_NEWDOC bit found afterwards could have come from
            // file_history_open alone.
            globals.ev.flags = 0;
            file_history_open(name.c_str());
            std::printf("%s|%s|%u", file_history_get_list().c_str(), globals.dvi_name.c_str(),
                        globals.ev.flags & EV_NEWDOC);
        });
        EXPECT_TRUE(r.exited_with(0)) << name << r.err;
        // The page left is kept, the entry gone, the document the same.
        EXPECT_EQ(r.out, "6 /x/a.dvi|/x/a.dvi|0") << name;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    }
    // The directory has to be empty before rmdir can remove it; the other name was never created.
    unlink(broken.c_str());
    rmdir(dir.c_str());
}

// ---------------------------------------------------------------- page history

TEST_F(HistoryTest, AVisitGoesBehindTheCurrentEntry) {
    // After moving back to 1, the visit to 9 is inserted right after it and the entries ahead
    // stay. Moving forward then leads to 2, which is page index 1.
    visit({1, 2, 3});
    page_history_move(-2);
    visit({9});
    EXPECT_EQ(shown(), "Page history: 1 [9] 2 3 ");
    page_history_move(1);
    EXPECT_EQ(pages_gone_to.back(), 1);
    EXPECT_EQ(status_texts.back(), "Page history: 1 9 [2] 3 ");
}

// With size 5 four entries are kept. At 3, the visit to 9 makes 3 9 4 5 6, one too many, and the 3
// at the front goes. Size 1 still keeps the current entry.
TEST_F(HistoryTest, TheLimitKeepsOneEntryLessThanTheSize) {
    resource.page_history_size = 5;
    visit({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(shown(), "Page history: 3 4 5 [6] ");
    // Back at the oldest entry of a full history, a visit goes behind it
    // and the oldest is dropped.
    page_history_move(-3);
    visit({9});
    EXPECT_EQ(shown(), "Page history: [9] 4 5 6 ");
    page_history_reset();
    resource.page_history_size = 1;
    visit({1, 2});
    EXPECT_EQ(shown(), "Page history: [2] ");
}

// The window always has 21 entries here. At the end it shows the 20 before the current one; in the
// middle it shows ten on either side, 10 to 30 around 20, with dots where entries are left out.
TEST_F(HistoryTest, LongHistoriesShowTwentyOneEntriesAroundTheCurrent) {
    for (int p = 1; p <= 40; ++p)
        visit({p});
    std::string last = "Page history: ...";
    for (int p = 20; p <= 39; ++p)
        last += " " + std::to_string(p);
    EXPECT_EQ(shown(), last + " [40] ");
    page_history_move(-20);
    std::string middle = "Page history: ...";
    for (int p = 10; p <= 30; ++p)
        middle += p == 20 ? " [20]" : " " + std::to_string(p);
    EXPECT_EQ(status_texts.back(), middle + " ... ");
}

// Each entry remembers the file named by globals.dvi_name at the time of the visit. A dash appears
// wherever neighbours differ in file, so returning to the first file starts a third group.
TEST_F(HistoryTest, EntriesOfTwoFilesAreSeparated) {
    visit({1, 2});
    globals.dvi_name = "/x/b.dvi";
    visit({5, 6});
    globals.dvi_name = "/x/a.dvi";
    visit({3});
    EXPECT_EQ(shown(), "Page history: 1 2 - 5 6 - [3] ");
}

TEST_F(HistoryTest, EndsRingAndSay) {
    visit({1, 2});
    // A move past the end stops at the last entry in that direction, rings once and says so.
    page_history_move(-5);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(status_texts.back(), "Page history: [1] 2  - at begin of page history.");
    page_history_move(5);
    EXPECT_EQ(status_texts.back(), "Page history: 1 [2]  - at end of page history.");
    // Deleting forwards needs a following entry to go to. At the end there is none, so nothing is
    // removed and the bell rings a third time.
    page_history_delete(1);
    EXPECT_EQ(bells, 3);
    EXPECT_EQ(status_texts.back(), "Page history: 1 [2]  - at end of page history.");
}

TEST_F(HistoryTest, DeletingAndClearing) {
    visit({1, 2, 3, 4, 5});
    page_history_move(-2); // at 3
    // Clearing drops the entries before the current one, here 1 and 2; the current entry and those
    // after it stay.
    page_history_clear();
    EXPECT_EQ(shown(), "Page history: [3] 4 5 ");
    page_history_delete(1); // 3 goes, 4 takes its place
    EXPECT_EQ(status_texts.back(), "Page history: [4] 5 ");
    page_history_move(1);
    page_history_delete(-1); // 5 goes, back to 4
    EXPECT_EQ(status_texts.back(), "Page history: [4] ");
    EXPECT_EQ(current_page, 3);
}

TEST_F(HistoryTest, SwitchedOffOrEmpty) {
    // With size 0 the visits are not recorded and the calls stay silent, without even the message
    // for an empty history that follows below.
    resource.page_history_size = 0;
    visit({1, 2});
    page_history_move(-1);
    page_history_delete(1);
    page_history_clear();
    page_history_show(nullptr);
    EXPECT_TRUE(status_texts.empty());
    EXPECT_EQ(bells, 0);
    resource.page_history_size = 1000;
    page_history_move(-1);
    page_history_delete(1);
    EXPECT_EQ(status_texts, (std::vector<std::string>{"Page history empty. ", "Page history empty. "}));
    EXPECT_TRUE(pages_gone_to.empty());
}

// An entry of another file can be shown only if that file opens. If it does not, the entry is
// removed and a neighbour is tried, until one works or the history is empty.
TEST_F(HistoryTest, AnEntryWhoseFileIsGoneLeavesAndTheNextOneIsShown) {
    child_result r = run_in_child([this] {
        visit({1});
        globals.dvi_name = "/nonexistent/b.dvi";
        visit({2});
        globals.dvi_name = "/x/a.dvi";
        // Set to a page no entry has, so that the 0 printed below shows that the move really went
        // to page 1.
        current_page = 4;
        // The last entry's file is gone: its predecessor is gone to instead.
        page_history_move(0);
        std::printf("%s|%s|%d", appended.empty() ? "" : appended.back().c_str(), status_texts.back().c_str(),
                    current_page);
        // When every file is gone, nothing is left.
        page_history_reset();
        globals.dvi_name = "/nonexistent/c.dvi";
        visit({1, 2});
        globals.dvi_name = "/x/a.dvi";
        page_history_move(-1);
        std::printf("|%s", status_texts.back().c_str());
    });
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(r.out, "Re-opening file \"/nonexistent/b.dvi\" failed!|Page history: [1] |0|Page history empty. ");
}

} // namespace
