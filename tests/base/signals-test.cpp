// Signal flags, their processors, and the child records.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/signals.h"
#include "tests/base/private-xvfb.h"

namespace {

using namespace std::chrono_literals;

// Tests how a signal handler records a flag in sig_flags and wakes the loop through a descriptor,
// and how serve_signal_flags later runs the processors for those flags. Child records are tried
// with real forked processes, registered in child_recs and reaped by do_sigchld; the io_recs list
// has a test of its own. Callbacks append to order, which shows the sequence they ran in. All of
// these are globals, so the Signals fixture clears the flags and order before each of its tests.
std::vector<std::string> order;

bool readable(int fd, int timeout_ms) {
    struct pollfd pfd = {fd, POLLIN, 0};
    return poll(&pfd, 1, timeout_ms) == 1;
}

class Signals : public ::testing::Test {
  protected:
    void SetUp() override {
        setup_sigalarm();
        setup_signal_handlers();
        set_timer_backend(default_timer_backend());
        // A wakeup left by an earlier test would make the descriptor readable before this test
        // raised anything, and the checks on waking would then prove nothing.
        drain_signal_wakeup();
        sig_flags = 0;
        globals.ev.flags = EV_IDLE;
        order.clear();
    }
    void TearDown() override {
        sig_flags = 0;
        globals.ev.flags = EV_IDLE;
    }
};

// Forks a child that ends at once with the code; returns once it has ended,
// without reaping it.
pid_t ended_child(int code) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(code);
    siginfo_t info;
    // WNOWAIT leaves a zombie, so a later do_sigchld is sure to find the status and no test
    // depends on timing.
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    return pid;
}

pid_t sleeping_child() {
    pid_t pid = fork();
    if (pid == 0) {
        reset_signals_for_child(); // else it would keep our flag handlers
        for (;;)
            pause();
    }
    return pid;
}

// ECHILD means that pid is no longer a child of ours. A running child gives 0, and a zombie gives
// its pid and is reaped by this very call; both count as false.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// rec has to stay the first member, because note_child casts the child_rec pointer it gets back to
// the whole noted_child. A status of -1 means that no callback has come yet.
struct noted_child {
    child_rec rec;
    int status = -1;
};

void note_child(int status, child_rec *cp) {
    reinterpret_cast<noted_child *>(cp)->status = status;
    order.push_back("child " + cp->name);
}

TEST_F(Signals, HandlerRecordsTheFlagAndWakesTheLoop) {
    // The handler has to bring this down to 1, so any other starting value would do.
    globals.ev.ctr = 70;
    kill(getpid(), SIGUSR1);
    EXPECT_TRUE(sig_flags & SF_USR);
    EXPECT_EQ(globals.ev.ctr, 1); // a page being drawn polls at once
    EXPECT_TRUE(readable(signal_wakeup_fd(), 0));
    serve_signal_flags();
    EXPECT_EQ(sig_flags, 0u);
    EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
}

// A loop nested in a processor waits while the signals are blocked; the
// wait mask lets a signal through, so the wait ends.
TEST_F(Signals, WaitEndsForASignalThatCameWhileBlocked) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old);
    kill(getpid(), SIGUSR1);
    EXPECT_EQ(sig_flags & SF_USR, 0u); // still pending
    struct pollfd pfd = {signal_wakeup_fd(), POLLIN, 0};
    // ppoll puts this mask in force for the wait alone, and the pending SIGUSR1 is delivered
    // there. Its return value is not looked at: a short wait and the recorded flag are what count,
    // against a limit of five seconds.
    sigset_t mask = wait_signal_mask();
    struct timespec limit = {5, 0};
    auto start = timer_clock::now();
    ppoll(&pfd, 1, &limit, &mask);
    EXPECT_LT(timer_clock::now() - start, 2s);
    EXPECT_TRUE(sig_flags & SF_USR);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(Signals, ProcessorsRunHighestFirstWithSignalsBlockedButNotSegv) {
    // Static, so that the lambda can reach them without a capture. Each starts as the opposite of
    // what is expected, so a timer that never ran fails the checks.
    static bool alrm_blocked = false, segv_blocked = true, reload_before_timer = true;
    timer_rec t;
    t.proc = [](timer_rec *) {
        sigset_t now;
        sigprocmask(SIG_BLOCK, nullptr, &now);
        alrm_blocked = sigismember(&now, SIGALRM);
        segv_blocked = sigismember(&now, SIGSEGV);
        reload_before_timer = globals.ev.flags & EV_RELOAD;
        order.push_back("timer");
    };
    // The timer is not raised by hand like the two flags below; a delay of 0 is enough for it to
    // run in the same pass.
    set_timer(&t, 0);
    noted_child c;
    c.rec.name = "c";
    c.rec.proc = note_child;
    c.rec.pid = ended_child(0);
    register_child(&c.rec);
    raise_signal_flag(SF_USR | SF_CHLD);
    serve_signal_flags();
    // The full sequence is child, timer, reload. The vector shows the first two, and the timer
    // finding EV_RELOAD still unset shows that SF_USR is served after it.
    EXPECT_EQ(order, (std::vector<std::string>{"child c", "timer"}));
    EXPECT_TRUE(alrm_blocked);
    // A fault inside a processor would end the process without running a handler if SIGSEGV were
    // blocked.
    EXPECT_FALSE(segv_blocked);
    EXPECT_FALSE(reload_before_timer);
    EXPECT_TRUE(globals.ev.flags & EV_RELOAD);
    EXPECT_EQ(sig_flags, 0u);
}

