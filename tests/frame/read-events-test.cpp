// The event loop's wait and the signals that end it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/globals.h"
#include "base/signals.h"
#include "frame/events.h"
#include "tests/base/private-xvfb.h"

namespace {

// Runs body in a child process, connected to the display, and gives its
// exit code, or -1 when it did not end within the time (a wait that missed
// its signal never ends).
template <typename F> int in_child_within(const std::string &display, int seconds, F body) {
    pid_t pid = fork();
    if (pid == 0) {
        G_display = XOpenDisplay(display.c_str());
        if (G_display == nullptr)
            _exit(2);
        setup_sigalarm();
        setup_signal_handlers();
        globals.ev.flags = EV_IDLE;
        sig_flags = 0;
        _exit(body());
    }
    for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class ReadEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_XVFB(server);
    }
    private_xvfb server;
};

// The signal comes after the loop looked at the flags and before it waits:
// held back until then, it must still end the wait.
TEST_F(ReadEvents, SignalThatComesBeforeTheWaitEndsIt) {
    int code = in_child_within(server.name(), 10, [] {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        kill(getpid(), SIGUSR1);
        unsigned got = read_events(EV_GE_IDLE);
        return got == EV_RELOAD ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ReadEvents, TimerDueWhileWaitingRunsWithoutOtherInput) {
    int code = in_child_within(server.name(), 10, [] {
        timer_rec t;
        t.proc = [](timer_rec *) { globals.ev.flags |= EV_NEWPAGE; };
        set_timer(&t, 700);
        unsigned got = read_events(EV_GE_IDLE);
        return got == EV_NEWPAGE ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
