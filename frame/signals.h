// Signals, timers, child processes and watched descriptors. Signal handlers
// only record flags; the event loop runs the processors with the signals
// blocked.
#ifndef PEMU_FRAME_SIGNALS_H
#define PEMU_FRAME_SIGNALS_H

#include <X11/Intrinsic.h>

#include <csignal>
#include <string>
#include <sys/time.h>

enum : unsigned {
    SF_USR = 0x01,
    SF_ALRM = 0x02,
    SF_CHLD = 0x08,
    SF_TERM = 0x10,
};

extern volatile sig_atomic_t sig_flags;

// A descriptor that becomes readable whenever a handler records a flag, so
// that the loop's wait cannot miss a signal that arrives just before it.
int signal_wakeup_fd();
void drain_signal_wakeup();
// Records a flag as a handler does (also from ordinary code, e.g. the quit
// action) and wakes the loop.
void raise_signal_flag(unsigned flag);
// Runs the processors of the pending flags, highest first, with the program's
// signals blocked.
void serve_signal_flags();

void setup_sigalarm();
void setup_signal_handlers();

struct timer_rec;
using timer_proc = void (*)(timer_rec *);

struct timer_rec {
    timer_rec *next = nullptr;
    struct timeval when = {0, 0};
    timer_proc proc = nullptr;
    XtTimerCallbackProc xt_proc = nullptr;
    XtPointer closure = nullptr;
};

void set_timer(timer_rec *tp, int ms);
void cancel_timer(timer_rec *tp);
void watch_file_timer(XtPointer closure, XtIntervalId *id);

struct io_rec {
    io_rec *next = nullptr;
    int fd = -1;
    int xio_events = 0; // IO_READ | IO_WRITE
    void (*read_proc)(int) = nullptr;
    void (*write_proc)(int) = nullptr;
};
enum : int { IO_READ = 0x1, IO_WRITE = 0x2 };

extern io_rec *io_recs;
void set_io(io_rec *ip);
void clear_io(io_rec *ip);

struct child_rec {
    child_rec *next = nullptr;
    pid_t pid = 0;
    bool killable = false;
    std::string name;
    io_rec *io = nullptr;
    void *data = nullptr;
    void (*proc)(int status, child_rec *) = nullptr;
};

extern child_rec *child_recs;
void register_child(child_rec *cp);
void unregister_child(child_rec *cp);

#endif
