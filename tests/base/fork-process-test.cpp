// The child starter: what a failing child shows, the error pipe, and the
// state children start in.
// GoogleTest first: the X headers define None.
#include <gtest/gtest.h>

#include "base/fork-process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/globals.h"

namespace {

namespace fs = std::filesystem;

// The popups are compared byte for byte, so this must be exactly the text that the program shows.
constexpr const char *help_text =
    "Pemu tries to collect all messages from STDERR. When no useful error message is available "
    "(e.g. because the program has written to STDOUT instead), try to run the command again from "
    "the command line to find out what the problem was.";

// Compares addresses and never reads through watch, so it can also be asked about a record that
// has already been freed.
bool watched(const io_rec *watch) {
    for (io_rec *ip = io_recs; ip != nullptr; ip = ip->next)
        if (ip == watch)
            return true;
    return false;
}

// Does what the event loop does until the child has ended: runs the error
// watch's read procedure when its pipe is readable. Returns the wait status,
// or -1 after the time-out.
int run_loop_until_exit(child_rec *child, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    // The descriptor becomes readable when the child ends, which wakes poll without delay. If the
    // kernel has no such call it is -1, which poll skips, and the short wait below takes over.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // This reaps the child, so its status can be had only once and must be returned from here.
        // Text may still be in the pipe at that moment; this loop does not wait for its end.
        pid_t done = waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid) {
            if (pidfd >= 0)
                close(pidfd);
            return status;
        }
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {-1, POLLIN, 0}};
        io_rec *watch = child->io;
        if (watch != nullptr && watched(watch))
            fds[1].fd = watch->fd;
        // Without a process descriptor, wake up now and then to ask waitpid.
        int wait_ms = pidfd >= 0 ? 1000 : 10;
        // POLLHUP counts as well, because a pipe that is empty and closed by its writers may
        // report nothing else, and the read procedure has to run to notice the end. Without a
        // watch the second entry stays -1 and reports no events, so watch is not followed when
        // null.
        if (poll(fds, 2, wait_ms) > 0 && (fds[1].revents & (POLLIN | POLLHUP)))
            watch->read_proc(watch->fd);
    }
    if (pidfd >= 0)
        close(pidfd);
    return -1;
}

// Reaps the child and runs its completion procedure as the loop's child
// handler does; returns what the popups wrote.
std::string finish(child_rec *child, int *status_out = nullptr) {
    int status = run_loop_until_exit(child);
    EXPECT_NE(status, -1) << "child " << child->name << " did not end";
    if (status_out)
        *status_out = status;
    // Off the list before its procedure runs, because the procedure may delete the record, as
    // capture_child does. The caller must not use child after finish returns.
    unregister_child(child);
    // Starts only now, so that the result holds what the completion procedure wrote and nothing
    // from the loop before it.
    testing::internal::CaptureStderr();
    child->proc(status, child);
    return testing::internal::GetCapturedStderr();
}

