// File-name manipulation.
#include "base/file-names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "base/globals.h"

namespace {

namespace fs = std::filesystem;

// The result keeps its final slash, so that a name can be put straight after it. A name without a
// slash gives nullopt, not an empty string, which lets a caller tell "no directory" from a real
// one.
TEST(GetDirComponent, UpToTheLastSlash) {
    EXPECT_EQ(get_dir_component("/a/b/c.dvi"), "/a/b/");
    EXPECT_EQ(get_dir_component("/x"), "/");
    EXPECT_EQ(get_dir_component("rel/x"), "rel/");
    EXPECT_EQ(get_dir_component("dir/"), "dir/");
    EXPECT_EQ(get_dir_component("plain"), std::nullopt);
}

TEST(FilenameAppendDvi, FileAddressesAndSuffixes) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"file:///home/u/a", "/home/u/a.dvi"},
        {"file://host/home/u/a.dvi", "/home/u/a.dvi"},
        {"file://host///home/a", "/home/a.dvi"}, // from the last slash of the run
        {"file:rel/paper", "rel/paper.dvi"},
        {"file:/abs/paper", "/abs/paper.dvi"},
        {"x.tex", "x.tex"},
        {"dir.d/x", "dir.d/x.dvi"},
        {"/a.b/c.d/e", "/a.b/c.d/e.dvi"},
        {"paper", "paper.dvi"},
        {"paper.dvi", "paper.dvi"},
    };
    for (auto c : cases)
        EXPECT_EQ(filename_append_dvi(c.in), c.out) << c.in;
}

// With no slash after the host there is no path to take, so only "file:" is removed and
// "//hostonly" goes on to get its suffix. The caller still receives a name; the warning is the one
// sign of trouble.
TEST(FilenameAppendDvi, HostWithoutPathWarns) {
    testing::internal::CaptureStderr();
    std::string out = filename_append_dvi("file://hostonly");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "//hostonly.dvi");
    EXPECT_NE(err.find("Malformed hostname part in filename `file://hostonly'; not expanding file name"),
              std::string::npos)
        << err;
}

// The work is done on the text alone, so none of these paths need exist. In "/a//b/./c/../d" the
// empty and "." components vanish and ".." takes "c" away, which leaves "/a/b/d". At the root ".."
// has nothing to take away, and a final slash survives only when it is the whole path.
TEST(NormalizePath, NeverAboveTheRoot) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"/a//b/./c/../d", "/a/b/d"},
        {"/../x", "/x"},
        {"/../../..", "/"},
        {"/a/../../b", "/b"},
        {"/", "/"},
        {"//", "/"},
        {"/a/b/", "/a/b"},
        {"/./a/.", "/a"},
        {"/a/..", "/"},
        {"/..a/b..", "/..a/b.."}, // names that only begin or end with dots are names
        {"/a/.../b", "/a/.../b"},
    };
    for (auto c : cases) {
        // Exactly sized copies, so that a read before or after the text is caught by ASan.
        std::string_view in(c.in);
        // The copy has no terminating null either, so the length of the view is the only thing
        // that ends the text.
        std::unique_ptr<char[]> exact(new char[in.size()]);
        std::memcpy(exact.get(), in.data(), in.size());
        EXPECT_EQ(normalize_path(std::string_view(exact.get(), in.size())), c.out) << c.in;
    }
}

// No dot in the last component means there is nothing to replace, and the answer is nullopt
// instead of a name with the extension added.
TEST(ReplaceExtension, LastDotOfTheLastComponent) {
    EXPECT_EQ(replace_extension("paper.dvi", ".ps"), "paper.ps");
    EXPECT_EQ(replace_extension("/d/paper.x.dvi", ".pdf"), "/d/paper.x.pdf");
    EXPECT_EQ(replace_extension("paper", ".ps"), std::nullopt);
    EXPECT_EQ(replace_extension("/dir.d/paper", ".ps"), std::nullopt);
}

// USE_DVI_PATH reads the directory from a global that all tests in the process share, so each test
// here gets it back as it was.
class ExpandFilename : public testing::Test {
protected:
    void SetUp() override { saved_ = globals.dvi_file.dirname; }
    void TearDown() override { globals.dvi_file.dirname = saved_; }
    std::string saved_;
};

