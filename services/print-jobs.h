// Printing and saving jobs: dvips (and for PDF then ps2pdf) as children
// whose output goes to the print log, DVI files of selected pages, and text.
#ifndef PEMU_SERVICES_PRINT_JOBS_H
#define PEMU_SERVICES_PRINT_JOBS_H

#include <X11/Intrinsic.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "base/children.h"
#include "services/print-info.h"

// The save dialog's format numbers.
enum output_format : int {
    FMT_PS = 0,
    FMT_PDF = 1,
    FMT_DVI = 2,
    FMT_ISO_8859_1 = 3,
    FMT_UTF8 = 4,
    FMT_NONE = 5,
};

// What the jobs need of the layers above; unset entries are skipped (the
// printer command and the options then count as not given).
struct print_job_procedures {
    // The printer command and the dvips options last used in the dialog of
    // the job's kind (the save dialog's options when act is non-zero).
    const char *(*printer_command)() = nullptr;
    const char *(*dvips_options)(int act) = nullptr;
    // Stores a changed setting (name without "pemu.") for ~/.pemurc.
    void (*store_preference)(const char *name, const std::string &value) = nullptr;
    // The display bell; unset, the bell of G_display when there is one.
    void (*bell)() = nullptr;
};
extern print_job_procedures print_job_procs;

// 0 idle, 1 a child runs, 2 the log's close timer is armed.
extern int print_job_state;
// What Cancel sends: SIGINT at the start of each job, SIGKILL once sent.
extern int print_kill_signal;

void print_to_printer(print_info &job);
void save_to_file(print_info &job, int format);

// The dvips command line, or none when it cannot be made (an error popup
// says why).
std::optional<std::vector<std::string>> build_print_args(const print_info &job, bool pdf, int act);
void run_print_process(const std::vector<std::string> &argv, print_info &job, void (*exit_proc)(int, child_rec *));

void dvips_exited(int status, child_rec *child);
void dvips_for_pdf_exited(int status, child_rec *child);
void ps2pdf_exited(int status, child_rec *child);

// The print log's procedures.
void print_close_request_cb(Widget w, XtPointer client_data, XtPointer call_data);
void print_log_cancel_cb(Widget w, XtPointer client_data, XtPointer call_data);
void print_log_destroy_cb(Widget w, XtPointer client_data, XtPointer call_data);
void toggle_auto_close_cb(Widget w, XtPointer client_data, XtPointer call_data);

#endif
