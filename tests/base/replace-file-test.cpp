// Files that take their target's place only once complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/replace-file.h"

namespace fs = std::filesystem;

namespace {

// Checks that new contents gather in a temporary file beside the target until commit_pending puts
// them in place, and that a discard or a failure leaves the old contents alone. The tests call
// create_beside, write through its descriptor, close it, and then commit or discard. Each test has
// a new directory under /tmp, so entries() can reveal a temporary file left behind.
struct ReplaceFile : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char name[] = "/tmp/replace-file-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

} // namespace

TEST_F(ReplaceFile, TargetChangesOnlyOnCommit) {
    // A leading dash and shell characters would go wrong if the name were taken for an option or
    // passed to a shell unquoted.
    fs::path target = dir / "-out;$(x).ps";
    write(target, "old");
    pending_file out;
    int fd = create_beside(target.string(), out);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::path(out.temp).parent_path(), dir);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(read(target), "old");
    struct stat st;
    ASSERT_EQ(stat(out.temp.c_str(), &st), 0);
    // The permissions are compared while the file still has its temporary name.
    EXPECT_EQ(st.st_mode & 0777, new_file_mode());
    // A false result is success.
    EXPECT_FALSE(commit_pending(out));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, DiscardLeavesTheOldFile) {
    fs::path target = dir / "keep.pdf";
    write(target, "old");
    pending_file out;
    int fd = create_beside(target.string(), out);
    ASSERT_GE(fd, 0);
    close(fd);
    discard_pending(out);
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, DevicesAreWrittenNotReplacedAndLinksFollowed) {
    pending_file dev;
    int fd = create_beside("/dev/null", dev);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(commit_pending(dev));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // Had the commit renamed a file over the device, a regular file would be here.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    fs::create_directory(dir / "real");
    write(dir / "real" / "file.ps", "old");
    fs::create_symlink(dir / "real" / "file.ps", dir / "link.ps");
    pending_file out;
    fd = create_beside((dir / "link.ps").string(), out);
    ASSERT_GE(fd, 0);
    // The link is resolved at creation, so the commit replaces file.ps and link.ps stays a link.
    EXPECT_EQ(fs::path(out.place).parent_path(), dir / "real");
    ASSERT_EQ(::write(fd, "new", 3), 3);
    close(fd);
    EXPECT_FALSE(commit_pending(out));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ps"));
    EXPECT_EQ(read(dir / "real" / "file.ps"), "new");
}

TEST_F(ReplaceFile, CopyIntoPlaceAndItsFailures) {
    fs::path from = dir / "from.dvi";
    write(from, std::string(10000, 'x'));
    fs::path target = dir / "to.dvi";
    EXPECT_FALSE(copy_into_place(from.string(), target.string()));
    EXPECT_EQ(read(target), read(from));

    auto missing_dir = copy_into_place(from.string(), (dir / "no" / "to.dvi").string());
    ASSERT_TRUE(missing_dir);
    EXPECT_EQ(*missing_dir, "No such file or directory");
    auto missing_source = copy_into_place((dir / "gone").string(), target.string());
    ASSERT_TRUE(missing_source);
    // Neither failure touched the earlier copy, and the two entries are from.dvi and to.dvi.
    EXPECT_EQ(read(target), read(from));
    EXPECT_EQ(entries(), 2u);
}
