// Signals: handlers that only record flags, and the loop's side that runs
// the processors.
#include "base/signals.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "base/globals.h"
#include "base/messages.h"

std::atomic<unsigned> sig_flags{0};

namespace {

int wakeup_pipe[2] = {-1, -1};

void make_wakeup_pipe() {
    if (wakeup_pipe[0] >= 0)
        return;
    if (pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("pemu: pipe");
        wakeup_pipe[0] = wakeup_pipe[1] = -1;
    }
}

// A full pipe is readable already, so a failed write loses nothing.
void wake_loop() {
    if (wakeup_pipe[1] >= 0) {
        int saved = errno;
        char c = 0;
        (void)!write(wakeup_pipe[1], &c, 1);
        errno = saved;
    }
}

constexpr int terminate_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int flag_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1};

// Blocked while the processors run. SIGSEGV is not among them: a fault in a
// timer procedure or a child's completion must still reach its handler.
const sigset_t &program_signals() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : flag_signals)
            sigaddset(&s, sig);
        return s;
    }();
    return set;
}

unsigned flag_of(int sig) {
    switch (sig) {
    case SIGUSR1:
        return SF_USR;
    case SIGALRM:
        return SF_ALRM;
    case SIGCHLD:
        return SF_CHLD;
    default:
        return SF_TERM | SF_TERM_SIGNAL;
    }
}

void flag_handler(int sig) {
    sig_flags |= flag_of(sig);
    if (sig == SIGUSR1)
        globals.ev.ctr = 1; // a page being drawn polls at its next primitive
    wake_loop();
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

void segv_handler(int) {
    std::fprintf(stderr, "%s %s: %s:%d: Shouldn't happen: ", globals.program_name.c_str(), PEMU_VERSION,
                 "signals.cpp", __LINE__);
    std::fprintf(stderr, "Segmentation fault - trying to clean up and aborting ...\n");
    pemu_abort();
}

using flag_processor = void (*)();

// The processor of the highest flag that is set.
flag_processor processor_for(unsigned flags) {
    if (flags & SF_TERM)
        return do_sigterm;
    if (flags & SF_CHLD)
        return do_sigchld;
    if (flags & SF_ALRM)
        return do_sigalarm;
    if (flags & SF_USR)
        return do_sigusr;
    return nullptr;
}

} // namespace

int signal_wakeup_fd() {
    make_wakeup_pipe();
    return wakeup_pipe[0];
}

void drain_signal_wakeup() {
    char buf[64];
    while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], buf, sizeof buf) > 0) {
    }
}

void raise_signal_flag(unsigned flag) {
    sig_flags |= flag;
    wake_loop();
}

void serve_signal_flags() {
    sigset_t old;
    sigprocmask(SIG_BLOCK, &program_signals(), &old);
    while (unsigned f = sig_flags.load()) {
        flag_processor proc = processor_for(f);
        if (proc == nullptr) {
            sig_flags &= ~f; // bits without a processor
            continue;
        }
        proc();
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

sigset_t wait_signal_mask() {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int sig : flag_signals)
        sigdelset(&mask, sig);
    return mask;
}

void install_flag_handler(int sig) {
    make_wakeup_pipe();
    // SA_RESTART keeps ordinary reads and waits elsewhere from failing with
    // EINTR; the loop's own wait learns of the signal from the wake-up pipe.
    install(sig, flag_handler, SA_RESTART);
}

void setup_signal_handlers() {
    for (int sig : terminate_signals)
        install_flag_handler(sig);
    install_flag_handler(SIGCHLD);
    install_flag_handler(SIGUSR1);
    install(SIGSEGV, segv_handler, SA_RESETHAND);
}

void do_sigusr() {
    sig_flags &= ~SF_USR;
    globals.ev.flags |= EV_RELOAD;
}

void do_sigterm() {
    bool from_signal = (sig_flags.fetch_and(~(SF_TERM | SF_TERM_SIGNAL)) & SF_TERM_SIGNAL) != 0;
    // A signal from outside may come with nobody at the window: no question
    // holds that exit.
    if (from_signal)
        pemu_exit_unasked(0);
    // Children with the kill flag die only once the exit is certain
    // (kill_children_at_exit): pemu_exit returns when a question about the
    // preferences stops it, and the viewer then goes on with them.
    pemu_exit(0);
}

void reset_signals_for_child() {
    for (int sig : flag_signals)
        install(sig, SIG_DFL, 0);
    install(SIGPIPE, SIG_DFL, 0);
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
}
