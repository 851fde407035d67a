// Private folders: where they are made, who may enter them, and that their
// removal takes all they hold and nothing that a symbolic link names.
#include "base/private-dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Tests the making and removal of private folders inside a scratch folder of its own. SetUp
// creates that folder and remembers TMPDIR, which the tests change to steer where private folders
// are made; TearDown restores the variable and deletes the scratch folder. Results are judged on
// disk: by parent, name and mode after making, and after removal by what is gone and what is still
// there.
class PrivateDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name needs a writable string, and base is set
        // only afterwards.
        std::string t = (fs::temp_directory_path() / "private-dir-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        base = t;
        const char *old = std::getenv("TMPDIR");
        // Keeps an unset variable apart from an empty one, so that TearDown can unset it again.
        // The value is copied because setenv may invalidate the pointer from getenv.
        saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    void TearDown() override {
        if (saved)
            setenv("TMPDIR", saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base);
    }
    static void write_file(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }
    fs::path base;
    std::optional<std::string> saved;
};

// Looks at a link itself and not at its target. The mask drops the file type and keeps the
// permission bits; a failed lookup gives 0.
unsigned mode_of(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(PrivateDir, IsMadeOnlyForItsOwnerUnderTmpdirOrTmp) {
    // A trailing slash makes no difference to the parent, while a missing folder or an empty value
    // falls back to /tmp.
    struct {
        std::string tmpdir;
        fs::path parent;
    } cases[] = {
        {base.string(), base},
        {base.string() + "/", base},
        {(base / "missing").string(), "/tmp"},
        {"", "/tmp"},
    };
    fs::create_directory(base / "locked");
    // The folder exists and can be entered but not written to, so a private folder cannot be made
    // in it and must end up in /tmp.
    fs::permissions(base / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tmpdir);
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        std::string dir = make_private_dir("pemu-test-");
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(fs::path(dir).parent_path(), c.parent);
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // name begins with the prefix.
        EXPECT_EQ(fs::path(dir).filename().string().rfind("pemu-test-", 0), 0u);
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_TRUE(remove_private_dir(dir));
        EXPECT_FALSE(fs::exists(dir));
    }
    if (geteuid() != 0) { // root writes anywhere
        setenv("TMPDIR", (base / "locked").c_str(), 1);
        std::string dir = make_private_dir("pemu-test-");
        EXPECT_EQ(fs::path(dir).parent_path(), "/tmp");
        remove_private_dir(dir);
    }
    unsetenv("TMPDIR");
    std::string a = make_private_dir("pemu-test-"), b = make_private_dir("pemu-test-");
    EXPECT_NE(a, b);
    remove_private_dir(a);
    remove_private_dir(b);
}

TEST_F(PrivateDir, RemovalTakesAllItHoldsAndNothingOutside) {
    setenv("TMPDIR", base.c_str(), 1);
    fs::create_directory(base / "outside");
    write_file(base / "outside" / "keep", "keep");
    std::string dir = make_private_dir("pemu-test-");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(fs::path(dir) / "a" / "b");
    write_file(fs::path(dir) / "file", "x");
    write_file(fs::path(dir) / "a" / "b" / "deep", "x");
    // Lies one level down, so the removal meets it while descending: the link has to go, but the
    // folder it names must keep its file.
    fs::create_directory_symlink(base / "outside", fs::path(dir) / "a" / "link-to-dir");
    fs::create_symlink(base / "outside" / "keep", fs::path(dir) / "link-to-file");
    EXPECT_TRUE(remove_private_dir(dir));
    // Does not follow links, so a leftover dangling link would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
    EXPECT_TRUE(fs::exists(base / "outside" / "keep"));
    EXPECT_TRUE(fs::is_directory(base / "outside"));
}

TEST_F(PrivateDir, ASymbolicLinkInItsPlaceIsNotFollowed) {
    fs::create_directory(base / "target");
    write_file(base / "target" / "keep", "keep");
    fs::create_directory_symlink(base / "target", base / "link");
    // The path itself is a link here, so removal is refused and both the link and its target stay.
    EXPECT_FALSE(remove_private_dir((base / "link").string()));
    EXPECT_TRUE(fs::exists(base / "target" / "keep"));
    EXPECT_TRUE(fs::is_symlink(base / "link"));
    EXPECT_FALSE(remove_private_dir(""));
    // Nothing left to remove is not a failure: the folder may have gone with its child.
    EXPECT_TRUE(remove_private_dir((base / "none").string()));
}

} // namespace
