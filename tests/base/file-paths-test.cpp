// Finding files, home directories, canonical paths, the DVI file's name,
// copying and big-endian integers.
#include "base/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include <kpathsea/progname.h>

#include "base/globals.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that is destroyed at the end of the statement, so the text is in the
// file before the function returns.
void write_file(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch tree, entered as the current directory for the test.
class Paths : public testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        saved_cwd_ = fs::current_path();
        saved_dirname_ = globals.dvi_file.dirname;
        saved_name_ = globals.dvi_name;
        if (const char *home = std::getenv("HOME"))
            saved_home_ = home;
        // Resolved first, because the temporary directory may be a symbolic link and the tests
        // compare many results as exact strings. The process number keeps test programs running at
        // the same time apart.
        root_ = fs::canonical(fs::temp_directory_path()) / ("pemu-paths-" + std::to_string(getpid()));
        fs::create_directories(root_ / "dvidir");
        fs::create_directories(root_ / "cwd");
        fs::create_directories(root_ / "kpse");
        fs::create_directories(root_ / "real" / "sub");
        fs::create_symlink(root_ / "real", root_ / "link");
        fs::current_path(root_ / "cwd");
        // The name of the DVI directory ends in a slash, since file names are put straight after
        // it.
        globals.dvi_file.dirname = (root_ / "dvidir").string() + "/";
    }
    // The current directory is left before the tree that holds it is removed. HOME is put back
    // only if it was set at the start.
    void TearDown() override {
        fs::current_path(saved_cwd_);
        globals.dvi_file.dirname = saved_dirname_;
        globals.dvi_name = saved_name_;
        if (saved_home_)
            setenv("HOME", saved_home_->c_str(), 1);
        fs::remove_all(root_);
    }
    fs::path root_, saved_cwd_;
    std::string saved_dirname_, saved_name_;
    std::optional<std::string> saved_home_;
};

TEST_F(Paths, FindFileSearchOrder) {
    // The two copies of both.tex differ in length, 10 bytes against 6, so the size check below
    // also shows that the stat data belongs to the file that was found.
    write_file(root_ / "dvidir" / "both.tex", "in dvi dir");
    write_file(root_ / "cwd" / "both.tex", "in cwd");
    write_file(root_ / "cwd" / "cwd-only.tex", "12345");
    write_file(root_ / "kpse" / "kpse-only.tex", "k");
    // Must be set before the first search, because kpathsea works out the path of a format once
    // and then keeps it.
    setenv("TEXINPUTS", (root_ / "kpse").c_str(), 1);
    // kpathsea finds its files from the location of the program, and the link in /proc gives that
    // without the arguments of main.
    kpse_set_program_name(fs::read_symlink("/proc/self/exe").c_str(), "pemu");

    struct {
        std::string name;
        std::optional<fs::path> found;
    } cases[] = {
        {(root_ / "cwd" / "both.tex").string(), root_ / "cwd" / "both.tex"},
        {(root_ / "nowhere.tex").string(), std::nullopt},
        {"both.tex", root_ / "dvidir" / "both.tex"}, // the DVI file's directory first
        {"cwd-only.tex", root_ / "cwd" / "cwd-only.tex"},
        {"kpse-only.tex", root_ / "kpse" / "kpse-only.tex"},
        {"nowhere.tex", std::nullopt},
    };
    for (const auto &c : cases) {
        struct stat st = {};
        std::optional<std::string> got = find_file(c.name.c_str(), &st, kpse_tex_format);
        // Stops the test when only one side has a value, so that neither is dereferenced empty
        // below.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(fs::canonical(*got), fs::canonical(*c.found)) << c.name;
            EXPECT_EQ(st.st_size, static_cast<off_t>(fs::file_size(*c.found))) << c.name;
        }
    }
    // The file in the current directory comes back absolute.
    EXPECT_EQ(find_file("cwd-only.tex", nullptr, kpse_tex_format), (root_ / "cwd" / "cwd-only.tex").string());
    unsetenv("TEXINPUTS");
}