child_rec *start(const std::string &program, bool redirect_stdout, const std::vector<std::string> &argv,
                 const std::string &directory = "", child_exit_proc proc = nullptr, void *data = nullptr) {
    // A new child is put at the head of the list. The head must therefore have changed, and it is
    // the record to return.
    child_rec *before = child_recs;
    EXPECT_TRUE(fork_process(program, redirect_stdout, directory, proc, data, argv));
    EXPECT_NE(child_recs, before);
    return child_recs;
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// The command is the arguments joined by single spaces, without quotes, so a script given to "sh
// -c" appears bare. The text keeps its own line end, and a blank line follows it.
std::string warning(const std::string &command, int code, const std::string &text) {
    return "\nPemu Warning:\nCommand \"" + command + "\" exited with error code " + std::to_string(code) + "\n" +
           text + "\n\n---------- helptext ----------\n" + help_text + "\n---------- end of helptext ----------\n";
}

class ForkProcess : public testing::Test {
protected:
    void SetUp() override {
        globals.program_name = "pemu";
        // One case compares the output of pwd with this name, so it must hold no symbolic links.
        dir_ = fs::canonical(fs::temp_directory_path()) / ("pemu-fork-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Only an exit with a code other than 0 brings a popup; a signal does not. A program or directory
// that cannot be used is reported from inside the child with code 127, through the same pipe as
// the messages of a program that did start.
TEST_F(ForkProcess, WhatAChildShowsWhenItEnds) {
    std::string dir = dir_.string();
    struct {
        const char *what;
        std::string program;
        bool redirect_stdout;
        std::vector<std::string> argv;
        std::string directory;
        std::string popups; // exactly what the popups print
    } cases[] = {
        {"failure with a message", "sh", false, {"sh", "-c", "echo bad option >&2; exit 2"}, "",
         warning("sh -c echo bad option >&2; exit 2", 2, "bad option\n")},
        {"success says nothing", "sh", false, {"sh", "-c", "echo chatter >&2; exit 0"}, "", ""},
        {"killed by a signal says nothing", "sh", false, {"sh", "-c", "echo dying >&2; kill -KILL $$"}, "", ""},
        {"percent signs shown as written", "sh", false, {"sh", "-c", "printf '50%% %%s %%n\\n' >&2; exit 1"}, "",
         warning("sh -c printf '50%% %%s %%n\\n' >&2; exit 1", 1, "50% %s %n\n")},
        {"standard output with redirect_stdout", "sh", true, {"sh", "-c", "echo to stdout; exit 3"}, "",
         warning("sh -c echo to stdout; exit 3", 3, "to stdout\n")},
        {"runs in the directory", "sh", false, {"sh", "-c", "pwd >&2; exit 4"}, dir,
         warning("sh -c pwd >&2; exit 4", 4, dir + "\n")},
        {"a program that cannot be run", "/nonexistent/pemu-viewer", false, {"/nonexistent/pemu-viewer", "x"}, "",
         warning("/nonexistent/pemu-viewer x", 127, "/nonexistent/pemu-viewer: No such file or directory\n")},
        {"a directory that does not exist", "sh", false, {"sh", "-c", "exit 0"}, dir + "/gone",
         warning("sh -c exit 0", 127, dir + "/gone: No such file or directory\n")},
        {"no output at all", "false", false, {"false"}, "", warning("false", 1, "")},
    };
    for (const auto &c : cases) {
        child_rec *child = start(c.program, c.redirect_stdout, c.argv, c.directory);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->killable) << c.what;
        EXPECT_GT(child->pid, 0) << c.what;
        // Kept because the child record may be gone after finish. From then on the pointer serves
        // only for comparison and the descriptor only as a number.
        io_rec *watch = child->io;
        ASSERT_NE(watch, nullptr) << c.what;
        int fd = watch->fd;
        EXPECT_TRUE(watched(watch)) << c.what << ": the pipe is drained while the child runs";
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.what << ": later children would inherit it";

        std::string popups = finish(child);
        EXPECT_EQ(popups, c.popups) << c.what;
        EXPECT_LE(count(popups, "Pemu Warning:"), 1u) << c.what;
        EXPECT_FALSE(watched(watch)) << c.what;
        // fcntl fails only if the number is no longer in use, which shows that the descriptor was
        // really closed and not just taken off the watch list.
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << c.what << ": the error pipe stays open";
    }
}

TEST_F(ForkProcess, ChildWithoutNameShowsItsTextOrAnUnknownError) {
    struct {
        const char *script;
        std::string popup;
    } cases[] = {
        {"echo plain words >&2; exit 1", "\nPemu Warning:\nplain words\n\n"},
        {"exit 1", "\nPemu Warning:\nAn unknown error occurred\n"},
    };
    for (const auto &c : cases) {
        child_rec *child = start("sh", false, {"sh", "-c", c.script});
        // The name is looked at when the child ends, so clearing it after the start is early
        // enough. The popup then has no command line and no help text, and a fixed sentence stands
        // in when the child wrote nothing.
        child->name.clear();
        EXPECT_EQ(finish(child), c.popup) << c.script;
    }
}

TEST_F(ForkProcess, LargeErrorOutputNeverBlocks) {
    // The same 204800 bytes that the script writes, well over the 65536 that a Linux pipe holds by
    // default. The child could not finish unless the loop emptied the pipe while it runs.
    const size_t size = 200 * 1024;
    child_rec *child = start("sh", false, {"sh", "-c", "head -c 204800 /dev/zero | tr '\\0' x >&2; exit 5"});
    // The read procedure relies on this to stop when the pipe is empty for the moment.
    EXPECT_NE(fcntl(child->io->fd, F_GETFL) & O_NONBLOCK, 0);
    std::string popups = finish(child);
    EXPECT_EQ(count(popups, "Pemu Warning:"), 1u);
    EXPECT_NE(popups.find("exited with error code 5\n" + std::string(size, 'x') + "\n\n"), std::string::npos)
        << popups.size() << " bytes shown";
}

TEST_F(ForkProcess, ReadProcedureReturnsOnAnIdlePipe) {
    // With exec the shell becomes the sleep, so the signal below ends the one process that holds
    // the pipe. Otherwise a sleep left behind could keep it open.
    child_rec *child = start("sh", false, {"sh", "-c", "exec sleep 60"});
    // Nothing to read yet: the procedure must return at once, not wait for the child.
    child->io->read_proc(child->io->fd);
    EXPECT_TRUE(watched(child->io));
    kill(child->pid, SIGKILL);
    EXPECT_EQ(finish(child), "");
}

struct captured {
    bool called = false;
    int status = 0;
    std::string text;
};

// Owns the child from here on. The text must be read before the pipe is closed, and the pipe
// closed before the record that leads to it is deleted. The data points to a variable of the test,
// which has to outlive finish.
void capture_child(int status, child_rec *child) {
    auto *out = static_cast<captured *>(child->data);
    out->called = true;
    out->status = status;
    out->text = read_child_error(child->io->fd);
    close_child_error(child->io);
    delete child;
}

TEST_F(ForkProcess, OwnCompletionProcedureGetsDataAndText) {
    captured result;
    child_rec *child = start("sh", true, {"sh", "-c", "echo out; echo err >&2; exit 0"}, "", capture_child, &result);
    EXPECT_EQ(child->data, &result);
    int status = 0;
    finish(child, &status);
    EXPECT_TRUE(result.called);
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
    // Both streams go into one pipe, so the lines arrive in the order in which they were written.
    // They arrive even though the status is 0, as it is up to the procedure what to do with them.
    EXPECT_EQ(result.text, "out\nerr\n");
}

// Children must not inherit the viewer's blocked signals (the child handler
// may start one while signals are blocked) nor its ignored SIGPIPE.
TEST_F(ForkProcess, ChildrenStartWithCleanSignalState) {
    sigset_t blocked, saved_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGCHLD);
    // Done before the start, so that the child inherits this mask unless the starter resets it.
    sigprocmask(SIG_BLOCK, &blocked, &saved_mask);
    struct sigaction ignore = {}, saved_pipe;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_pipe);

    captured result;
    // grep is started directly and reads its own status, so no shell in between can change the
    // signals first.
    child_rec *child = start("grep", true, {"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, "", capture_child,
                             &result);
    // Both are restored before the first check that can end the test, so later tests are not
    // affected. The child is forked by now and keeps its own state.
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    sigaction(SIGPIPE, &saved_pipe, nullptr);
    finish(child);

    ASSERT_TRUE(result.called);
    // The kernel prints each mask in hexadecimal, with signal n at bit n - 1. A field that is
    // missing gives all ones, which makes both checks below fail.
    auto mask_of = [&](const std::string &name) -> unsigned long long {
        size_t pos = result.text.find(name + ":");
        if (pos == std::string::npos)
            return ~0ull;
        return std::stoull(result.text.substr(pos + name.size() + 1), nullptr, 16);
    };
    EXPECT_EQ(mask_of("SigBlk"), 0u) << result.text;
    // Only this bit is checked: SIGPIPE is 13 on Linux, so it is bit 12, or 0x1000. Other signals
    // may have been ignored already when the tests were started, and a child would inherit that.
    EXPECT_EQ(mask_of("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << result.text;
}

} // namespace