TEST_F(Signals, TerminateFlagEndsWithStatusZero) {
    // The signals go to the death test's own process. Both must only set the flag: if the first
    // had put the default action back, the second would end the process by signal, and
    // ExitedWithCode would not match.
    EXPECT_EXIT(
        {
            kill(getpid(), SIGTERM);
            kill(getpid(), SIGTERM);
            serve_signal_flags();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Signals, OnePassReapsEveryEndedChild) {
    pid_t stranger = ended_child(0); // no record: reaped all the same
    noted_child a, b;
    a.rec.name = "a";
    b.rec.name = "b";
    a.rec.proc = b.rec.proc = note_child;
    a.rec.pid = ended_child(3);
    b.rec.pid = ended_child(0);
    register_child(&a.rec);
    register_child(&b.rec);
    // Pending signals of one kind merge, so one SIGCHLD may stand for several children and a
    // single call has to reap all three. Only the two with a record reach order.
    do_sigchld();
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(WIFEXITED(a.status) && WEXITSTATUS(a.status) == 3);
    EXPECT_TRUE(WIFEXITED(b.status) && WEXITSTATUS(b.status) == 0);
    EXPECT_EQ(child_recs, nullptr);
    EXPECT_TRUE(reaped(a.rec.pid));
    EXPECT_TRUE(reaped(stranger));
}

TEST_F(Signals, RunningChildStaysRegistered) {
    noted_child c;
    c.rec.proc = note_child;
    c.rec.pid = sleeping_child();
    register_child(&c.rec);
    do_sigchld();
    EXPECT_EQ(child_recs, &c.rec);
    kill(c.rec.pid, SIGKILL);
    siginfo_t info;
    // SIGKILL need not have taken effect when kill() returns. Waiting here without reaping makes
    // sure that the next do_sigchld finds the child ended.
    waitid(P_PID, static_cast<id_t>(c.rec.pid), &info, WEXITED | WNOWAIT);
    do_sigchld();
    EXPECT_EQ(child_recs, nullptr);
    EXPECT_TRUE(WIFSIGNALED(c.status));
}

TEST_F(Signals, OnlyChildrenWithTheKillFlagAreKilledAtExit) {
    noted_child marked, browser;
    marked.rec.killable = true;
    marked.rec.pid = sleeping_child();
    // killable is left at its default here, which has to mean that the child survives.
    browser.rec.pid = sleeping_child();
    register_child(&marked.rec);
    register_child(&browser.rec);
    kill_children_at_exit();
    int status = 0;
    ASSERT_EQ(waitpid(marked.rec.pid, &status, 0), marked.rec.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(waitpid(browser.rec.pid, nullptr, WNOHANG), 0); // still running
    kill(browser.rec.pid, SIGKILL);
    waitpid(browser.rec.pid, nullptr, 0);
    // Both records live on this stack frame, so they must leave child_recs before the test
    // returns.
    unregister_child(&marked.rec);
    unregister_child(&browser.rec);
}

TEST_F(Signals, ChildStartsWithEmptyMaskAndDefaultDispositions) {
    // An ignored signal and a blocked mask both survive fork and exec, whereas exec itself resets
    // handlers. The child therefore has to undo them explicitly.
    signal(SIGPIPE, SIG_IGN);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigaddset(&block, SIGALRM);
    sigprocmask(SIG_BLOCK, &block, &old);
    pid_t pid = fork();
    if (pid == 0) {
        reset_signals_for_child();
        sigset_t now;
        sigprocmask(SIG_BLOCK, nullptr, &now);
        struct sigaction pipe_action, term_action;
        sigaction(SIGPIPE, nullptr, &pipe_action);
        sigaction(SIGTERM, nullptr, &term_action);
        bool ok = sigisemptyset(&now) && pipe_action.sa_handler == SIG_DFL && term_action.sa_handler == SIG_DFL;
        // A failed expectation in the child would not reach the parent's results, so the verdict
        // travels as the exit status. _exit also keeps the child from flushing output buffers
        // copied from the parent.
        _exit(ok ? 0 : 1);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    signal(SIGPIPE, SIG_DFL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WatchedDescriptors, AddTwiceKeepsOneEntryAndRemoveUnlinks) {
    io_rec a, b;
    set_io(&a);
    set_io(&b);
    // Linking a in a second time would make the list a ring, a to b to a, and the count below
    // would never end.
    set_io(&a);
    int n = 0;
    for (io_rec *p = io_recs; p != nullptr; p = p->next)
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(io_recs, &b); // newest first
    clear_io(&b);
    EXPECT_EQ(io_recs, &a);
    EXPECT_FALSE(io_watched(&b));
    clear_io(&a);
    EXPECT_EQ(io_recs, nullptr);
}

// Whether a process has ended or has a SIGKILL on its way: once kill()
// returned, one of the two shows in its status.
bool ended_or_killed(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
        return true; // gone
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0 && line.find_first_of("ZX", 6) != std::string::npos)
            return true;
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            // Signal n is bit n - 1 of this hexadecimal mask: SIGKILL is 9, so a mask of 100 means
            // that it is pending. The label and its colon take seven characters, and stoull skips
            // the tab.
            unsigned long long pending = std::stoull(line.substr(7), nullptr, 16);
            if (pending & (1ULL << (SIGKILL - 1)))
                return true;
        }
    }
    return false;
}

// Waits for a child (also an orphan handed to us as subreaper) for up to
// ten seconds; its wait status, or -1.
int status_within_ten_seconds(pid_t pid) {
    for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
        int status = 0;
        // An error counts as not yet, since an orphan becomes our child only after its parent has
        // ended.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        usleep(10000);
    }
    return -1;
}

// A question about unsaved preferences calls the exit off; the viewer goes
// on, and so must ghostscript and the print jobs. Only the exit that really
// happens kills them.
TEST(TerminateFlag, MarkedChildrenDieOnlyWhenTheExitHappens) {
    private_xvfb server;
    SKIP_WITHOUT_XVFB(server);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int pid_pipe[2];
    ASSERT_EQ(pipe(pid_pipe), 0);
    // The second exit is a real one, so the viewer needs a process of its own. Its status tells
    // how far it came: 2 without a display, 3 if the child was killed too early, 4 if the exit
    // never happened.
    pid_t viewer = fork();
    if (viewer == 0) {
        close(pid_pipe[0]);
        XtToolkitInitialize();
        XtAppContext app = XtCreateApplicationContext();
        int argc = 0;
        Display *dpy = XtOpenDisplay(app, server.name().c_str(), "pemu", "Pemu", nullptr, 0, &argc, nullptr);
        if (dpy == nullptr)
            _exit(2);
        G_display = dpy;
        G_app_context = app;
        globals.widgets.top_level = XtVaAppCreateShell("pemu", "Pemu", applicationShellWidgetClass, dpy,
                                                       XtNwidth, 50, XtNheight, 50, nullptr);
        XtRealizeWidget(globals.widgets.top_level);
        setup_sigalarm();
        setup_signal_handlers();
        static child_rec ghostscript;
        ghostscript.killable = true;
        ghostscript.pid = sleeping_child();
        register_child(&ghostscript);
        (void)!write(pid_pipe[1], &ghostscript.pid, sizeof ghostscript.pid);

        exit_procs.preferences_unapplied = [] { return true; };
        raise_signal_flag(SF_TERM);
        serve_signal_flags(); // the question comes up; the exit returns
        if (ended_or_killed(ghostscript.pid))
            _exit(3);
        exit_procs.preferences_unapplied = [] { return false; };
        raise_signal_flag(SF_TERM);
        serve_signal_flags(); // ends with status 0
        _exit(4);
    }
    // With this end open, a viewer that found no display would leave the read below waiting for
    // ever instead of at end of file.
    close(pid_pipe[1]);
    pid_t ghostscript = 0;
    ssize_t got = read(pid_pipe[0], &ghostscript, sizeof ghostscript);
    close(pid_pipe[0]);
    if (got != static_cast<ssize_t>(sizeof ghostscript)) {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        FAIL() << "the viewer ended early, status " << status_within_ten_seconds(viewer);
    }
    // The viewer comes first, because its child is handed to us only when it has ended.
    int viewer_status = status_within_ten_seconds(viewer);
    int gs_status = status_within_ten_seconds(ghostscript);
    // A child that was not killed would sleep on after the test.
    if (gs_status == -1)
        kill(ghostscript, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(viewer_status != -1 && WIFEXITED(viewer_status) && WEXITSTATUS(viewer_status) == 0)
        << "viewer status " << viewer_status;
    EXPECT_TRUE(gs_status != -1 && WIFSIGNALED(gs_status) && WTERMSIG(gs_status) == SIGKILL)
        << "child status " << gs_status;
}

} // namespace