TEST_F(Paths, ExpandHomedir) {
    setenv("HOME", "/home/someone", 1);
    // Root's home is asked of the password database, as it is not the same on every system.
    struct passwd *root_entry = getpwnam("root");
    ASSERT_NE(root_entry, nullptr);
    // Copied at once: getpwnam returns static storage, which a later lookup may overwrite.
    std::string root_home = root_entry->pw_dir;
    struct {
        const char *in;
        std::optional<std::string> out;
    } cases[] = {
        {"~", "/home/someone"},
        {"~/", "/home/someone/"},
        {"~/papers/a.dvi", "/home/someone/papers/a.dvi"},
        {"/abs/~x", "/abs/~x"},
        {"rel/x", "rel/x"},
        {"", ""},
        {"~root/x.dvi", root_home + "/x.dvi"},
        {"~root", std::nullopt}, // a user name needs its "/"
        {nullptr, std::nullopt},
    };
    for (auto c : cases)
        EXPECT_EQ(expand_homedir(c.in), c.out) << (c.in ? c.in : "(null)");

    testing::internal::CaptureStderr();
    // An unknown user gives a message as well as nullopt, unlike "~root" without its slash, which
    // is not looked up as a home.
    std::optional<std::string> unknown = expand_homedir("~no-such-user-pemu/x");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unknown, std::nullopt);
    EXPECT_NE(err.find("pemu: Error: getpwnam failed: "), std::string::npos) << err;

    // Without HOME the password entry of the current user decides. TearDown puts the variable
    // back.
    unsetenv("HOME");
    struct passwd *me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(expand_homedir("~/x"), std::string(me->pw_dir) + "/x");
}

