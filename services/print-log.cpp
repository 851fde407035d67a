// The text back-end of the print log.
#include "services/print-log.h"

#include "base/messages.h"
#include "base/resources.h"

namespace {

// Keeps the print log in memory, in one record that the operations and the button functions share.
// A job works through the print_log_procs table: it creates the log with its callbacks, pops it
// up, appends output and finally enables Close. The text_log functions play the user's part and
// call those callbacks. Creation has to come first, because a callback that is still null trips
// the assertion.
text_print_log the_log;

void call(print_log_proc proc) {
    pemu_assert(proc != nullptr, "Callback not initialized");
    proc(nullptr, nullptr, nullptr);
}

void text_create(const char *title, const char *keep_label, print_log_proc close, print_log_proc cancel,
                 print_log_proc destroy, print_log_proc keep) {
    // Only the first creation takes the toggle from the resources; later jobs keep whatever the
    // user flipped it to.
    if (!the_log.created)
        the_log.keep = resource.dvips_hang > 0 && resource.dvips_fail_hang > 0;
    the_log.created = true;
    the_log.title = title;
    the_log.keep_label = keep_label;
    the_log.close = close;
    the_log.cancel = cancel;
    the_log.destroy = destroy;
    the_log.keep_changed = keep;
    the_log.close_enabled = false;
}

void text_reset() { the_log.insert = 0; }

// Each job's log starts empty at the top.
void text_popup() {
    text_reset();
    the_log.text.clear();
    the_log.popped_up = true;
}

void text_append(const char *bytes, size_t length) {
    if (the_log.insert > the_log.text.size())
        the_log.insert = the_log.text.size();
    the_log.text.insert(the_log.insert, bytes, length);
    the_log.insert += length;
}

void text_enable_close() { the_log.close_enabled = true; }

void text_popdown(bool force) {
    if (!force && !the_log.keep)
        return;
    the_log.popped_up = false;
    the_log.text.clear();
    the_log.insert = 0;
}

} // namespace

print_log_procedures print_log_procs = {text_create, text_popup, text_reset, text_append, text_enable_close,
                                        text_popdown};

text_print_log &text_log() { return the_log; }

void text_log_close() {
    // Close and Cancel exclude each other through this flag, which only text_create clears again
    // for the next job.
    if (the_log.close_enabled)
        call(the_log.close);
}
void text_log_cancel() {
    if (!the_log.close_enabled)
        call(the_log.cancel);
}
void text_log_destroy() { call(the_log.destroy); }
void text_log_toggle_keep() {
    the_log.keep = !the_log.keep;
    call(the_log.keep_changed);
}
