// Temporary files in the current directory, their clean-up, and the up-to-date test.
#include "figlabel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

figlabel_globals globals;

namespace {

// What TeX leaves beside its input under the job name.
constexpr const char *tex_by_products[] = {".log", ".dvi", ".aux", ".pdf", ".toc", ".idx",
                                           ".ent", ".out", ".nav", ".snm", ".tui"};

bool earlier(const timespec &a, const timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

// A missing figure file leaves nothing to translate, whatever the label file is.
bool output_is_current(const std::string &zqfile, const std::string &zqxfile) {
    struct stat figure, labels;
    if (stat(zqfile.c_str(), &figure) != 0) return true;
    if (stat(zqxfile.c_str(), &labels) != 0) return false;
    return earlier(figure.st_mtim, labels.st_mtim);
}

bool make_temp_base() {
    char name[] = "zqXXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    globals.base = name;
    globals.tex_file = globals.base + ".tex";
    globals.err_file = globals.base + ".err";
    return true;
}

// Never follows a planted symlink and never reuses a file someone else made.
int create_exclusive(const std::string &name) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int open_or_die(const std::string &name, bool for_writing) {
    int fd = for_writing ? create_exclusive(name) : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::fprintf(stderr, for_writing ? "Cannot open %s for writing.\n" : "Cannot open %s for reading.\n",
                 name.c_str());
    finish(1);
}

// rename() replaces a symlink at the target instead of writing through it.
void rename_traced(const std::string &from, const std::string &to) {
    if (globals.debug) std::fprintf(stderr, "%s: renaming %s to %s\n", globals.progname, from.c_str(), to.c_str());
    std::rename(from.c_str(), to.c_str());
}

void remove_file(const std::string &name) {
    if (!name.empty()) unlink(name.c_str());
}

void unique_fd::reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool copy_into(int to, int from) {
    char buffer[8192];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, got - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

// Removes by name only what this run made, so that no other file can be caught.
void cleanup_temp_files() {
    if (globals.base.empty()) return;
    if (!globals.debug) {
        for (const auto *name : {&globals.tex_file, &globals.troff_input, &globals.stage_tmp, &globals.stage_t,
                                 &globals.err_file, &globals.tex_log})
            remove_file(*name);
        if (globals.tex_started)
            for (const char *extension : tex_by_products) remove_file(globals.base + extension);
    }
    remove_file(globals.base);
    globals.base.clear();
}

[[noreturn]] void finish(int status) {
    cleanup_temp_files();
    std::fflush(stdout);
    std::exit(status);
}

[[noreturn]] void try_help_and_exit() {
    std::fprintf(stderr, "Try `%s --help' for more information.\n", globals.progname);
    finish(1);
}