TEST_F(ExpandFilename, AbsoluteCwdAndDviDirectory) {
    globals.dvi_file.dirname = "/docs/thesis/";
    // Asked for at run time, because the tests may be started from any directory.
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(expand_filename("/abs/x.dvi", USE_CWD_PATH), "/abs/x.dvi");
    EXPECT_EQ(expand_filename("/abs/x.dvi", USE_DVI_PATH), "/abs/x.dvi");
    EXPECT_EQ(expand_filename("x.dvi", USE_CWD_PATH), cwd + "/x.dvi");
    EXPECT_EQ(expand_filename("ch/x.dvi", USE_DVI_PATH), "/docs/thesis/ch/x.dvi");
    // A drive letter means nothing here: "C:x" is a relative name.
    EXPECT_EQ(expand_filename("C:x", USE_DVI_PATH), "/docs/thesis/C:x");
}

// The call runs in a child process, so its abort does not end the test program.
TEST_F(ExpandFilename, DviDirectoryMustBeKnown) {
    globals.dvi_file.dirname.clear();
    EXPECT_DEATH(expand_filename("x.dvi", USE_DVI_PATH),
                 "globals.dvi_file.dirname should have been initialized before");
}

TEST_F(ExpandFilename, AppendDviAndCanonicalise) {
    fs::path dir = fs::temp_directory_path() / ("pemu-names-" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    // The temporary directory may itself be reached through a symbolic link. The resolved results
    // below must be compared with the resolved name, the unresolved one with the name as given.
    std::string real = fs::canonical(dir).string();
    globals.dvi_file.dirname = dir.string() + "/sub/";
    // "file:" goes, "../paper" is put after ".../sub/", ".dvi" is added, and resolving then
    // removes "sub/..". The file paper.dvi is never created: its directory is enough. With false
    // as the last argument the ".." stays in the text.
    EXPECT_EQ(expand_filename_append_dvi("file:../paper", USE_DVI_PATH, true), real + "/paper.dvi");
    EXPECT_EQ(expand_filename_append_dvi("../paper", USE_DVI_PATH, false), dir.string() + "/sub/../paper.dvi");
    // A directory that does not exist cannot be resolved: the name stays as expanded.
    EXPECT_EQ(expand_filename_append_dvi("/no/such/dir/p", USE_DVI_PATH, true), "/no/such/dir/p.dvi");
    fs::remove_all(dir);
}

// A relative name1 with a slash is read from the prefix, which ends in a slash. So
// "../common/defs.tex" uses up "thesis/" and matches "/home/u/common/defs.tex". Either side may
// lack ".tex", and two equal relative names match without the prefix.
TEST(SrcCompareFilenames, Table) {
    const char *prefix = "/home/u/thesis/";
    struct {
        const char *name1, *name2;
        bool same;
    } cases[] = {
        {"chap1.tex", "chap1", true},                       // base names only
        {"chap1", "/elsewhere/chap1.tex", true},            // no "/" in name1: base names
        {"sub/chap1.tex", "chap1.tex", true},               // no "/" in name2: base names
        {"sub/chap1.tex", "/home/u/thesis/sub/chap1.tex", true},
        {"./sub//chap1.tex", "/home/u/thesis/sub/chap1.tex", true},
        {"x/../sub/chap1", "/home/u/thesis/sub/chap1.tex", true},
        {"../common/defs.tex", "/home/u/common/defs.tex", true}, // ".." reaches into the prefix
        {"../common/defs.tex", "/home/u/thesis/common/defs.tex", false},
        {"sub/chap1.tex", "/home/u/other/sub/chap1.tex", false},
        {"sub/chap1.tex", "/x/home/u/thesis/sub/chap1.tex", false}, // the prefix must be used up too
        {"sub/chap1.tex", "other/sub/chap1.tex", false},
        {"sub/chap1.tex", "sub/chap1.tex", true},
        {"/abs/sub/c.tex", "/abs/sub/c.tex", true},           // absolute: no prefix
        {"/abs/./sub/c.tex", "/abs/sub/c", true},
        {"/abs/sub/c.tex", "/home/u/thesis/abs/sub/c.tex", false},
        {"sub/chap1.tex", "/home/u/thesis/sub/chap2.tex", false},
    };
    for (auto c : cases)
        EXPECT_EQ(src_compare_filenames(c.name1, static_cast<int>(std::strlen(c.name1)), c.name2, prefix,
                                        static_cast<int>(std::strlen(prefix))),
                  c.same)
            << c.name1 << " vs " << c.name2;
}

TEST(SrcCompareFilenames, OnlyTheGivenLengthOfName1Counts) {
    const char special[] = "sub/chap1.tex 120 more";
    // "sub/chap1.tex" is 13 characters long, so the rest of the special is not looked at. With 12
    // the name would be "sub/chap1.te", which matches nothing here.
    EXPECT_TRUE(src_compare_filenames(special, 13, "/p/sub/chap1.tex", "/p/", 3));
    EXPECT_FALSE(src_compare_filenames(special, 12, "/p/sub/chap1.tex", "/p/", 3));
}

} // namespace
