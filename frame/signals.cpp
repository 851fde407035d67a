// Signals, timers, child processes and watched descriptors.
#include "frame/signals.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/globals.h"
#include "frame/messages.h"

// Turns signals into work done by the main loop. The flag handler sets a bit in sig_flags and
// writes a byte to a pipe, whose read end signal_wakeup_fd hands out so that a wait on descriptors
// ends; serve_signal_flags then handles the bits with the signals blocked. setup_signal_handlers
// has to run before that, since it fills the set of signals to block. The two lists link records
// that belong to their callers: nothing here allocates or frees them.
volatile sig_atomic_t sig_flags = 0;
io_rec *io_recs = nullptr;
child_rec *child_recs = nullptr;

namespace {

int wakeup_pipe[2] = {-1, -1};
sigset_t all_signals_set;

void make_wakeup_pipe() {
    if (wakeup_pipe[0] >= 0)
        return;
    // Non-blocking, so that a handler never hangs on a full pipe and drain_signal_wakeup stops
    // once the pipe is empty. Close-on-exec keeps the pipe out of programs started later.
    if (pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("pemu: pipe");
        wakeup_pipe[0] = wakeup_pipe[1] = -1;
    }
}

void wake_loop() {
    if (wakeup_pipe[1] >= 0) {
        // A handler can interrupt code that is about to test errno, and write may change it.
        int saved = errno;
        char c = 0;
        (void)!write(wakeup_pipe[1], &c, 1);
        errno = saved;
    }
}

void flag_handler(int sig) {
    switch (sig) {
    case SIGUSR1:
        sig_flags = sig_flags | SF_USR;
        globals.ev.ctr = 1;
        break;
    case SIGALRM:
        sig_flags = sig_flags | SF_ALRM;
        break;
    case SIGCHLD:
        sig_flags = sig_flags | SF_CHLD;
        break;
    default:
        sig_flags = sig_flags | SF_TERM;
        break;
    }
    wake_loop();
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Interrupted calls such as read resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void segv_handler(int) {
    std::fprintf(stderr, "%s %s: %s:%d: Shouldn't happen: ", globals.program_name.c_str(), PEMU_VERSION,
                 "signals.cpp", __LINE__);
    std::fprintf(stderr, "Segmentation fault - trying to clean up and aborting ...\n");
    pemu_abort();
}

void do_sigterm() {
    sig_flags = sig_flags & ~SF_TERM;
    pemu_exit(0);
}

void do_sigchld() {
    sig_flags = sig_flags & ~SF_CHLD;
    // Pending signals of one kind merge, so a single SIGCHLD may stand for several ended children.
    // The loop runs until waitpid returns 0, for children still running, or fails because none are
    // left.
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid == 0)
            return;
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            if (errno != ECHILD)
                perror("pemu: waitpid");
            return;
        }
        for (child_rec *cp = child_recs; cp != nullptr; cp = cp->next) {
            if (cp->pid == pid) {
                // Taken off the list before proc runs, so that proc may free the record or
                // register a new child. cp is not used after the call.
                unregister_child(cp);
                if (cp->proc)
                    cp->proc(status, cp);
                break;
            }
        }
    }
}

void do_sigalarm() { sig_flags = sig_flags & ~SF_ALRM; }

void do_sigusr() {
    sig_flags = sig_flags & ~SF_USR;
    globals.ev.flags |= EV_RELOAD;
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
    sig_flags = sig_flags | static_cast<int>(flag);
    wake_loop();
}

void serve_signal_flags() {
    // A handler that ran between the reading and writing of sig_flags could have its bit
    // overwritten; blocking the signals prevents that.
    sigset_t old;
    sigprocmask(SIG_BLOCK, &all_signals_set, &old);
    while (sig_flags != 0) {
        unsigned f = static_cast<unsigned>(sig_flags);
        if (f & SF_TERM)
            do_sigterm();
        else if (f & SF_CHLD)
            do_sigchld();
        else if (f & SF_ALRM)
            do_sigalarm();
        else if (f & SF_USR)
            do_sigusr();
        else
            sig_flags = 0;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void setup_sigalarm() {
    make_wakeup_pipe();
    install(SIGALRM, flag_handler);
}

void setup_signal_handlers() {
    make_wakeup_pipe();
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1})
        install(sig, flag_handler);
    install(SIGSEGV, segv_handler);
    sigemptyset(&all_signals_set);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1})
        sigaddset(&all_signals_set, sig);
}

void set_io(io_rec *ip) {
    ip->next = io_recs;
    io_recs = ip;
}

void clear_io(io_rec *ip) {
    // Walks the links rather than the records, so the head needs no special case. A record that is
    // not listed changes nothing.
    for (io_rec **pp = &io_recs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == ip) {
            *pp = ip->next;
            return;
        }
    }
}

void register_child(child_rec *cp) {
    cp->next = child_recs;
    child_recs = cp;
}

void unregister_child(child_rec *cp) {
    for (child_rec **pp = &child_recs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == cp) {
            *pp = cp->next;
            return;
        }
    }
}

void watch_file_timer(XtPointer, XtIntervalId *) {}
