// The main loop of the service test drivers: a top-level widget on the
// display, the program's signals and timers, command lines on standard
// input, and the real event loop.
#ifndef PEMU_TESTS_SERVICES_DRIVER_LOOP_H
#define PEMU_TESTS_SERVICES_DRIVER_LOOP_H

#include <X11/Intrinsic.h>

#include <string>

#include "base/globals.h"
#include "base/signals.h"
#include "base/timers.h"
#include "frame/events.h"
#include "tests/gui/driver-input.h"
#include "tests/services/driver-report.h"

template <void (*run_command)(const std::string &)> [[noreturn]] void run_driver_loop(int argc, char **argv) {
    globals.widgets.top_level = XtInitialize(const_cast<char *>("pemu"), const_cast<char *>("Pemu"), nullptr, 0,
                                             &argc, argv);
    G_app_context = XtWidgetToApplicationContext(globals.widgets.top_level);
    G_display = XtDisplay(globals.widgets.top_level);
    setup_sigalarm();
    setup_signal_handlers();
    watch_command_input<run_command>();
    say("ready");
    for (;;)
        read_events(EV_GE_IDLE);
}

#endif
