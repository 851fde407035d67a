// Signals: the handlers only record flags in sig_flags; the event loop runs
// the matching processors later, with the program's signals blocked.
#ifndef PEMU_BASE_SIGNALS_H
#define PEMU_BASE_SIGNALS_H

#include <atomic>
#include <csignal>

#include "base/children.h"
#include "base/timers.h"
#include "base/watched-fds.h"

enum : unsigned {
    SF_USR = 0x01,  // reload the DVI file
    SF_ALRM = 0x02, // timers are due
    SF_CHLD = 0x08, // a child ended
    SF_TERM = 0x10, // terminate
    SF_TERM_SIGNAL = 0x20, // ... because a terminate signal came: nothing may stop it
};

// Lock-free, so that handlers and the loop can set and clear single bits
// without losing each other's.
extern std::atomic<unsigned> sig_flags;
static_assert(std::atomic<unsigned>::is_always_lock_free);

// A descriptor that becomes readable whenever a flag is recorded, so that
// the loop's wait cannot miss a signal that arrives just before it.
int signal_wakeup_fd();
void drain_signal_wakeup();
// Records a flag as a handler does (also from ordinary code, e.g. the quit
// action) and wakes the loop.
void raise_signal_flag(unsigned flag);
// Runs the processors of the pending flags, highest first, until none is
// left, with the program's signals blocked.
void serve_signal_flags();
// The signal mask to wait with: the current one without the program's
// signals, so that a wait entered while they are blocked (a loop nested in
// a processor) still sees them arrive.
sigset_t wait_signal_mask();

// Installs the flag-recording handler for the signal.
void install_flag_handler(int sig);
void setup_signal_handlers();

// The processors of the reload and terminate flags (the timer and child
// processors are do_sigalarm and do_sigchld).
void do_sigusr();
void do_sigterm();

// For a freshly forked child before it execs: default dispositions for the
// program's signals (ignored ones would survive exec) and an empty mask.
void reset_signals_for_child();

#endif
