// Temporary files: where they go, how they are named, who may read them.
#include "base/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// After gtest: it brings X11's macros.
#include "base/messages.h"

namespace {

namespace fs = std::filesystem;

void require(bool ok, const std::string &what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what.c_str());
        _exit(2);
    }
}

// The directory is chosen once per run, so each case runs in a fresh
// process: it sets TMPDIR, makes a file and checks its name and mode.
[[noreturn]] void make_temp_file_in(const char *tmpdir, const std::string &expected_dir) {
    if (tmpdir != nullptr)
        setenv("TMPDIR", tmpdir, 1);
    else
        unsetenv("TMPDIR");
    std::string name;
    int fd = pemu_temp_fd(name);
    require(fd >= 0, "pemu_temp_fd");
    // In the process's own folder, which only the owner may enter.
    std::regex pattern(expected_dir + "/pemu-[A-Za-z0-9]{6}/pemu-[A-Za-z0-9]{6}");
    require(std::regex_match(name, pattern), "name " + name + " in " + expected_dir);
    struct stat st;
    require(fstat(fd, &st) == 0 && S_ISREG(st.st_mode), "a regular file");
    require((st.st_mode & 07777) == 0600, "mode 0600");
    std::string folder = fs::path(name).parent_path().string();
    require(lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700 &&
                st.st_uid == getuid(),
            "folder 0700 of our own");
    require(stat(name.c_str(), &st) == 0, "the name is the file made");

    // A name made earlier is made again, or a fresh one like it when it exists.
    std::string again = name;
    int second = pemu_temp_fd(again);
    require(second >= 0 && again != name, "fresh name when the old one exists");
    require(std::regex_match(again, pattern), "second name " + again);
    unlink(again.c_str());
    std::string recreated = again;
    int third = pemu_temp_fd(recreated);
    require(third >= 0 && recreated == again, "removed name made again");
    unlink(name.c_str());
    unlink(recreated.c_str());
    // A second file shares the folder, and the folder goes with the process.
    std::string other;
    require(pemu_temp_fd(other) >= 0 && fs::path(other).parent_path() == folder, "one folder per process");
    pid_t child = fork();
    if (child == 0)
        std::exit(0); // a child that exits leaves the folder alone
    int status = 0;
    waitpid(child, &status, 0);
    require(fs::exists(other), "kept after a child's exit");
    std::exit(0);
}

class TempFileDeathTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process for every case
        // The cases run in re-started copies of this program; they share the parent's directory.
        if (const char *inherited = std::getenv("PEMU_TEST_TMPDIR_BASE")) {
            dir_ = inherited;
        } else {
            dir_ = fs::temp_directory_path() / ("pemu-tmpdir-" + std::to_string(getpid()));
            setenv("PEMU_TEST_TMPDIR_BASE", dir_.c_str(), 1);
            owner_ = true;
        }
        fs::create_directories(dir_);
        fs::create_directories(dir_ / "a b");
        std::fclose(std::fopen((dir_ / "plain-file").c_str(), "w"));
    }
    void TearDown() override {
        if (owner_) {
            fs::remove_all(dir_);
            unsetenv("PEMU_TEST_TMPDIR_BASE");
        }
    }
    fs::path dir_;
    bool owner_ = false;
};

TEST_F(TempFileDeathTest, NamePatternModeAndDirectory) {
    std::string d = dir_.string();
    struct {
        std::string tmpdir;
        bool set;
        std::string expected;
    } cases[] = {
        {d, true, d},
        {d + "/", true, d}, // one trailing "/" dropped
        {d + "/a b", true, d + "/a b"},
        {d + "/missing", true, "/tmp"},   // not a writable directory
        {d + "/plain-file", true, "/tmp"}, // not a directory at all
        {"", true, "/tmp"},
        {"", false, "/tmp"},
    };
    for (const auto &c : cases) {
        std::string escaped = std::regex_replace(c.expected, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
        EXPECT_EXIT(make_temp_file_in(c.set ? c.tmpdir.c_str() : nullptr, escaped), testing::ExitedWithCode(0), "")
            << "TMPDIR=" << (c.set ? c.tmpdir : "(unset)");
        if (c.expected != "/tmp") // others' folders come and go there
            for (const auto &e : fs::directory_iterator(c.expected))
                EXPECT_NE(e.path().filename().string().rfind("pemu-", 0), 0u) << e.path() << " left behind";
    }
}

TEST_F(TempFileDeathTest, AFatalErrorAndAnExitRemoveTheFolder) {
    for (int status : {0, 1}) {
        EXPECT_EXIT(
            {
                setenv("TMPDIR", dir_.c_str(), 1);
                std::string name;
                if (pemu_temp_fd(name) < 0)
                    std::_Exit(3);
                if (status == 0)
                    pemu_exit(0);
                pemu_fatal("out of luck");
            },
            testing::ExitedWithCode(status), "");
        for (const auto &e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("pemu-", 0), 0u) << e.path() << " left behind";
    }
}

TEST(TempFileTemplate, RootDirectory) {
    setenv("TMPDIR", "/", 1);
    EXPECT_EQ(temp_file_template(), "/pemu-XXXXXX");
    unsetenv("TMPDIR");
    EXPECT_EQ(temp_file_template(), "/tmp/pemu-XXXXXX");
}

} // namespace
