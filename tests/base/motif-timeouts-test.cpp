// The widget set's own time-outs run through the program's timer queue.
#include <gtest/gtest.h>

#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include "base/signals.h"
#include "base/timers.h"
#include "tests/base/private-xvfb.h"

namespace {

using namespace std::chrono_literals;

// Checks that a push button's arm delay waits in the program's timer queue and runs from there.
// Time stands still in a variable and arming does nothing, so a queued timer runs only when the
// test moves the time and calls do_sigalarm. X events are handled separately, and the pixel at the
// button's centre tells whether it is drawn armed. The fake clock goes in before the toolkit
// starts and the default one returns at the end.
timer_clock::time_point fake_now{};
timer_clock::time_point read_fake_clock() { return fake_now; }
void ignore_arm(std::chrono::microseconds) {}

int activates = 0;
void count(Widget, XtPointer closure, XtPointer) { ++*static_cast<int *>(closure); }

// Handles X events only and leaves the toolkit's own timers alone, so a delay that bypassed the
// queue would not run here. The first XSync brings in the events caused by earlier requests; the
// second makes sure that the drawing is done before a pixel is read.
void dispatch_pending(XtAppContext app, Display *dpy) {
    XSync(dpy, False);
    while (XtAppPending(app) & XtIMXEvent)
        XtAppProcessEvent(app, XtIMXEvent);
    XSync(dpy, False);
}

// Reads from the widget's window, so the widget must be realised first.
unsigned long centre_pixel(Widget w) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// Entries without xt_proc are not counted, as they do not come from the toolkit.
size_t queued_toolkit_timeouts() {
    size_t n = 0;
    for (timer_rec *tp = timers; tp != nullptr; tp = tp->next)
        if (tp->xt_proc != nullptr)
            ++n;
    return n;
}

TEST(MotifTimeOuts, PushButtonArmDelayRunsThroughOurQueue) {
    private_xvfb server;
    SKIP_WITHOUT_XVFB(server);
    setup_sigalarm();
    set_timer_backend({read_fake_clock, ignore_arm});

    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int argc = 0;
    Display *dpy = XtOpenDisplay(app, server.name().c_str(), "timeouts", "Timeouts", nullptr, 0, &argc, nullptr);
    ASSERT_NE(dpy, nullptr);
    Widget top = XtVaAppCreateShell("timeouts", "Timeouts", applicationShellWidgetClass, dpy, XmNwidth, 100,
                                    XmNheight, 50, nullptr);
    // An armed button is filled with its arm colour until its delay ends.
    Widget button = XtVaCreateWidget("button", xmPushButtonWidgetClass, top, XmNfillOnArm, True,
                                     XtVaTypedArg, XmNarmColor, XmRString, "red", 4, XtVaTypedArg, XmNbackground,
                                     XmRString, "blue", 5, XmNlabelString, nullptr, nullptr);
    XtAddCallback(button, XmNactivateCallback, count, &activates);
    XtManageChild(button);
    XtRealizeWidget(top);
    // Let the realisation's own time-outs run.
    fake_now += 10s;
    do_sigalarm();
    dispatch_pending(app, dpy);
    // The queue must be free of toolkit entries here, or the count of 1 after arming could not be
    // put down to the button.
    ASSERT_EQ(queued_toolkit_timeouts(), 0u);
    unsigned long idle = centre_pixel(button);

    // The callback runs at once, but the button stays drawn in its arm colour until its delay
    // ends.
    XtCallActionProc(button, const_cast<char *>("ArmAndActivate"), nullptr, nullptr, 0);
    dispatch_pending(app, dpy);
    EXPECT_EQ(activates, 1);
    EXPECT_EQ(queued_toolkit_timeouts(), 1u) << "the button's delay went past our queue";
    EXPECT_NE(centre_pixel(button), idle) << "the button does not show itself armed";
    fake_now += 10s;
    do_sigalarm();
    dispatch_pending(app, dpy);
    EXPECT_EQ(queued_toolkit_timeouts(), 0u);
    EXPECT_EQ(centre_pixel(button), idle) << "the button's delay did not run";

    XtDestroyApplicationContext(app);
    set_timer_backend(default_timer_backend());
}

} // namespace
