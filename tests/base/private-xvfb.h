// A private X server for tests, on a display number of its own choosing.
#ifndef PEMU_TESTS_FRAME_PRIVATE_XVFB_H
#define PEMU_TESTS_FRAME_PRIVATE_XVFB_H

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

// Runs an Xvfb process for as long as a private_xvfb object lives, and makes a test skip or fail
// when none came up. The constructor gives Xvfb the write end of a pipe through -displayfd, reads
// the display number back and builds the name from it; the destructor terminates the process and
// reaps it. An empty name() is the sign of failure whichever step went wrong, so SKIP_WITHOUT_XVFB
// has to come before the server is used.
extern char **environ;

class private_xvfb {
  public:
    // screen: "WxHxD"; extra: further options (such as "-extension", "MIT-SHM").
    explicit private_xvfb(const char *screen = "640x480x24", std::vector<const char *> extra = {}) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // argv keeps only a pointer into this string, so it has to live until the spawn.
        std::string fd_arg = std::to_string(fds[1]);
        std::vector<const char *> argv = {"Xvfb", "-displayfd", fd_arg.c_str(), "-screen", "0", screen, "-nolisten", "tcp"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // A server outliving a test that aborted must not hold ctest's output pipe open.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv.data()), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With our copy of the write end open, a server that died early would give no end of file,
        // and the wait would last until the timeout.
        close(fds[1]);
        std::string number;
        struct pollfd pfd = {fds[0], POLLIN, 0};
        char c;
        // Reading "99" and a newline gives the name ":99". The ten seconds count anew for each
        // byte.
        while (pid_ > 0 && poll(&pfd, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~private_xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &name() const { return name_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// A test without its Xvfb skips; with CI=true it fails instead.
inline bool xvfb_required() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}
// A macro, because FAIL and GTEST_SKIP return from the function they stand in; that function must
// return void.
#define SKIP_WITHOUT_XVFB(server)                                                                            \
    do {                                                                                                       \
        if ((server).name().empty()) {                                                                         \
            if (xvfb_required())                                                                               \
                FAIL() << "Xvfb did not start (required with CI=true)";                                        \
            GTEST_SKIP() << "no Xvfb";                                                                         \
        }                                                                                                      \
    } while (0)
#endif
