// The timer queue and the toolkit's time-out calls, on a fake clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <vector>

#include "base/signals.h"
#include "base/timers.h"

namespace {

using namespace std::chrono_literals;

// Drives the timer queue by hand: the backend's clock reads fake_now, and its arming call only
// records the interval asked for in arms. Tests queue timers or toolkit time-outs, move the clock
// with advance, and compare the names that the procedures append to ran. The fixture empties the
// queue and resets this shared state around each of its tests. The last test leaves the fixture
// and waits for a signal from the real backend.
timer_clock::time_point fake_now{};
std::vector<std::chrono::microseconds> arms;

timer_clock::time_point read_fake_clock() { return fake_now; }
void record_arm(std::chrono::microseconds interval) { arms.push_back(interval); }

std::vector<std::string> ran;

class TimerQueue : public ::testing::Test {
  protected:
    // The fake backend goes in before the queue is emptied, so that any arming caused by
    // cancelling is recorded instead of reaching the real timer. The lists are cleared afterwards
    // to drop those records.
    void SetUp() override {
        setup_sigalarm();
        set_timer_backend({read_fake_clock, record_arm});
        // Cancelling the head moves timers on to the next record, so the loop ends with an empty
        // queue.
        while (timers != nullptr)
            cancel_timer(timers);
        fake_now = timer_clock::time_point(1000s);
        arms.clear();
        ran.clear();
        sig_flags = 0;
    }
    // Emptied while the fake backend is still in place; many records are locals of the test and
    // must not stay queued after it.
    void TearDown() override {
        while (timers != nullptr)
            cancel_timer(timers);
        set_timer_backend(default_timer_backend());
        sig_flags = 0;
    }
    // Moves the fake clock and serves the timer flag as the loop would when
    // the timer signal came.
    static void advance(std::chrono::milliseconds d) {
        // Time passes only here, so a due time is met exactly, without waiting.
        fake_now += d;
        do_sigalarm();
    }
};

struct named_timer {
    // Must stay the first member: note_run casts the timer_rec pointer back to the whole
    // named_timer.
    timer_rec rec;
    std::string name;
};

void note_run(timer_rec *tp) { ran.push_back(reinterpret_cast<named_timer *>(tp)->name); }

// The closure must point to a null-terminated string. The callers cast away const only because
// XtPointer is not const; the text is just read.
void note_xt(XtPointer closure, XtIntervalId *) { ran.push_back(static_cast<const char *>(closure)); }

TEST_F(TimerQueue, RunsInDueOrderAndSameTimeInOrderOfSetting) {
    // Set out of order on purpose, with two timers due at 100 ms to show that ties keep the order
    // of setting.
    named_timer t[] = {{{}, "300"}, {{}, "100a"}, {{}, "200"}, {{}, "100b"}};
    int ms[] = {300, 100, 200, 100};
    for (int i = 0; i < 4; ++i) {
        t[i].rec.proc = note_run;
        set_timer(&t[i].rec, ms[i]);
    }
    // One millisecond short of the first due time.
    advance(99ms);
    EXPECT_TRUE(ran.empty());
    advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"100a", "100b"}));
    // The clock now stands at 350 ms, so a single call serves both the 200 and the 300 ms timers,
    // the earlier first.
    advance(250ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"100a", "100b", "200", "300"}));
    EXPECT_EQ(timers, nullptr);
}

