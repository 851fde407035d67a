// Test driver for the printing and saving jobs: builds jobs as the print and
// save dialogs do, runs them in the real event loop, and reports the print
// log (the text back-end), popups, bells and stored preferences on standard
// output, one line each ("log {json}", "popup {json}", "bell", "pref NAME VALUE").
//
//   open FILE.dvi
//   set dvips|ps2pdf|printer|options|hang|failhang|offset|debug VALUE   ("-" for none)
//   set breaktrailer 1                  each job finds the postamble, then loses it
//   mark 0,2,5                          page indices
//   print SEL | printfile SEL NAME | save FORMAT SEL NAME
//       SEL: all, marked, or range FIRST LAST (page numbers as shown);
//       NAME: the rest of the line
//   cancel | close | destroy | keep | log | quit
//   set window 1                        the real print log window from now on
//                                       (its texts read back from the widgets)
#include <X11/Intrinsic.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/signals.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "frame/events.h"
#include "gui/print-log-window.h"
#include "services/print-jobs.h"
#include "services/print-log.h"
#include "tests/gui/driver-input.h"
#include "tests/services/driver-loop.h"
#include "tests/services/driver-report.h"
#include "tests/services/break-trailer.h"

namespace {

// Turns command lines into print and save jobs and prints what happens to them. main puts
// reporting functions into the hooks of the notices and the job code, then the driver loop hands
// lines to run_command. prepare_job fills the shared job and files, which keep their storage after
// the command returns, as a job goes on in the event loop. The "started" answer thus says nothing
// about the outcome, which the log command shows later, from the text back-end or from the real
// window once that is switched on.
std::string printer, print_options, save_options;
std::string dvips_path = "dvips", ps2pdf_path = "ps2pdf";
bool have_printer = false, have_options = false, break_trailer = false;

// Null means that no printer is set, which differs from a command that is an empty string.
const char *printer_command() { return have_printer ? printer.c_str() : nullptr; }
// A nonzero act selects the options for saving, zero those for printing; null means none were set.
const char *dvips_options(int act) {
    if (!have_options)
        return nullptr;
    return act != 0 ? save_options.c_str() : print_options.c_str();
}

print_info job;
file_info files;

// Streams stay open after a job until the next print or save command comes here. They are closed
// before the reset, which would lose the pointers, and job is then tied to files again because its
// own reset clears that link.
void close_previous_files() {
    for (file_slot *s : {&files.dvi_in, &files.dvi_tmp, &files.ps_out})
        if (s->fp != nullptr)
            std::fclose(s->fp);
    files = file_info{};
    job = print_info{};
    job.finfo = &files;
}

// What the dialogs do before a job: the input at its postamble, the page
// selection, and a temporary file for pages that go through the writer.
bool prepare_job(std::istringstream &in, bool needs_writer) {
    close_previous_files();
    std::string sel;
    in >> sel;
    // Any other word, "all" included, leaves the selector as print_info{} sets it.
    if (sel == "marked") {
        job.selector = page_is_marked;
    } else if (sel == "range") {
        int first = 0, last = 0;
        in >> first >> last;
        // Shown page numbers become indices: with an offset of 1, "range 2 4" selects indices 1 to
        // 3.
        job.from = first - globals.page_number_offset;
        job.to = last - globals.page_number_offset;
        job.selector = page_in_range;
    }
    files.dvi_in.fp = try_fopen(globals.dvi_name.c_str(), "rb");
    dvi_header h;
    dvi_error_code err = DVI_OK;
    if (files.dvi_in.fp == nullptr || !find_postamble(files.dvi_in.fp, h, &err)) {
        say("error no DVI input");
        return false;
    }
    // The file is damaged only after the postamble was found, so the check above passes and the
    // job itself runs into the loss. Without the flush it could still read the intact tail from
    // the stream's buffer.
    if (break_trailer) {
        break_dvi_trailer(globals.dvi_name.c_str());
        std::fflush(files.dvi_in.fp); // what the stream holds of the old tail goes
    }
    // Marked pages need the temporary DVI file even when printing. Its name is reported so that
    // the caller can follow what becomes of the file.
    if (needs_writer || job.selector == page_is_marked) {
        int fd = pemu_temp_fd(files.dvi_tmp.name);
        files.dvi_tmp.fp = fd >= 0 ? try_fdopen(fd, "w+b") : nullptr;
        say("tmpdvi " + files.dvi_tmp.name);
    }
    return true;
}

// Skips leading blanks but keeps those inside, so file names may contain spaces. It has to come
// after the other words of the command are read.
std::string rest_of_line(std::istringstream &in) {
    std::string text;
    std::getline(in >> std::ws, text);
    return text;
}

// Goes from false to true once and never back; from then on commands and reports use the widgets.
bool window_log = false;

// Takes over a string allocated by the toolkit, copies it and frees it. Null gives an empty
// string.
std::string widget_string(char *text) {
    std::string s = text != nullptr ? text : "";
    XtFree(text);
    return s;
}

// Climbs four levels from the text widget, so a change in how the window nests its widgets must be
// matched here.
Widget log_shell() { return XtParent(XtParent(XtParent(XtParent(printlog_text_widget())))); }

void report_window_log() {
    Widget shell = log_shell();
    // The title belongs to the shell and is not freed, whereas the label read below is a copy that
    // the caller must free.
    char *title = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, nullptr);
    XmString label = nullptr;
    XtVaGetValues(printlog_keep_widget(), XmNlabelString, &label, nullptr);
    char *label_text = static_cast<char *>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr,
                                                           0, XmOUTPUT_ALL));
    XmStringFree(label);
    Widget close = XtNameToWidget(shell, "*close");
    XWindowAttributes attrs;
    // The order matters: an unrealized shell has no window to ask about. IsViewable also requires
    // that all ancestors are mapped.
    bool up = XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &attrs) &&
              attrs.map_state == IsViewable;
    // The keys and their order match those of report_log, so both back-ends can be read in the
    // same way.
    say("log {\"state\": " + std::to_string(print_job_state) + ", \"up\": " + (up ? "true" : "false") +
        ", \"close\": " + (XtIsSensitive(close) ? "true" : "false") + ", \"keep\": " +
        (XmToggleButtonGetState(printlog_keep_widget()) ? "true" : "false") +
        ", \"hang\": " + std::to_string(resource.dvips_hang) + ", \"failhang\": " +
        std::to_string(resource.dvips_fail_hang) + ", \"title\": " + json_string(title != nullptr ? title : "") +
        ", \"label\": " + json_string(widget_string(label_text)) +
        ", \"text\": " + json_string(widget_string(XmTextGetString(printlog_text_widget()))) + "}");
}

