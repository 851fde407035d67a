// Opening files within the descriptor limit: close-on-exec, the registry of
// closable files, and what happens when descriptors run out.
#include "base/util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "base/globals.h"

namespace {

namespace fs = std::filesystem;

// Gives each test four small files to use as fonts, and the program name with which the expected
// fatal messages begin.
class FileOpen : public testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        dir_ = fs::temp_directory_path() / ("pemu-open-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        for (int i = 0; i < 4; ++i) {
            std::string p = path(i);
            FILE *f = std::fopen(p.c_str(), "w");
            std::fputs("font data", f);
            std::fclose(f);
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

public:
    // Public because the functions that run in a child are not members and get the fixture as a
    // pointer.
    std::string path(int i) const { return (dir_ / ("font" + std::to_string(i) + ".pk")).string(); }

protected:
    fs::path dir_;
};

// Needs an open descriptor: for a bad one fcntl returns -1, in which the flag's bit is set too,
// and the answer would be true.
bool close_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Each case returns the descriptors it opened, and one loop checks them all. Streams and bare
// descriptors are collected apart, since a stream must be closed by fclose and its descriptor must
// not be closed a second time.
TEST_F(FileOpen, EverythingOpenedIsCloseOnExec) {
    struct opened {
        const char *how;
        std::function<std::vector<int>()> open;
    };
    std::string file = path(0);
    std::vector<FILE *> streams;
    std::vector<int> descriptors;
    // A null stream becomes -1, which ASSERT_GE below reports with the name of the case; the test
    // then ends before the loop that calls fclose.
    auto stream_fd = [&](FILE *fp) {
        streams.push_back(fp);
        return std::vector<int>{fp ? fileno(fp) : -1};
    };
    auto fd_of = [&](int fd) {
        descriptors.push_back(fd);
        return std::vector<int>{fd};
    };
    opened cases[] = {
        {"try_fopen", [&] { return stream_fd(try_fopen(file.c_str(), "rb")); }},
        {"try_fopen_or_exit", [&] { return stream_fd(try_fopen_or_exit(file.c_str(), "r")); }},
        {"try_fdopen", [&] { return stream_fd(try_fdopen(open(file.c_str(), O_RDONLY), "r")); }},
        {"try_open", [&] { return fd_of(try_open(file.c_str(), O_RDONLY)); }},
        {"try_open_mode", [&] { return fd_of(try_open_mode(path(1).c_str(), O_WRONLY | O_CREAT, 0600)); }},
        {"xpipe",
         [&] {
             int p[2] = {-1, -1};
             EXPECT_EQ(xpipe(p), 0);
             fd_of(p[0]);
             // Both ends are returned, so the flag is checked on each of them.
             return std::vector<int>{p[0], fd_of(p[1])[0]};
         }},
        {"pemu_temp_fd",
         [&] {
             std::string name;
             int fd = pemu_temp_fd(name);
             // The open descriptor keeps the file alive, so its name can go at once and nothing is
             // left behind if a check fails.
             unlink(name.c_str());
             return fd_of(fd);
         }},
        {"prep_fd",
         [&] {
             // A descriptor made by dup starts without close-on-exec, so the flag found later can
             // only come from prep_fd.
             int fd = dup(0);
             prep_fd(fd, false);
             return fd_of(fd);
         }},
    };
    for (auto &c : cases) {
        for (int fd : c.open()) {
            ASSERT_GE(fd, 0) << c.how;
            EXPECT_TRUE(close_on_exec(fd)) << c.how << " left descriptor " << fd << " open across exec";
        }
    }
    for (FILE *fp : streams)
        std::fclose(fp);
    for (int fd : descriptors)
        close(fd);
}

TEST_F(FileOpen, PrepFdMakesNonBlockingOnRequest) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    prep_fd(p[0], true);
    prep_fd(p[1], false);
    EXPECT_NE(fcntl(p[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(p[1], F_GETFL) & O_NONBLOCK, 0);
    char c;
    errno = 0;
    // The pipe is empty but its write end is still open. A blocking read would wait here for ever,
    // and with the write end closed it would return 0 instead of failing with EAGAIN.
    EXPECT_EQ(read(p[0], &c, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(p[0]);
    close(p[1]);
}

// A fake font: a registered file that notes when it was closed.
struct fake_font {
    // The registry is given the address of this member, so a fake_font must stay where it is until
    // its destructor runs.
    closable_file file;
    int closes = 0;
    fake_font(const std::string &path) {
        file.path = path;
        file.fp = std::fopen(path.c_str(), "rb");
        // The callback receives only the closable_file; owner leads it back to the counter.
        file.owner = this;
        file.on_close = [](closable_file *cf) { ++static_cast<fake_font *>(cf->owner)->closes; };
        register_closable_file(&file);
    }
    // The record leaves the registry before its memory goes. The stream is null if close_a_file
    // closed it and it was not reopened, and then there is nothing left to close.
    ~fake_font() {
        unregister_closable_file(&file);
        if (file.fp)
            std::fclose(file.fp);
    }
};

TEST_F(FileOpen, CloseAFileTakesTheLeastRecentlyUsed) {
    // After the four touches the order from oldest to newest is b, c, a, though a was both
    // registered and touched first. The two closes below must therefore take b and then c.
    fake_font a(path(0)), b(path(1)), c(path(2));
    touch_closable_file(&a.file);
    touch_closable_file(&b.file);
    touch_closable_file(&c.file);
    touch_closable_file(&a.file); // a is now the most recent; b the oldest

    close_a_file();
    EXPECT_EQ(b.file.fp, nullptr);
    EXPECT_EQ(b.closes, 1);
    close_a_file();
    EXPECT_EQ(c.file.fp, nullptr);
    EXPECT_NE(a.file.fp, nullptr);

    // Reopened, b reads from the start of its file again.
    ASSERT_TRUE(reopen_closable_file(&b.file));
    // One byte more than is read, and zeroed, so that the four bytes "font" end in a null for the
    // string comparison.
    char buf[5] = {};
    ASSERT_EQ(std::fread(buf, 1, 4, b.file.fp), 4u);
    EXPECT_STREQ(buf, "font");
    EXPECT_TRUE(close_on_exec(fileno(b.file.fp)));
    // b kept its old stamp, so it goes first again.
    close_a_file();
    EXPECT_EQ(b.file.fp, nullptr);
    EXPECT_EQ(b.closes, 2);
}

TEST_F(FileOpen, EqualStampsCloseTheFirstRegistered) {
    fake_font first(path(0)), second(path(1));
    // Set by hand to force a tie, which leaves the order of registration to decide.
    first.file.stamp = second.file.stamp = 5;
    close_a_file();
    EXPECT_EQ(first.file.fp, nullptr);
    EXPECT_NE(second.file.fp, nullptr);
}

TEST_F(FileOpen, StampsDoNotWrapAfter16Bits) {
    fake_font old_font(path(0));
    touch_closable_file(&old_font.file);
    fake_font recent(path(1));
    // 16 bits hold 65536 values, fewer than the touches made here, and the file touched last must
    // still compare as the newer one.
    for (int i = 0; i < 70000; ++i)
        touch_closable_file(&recent.file);
    EXPECT_GT(recent.file.stamp, old_font.file.stamp);
    close_a_file();
    EXPECT_EQ(old_font.file.fp, nullptr);
    EXPECT_NE(recent.file.fp, nullptr);
}

TEST_F(FileOpen, ReopenOfAMissingFileFails) {
    closable_file gone;
    // A path is all that reopening needs; this record is never registered and has never been open.
    gone.path = (dir_ / "vanished.pk").string();
    EXPECT_FALSE(reopen_closable_file(&gone));
}

using FileOpenDeathTest = FileOpen;

// No font is registered here, so there is no candidate to close. GoogleTest runs suites whose
// names end in DeathTest before the others, and the alias of the fixture is there to give that
// name.
TEST_F(FileOpenDeathTest, NothingToCloseIsFatal) {
    EXPECT_EXIT(close_a_file(), testing::ExitedWithCode(1),
                "pemu: Fatal error: Can't find an open pixel file to close");
}

// ---- Descriptor exhaustion, each in a child with a low descriptor limit ----

void require(bool ok, const char *what) {
    // A failed GoogleTest check in the child would not reach the parent, so the child reports by
    // its exit status. Status 2 differs from the 1 that the tests expect, and the text on standard
    // error names the check.
    if (!ok) {
        std::fprintf(stderr, "check failed: %s (errno %d)\n", what, errno);
        _exit(2);
    }
}

void limit_descriptors(rlim_t n) {
    struct rlimit rl;
    require(getrlimit(RLIMIT_NOFILE, &rl) == 0, "getrlimit");
    // Only the soft limit changes. It holds for the whole process, which is why this is called
    // only in a child that ends soon after.
    rl.rlim_cur = n;
    require(setrlimit(RLIMIT_NOFILE, &rl) == 0, "setrlimit");
}

// Takes every free descriptor; release_descriptors gives them back.
std::vector<int> fillers;

void fill_descriptors() {
    // Opens until open fails, and EMFILE shows that it failed for the limit and not for another
    // reason.
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;)
        fillers.push_back(fd);
    require(errno == EMFILE, "descriptors used up");
}

void release_descriptors() {
    for (int fd : fillers)
        close(fd);
    // The numbers may soon belong to other files, so a second release must not close them again.
    fillers.clear();
}

// Each way of opening, with every descriptor in use and fonts open, closes
// the font used longest ago and succeeds.
[[noreturn]] void open_with_every_descriptor_in_use(const FileOpen *t) {
    limit_descriptors(48);
    struct way {
        const char *how;
        std::function<bool()> open;
    };
    std::string file = t->path(3);
    way ways[] = {
        {"try_fopen", [&] { return try_fopen(file.c_str(), "r") != nullptr; }},
        {"try_fopen_or_exit", [&] { return try_fopen_or_exit(file.c_str(), "r") != nullptr; }},
        {"try_open", [&] { return try_open(file.c_str(), O_RDONLY) >= 0; }},
        {"try_open_mode", [&] { return try_open_mode(file.c_str(), O_RDONLY, 0600) >= 0; }},
        {"pemu_temp_fd",
         [&] {
             std::string name;
             int fd = pemu_temp_fd(name);
             unlink(name.c_str());
             return fd >= 0;
         }},
    };
    for (const way &w : ways) {
        // The round before left the table full, and the two fonts below need free slots. The
        // descriptor that each way opens is not given back, but those few fit within the limit of
        // 48.
        release_descriptors();
        fake_font older(t->path(0)), newer(t->path(1));
        touch_closable_file(&older.file);
        touch_closable_file(&newer.file);
        // Must come after the fonts are open. From here no slot is free, so the call under test
        // can succeed only if a font is closed for it.
        fill_descriptors();
        require(w.open(), w.how);
        require(older.file.fp == nullptr && older.closes == 1, (std::string(w.how) + ": the older font was closed").c_str());
        require(newer.file.fp != nullptr, (std::string(w.how) + ": the newer font stays open").c_str());
    }

    // A pipe needs two descriptors: it closes fonts until it has them.
    {
        release_descriptors();
        fake_font one(t->path(0)), two(t->path(1)), three(t->path(2));
        touch_closable_file(&one.file);
        touch_closable_file(&two.file);
        touch_closable_file(&three.file);
        fill_descriptors();
        int p[2];
        // With no slot free, closing one font gives one descriptor, which is too few for a pipe.
        // Closing two gives both, so three, touched last, is left alone.
        require(xpipe(p) == 0, "xpipe");
        require(one.file.fp == nullptr && two.file.fp == nullptr, "two fonts closed for the pipe");
        require(three.file.fp != nullptr, "the third stays open");

        // A font closed earlier comes back at the cost of the oldest open one.
        fill_descriptors();
        // The files of one and two are closed already, so three is the only font that can give up
        // its slot.
        require(reopen_closable_file(&one.file), "reopen");
        require(three.file.fp == nullptr, "the remaining font made room");
    }

    // And with no font file left, the program ends.
    fill_descriptors();
    // This call should not return: the fonts of the block above are unregistered by now, and the
    // fatal error ends the child with status 1. Status 3 below tells the test that it did return.
    try_open(file.c_str(), O_RDONLY);
    std::fprintf(stderr, "opened without a descriptor\n");
    _exit(3);
}

TEST_F(FileOpenDeathTest, ExhaustionClosesFontsAndGoesOn) {
    EXPECT_EXIT(open_with_every_descriptor_in_use(this), testing::ExitedWithCode(1),
                "pemu: Fatal error: Can't find an open pixel file to close\n");
}

// A font whose descriptor is taken again as soon as it is closed: the retry
// fails for lack of descriptors as well.
struct greedy_font : fake_font {
    using fake_font::fake_font;
    // This open can succeed only once the font's descriptor is free, and the new descriptor is
    // kept, so the slot is gone before the caller tries again. It takes the place of the counting
    // callback, so closes stays 0 for these fonts.
    static void take_the_slot(closable_file *) { open("/dev/null", O_RDONLY); }
};

[[noreturn]] void retry_fails_too(const FileOpen *t) {
    limit_descriptors(48);
    greedy_font first(t->path(0)), second(t->path(1));
    first.file.on_close = second.file.on_close = greedy_font::take_the_slot;
    fill_descriptors();
    errno = 0;
    // One font is closed, its slot is taken, the second try fails, and null comes back with EMFILE
    // in errno. The font named second is still open and is the one that the next call closes in
    // vain.
    require(try_fopen(t->path(3).c_str(), "r") == nullptr && errno == EMFILE, "plain try_fopen gives up");
    require(first.file.fp == nullptr, "it closed a font first");
    // Goes the same way as try_fopen, but makes the second failure fatal instead of returning
    // null.
    try_fopen_or_exit(t->path(3).c_str(), "r");
    std::fprintf(stderr, "try_fopen_or_exit returned\n");
    _exit(3);
}

TEST_F(FileOpenDeathTest, SecondFailureOfTryFopenOrExitIsFatal) {
    EXPECT_EXIT(retry_fails_too(this), testing::ExitedWithCode(1), "pemu: Fatal error: too many open files\n");
}

} // namespace