// Links are followed before ".." is applied, so "link/sub/.." is the real directory. Only the last
// component may be missing: "link/new.dvi" resolves, "missing/x" does not, and neither does a path
// that goes through a plain file.
TEST_F(Paths, MyRealpath) {
    write_file(root_ / "real" / "file.txt", "x");
    fs::path real = root_ / "real";
    struct {
        std::string in;
        std::optional<fs::path> out;
    } cases[] = {
        {(root_ / "link").string(), real},
        {(root_ / "link" / "sub").string(), real / "sub"},
        {(root_ / "link" / "sub" / "..").string(), real},
        {(root_ / "link" / "file.txt").string(), real / "file.txt"},
        {(root_ / "link" / "new.dvi").string(), real / "new.dvi"}, // the last component need not exist
        {(root_ / "link" / "." / "sub" / "").string(), real / "sub"},
        {"../link/new.dvi", real / "new.dvi"},
        {"new.dvi", root_ / "cwd" / "new.dvi"},
        {"/", fs::path("/")},
        {(root_ / "missing" / "x").string(), std::nullopt},
        {(root_ / "real" / "file.txt" / "x").string(), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        std::optional<std::string> got = my_realpath(c.in);
        EXPECT_EQ(got, c.out ? std::optional<std::string>(c.out->string()) : std::nullopt) << c.in;
        // Checked after failures too, since relative names in later cases depend on the current
        // directory.
        EXPECT_EQ(fs::current_path(), root_ / "cwd") << "left in another directory by " << c.in;
    }
}

TEST_F(Paths, MyRealpathHasNoLengthLimit) {
    fs::path deep = root_ / "real";
    fs::path through_link = root_ / "link";
    for (int i = 0; i < 12; ++i) {
        // Twelve components of 60 characters, each with its slash, add 732 characters to the root,
        // while each one stays within the usual limit of 255 for a single name.
        std::string component(60, static_cast<char>('a' + i));
        deep /= component;
        through_link /= component;
    }
    fs::create_directories(deep);
    ASSERT_GT(through_link.string().size(), 700u);
    EXPECT_EQ(my_realpath((through_link / "paper.dvi").string()), (deep / "paper.dvi").string());
}

TEST_F(Paths, SetDviName) {
    // Entered through the link, yet the names below lie under "real". The name loses "file:", is
    // put after the current directory, gets ".dvi" and is then resolved, although paper.dvi does
    // not exist.
    fs::current_path(root_ / "link");
    set_dvi_name_expand("file:sub/paper");
    EXPECT_EQ(globals.dvi_name, (root_ / "real" / "sub" / "paper.dvi").string());
    EXPECT_EQ(globals.dvi_file.dirname, (root_ / "real" / "sub").string() + "/");
    // The length counts the final slash, so "/x/y/" below gives 5.
    EXPECT_EQ(globals.dvi_file.dirlen, static_cast<int>(globals.dvi_file.dirname.size()));

    // This one takes the name as it stands: nothing is expanded or resolved, and the directory
    // need not exist.
    set_dvi_name("/x/y/z.dvi");
    EXPECT_EQ(globals.dvi_name, "/x/y/z.dvi");
    EXPECT_EQ(globals.dvi_file.dirname, "/x/y/");
    EXPECT_EQ(globals.dvi_file.dirlen, 5);
}

TEST_F(Paths, CopyFile) {
    std::string data;
    // Steps of 7 reach all 256 byte values, because 7 and 256 have no common factor. A copy that
    // stopped at a null or changed line ends would show.
    for (int i = 0; i < 10000; ++i)
        data += static_cast<char>(i * 7);
    write_file(root_ / "src.bin", data);
    EXPECT_TRUE(copy_file((root_ / "src.bin").c_str(), (root_ / "dst.bin").c_str()));
    EXPECT_EQ(read_file(root_ / "dst.bin"), data);

    struct {
        std::string from, to, message;
    } failures[] = {
        {(root_ / "none.bin").string(), (root_ / "x.bin").string(),
         "pemu: Error: opening " + (root_ / "none.bin").string() + " for reading failed: No such file or directory"},
        {(root_ / "src.bin").string(), (root_ / "no" / "dir" / "x.bin").string(),
         "pemu: Error: opening " + (root_ / "no/dir/x.bin").string() + " for writing failed: No such file or directory"},
        // The data only reaches the device when the file is closed.
        {(root_ / "src.bin").string(), "/dev/full", ""},
    };
    for (const auto &f : failures) {
        testing::internal::CaptureStderr();
        bool copied = copy_file(f.from.c_str(), f.to.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(copied) << f.from << " -> " << f.to;
        EXPECT_NE(err.find(f.message), std::string::npos) << err;
    }
}

TEST(CopyFp, ShortWriteFails) {
    char in_data[] = "some data to copy";
    // The size leaves out the terminating null, so only the text itself is offered for copying.
    FILE *in = fmemopen(in_data, sizeof in_data - 1, "r");
    // Writing to a stream opened for reading fails at once, whatever the device would accept.
    FILE *read_only = std::fopen("/dev/null", "r");
    EXPECT_FALSE(copy_fp(in, read_only));
    std::fclose(in);
    std::fclose(read_only);
}

// Both functions read the same bytes, first byte highest; get_lbytes also takes the top bit of the
// first byte as the sign. So ff fe is 65534, or 65534 - 65536 = -2, while 01 02 03 has that bit
// clear and gives the same number twice.
TEST(GetBytes, BigEndian) {
    struct {
        std::vector<unsigned char> bytes;
        int n;
        unsigned long as_unsigned;
        long as_signed;
    } cases[] = {
        {{0xff, 0xfe}, 2, 65534, -2},
        {{0x7f}, 1, 127, 127},
        {{0x80}, 1, 128, -128},
        {{0x01, 0x02, 0x03}, 3, 0x010203, 0x010203},
        {{0xff, 0xff, 0xff}, 3, 0xffffff, -1},
        {{0x80, 0x00, 0x00, 0x00}, 4, 0x80000000ul, -2147483648l},
        {{0x12, 0x34, 0x56, 0x78}, 4, 0x12345678ul, 0x12345678l},
    };
    for (auto &c : cases) {
        FILE *fp = fmemopen(c.bytes.data(), c.bytes.size(), "rb");
        EXPECT_EQ(get_bytes(fp, c.n), c.as_unsigned);
        // The first call used up the bytes, and the second must see them from the start.
        std::rewind(fp);
        EXPECT_EQ(get_lbytes(fp, c.n), c.as_signed);
        std::fclose(fp);
    }
}

} // namespace