// The window's keys and buttons, as the user meets them.
void window_command(const std::string &cmd) {
    Widget text = printlog_text_widget();
    if (cmd == "keep") {
        Widget keep = printlog_keep_widget();
        // The final True runs the toggle's callbacks, as a click would; without it only the
        // picture would change.
        XmToggleButtonSetState(keep, !XmToggleButtonGetState(keep), True);
        return;
    }
    // Anything but cancel and close counts as destroy; keep has already returned above.
    const char *action = cmd == "cancel" ? "printlogIntCancel" : cmd == "close" ? "printlogIntClose" : "WM_destroy";
    XtCallActionProc(text, const_cast<char *>(action), nullptr, nullptr, 0);
}

void report_log() {
    if (window_log) {
        report_window_log();
        return;
    }
    const text_print_log &l = text_log();
    say("log {\"state\": " + std::to_string(print_job_state) + ", \"up\": " + (l.popped_up ? "true" : "false") +
        ", \"close\": " + (l.close_enabled ? "true" : "false") + ", \"keep\": " + (l.keep ? "true" : "false") +
        ", \"hang\": " + std::to_string(resource.dvips_hang) + ", \"failhang\": " +
        std::to_string(resource.dvips_fail_hang) + ", \"title\": " + json_string(l.title) +
        ", \"label\": " + json_string(l.keep_label) + ", \"text\": " + json_string(l.text) + "}");
}