TEST_F(TimerQueue, ArmsTheSignalForTheHeadAndRearmsForWhatIsLeft) {
    named_timer a{{}, "a"}, b{{}, "b"};
    a.rec.proc = b.rec.proc = note_run;
    set_timer(&a.rec, 300);
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_EQ(arms.back(), 300ms);
    set_timer(&b.rec, 500); // not the head: no new arming
    EXPECT_EQ(arms.size(), 1u);
    // A timer signal that comes early (0.1 s in) runs nothing and asks again
    // for the rest.
    advance(100ms);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(arms.back(), 200ms);
    advance(200ms);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    // Timer b is due at 500 ms and the clock stands at 300, which leaves 200.
    EXPECT_EQ(arms.back(), 200ms);
    advance(200ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(TimerQueue, ZeroDelaySetsTheFlagAtOnce) {
    named_timer z{{}, "zero"};
    z.rec.proc = note_run;
    // A zero delay raises the flag directly, so the procedure still waits for do_sigalarm and does
    // not run inside set_timer.
    set_timer(&z.rec, 0);
    EXPECT_TRUE(sig_flags & SF_ALRM);
    do_sigalarm();
    EXPECT_FALSE(sig_flags & SF_ALRM);
    EXPECT_EQ(ran, std::vector<std::string>{"zero"});
}

TEST_F(TimerQueue, CancelledTimerNeverRuns) {
    named_timer a{{}, "a"}, b{{}, "b"};
    a.rec.proc = b.rec.proc = note_run;
    set_timer(&a.rec, 100);
    set_timer(&b.rec, 400);
    cancel_timer(&a.rec);
    EXPECT_EQ(arms.back(), 400ms); // the new head
    cancel_timer(&a.rec);          // not queued: left alone
    advance(1000ms);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
    set_timer(&a.rec, 100);
    cancel_timer(&a.rec);
    EXPECT_EQ(arms.back(), 0us); // empty queue: disarmed
}

TEST_F(TimerQueue, SettingAQueuedRecordMovesIt) {
    named_timer a{{}, "a"}, b{{}, "b"};
    a.rec.proc = b.rec.proc = note_run;
    set_timer(&a.rec, 100);
    set_timer(&b.rec, 200);
    // The record must leave its old place at 100 ms first; a now comes after b and runs once, not
    // twice.
    set_timer(&a.rec, 300);
    advance(1000ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TimerQueue, ProceduresMayAddAndRemoveTimers) {
    // Static, so that the lambda below can use them without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static named_timer later{{}, "later"}, victim{{}, "victim"};
    later.rec.proc = victim.rec.proc = note_run;
    named_timer first{{}, "first"};
    first.rec.proc = [](timer_rec *tp) {
        note_run(tp);
        cancel_timer(&victim.rec);
        set_timer(&later.rec, 50);
    };
    set_timer(&first.rec, 10);
    set_timer(&victim.rec, 20);
    // Both first and victim are due by now, yet victim must not run once first has cancelled it.
    // The queue therefore has to be looked at afresh after each procedure.
    advance(30ms);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    // The delay of later counts from the clock at 30 ms, when first ran, so it is due at 80 ms.
    EXPECT_EQ(arms.back(), 50ms);
    advance(50ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "later"}));
}

TEST_F(TimerQueue, ToolkitTimeOutGetsItsClosureAndItsId) {
    // Static because the procedure has no captures.
    static XtIntervalId seen = 0;
    static XtPointer seen_closure = nullptr;
    int token = 0;
    XtIntervalId id = XtAppAddTimeOut(nullptr, 200,
                                      [](XtPointer c, XtIntervalId *idp) {
                                          seen = *idp;
                                          seen_closure = c;
                                      },
                                      &token);
    EXPECT_NE(id, 0u);
    advance(200ms);
    EXPECT_EQ(seen, id);
    // The address of token serves as a closure value that can be recognised.
    EXPECT_EQ(seen_closure, &token);
}

// The ids of finished or removed time-outs must never reach a later caller's
// time-out that took over the same record.
TEST_F(TimerQueue, StaleIdsNeverCancelAnotherTimeOut) {
    struct step {
        const char *what;
        bool run_first; // the first time-out runs (else it is removed) before the second is added
        // The procedure removes its own id while it is running.
        bool remove_inside;
    };
    const step steps[] = {
        {"removed after it ran", true, false},
        {"removed twice", false, false},
        {"removed inside its own procedure", true, true},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        ran.clear();
        // Static, so that the procedure can read its own id without a capture.
        static XtIntervalId own_id;
        own_id = XtAppAddTimeOut(nullptr, 10,
                                 s.remove_inside ? XtTimerCallbackProc([](XtPointer, XtIntervalId *) {
                                     ran.push_back("first");
                                     XtRemoveTimeOut(own_id);
                                 })
                                                 : note_xt,
                                 const_cast<char *>("first"));
        if (s.run_first)
            advance(10ms);
        else
            XtRemoveTimeOut(own_id);
        XtIntervalId second = XtAppAddTimeOut(nullptr, 10, note_xt, const_cast<char *>("second"));
        // Even if the second time-out reuses the first one's record, its id must differ, or the
        // stale removals below would hit it.
        EXPECT_NE(second, own_id);
        XtRemoveTimeOut(own_id);
        XtRemoveTimeOut(own_id);
        advance(10ms);
        // The second time-out must run in every case; "first" appears only where the clock was
        // moved before its removal.
        EXPECT_EQ(ran, s.run_first ? (std::vector<std::string>{"first", "second"})
                                   : std::vector<std::string>{"second"});
    }
}

TEST_F(TimerQueue, RemovedToolkitTimeOutNeverRuns) {
    XtIntervalId a = XtAppAddTimeOut(nullptr, 100, note_xt, const_cast<char *>("a"));
    XtAppAddTimeOut(nullptr, 200, note_xt, const_cast<char *>("b"));
    XtRemoveTimeOut(a);
    XtRemoveTimeOut(0x12345678abcdefUL); // never handed out
    advance(500ms);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
}

// The toolkit's older call goes through XtAppAddTimeOut, so it lands in our
// queue too.
TEST_F(TimerQueue, ToolkitsOwnCallsLandInTheQueue) {
    XtIntervalId id = XtAddTimeOut(100, note_xt, const_cast<char *>("old"));
    // Stops the test before timers is dereferenced.
    ASSERT_NE(timers, nullptr);
    EXPECT_NE(timers->xt_proc, nullptr);
    advance(100ms);
    EXPECT_EQ(ran, std::vector<std::string>{"old"});
    XtRemoveTimeOut(id); // already ran: nothing
}

// Takes seconds and gives whole milliseconds: 0.0001 s is 0.1 ms and rises to the floor of 10,
// while 1.9999 s is cut to 1999. An interval too large is held at 0x7fffffff.
TEST(WatchFileInterval, KeepsAFloorAndTruncates) {
    EXPECT_EQ(watch_file_interval_ms(0.0001f), 10u);
    EXPECT_EQ(watch_file_interval_ms(0.0f), 10u);
    EXPECT_EQ(watch_file_interval_ms(0.25f), 250u);
    EXPECT_EQ(watch_file_interval_ms(1.9999f), 1999u);
    EXPECT_EQ(watch_file_interval_ms(1e12f), 0x7fffffffu);
}

// Not part of the fixture, so it sets up the handler, backend, flags and list itself.
TEST(MonotonicClock, TheRealBackendDeliversTheTimerSignal) {
    setup_sigalarm();
    set_timer_backend(default_timer_backend());
    sig_flags = 0;
    named_timer t{{}, "real"};
    t.rec.proc = note_run;
    ran.clear();
    set_timer(&t.rec, 20);
    // The handler records the flag and wakes the loop's descriptor.
    struct pollfd pfd = {signal_wakeup_fd(), POLLIN, 0};
    // Bounds the wait, so that a signal that never comes fails the test instead of hanging it.
    auto deadline = timer_clock::now() + 5s;
    // The flag decides, not the result of poll, which may return early when the signal interrupts
    // it.
    while (!(sig_flags & SF_ALRM) && timer_clock::now() < deadline)
        poll(&pfd, 1, 100);
    ASSERT_TRUE(sig_flags & SF_ALRM);
    // Empties the wake-up descriptor, which would otherwise stay readable and wake a later poll
    // for nothing.
    drain_signal_wakeup();
    do_sigalarm();
    EXPECT_EQ(ran, std::vector<std::string>{"real"});
}

} // namespace
