// The timer queue and the toolkit's time-out calls on top of it. The calls
// live here, beside setup_sigalarm, which main always calls, so that this
// object is always linked into the executable and its definitions take the
// place of the toolkit's for the toolkit and the widget set too.
#include "base/timers.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <type_traits>
#include <sys/time.h>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/signals.h"

timer_rec *timers = nullptr;

namespace {

using std::chrono::microseconds;

timer_clock::time_point monotonic_now() { return timer_clock::now(); }

void arm_interval_timer(microseconds interval) {
    struct itimerval it = {};
    it.it_value.tv_sec = static_cast<time_t>(interval.count() / 1000000);
    it.it_value.tv_usec = static_cast<suseconds_t>(interval.count() % 1000000);
    setitimer(ITIMER_REAL, &it, nullptr);
}

// About 24 days: the most that set_timer takes.
constexpr unsigned long max_timer_ms = 0x7fffffff;

const timer_backend monotonic_backend = {monotonic_now, arm_interval_timer};
timer_backend backend = monotonic_backend;

bool sigalarm_initialized = false;

// The interval timer must never be armed with zero for a timer that is not
// yet due (zero disarms), nor end before the due time (rounding down).
microseconds interval_until(timer_clock::time_point when, timer_clock::time_point now) {
    auto left = std::chrono::ceil<microseconds>(when - now);
    return left < microseconds(1) ? microseconds(1) : left;
}

void dump_timers(const char *where) {
    if (!debugging(DBG_EVENT))
        return;
    std::fprintf(stderr, "=======%s; timers:\n", where);
    for (timer_rec *tp = timers; tp != nullptr; tp = tp->next)
        std::fprintf(stderr, "timer %p: %lu\n", static_cast<void *>(tp),
                     static_cast<unsigned long>(
                         std::chrono::duration_cast<std::chrono::seconds>(tp->when.time_since_epoch()).count()));
}

bool unlink_timer(timer_rec *tp) {
    for (timer_rec **pp = &timers; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == tp) {
            *pp = tp->next;
            tp->next = nullptr;
            return true;
        }
    }
    return false;
}

// Arms the timer signal for the head of the queue, or disarms it.
void arm_for_head() {
    if (timers == nullptr) {
        backend.arm(microseconds(0));
        return;
    }
    timer_clock::time_point now = backend.now();
    if (timers->when <= now)
        raise_signal_flag(SF_ALRM);
    else
        backend.arm(interval_until(timers->when, now));
}

// ---------------------------------------------------------------- toolkit ids

// Records of XtAppAddTimeOut live in a pool and are reused; an id names the
// slot and the generation the slot had when the id was handed out. Removing
// an id twice, or after its time-out ran, finds another generation (or no
// pending time-out) and does nothing.
struct xt_record {
    timer_rec rec; // first, so that the queue's record leads back here
    uint32_t slot = 0;
    uint32_t generation = 0;
};
static_assert(std::is_standard_layout_v<xt_record>);

std::vector<std::unique_ptr<xt_record>> xt_pool;
std::vector<uint32_t> xt_free_slots;

// The low half of an id is the slot + 1 (never 0), the high half the
// generation, as much of it as fits.
constexpr int slot_bits = sizeof(XtIntervalId) * 4;
constexpr XtIntervalId low_half = (XtIntervalId(1) << slot_bits) - 1;

XtIntervalId id_of(const xt_record *xp) {
    return ((static_cast<XtIntervalId>(xp->generation) & low_half) << slot_bits) |
           (static_cast<XtIntervalId>(xp->slot) + 1);
}

xt_record *pending_record_of(XtIntervalId id) {
    XtIntervalId slot_plus_one = id & low_half;
    if (slot_plus_one == 0 || slot_plus_one > xt_pool.size())
        return nullptr;
    xt_record *xp = xt_pool[slot_plus_one - 1].get();
    if (id_of(xp) != id || xp->rec.xt_proc == nullptr)
        return nullptr;
    return xp;
}

xt_record *take_xt_record() {
    if (xt_free_slots.empty()) {
        pemu_assert(xt_pool.size() < low_half, "too many time-outs at once");
        xt_pool.push_back(std::make_unique<xt_record>());
        xt_pool.back()->slot = static_cast<uint32_t>(xt_pool.size() - 1);
        return xt_pool.back().get();
    }
    xt_record *xp = xt_pool[xt_free_slots.back()].get();
    xt_free_slots.pop_back();
    return xp;
}

