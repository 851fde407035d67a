// The preferences database and its files, without a display: what is
// written, what is never overwritten, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <fstream>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/globals.h"
#include "base/resources.h"
#include "services/preferences.h"
#include "tests/base/child-run.h"

namespace fs = std::filesystem;

namespace {

// Runs the preferences code against a scratch home directory and checks the files it leaves there
// byte by byte, with their modes. The fixture points HOME and TMPDIR into a fresh directory and
// empties the database; a test then plants files, reads or stores entries in the shared prefs_db,
// saves, and looks at the result. A save with true writes .pemurc and takes in .pemurc.tmp, one
// with false writes .pemurc.tmp alone. Saves that must fail run in a child process, which inherits
// the stored entries and whose output is compared with the expected message.
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, closed at the end of its statement, so the text is on file before the
// mode changes. The explicit chmod makes the mode exact whatever the umask, and even 0000 can be
// asked for.
void write_file(const fs::path &p, const std::string &text, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << text;
    chmod(p.c_str(), mode);
}

// Lists one level only, hidden names included, so a temporary file left beside the preferences
// makes the comparison fail.
std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Files anywhere under dir: the viewer's own temporary folder stays until
// it exits, but must hold nothing once a save is over.
std::set<std::string> files_under(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory())
            names.insert(e.path().string());
    return names;
}

