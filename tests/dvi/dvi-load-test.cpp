// Opening a document, its temporary copy, noticing that TeX rewrote it and
// reloading it once the new file is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/messages.h"
#include "dvi/dvi-file-state.h"
#include "tests/dvi/test-env.h"

namespace dvitest {
namespace {

// The tests below open a document built here, replace or remove the file under the same name, and
// then ask dvi_file_changed and load_dvi_file what they make of it. The length of counts is the
// number of pages and its values are the page numbers, so a test can tell from total_pages and
// pageinfo_get_number which version is loaded. State is shared through globals and resource, which
// is why settings are made before the document is opened and event flags are cleared after it.
bytes pages(std::vector<int32_t> counts, uint32_t mag = 1000) {
    dvi_spec s;
    s.counts0 = std::move(counts);
    s.mag = mag;
    return build(s);
}

// A file of these pages, cut in the middle of its last page.
bytes cut_mid_page(std::vector<int32_t> counts, uint32_t mag = 1000) {
    dvi_spec s;
    s.counts0 = std::move(counts);
    s.mag = mag;
    dvi_layout l;
    bytes b = build(s, &l);
    // A BOP with its parameters takes 45 bytes, so keeping 20 ends the file among the counts of
    // the last page. The preamble and the earlier pages are intact, but there is no postamble to
    // find.
    return bytes(b.begin(), b.begin() + l.bops.back() + 20);
}

void set_mtime(const std::string &path, long long sec, long nsec) {
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    struct timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A snapshot of what the viewer has loaded, taken before a file is damaged and compared
// afterwards. copy holds the bytes of the temporary file and stays empty when there is none.
struct shown_state {
    int total;
    std::vector<int> numbers;
    double conv;
    bytes copy;
};

class load_test : public loader_test {
protected:
    void open_document(const std::string &p) {
        // dvi_file_changed and load_dvi_file take no file name, so the name has to be in globals
        // before they are called.
        globals.dvi_name = p;
        current_page = 0;
        dvi_error_code err = DVI_OK;
        ASSERT_TRUE(internal_open_dvi(p.c_str(), &err, true)) << get_dvi_error(err);
        // Opening may leave flags behind. Clearing them lets a later check for EV_RELOAD or
        // CURSOR_CORRUPTED see just what the step under test has set.
        globals.ev.flags = 0;
        globals.cursor_flags = 0;
    }

    shown_state shown() {
        shown_state s{total_pages, {}, dimconv, {}};
        for (int i = 0; i < total_pages; ++i)
            s.numbers.push_back(pageinfo_get_number(i));
        // The name is null when no temporary copy is in use.
        if (const char *copy = get_temp_dvi_name())
            s.copy = read_file(copy);
        return s;
    }

    // Compares page count, numbers, conversion factor and copied bytes, since a reload that gave
    // up halfway could have replaced some of them. The stream must still be open as well, so that
    // pages can be drawn.
    void expect_unchanged(const shown_state &before) {
        shown_state now = shown();
        EXPECT_EQ(now.total, before.total);
        EXPECT_EQ(now.numbers, before.numbers);
        EXPECT_EQ(now.conv, before.conv);
        EXPECT_EQ(now.copy, before.copy);
        EXPECT_NE(globals.dvi_file.bak_fp, nullptr);
    }

    // dvi_file_changed, with what it printed in place of the status line.
    bool changed(std::string *printed) {
        testing::internal::CaptureStdout();
        bool result = dvi_file_changed();
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // Asks for the reload directly, without dvi_file_changed before it. The error code is dropped;
    // tests judge a failure by the result and the printed text.
    bool reload(std::string *printed) {
        testing::internal::CaptureStdout();
        dvi_error_code err = DVI_OK;
        bool result = load_dvi_file(true, &err);
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }
};

TEST_F(load_test, OneTemporaryCopyOnlyTheOwnerMayRead) {
    bytes doc = pages({1, 2, 3});
    std::string p = file("doc.dvi", doc);
    open_document(p);
    std::vector<fs::path> copies = temp_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].string(), get_temp_dvi_name());
    struct stat st;
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so a stray one of those would also
    // fail the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // In a folder of its own that only the owner may enter, not among
    // everybody's files in TMPDIR.
    ASSERT_EQ(temp_folders().size(), 1u);
    EXPECT_EQ(copies[0].parent_path(), temp_folders()[0]);
    // lstat does not follow links, so a symbolic link to a directory would not pass the next
    // check.
    ASSERT_EQ(lstat(temp_folders()[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(read_file(copies[0]), doc);
    // With a copy, bak_fp is a stream apart from the one on the user's file. Without one the two
    // are the same, as the next test shows.
    EXPECT_NE(globals.dvi_file.bak_fp, m_dvi_fp);

    // A reload refreshes the same copy.
    bytes longer = pages({1, 2, 3, 4});
    file("doc.dvi", longer);
    std::string printed;
    ASSERT_TRUE(reload(&printed));
    // The same list of paths as before: the reload neither adds a second copy nor moves the first.
    ASSERT_EQ(temp_copies(), copies);
    EXPECT_EQ(read_file(copies[0]), longer);
    EXPECT_EQ(total_pages, 4);
}

TEST_F(load_test, NoCopyWithoutTheTempFileResource) {
    resource.use_temp_fp = False;
    open_document(file("doc.dvi", pages({1, 2})));
    EXPECT_TRUE(temp_copies().empty());
    EXPECT_EQ(get_temp_dvi_name(), nullptr);
    EXPECT_EQ(globals.dvi_file.bak_fp, m_dvi_fp);
}

TEST(LoadDeathTest, OrderlyExitRemovesTheCopy) {
    // In this style the child process starts the test program anew instead of going on from a
    // fork, so the lines before EXPECT_EXIT run in the child as well and must bear being repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path dir = scratch_dir() / "exit";
    fs::create_directories(dir);
    std::string p = (dir / "doc.dvi").string();
    write_file(p, pages({1}));
    // There is no fixture here, so the child sets resolution, paper and temporary file itself. It
    // leaves with 3 if the document did not open with exactly one copy, which keeps a failed start
    // apart from the orderly exit with 0.
    EXPECT_EXIT(
        {
            resource.pixels_per_inch = 600;
            resource.use_temp_fp = True;
            set_paper_type("a4");
            globals.dvi_name = p;
            dvi_error_code err = DVI_OK;
            if (!internal_open_dvi(p.c_str(), &err, true) || temp_copies().size() != 1)
                std::_Exit(3);
            pemu_exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(temp_folders().empty()); // the folder went with it
}

TEST_F(load_test, RewriteWithMorePagesIsSeenAndReloaded) {
    std::string p = file("doc.dvi", pages({1, 2, 3}));
    open_document(p);
    std::string printed;
    // A file left alone must not count as changed; without this check a function that always said
    // yes would pass the rest.
    EXPECT_FALSE(changed(&printed));
    EXPECT_FALSE(globals.ev.flags & EV_RELOAD);

    file("doc.dvi", pages({1, 2, 3, 4, 5}));
    EXPECT_TRUE(changed(&printed));
    EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
    ASSERT_TRUE(reload(&printed));
    EXPECT_EQ(total_pages, 5);
    EXPECT_EQ(pageinfo_get_number(4), 5);
    // The reload has to take the new file as its point of comparison, or each later look would ask
    // for another reload.
    EXPECT_FALSE(changed(&printed));
}

TEST_F(load_test, RewriteWithinTheSameSecondAndOfTheSameSizeIsSeen) {
    std::string p = file("doc.dvi", pages({1, 2, 3}));
    set_mtime(p, 1700000000, 100);
    open_document(p);
    file("doc.dvi", pages({7, 8, 9}));
    // Comes after the file is written, because writing sets a new time. The two times differ by
    // 100 nanoseconds, so comparing size and whole seconds would miss the rewrite.
    set_mtime(p, 1700000000, 200);
    std::string printed;
    EXPECT_TRUE(changed(&printed));
    ASSERT_TRUE(reload(&printed));
    EXPECT_EQ(pageinfo_get_number(0), 7);
}

TEST_F(load_test, TruncatedFileKeepsTheLastGoodPagesUntilItIsWhole) {
    struct watch_case {
        float watch_file;
        const char *corrupted;
        bool cursor;
    } cases[] = {
        {0, "pemu: File corrupted (click on window to reload) ...\n", true},
        {2, "pemu: File corrupted (will try to reload) ...\n", false},
    };
    for (const watch_case &c : cases) {
        SCOPED_TRACE(c.watch_file);
        resource.watch_file = c.watch_file;
        std::string p = file("doc.dvi", pages({1, 2, 3}));
        open_document(p);
        shown_state before = shown();

        // Another magnification in the preamble, and no postamble yet.
        bytes whole = pages({1, 2, 3, 4, 5}, 2000);
        file("doc.dvi", cut_mid_page({1, 2, 3, 4, 5}, 2000));
        std::string printed;
        // The answer is no although the file did change: while a copy exists, a change counts once
        // the new file can be read as a whole.
        EXPECT_FALSE(changed(&printed));
        EXPECT_EQ(printed, c.corrupted);
        EXPECT_EQ((globals.cursor_flags & CURSOR_CORRUPTED) != 0, c.cursor);
        EXPECT_FALSE(globals.ev.flags & EV_RELOAD);
        expect_unchanged(before);

        // Looked at again while still broken.
        EXPECT_FALSE(changed(&printed));
        // The message about corruption is not printed a second time for the same broken file.
        EXPECT_EQ(printed, c.watch_file > 0 ? "" : "pemu: File changed ...\n");
        expect_unchanged(before);

        file("doc.dvi", whole);
        EXPECT_TRUE(changed(&printed));
        EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
        expect_unchanged(before); // until the reload itself
        ASSERT_TRUE(reload(&printed));
        EXPECT_EQ(total_pages, 5);
        // The new file has magnification 2000 against 1000, so the factor doubles. Together with
        // expect_unchanged above, this shows that the new preamble took effect at the reload and
        // no sooner.
        EXPECT_EQ(dimconv, 2 * before.conv);
        EXPECT_FALSE(globals.cursor_flags & CURSOR_CORRUPTED);
        // Both the document and its copy go, so that the next row opens afresh under the other
        // setting.
        close_dvi_file();
        remove_temp_dvi();
    }
}

TEST_F(load_test, VanishedFileKeepsTheDocument) {
    std::string p = file("doc.dvi", pages({1, 2, 3}));
    open_document(p);
    shown_state before = shown();
    fs::remove(p);
    std::string printed;
    EXPECT_FALSE(changed(&printed));
    // The second look finds the file still missing, which must be as harmless as finding it gone.
    EXPECT_FALSE(changed(&printed));
    expect_unchanged(before);
    file("doc.dvi", pages({1, 2}));
    EXPECT_TRUE(changed(&printed));
    ASSERT_TRUE(reload(&printed));
    EXPECT_EQ(total_pages, 2);
}

TEST_F(load_test, ReloadRequestOnABrokenFileKeepsTheCopyShown) {
    std::string p = file("doc.dvi", pages({1, 2, 3}));
    open_document(p);
    shown_state before = shown();
    file("doc.dvi", cut_mid_page({1, 2, 3, 4, 5}));
    std::string printed;
    EXPECT_FALSE(reload(&printed));
    EXPECT_EQ(printed, "");
    expect_unchanged(before);
    // The change is still noticed as such.
    EXPECT_FALSE(changed(&printed));
    EXPECT_EQ(printed, "pemu: File corrupted (click on window to reload) ...\n");
}

TEST_F(load_test, WithoutTheCopyAChangeReloadsAtOnceAndAFailureIsShown) {
    struct failure_case {
        float watch_file;
        const char *suffix;
    } cases[] = {{0, " (click on window to reload)"}, {1, "; will try to reload ..."}};
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.watch_file);
        resource.use_temp_fp = False;
        resource.watch_file = c.watch_file;
        std::string p = file("doc.dvi", pages({1, 2, 3}));
        open_document(p);
        file("doc.dvi", cut_mid_page({1, 2, 3, 4, 5}));
        std::string printed;
        // With no copy to fall back on, the cut file is not held back as in the tests above: the
        // change is reported and the fault shows up in the reload.
        EXPECT_TRUE(changed(&printed));
        EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
        // Cleared by hand, so that the check after the next look tells whether that look asked for
        // a reload again.
        globals.ev.flags = 0;
        EXPECT_FALSE(reload(&printed));
        EXPECT_EQ(printed, "pemu: " + p + ": DVI file corrupted" + c.suffix + "\n");
        // The failed reload leaves no document open.
        EXPECT_EQ(globals.dvi_file.bak_fp, nullptr);

        // Nothing more until the file changes again; then one more try.
        EXPECT_FALSE(changed(&printed));
        EXPECT_FALSE(globals.ev.flags & EV_RELOAD);
        file("doc.dvi", pages({1, 2, 3, 4}));
        EXPECT_TRUE(changed(&printed));
        EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
        ASSERT_TRUE(reload(&printed));
        EXPECT_EQ(total_pages, 4);
        EXPECT_NE(globals.dvi_file.bak_fp, nullptr);
        close_dvi_file();
    }
}

TEST_F(load_test, FewerPagesMoveTheCurrentPageToTheLast) {
    open_document(file("doc.dvi", pages({1, 2, 3, 4, 5})));
    // Pages count from 0, so 4 is the last of five, and after the reload 1 is the last of two.
    current_page = 4;
    file("doc.dvi", pages({1, 2}));
    std::string printed;
    ASSERT_TRUE(reload(&printed));
    EXPECT_EQ(current_page, 1);
}

TEST_F(load_test, FileWithoutPagesIsRefused) {
    dvi_spec s;
    s.pages_in_postamble = 0;
    std::string p = file("empty-doc.dvi", build(s));
    globals.dvi_name = p;
    current_page = 0;
    dvi_error_code err = DVI_OK;
    EXPECT_FALSE(internal_open_dvi(p.c_str(), &err, true));
    EXPECT_EQ(err, DVI_NO_PAGES);
    // Moving the page to the last one must not turn a total of 0 into page -1.
    EXPECT_EQ(current_page, 0);
    EXPECT_EQ(globals.dvi_file.bak_fp, nullptr);
}

TEST_F(load_test, PageSizeInPixelsOfTheMainWindow) {
    struct size_case {
        // The size is divided by the shrink factor, rounded up, plus 2: 1000 / 3 gives 334 and so
        // 336, 999 / 3 gives 333 and so 335, and an empty page still has 2.
        int unshrunk, shrink, pixels;
    } cases[] = {{1000, 1, 1002}, {1000, 3, 336}, {999, 3, 335}, {0, 4, 2}};
    for (const size_case &c : cases) {
        page_win.shrinkfactor = c.shrink;
        globals.page.unshrunk_w = c.unshrunk;
        // Twice the width, so that width and height mixed up would show in the results.
        globals.page.unshrunk_h = 2 * c.unshrunk;
        init_page();
        EXPECT_EQ(globals.page.w, c.pixels) << c.unshrunk << "/" << c.shrink;
        EXPECT_EQ(globals.page.h, (2 * c.unshrunk + c.shrink - 1) / c.shrink + 2);
    }
}

} // namespace
} // namespace dvitest
