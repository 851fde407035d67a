// The Tip widget class on a private X server: the delay rules of
// TipAddWidget, its limits, and the timer of a tip that goes away.
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "gui/tip.h"

#include <X11/Shell.h>
#include <Xm/PushB.h>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/timers.h"
#include "tests/base/private-xvfb.h"

namespace {

// Drives tip shells against a real button on a private X server, checking what adding widgets does
// to the tooltip resources and what crossing events do to the timer list. One server, application
// context and display serve the whole suite, while each test gets its own top shell and button.
// The resource settings and the timer list are global, so a test that depends on the tooltip
// switch sets it first.
class TipWidget : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new private_xvfb();
        // Without a server name dpy stays null; the skip in SetUp comes before its first use.
        if (server->name().empty())
            return;
        setup_sigalarm();
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        int argc = 0;
        dpy = XtOpenDisplay(app, server->name().c_str(), "pemu", "Pemu", nullptr, 0, &argc, nullptr);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        SKIP_WITHOUT_XVFB(*server);
        ASSERT_NE(dpy, nullptr);
        globals.program_name = "pemu";
        top = XtVaAppCreateShell("pemu", "Pemu", applicationShellWidgetClass, dpy, XtNwidth, 50, XtNheight, 50,
                                 nullptr);
        button = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, top, nullptr);
        // Realizing gives the button its X window, which the crossing events name through
        // XtWindow.
        XtRealizeWidget(top);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when top is still null.
        if (top != nullptr)
            XtDestroyWidget(top);
    }
    Widget make_tip(int wait) {
        return XtVaCreatePopupShell("tipShell", tipWidgetClass, top, XtNwidth, 1, XtNheight, 1, "waitPeriod", wait,
                                    nullptr);
    }

    static private_xvfb *server;
    static XtAppContext app;
    static Display *dpy;
    Widget top = nullptr, button = nullptr;
};
private_xvfb *TipWidget::server = nullptr;
XtAppContext TipWidget::app = nullptr;
Display *TipWidget::dpy = nullptr;

TEST_F(TipWidget, TheWaitPeriodAndTheSwitchGiveTheDelay) {
    // With the switch off the delay is stored negated, 800 as -800, and 0 as -1 because a negated
    // 0 would carry no sign. A negative wait turns the switch off, yet -500 leaves both the delay
    // and the saved value at 500.
    struct {
        Boolean show;
        int wait;
        Boolean show_after;
        int delay, saved;
    } cases[] = {
        {True, 800, True, 800, 800},
        {False, 800, False, -800, 800},
        {False, 0, False, -1, 0},
        {True, -500, False, 500, 500},
    };
    for (const auto &c : cases) {
        resource.show_tooltips = c.show;
        Widget tip = make_tip(c.wait);
        TipAddWidget(tip, button, "Next page");
        EXPECT_EQ(resource.show_tooltips, c.show_after) << c.wait;
        EXPECT_EQ(resource.tooltips_wait_period, c.delay) << c.wait;
        EXPECT_EQ(resource.tooltips_wait_period_bak, c.saved) << c.wait;
        XtDestroyWidget(tip);
    }
    EXPECT_EQ(tip_widget_count(), 0);
}

TEST_F(TipWidget, AWidgetOfAnotherClassIsRefused) {
    // The death test makes the call in a child process, so its end does not take the suite along.
    EXPECT_DEATH(TipAddWidget(top, button, "x"), "Shouldn't happen: Wrong class of widget passed to TipAddWidget");
}

TEST_F(TipWidget, ATipWatchesAtMost1024Widgets) {
    Widget tip = make_tip(800);
    // The same button takes a new place each time it is added, so one widget is enough to reach
    // the limit.
    for (int i = 0; i < 1024; ++i)
        TipAddWidget(tip, button, "x");
    fatal_catcher armed;
    testing::internal::CaptureStderr();
    EXPECT_THROW(TipAddWidget(tip, button, "x"), fatal_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pemu: Fatal error: Too many tip widgets, cannot add new tip\n");
    XtDestroyWidget(tip);
}

TEST_F(TipWidget, EnteringArmsATimerThatLeavingOrDestroyingRemoves) {
    resource.show_tooltips = True;
    Widget tip = make_tip(800);
    TipAddWidget(tip, button, "Next page");
    XEvent ev = {};
    ev.xcrossing.type = EnterNotify;
    ev.xcrossing.window = XtWindow(button);
    ev.xcrossing.mode = NotifyNormal;
    // An empty list here means that the timer seen next is the one this tip armed.
    ASSERT_EQ(timers, nullptr);
    tip_handle_event(app, &ev);
    EXPECT_NE(timers, nullptr);
    // A second enter does not arm another.
    tip_handle_event(app, &ev);
    ASSERT_NE(timers, nullptr);
    EXPECT_EQ(timers->next, nullptr);
    ev.xcrossing.type = LeaveNotify;
    tip_handle_event(app, &ev);
    EXPECT_EQ(timers, nullptr);
    // A grab's crossing arms nothing.
    ev.xcrossing.type = EnterNotify;
    ev.xcrossing.mode = NotifyGrab;
    tip_handle_event(app, &ev);
    EXPECT_EQ(timers, nullptr);
    ev.xcrossing.mode = NotifyNormal;
    tip_handle_event(app, &ev);
    ASSERT_NE(timers, nullptr);
    // The timer is pending again at this point, so destroying the tip has something to remove.
    XtDestroyWidget(tip);
    EXPECT_EQ(timers, nullptr);
}

} // namespace