// Follows symlinks and keeps the permission bits together with the setuid, setgid and sticky bits,
// without the file type.
mode_t mode_of(const fs::path &p) {
    struct stat st;
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class PreferencesTest : public ::testing::Test {
protected:
    fs::path dir, home, tmp, pemurc;

    // The database and the resources are process-wide, so each test resets them here before it
    // gets its own directories.
    void SetUp() override {
        init_global_state();
        globals.program_name = "pemu";
        XrmInitialize();
        preferences_reset();
        resource.no_init_file = False;
        resource.remember_window_size = False;
        // mkdtemp writes the unique name over the X's in place, so dir can take the string only
        // after the call.
        std::string templ = ::testing::TempDir() + "pemu-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        home = dir / "home";
        tmp = dir / "tmp";
        fs::create_directories(home);
        fs::create_directories(tmp);
        // mkdtemp makes the directory with mode 0700. Children that give up root must still pass
        // through it to reach home and tmp, and must be able to create files in tmp.
        chmod(dir.c_str(), 0755);
        chmod(home.c_str(), 0755);
        chmod(tmp.c_str(), 01777);
        pemurc = home / ".pemurc";
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
    }

    void TearDown() override {
        // A test may have left home without write permission, and then its entries could not be
        // removed.
        chmod(home.c_str(), 0755);
        fs::remove_all(dir);
    }

    // Gives a file the save accepts as its own: the signature line, the header, then the entries,
    // each ending in a newline.
    std::string ours(const std::string &entries) {
        return pemurc_signature + std::string(pemurc_header) + entries;
    }
};

TEST_F(PreferencesTest, StoredSettingsAreWrittenBehindSignatureAndHeader) {
    store_preference(nullptr, "mouseMode", "%d", 0);
    store_preference(nullptr, "mouseMode", "%d", 1); // the later value holds
    // With the "-7" the formatted value is 302 characters long and has to come back uncut.
    std::string long_value(300, 'v');
    store_preference(nullptr, "longValue", "%s-%d", long_value.c_str(), 7);
    // The newline inside the value must be escaped in the file, or the second history line would
    // be read as an entry of its own.
    store_preference(nullptr, "fileHistory", "%s", "3 /home/u/a.dvi\n0 /tmp/b b.dvi");
    EXPECT_TRUE(save_user_preferences(true));
    std::string text = read_file(pemurc);
    // The signature is 57 bytes with its newline. The assertion ends the test on a shorter text,
    // for which substr(57) would throw.
    ASSERT_EQ(text.compare(0, 57, "!!! ~/.pemurc, used by pemu(1) to save user preferences.\n"), 0) << text;
    EXPECT_EQ(text.substr(57, std::strlen(pemurc_header)), pemurc_header);
    EXPECT_NE(text.find("\npemu.mouseMode:\t1\n"), std::string::npos) << text;
    EXPECT_EQ(mode_of(pemurc), 0600u);
    EXPECT_EQ(names_in(home), (std::set<std::string>{".pemurc"}));
    EXPECT_TRUE(files_under(tmp).empty());

    // What the file says comes back whole at the next start.
    XrmDestroyDatabase(prefs_db);
    // Without the null, the read below would merge into a database that is already freed.
    prefs_db = nullptr;
    read_user_preferences(nullptr, ".pemurc");
    auto entries = preference_entries(prefs_db);
    EXPECT_EQ(entries["pemu.longValue"], long_value + "-7");
    EXPECT_EQ(entries["pemu.fileHistory"], "3 /home/u/a.dvi\n0 /tmp/b b.dvi");
    EXPECT_EQ(entries["pemu.mouseMode"], "1");
}

TEST_F(PreferencesTest, EntriesReadAtStartAreWrittenBackWithTheFilesMode) {
    // Mode 0640 differs from the 0600 of a newly created file, so the check at the end shows that
    // the old mode was kept.
    write_file(pemurc, ours("pemu.unknownEntry:\tkept\n"), 0640);
    write_file(home / ".pemurc.tmp", "pemu.fromOthers:\t1\n", 0600);
    read_user_preferences(nullptr, ".pemurc");
    read_user_preferences(nullptr, ".pemurc.tmp");
    store_preference(nullptr, "useTeXPages", "%s", "True");
    EXPECT_TRUE(save_user_preferences(true));
    std::string text = read_file(pemurc);
    for (const char *line : {"\npemu.unknownEntry:\tkept\n", "\npemu.useTeXPages:\tTrue\n", "\npemu.fromOthers:\t1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(mode_of(pemurc), 0640u);
    // The full save took what the other instances left: theirs is gone.
    EXPECT_EQ(names_in(home), (std::set<std::string>{".pemurc"}));
}

TEST_F(PreferencesTest, TheExitPutsThisViewersChangesOverWhatOthersSavedMeanwhile) {
    write_file(pemurc, ours("pemu.postscript:\t1\npemu.shrinkFactor:\t3\npemu.gamma:\t1.0\n"), 0600);
    read_user_preferences(nullptr, ".pemurc");
    store_preference(nullptr, "mouseMode", "%d", 1);
    store_preference(nullptr, "gamma", "%s", "0.8");
    // Another viewer on this home quits first: it changed postscript and
    // gsAlpha, and its file no longer has shrinkFactor.
    write_file(pemurc, ours("pemu.postscript:\t0\npemu.gsAlpha:\tTrue\npemu.gamma:\t1.2\n"), 0600);
    EXPECT_TRUE(save_user_preferences(true));
    XrmDatabase saved = XrmGetFileDatabase(pemurc.c_str());
    // The other viewer's file is the base and only the entries stored here go over it: gamma
    // becomes 0.8 instead of 1.2. shrinkFactor was merely read at the start, so it does not come
    // back, and postscript keeps the other viewer's 0.
    EXPECT_EQ(preference_entries(saved), (std::map<std::string, std::string>{{"pemu.postscript", "0"},
                                                                              {"pemu.gsAlpha", "True"},
                                                                              {"pemu.gamma", "0.8"},
                                                                              {"pemu.mouseMode", "1"}}));
    XrmDestroyDatabase(saved);
    EXPECT_EQ(read_file(pemurc).compare(0, 57, pemurc_signature), 0);
    // This viewer never stored gsAlpha, so the lookup has to see what the other one saved.
    EXPECT_EQ(saved_preference("gsAlpha"), std::optional<std::string>("True"));
    EXPECT_EQ(saved_preference("noSuchEntry"), std::nullopt);
}

TEST_F(PreferencesTest, ForeignFilesAreNeverOverwritten) {
    std::string sig = pemurc_signature;
    std::string changed = sig;
    changed[20] = 'X';
    // One byte altered within the signature, the signature without its final newline, no signature
    // at all, and the signature moved by one byte. The match must be exact and at the start of the
    // file.
    const std::string cases[] = {changed + "pemu.a:\t1\n", sig.substr(0, 56), "pemu.shrinkFactor: 3\n",
                                 "!" + sig};
    for (const std::string &old : cases) {
        write_file(pemurc, old);
        write_file(home / ".pemurc.tmp", "pemu.other:\t2\n", 0600);
        store_preference(nullptr, "mouseMode", "%d", 1);
        // The refusal makes the save return false, unlike the failed writes in the next test,
        // which report an error and return true.
        child_result r = run_in_child([] { std::printf("%d", save_user_preferences(true)); });
        EXPECT_EQ(r.out, "0") << old;
        EXPECT_NE(r.err.find("The file `" + pemurc.string() +
                             "' was apparently not written by pemu(k). Please move or delete this file first, "
                             "then try to exit pemu again. "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(pemurc), old);
        // The side file must survive too, since its entries were not saved anywhere else.
        EXPECT_EQ(read_file(home / ".pemurc.tmp"), "pemu.other:\t2\n");
    }
    // An empty file is ours to replace.
    write_file(pemurc, "");
    EXPECT_TRUE(save_user_preferences(true));
    EXPECT_EQ(read_file(pemurc).compare(0, 57, pemurc_signature), 0);
}

TEST_F(PreferencesTest, AFailedWriteLeavesTheOldFileAndNothingBesideIt) {
    const std::string old = ours("pemu.old:\t1\n");
    struct failure {
        const char *what;
        std::function<void()> arrange;
        std::string message;
    } const failures[] = {
        {"file size limit",
         [] {
             // By default SIGXFSZ kills the process at the size limit; ignored, it lets the write
             // fail with "File too large". The 400-character history entry guarantees that the
             // limit of 300 bytes is passed.
             signal(SIGXFSZ, SIG_IGN);
             rlimit lim{300, 300};
             setrlimit(RLIMIT_FSIZE, &lim);
         },
         "pemu: Error: Could not save preferences!\nError writing to " + pemurc.string() + ": File too large\n"},
        {"read-only home",
         [this] {
             // The mode changes first, while the process still owns the directory. The group is
             // given up before the user, because setgid is no longer permitted after setuid.
             chmod(home.c_str(), 0555);
             // The superuser writes anywhere: the test is somebody else then.
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                 std::printf("no setuid");
         },
         "pemu: Error: Could not save preferences!\nOpening " + pemurc.string() +
             " for writing failed: Permission denied\n"},
    };
    for (const failure &f : failures) {
        write_file(pemurc, old, 0644);
        write_file(home / ".pemurc.tmp", "pemu.other:\t2\n", 0644);
        // The size limit and the changed user cannot be undone, so they are confined to the child.
        child_result r = run_in_child([&] {
            f.arrange();
            store_preference(nullptr, "fileHistory", "%s", std::string(400, 'h').c_str());
            std::printf("%d", save_user_preferences(true));
        });
        // The child's chmod acts on the real directory and outlasts it.
        chmod(home.c_str(), 0755);
        // A true result therefore does not mean that the file was written; the message on standard
        // error tells the two apart.
        EXPECT_EQ(r.out, "1") << f.what;
        EXPECT_EQ(r.err, f.message) << f.what;
        EXPECT_EQ(read_file(pemurc), old) << f.what;
        EXPECT_EQ(read_file(home / ".pemurc.tmp"), "pemu.other:\t2\n") << f.what;
        EXPECT_EQ(names_in(home), (std::set<std::string>{".pemurc", ".pemurc.tmp"})) << f.what;
        EXPECT_TRUE(files_under(tmp).empty()) << f.what;
    }
}

TEST_F(PreferencesTest, ASymlinkStaysASymlinkToTheNewFile) {
    fs::create_directories(dir / "real");
    write_file(dir / "real" / "prefs", ours("pemu.old:\t1\n"), 0600);
    // The relative target is resolved from home, where the link lies, and so leads to
    // dir/real/prefs.
    fs::create_symlink("../real/prefs", pemurc);
    read_user_preferences(nullptr, ".pemurc");
    store_preference(nullptr, "mouseMode", "%d", 1);
    EXPECT_TRUE(save_user_preferences(true));
    EXPECT_TRUE(fs::is_symlink(pemurc));
    EXPECT_EQ(fs::read_symlink(pemurc), "../real/prefs");
    std::string text = read_file(dir / "real" / "prefs");
    EXPECT_NE(text.find("\npemu.mouseMode:\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\npemu.old:\t1\n"), std::string::npos) << text;
    // Whatever the save creates on the way must be gone from the target's directory as well.
    EXPECT_EQ(names_in(dir / "real"), (std::set<std::string>{"prefs"}));
}

TEST_F(PreferencesTest, TheOtherInstancesFileHoldsTheEntriesAlone) {
    write_file(pemurc, ours("pemu.old:\t1\n"));
    store_preference(nullptr, "shrinkFactor", "%d", 4);
    XrmDatabase pending = nullptr;
    // Entries stored in a separate database stay out of prefs_db until they are merged.
    store_preference(&pending, "gamma", "%s", "1.5");
    EXPECT_EQ(preference_entries(prefs_db).count("pemu.gamma"), 0u);
    merge_preferences(pending);
    EXPECT_TRUE(save_user_preferences(false));
    std::string tmp_text = read_file(home / ".pemurc.tmp");
    // Signature and header lines begin with an exclamation mark; the side file has neither.
    EXPECT_EQ(tmp_text.find("!"), std::string::npos) << tmp_text;
    EXPECT_NE(tmp_text.find("pemu.gamma:\t1.5\n"), std::string::npos) << tmp_text;
    EXPECT_EQ(mode_of(home / ".pemurc.tmp"), 0600u);
    EXPECT_EQ(read_file(pemurc), ours("pemu.old:\t1\n"));

    // Another instance merges it over what it holds.
    XrmDestroyDatabase(prefs_db);
    prefs_db = nullptr;
    // Reading puts the file's values over those already held, so 4 replaces 2. At a full save it
    // is the other way round: stored changes win over the file.
    store_preference(nullptr, "shrinkFactor", "%d", 2);
    read_user_preferences(nullptr, ".pemurc.tmp");
    EXPECT_EQ(preference_entries(prefs_db)["pemu.shrinkFactor"], "4");
}

TEST_F(PreferencesTest, TheSideFileReplacesWhatWasPlantedUnderItsName) {
    write_file(home / "victim", "precious\n", 0600);
    // Writing through this link would destroy the victim file. The save must replace the link
    // itself with a regular file of mode 0600.
    fs::create_symlink("victim", home / ".pemurc.tmp");
    store_preference(nullptr, "shrinkFactor", "%d", 4);
    EXPECT_TRUE(save_user_preferences(false));
    EXPECT_EQ(read_file(home / "victim"), "precious\n");
    EXPECT_FALSE(fs::is_symlink(home / ".pemurc.tmp"));
    EXPECT_EQ(read_file(home / ".pemurc.tmp"), "pemu.shrinkFactor:\t4\n");
    EXPECT_EQ(mode_of(home / ".pemurc.tmp"), 0600u);
}

TEST_F(PreferencesTest, AnUnreadablePemurcIsReportedAsSuchOnce) {
    write_file(pemurc, ours("pemu.old:\t1\n"), 0000);
    child_result r = run_in_child([] {
        // Root reads any file: the check runs as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::_Exit(9);
        // This read meets the same permission error but must print nothing: the exact comparison
        // below allows one message, the one from the save.
        read_user_preferences(nullptr, ".pemurc");
        store_preference(nullptr, "shrinkFactor", "%d", 4);
        std::printf("%d", save_user_preferences(true));
    });
    EXPECT_EQ(r.out, "1");
    EXPECT_EQ(r.err, "pemu: Error: Could not save preferences!\nOpening " + pemurc.string() +
                         " for reading failed: Permission denied\n");
    // The unreadable file was neither replaced nor given another mode.
    EXPECT_EQ(mode_of(pemurc), 0u);
}

TEST_F(PreferencesTest, NothingIsWrittenWithoutPreferencesOrWithQ) {
    // With nothing to save, the call succeeds without creating a file.
    EXPECT_TRUE(save_user_preferences(true)); // nothing read or stored
    EXPECT_TRUE(names_in(home).empty());
    store_preference(nullptr, "mouseMode", "%d", 1);
    // The stored entry remains in memory, and the save still returns true.
    resource.no_init_file = True;
    EXPECT_TRUE(save_user_preferences(true));
    EXPECT_TRUE(names_in(home).empty());
    // Without a home, nothing is read or written either.
    resource.no_init_file = False;
    EXPECT_TRUE(expand_home_path(".pemurc").has_value());
    EXPECT_EQ(*expand_home_path(".pemurc"), pemurc.string());
    EXPECT_FALSE(expand_home_path(nullptr).has_value());
}

} // namespace
