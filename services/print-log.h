// The print log that a print or save job reports into: the window's
// operations, which the window layer installs, and a text back-end that
// stands in for the window until then (and in tests).
#ifndef PEMU_SERVICES_PRINT_LOG_H
#define PEMU_SERVICES_PRINT_LOG_H

#include <X11/Intrinsic.h>

#include <cstddef>
#include <string>

// The job's procedures for Close, Cancel, the window manager's close and the
// keep toggle; called with null arguments by the text back-end.
using print_log_proc = void (*)(Widget w, XtPointer client_data, XtPointer call_data);

struct print_log_procedures {
    void (*create)(const char *title, const char *keep_label, print_log_proc close, print_log_proc cancel,
                   print_log_proc destroy, print_log_proc keep);
    void (*popup)();
    void (*reset)();
    void (*append)(const char *bytes, size_t length);
    // The job has ended: Close works, Cancel does not.
    void (*enable_close)();
    // Takes the log down when forced, or when the keep toggle says the log
    // closes by itself.
    void (*popdown)(bool force);
};
// The text back-end's operations until the window layer installs its own.
extern print_log_procedures print_log_procs;

inline void printlog_append_str(const std::string &text) { print_log_procs.append(text.data(), text.size()); }

// What the text back-end holds: one log for the run, as the window would.
struct text_print_log {
    std::string title, keep_label;
    std::string text;   // since the last popup or reset
    size_t insert = 0;  // where the next output goes
    bool created = false, popped_up = false;
    bool close_enabled = false;
    bool keep = false;  // the log closes by itself after the job
    print_log_proc close = nullptr, cancel = nullptr, destroy = nullptr, keep_changed = nullptr;
};
text_print_log &text_log();

// The user's buttons on the text back-end: Close, Cancel, the window
// manager's close, and flipping the keep toggle.
void text_log_close();
void text_log_cancel();
void text_log_destroy();
void text_log_toggle_keep();

#endif
