// What the loader's unit tests share: settings of a 600 dpi viewer on A4
// paper, a scratch directory that is also TMPDIR, and files in it.
#ifndef PEMU_TESTS_DVI_TEST_ENV_H
#define PEMU_TESTS_DVI_TEST_ENV_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/dvi-init.h"
#include "dvi/paper-size.h"
#include "tests/dvi/dvi-bytes.h"

namespace dvitest {

namespace fs = std::filesystem;

// One scratch directory, which is also TMPDIR, for a test program and the
// copies of it that death tests start: the temporary-file template is fixed
// at the first temporary file a process makes.
inline const fs::path &scratch_dir() {
    struct scratch {
        fs::path dir;
        bool owned = false; // only the process that made it removes it
        scratch() = default;
        scratch(scratch &&o) noexcept : dir(std::move(o.dir)), owned(std::exchange(o.owned, false)) {}
        ~scratch() {
            std::error_code ec;
            if (owned)
                fs::remove_all(dir, ec);
        }
    };
    static const scratch s = [] {
        scratch made;
        if (const char *inherited = std::getenv("PEMU_DVI_TEST_DIR")) {
            made.dir = inherited;
            return made;
        }
        std::string tmpl = (fs::temp_directory_path() / "dvi-test-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        made.dir = tmpl;
        made.owned = true;
        setenv("PEMU_DVI_TEST_DIR", made.dir.c_str(), 1);
        setenv("TMPDIR", made.dir.c_str(), 1);
        return made;
    }();
    return s.dir;
}

// The temporary copies in the scratch directory.
// The temporary folders of the viewer in TMPDIR, and the files in them.
inline std::vector<fs::path> temp_folders() {
    std::vector<fs::path> found;
    for (const auto &e : fs::directory_iterator(scratch_dir()))
        if (e.path().filename().string().rfind("pemu-", 0) == 0)
            found.push_back(e.path());
    return found;
}

inline std::vector<fs::path> temp_copies() {
    std::vector<fs::path> found;
    for (const fs::path &folder : temp_folders())
        for (const auto &e : fs::directory_iterator(folder))
            found.push_back(e.path());
    return found;
}

class loader_test : public testing::Test {
protected:
    void SetUp() override {
        scratch_dir();
        globals.program_name = "pemu";
        resource.pixels_per_inch = 600;
        resource.xoffset_int = 600;
        resource.yoffset_int = 600;
        resource.use_temp_fp = True;
        resource.watch_file = 0;
        resource.hush_stdout = False;
        resource.expert_mode = 0;
        page_win.shrinkfactor = 1;
        ASSERT_TRUE(set_paper_type("a4"));
        dir_ = scratch_dir() / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        close_dvi_file();
        globals.dvi_file.bak_fp = nullptr;
        remove_temp_dvi();
        globals.ev.flags = 0;
        fs::remove_all(dir_);
    }

    std::string file(const std::string &name, const bytes &b) {
        std::string path = (dir_ / name).string();
        write_file(path, b);
        return path;
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

} // namespace dvitest

#endif