void set_value(const std::string &key, const std::string &value) {
    bool none = value == "-";
    if (key == "dvips") {
        dvips_path = value;
        // Assigning may move the string's storage, so the resource must be pointed at it again.
        resource.dvips_path = dvips_path.data();
    } else if (key == "ps2pdf") {
        ps2pdf_path = value;
        resource.ps2pdf_path = ps2pdf_path.data();
    } else if (key == "printer") {
        have_printer = !none;
        printer = value;
    } else if (key == "options") {
        have_options = !none;
        // One command sets both option strings, so the driver cannot give printing and saving
        // different ones.
        print_options = save_options = value;
    } else if (key == "hang")
        resource.dvips_hang = std::atoi(value.c_str());
    else if (key == "failhang")
        resource.dvips_fail_hang = std::atoi(value.c_str());
    else if (key == "offset")
        globals.page_number_offset = std::atoi(value.c_str());
    else if (key == "breaktrailer")
        break_trailer = value == "1";
    else if (key == "window" && !window_log) {
        window_log = true;
        // Xt refuses to realize a shell of zero width or height, so the size is set first.
        XtVaSetValues(globals.widgets.top_level, XmNwidth, 200, XmNheight, 100, nullptr);
        XtRealizeWidget(globals.widgets.top_level);
        install_print_log_window();
    } else if (key == "debug")
        globals.debug = parse_debugging_option(value.c_str());
}

void run_command(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "open") {
        std::string path;
        in >> path;
        globals.dvi_name = path;
        size_t slash = path.rfind('/');
        // The directory keeps its trailing slash: "/tmp/a.dvi" gives "/tmp/", and a bare "a.dvi"
        // gives "./".
        globals.dvi_file.dirname = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
        dvi_error_code err = DVI_OK;
        say(internal_open_dvi(path.c_str(), &err, true) ? "opened" : "error open");
    } else if (cmd == "set") {
        std::string key;
        in >> key;
        set_value(key, rest_of_line(in));
        say("set");
    } else if (cmd == "mark") {
        std::string list;
        in >> list;
        // Marks are only added; pages marked by an earlier command stay marked.
        std::istringstream pages(list);
        for (std::string n; std::getline(pages, n, ',');)
            pageinfo_set_marked(std::atoi(n.c_str()), true);
        say("marked");
    } else if (cmd == "print") {
        // If preparing fails, an error line comes before "started", and no job is run.
        if (prepare_job(in, false))
            print_to_printer(job);
        say("started");
    } else if (cmd == "printfile") {
        if (prepare_job(in, false)) {
            // The name is read after prepare_job, which takes the selection words from the line
            // and empties files; set earlier, it would be wiped.
            files.ps_out.name = rest_of_line(in);
            print_to_printer(job);
        }
        say("started");
    } else if (cmd == "save") {
        int format = 0;
        in >> format;
        if (prepare_job(in, format == FMT_DVI)) {
            std::string name = rest_of_line(in);
            // Indexed by the format number; the last two formats share the text slot.
            file_slot *slots[] = {&files.ps_out, &files.pdf_out, &files.dvi_out, &files.txt_out, &files.txt_out};
            if (format >= 0 && format < 5)
                slots[format]->name = name;
            save_to_file(job, format);
        }
        say("started");
    } else if (cmd == "cancel") {
        if (window_log)
            window_command(cmd);
        else
            text_log_cancel();
        say("done");
    } else if (cmd == "close") {
        if (window_log)
            window_command(cmd);
        else
            text_log_close();
        say("done");
    } else if (cmd == "destroy") {
        if (window_log)
            window_command(cmd);
        else
            text_log_destroy();
        say("done");
    } else if (cmd == "keep") {
        if (window_log)
            window_command(cmd);
        else
            text_log_toggle_keep();
        say("done");
    } else if (cmd == "log") {
        report_log();
    } else if (cmd == "quit") {
        std::exit(0);
    }
}

} // namespace

int main(int argc, char **argv) {
    // The language procedure below is only registered there; Xt calls it when a display is
    // initialized, so it must be set before that.
    init_global_state();
    // The log's multibyte output is read in the user's locale, as pemu does.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    offscreen_init(argv[0]);
    resource.dvips_path = dvips_path.data();
    resource.ps2pdf_path = ps2pdf_path.data();
    resource.dvips_hang = -1500;
    resource.dvips_fail_hang = -5000;
    // From here on popups, bells and stored preferences become output lines instead of reaching a
    // user or a file.
    notice_procs.popup = report_popup;
    print_job_procs.printer_command = printer_command;
    print_job_procs.dvips_options = dvips_options;
    print_job_procs.bell = [] { say("bell"); };
    print_job_procs.store_preference = [](const char *name, const std::string &value) {
        say(std::string("pref ") + name + " " + value);
    };
    run_driver_loop<run_command>(argc, argv);
}