// A record goes back to the pool with a new generation, which voids its id.
void release_xt_record(xt_record *xp) {
    xp->rec.xt_proc = nullptr;
    xp->rec.closure = nullptr;
    ++xp->generation;
    xt_free_slots.push_back(xp->slot);
}

void xt_alarm(timer_rec *tp) {
    auto *xp = reinterpret_cast<xt_record *>(tp);
    XtTimerCallbackProc proc = tp->xt_proc;
    XtPointer closure = tp->closure;
    XtIntervalId id = id_of(xp);
    release_xt_record(xp);
    proc(closure, &id);
    dump_timers("xt_alarm");
}

} // namespace

void set_timer_backend(const timer_backend &b) { backend = b; }

const timer_backend &default_timer_backend() { return monotonic_backend; }

void set_timer(timer_rec *tp, int ms) {
    if (debugging(DBG_EVENT))
        std::fprintf(stderr, "%s:%d: set_timer\n", "timers.cpp", __LINE__);
    timer_rec *old_head = timers;
    unlink_timer(tp);
    tp->when = backend.now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    timer_rec **pp = &timers;
    while (*pp != nullptr && (*pp)->when <= tp->when)
        pp = &(*pp)->next;
    tp->next = *pp;
    *pp = tp;
    if (timers != old_head || timers == tp)
        arm_for_head();
    dump_timers("after set_timer");
}

void cancel_timer(timer_rec *tp) {
    dump_timers("beginning of cancel_timer");
    if (debugging(DBG_EVENT))
        std::fprintf(stderr, "%s:%d: cancel_timer %p from %p\n", "timers.cpp", __LINE__, static_cast<void *>(tp),
                     __builtin_return_address(0));
    if (timers == nullptr) {
        std::fprintf(stderr, "%s:%d: BUG? timers == NULL!\n", "timers.cpp", __LINE__);
        return;
    }
    bool was_head = timers == tp;
    if (unlink_timer(tp) && was_head)
        arm_for_head();
}

void do_sigalarm() {
    sig_flags &= ~SF_ALRM;
    timer_clock::time_point now = backend.now();
    while (timers != nullptr && timers->when <= now) {
        timer_rec *tp = timers;
        timers = tp->next;
        tp->next = nullptr;
        if (tp->proc != nullptr)
            tp->proc(tp);
    }
    if (timers != nullptr)
        arm_for_head();
}

void setup_sigalarm() {
    install_flag_handler(SIGALRM);
    sigalarm_initialized = true;
}

XtIntervalId XtAppAddTimeOut(XtAppContext, unsigned long ms, XtTimerCallbackProc proc, XtPointer closure) {
    pemu_assert(sigalarm_initialized, "Shouldn't invoke XtAppAddTimeOut() before setup_sigalarm()");
    debug_line(DBG_EVENT, "XtAppAddTimeOut: %lu msecs", ms);
    xt_record *xp = take_xt_record();
    xp->rec.proc = xt_alarm;
    xp->rec.xt_proc = proc;
    xp->rec.closure = closure;
    set_timer(&xp->rec, static_cast<int>(std::min<unsigned long>(ms, max_timer_ms)));
    dump_timers("XtAppAddTimeOut");
    return id_of(xp);
}

void XtRemoveTimeOut(XtIntervalId id) {
    pemu_assert(id != 0, "XtIntervalId argument in XtRemoveTimeOut() mustn't be NULL");
    xt_record *xp = pending_record_of(id);
    if (xp == nullptr)
        return;
    cancel_timer(&xp->rec);
    release_xt_record(xp);
    dump_timers("XtRemoveTimeOut");
}

// ---------------------------------------------------------------- watch file

unsigned long watch_file_interval_ms(float seconds) {
    constexpr unsigned long floor_ms = 10;
    double ms = static_cast<double>(seconds) * 1000.0;
    if (!(ms >= floor_ms))
        return floor_ms;
    if (ms > max_timer_ms)
        return max_timer_ms;
    return static_cast<unsigned long>(ms);
}
