// The program's own timer queue, served from the event loop through the
// timer signal, and the toolkit's time-out calls built on it.
#ifndef PEMU_BASE_TIMERS_H
#define PEMU_BASE_TIMERS_H

#include <X11/Intrinsic.h>

#include <chrono>

using timer_clock = std::chrono::steady_clock;

struct timer_rec;
using timer_proc = void (*)(timer_rec *);

struct timer_rec {
    timer_rec *next = nullptr;
    timer_clock::time_point when{};
    timer_proc proc = nullptr;
    // For time-outs made by XtAppAddTimeOut.
    XtTimerCallbackProc xt_proc = nullptr;
    XtPointer closure = nullptr;
};

// The queue, earliest first.
extern timer_rec *timers;

// Schedules the record ms milliseconds from now, behind every timer due at
// the same time. A record that is queued already is moved.
void set_timer(timer_rec *tp, int ms);
// Takes a queued record out; one that is not queued is left alone.
void cancel_timer(timer_rec *tp);
// The processor of the timer flag: runs every timer that is due.
void do_sigalarm();

void setup_sigalarm();

// The toolkit's time-out calls, in place of the toolkit's own for every
// caller (the executable's definitions win over the library's).
extern "C" XtIntervalId XtAppAddTimeOut(XtAppContext app, unsigned long ms, XtTimerCallbackProc proc,
                                        XtPointer closure);
extern "C" void XtRemoveTimeOut(XtIntervalId id);

// The watch interval in milliseconds for watchFile seconds; never below a
// floor, so that a tiny interval cannot keep the loop spinning.
unsigned long watch_file_interval_ms(float seconds);

// Where the queue takes the time from and how it asks for the timer signal.
// The default is the monotonic clock and a one-shot real-time interval
// timer, so that setting the wall clock neither stalls nor bursts timers.
struct timer_backend {
    timer_clock::time_point (*now)();
    // Raise the timer signal after the interval; zero disarms.
    void (*arm)(std::chrono::microseconds interval);
};
void set_timer_backend(const timer_backend &backend);
const timer_backend &default_timer_backend();

#endif
