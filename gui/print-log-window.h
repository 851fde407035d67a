// The print log window: the output of a running print or save job, with
// Close, Cancel and the toggle that lets it close by itself afterwards.
#ifndef PEMU_GUI_PRINT_LOG_WINDOW_H
#define PEMU_GUI_PRINT_LOG_WINDOW_H

#include <X11/Intrinsic.h>

#include <cstddef>
#include <string>

#include "services/print-log.h"

void printlog_create(const char *title, const char *keep_label, print_log_proc close, print_log_proc cancel,
                     print_log_proc destroy, print_log_proc keep);
void printlog_popup();
// Raises the window when it is up; false when it is not.
Boolean printlog_raise();
void printlog_reset();
void printlog_append(const char *bytes, size_t length);
void printlog_enable_close();
void printlog_popdown(Boolean force);

// Makes the printing unit report into this window.
void install_print_log_window();

// The window's widgets (null before the first job), for tests.
Widget printlog_text_widget();
Widget printlog_keep_widget();

// How much of bytes forms whole characters in the current locale: a
// sequence cut at the end is left for the next read.
size_t complete_multibyte_length(const char *bytes, size_t length);
// The held-back bytes and the new ones up to their last whole character, a
// NUL (which would end the text early) made a blank; the rest is held back.
std::string take_whole_characters(std::string &held_back, const char *bytes, size_t length);

#endif
