// The print and save dialogs. Each is made on first use and kept; the values
// last used stay for the run, and those that should outlive it are stored as
// preferences when a job starts.
#include "gui/print-dialog.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/replace-file.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/paper-size.h"
#include "gui/file-selector.h"
#include "gui/message-window.h"
#include "gui/print-log-window.h"
#include "gui/print-options.h"
#include "gui/x_util.h"
#include "services/print-jobs.h"

// Code here indexes this table by format number, so the rows must stand in the order of the FMT_
// values. The row with the null label ends the loop that builds the format menu.
const output_format_entry output_format_table[] = {
    {"Postscript", FMT_PS, ".ps"},
    {"PDF", FMT_PDF, ".pdf"},
    {"DVI", FMT_DVI, ".dvi"},
    {"Plain Text (ISO_8859-1)", FMT_ISO_8859_1, ".txt"},
    {"Plain Text (UTF-8)", FMT_UTF8, ".txt"},
    {nullptr, FMT_NONE, nullptr},
};

// The first member is the act: 0 prints, 1 saves. It indexes the per-dialog arrays below and picks
// the right record in current, last_used and range_base.
print_dialog_info print_dialog{0, nullptr, nullptr};
print_dialog_info save_dialog{1, nullptr, nullptr};

namespace {

constexpr const char *range_help = "Please specify a valid page range.";
// One letter for each row of output_format_table, in the same order; a new format needs one here
// too.
constexpr char format_mnemonics[] = {'P', 'F', 'D', 'T', 'U'};

// The values last used, filled by start_job and by the defaults at opening. The typed page numbers
// are kept only here, not in the records of the controls' state below.
print_options save_pr_info, save_save_info;
print_options dialog_start(int print_to, int range) {
    print_options opts;
    opts.print_to = print_to;
    opts.range_radio = range;
    return opts;
}
// These two follow the controls while the user changes them. A print_to of 1 means the printer, 2
// a PostScript file, and 3 marks the save dialog.
print_options pr_info = dialog_start(1, PRINT_ALL);
print_options save_info = dialog_start(3, SAVE_ALL);

// The one job: only one runs at a time.
print_info job;
// The job points at these slots through job.finfo, so they have to outlive the callback that
// starts it.
file_info files;

// One dialog's controls. A null shell means that the dialog hasn't been built. The printer
// controls stay null in the save dialog, so code serving both must test them.
struct dialog_widgets {
    Widget shell = nullptr;
    bool popped_up = false;
    Widget to_printer = nullptr, to_file = nullptr, printer_text = nullptr, file_text = nullptr;
    Widget browse = nullptr;
    Widget options_label = nullptr, options_text = nullptr;
    Widget range[3] = {};
    Widget from_label = nullptr, from_text = nullptr, to_label = nullptr, to_text = nullptr, of_label = nullptr;
    Widget ok = nullptr, cancel = nullptr;
    int remembered_range = NO_PAGE_VAL; // All or Range, from before marks appeared
    // Compared with the field's text to tell a name the user typed from one that was only
    // proposed.
    std::string proposed;               // the output name the file field was given
};
dialog_widgets dialogs[2];

print_options &current(int act) { return act == 0 ? pr_info : save_info; }
print_options &last_used(int act) { return act == 0 ? save_pr_info : save_save_info; }
print_dialog_info &info_of(int act) { return act == 0 ? print_dialog : save_dialog; }
// The three range values of a dialog follow one another: base for all pages, base + 1 for marked
// ones, base + 2 for a range. Subtracting the base gives the index into the range toggles.
int range_base(int act) { return act == 0 ? PRINT_ALL : SAVE_ALL; }

void bell() { XBell(G_display, 0); }

bool have_document() { return globals.dvi_file.bak_fp != nullptr && !globals.dvi_name.empty(); }

// The preference can hold any number, but the result is used as a table index. A value outside the
// list of formats therefore becomes PostScript.
int saving_format() {
    int f = resource.default_saving_format;
    return f >= FMT_PS && f < FMT_NONE ? f : FMT_PS;
}

// An empty field gives no value rather than an empty string; fill_missing_values and check_output
// rely on that difference. Motif returns an allocated copy of the text, which is freed here.
std::optional<std::string> field_value(Widget field) {
    char *text = XmTextFieldGetString(field);
    std::optional<std::string> value;
    if (text != nullptr && *text != '\0')
        value = text;
    XtFree(text);
    return value;
}

void show_field(Widget field, const std::optional<std::string> &value) {
    XmTextFieldSetString(field, const_cast<char *>(value ? value->c_str() : ""));
    // With the cursor at the end, a name longer than the field shows its last part, where the file
    // name is.
    XmTextFieldSetInsertionPosition(field, XmTextFieldGetLastPosition(field));
}

void set_label(Widget w, const std::string &text) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    // The widget has copied the string, so this one can go.
    XmStringFree(s);
}

// Popups of a dialog: the last one is kept, so that a job waits until the
// user has answered it.
__attribute__((format(printf, 4, 5))) void dialog_message(print_dialog_info &info, message_kind kind,
                                                           const char *help, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = xvasprintf(fmt, args);
    va_end(args);
    // Before the dialog is built there is no shell to attach the message to, so the main window
    // takes its place.
    Widget parent = dialogs[info.act].shell != nullptr ? dialogs[info.act].shell : globals.widgets.top_level;
    // The text is already formatted and goes through "%s", or a percent sign in a file name would
    // be read as a conversion.
    info.message_popup = show_message(parent, kind, help, "%s", text.c_str());
}

// Called at the start of a job, once start_job has seen that none is running. Streams are closed
// and names cleared, but no file is deleted; removing the temporary DVI file is the task of
// drop_temp_dvi.
void close_job_files() {
    for (file_slot *slot : {&files.dvi_in, &files.dvi_tmp, &files.dvi_out, &files.ps_out, &files.pdf_out,
                            &files.txt_out}) {
        if (slot->fp != nullptr)
            std::fclose(slot->fp);
        slot->fp = nullptr;
        slot->name.clear();
    }
}

// A job that stops before the printing unit takes over leaves nothing.
void drop_temp_dvi() {
    // The stream and the name are tested separately, since the name exists before the stream does.
    // Both are cleared, so a second call finds nothing to do.
    if (files.dvi_tmp.fp != nullptr)
        std::fclose(files.dvi_tmp.fp);
    files.dvi_tmp.fp = nullptr;
    if (!files.dvi_tmp.name.empty())
        unlink(files.dvi_tmp.name.c_str());
    files.dvi_tmp.name.clear();
}

// Takes down the dialog together with its open question or error. The widgets stay for the next
// opening. Callbacks that come from a question go through answered first, so that the window being
// answered isn't killed here as well.
void popdown_dialog(int act) {
    dialog_widgets &d = dialogs[act];
    if (info_of(act).message_popup != nullptr) {
        kill_message_window(info_of(act).message_popup);
        info_of(act).message_popup = nullptr;
    }
    if (d.shell != nullptr)
        XtPopdown(d.shell);
    d.popped_up = false;
}

// ---------------------------------------------------------------- controls

void set_options_sensitivity(int format) {
    // Only PostScript and PDF output passes through dvips. For the other formats the options are
    // greyed out, but their text stays in the field and is still recorded by start_job.
    dialog_widgets &d = dialogs[1];
    bool dvips = format == FMT_PS || format == FMT_PDF;
    XtSetSensitive(d.options_label, dvips);
    XtSetSensitive(d.options_text, dvips);
}

// Brings the record, both toggles and the fields into line with the target. The toggles are set
// without notification, or print_to_cb would call back into this function.
void set_print_target(int target) {
    dialog_widgets &d = dialogs[0];
    pr_info.print_to = target;
    XmToggleButtonSetState(d.to_printer, target == 1, False);
    XmToggleButtonSetState(d.to_file, target == 2, False);
    XtSetSensitive(d.printer_text, target == 1);
    XtSetSensitive(d.file_text, target == 2);
    XtSetSensitive(d.browse, target == 2);
    // Comes after the sensitivity changes, because an insensitive field can't take the focus.
    XmProcessTraversal(target == 1 ? d.printer_text : d.file_text, XmTRAVERSE_CURRENT);
}

// The toggles sit in a plain form, so Motif doesn't keep them exclusive. Clicking Printer while it
// is set turns it off: set is false, is_printer is true, so printer becomes false and the target
// changes to 2, the file.
void print_to_cb(Widget w, XtPointer, XtPointer call_data) {
    dialog_widgets &d = dialogs[0];
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(call_data);
    bool is_printer = w == d.to_printer;
    // The two act as one pair: whichever ends up set names the target.
    bool printer = cbs->set ? is_printer : !is_printer;
    set_print_target(printer ? 1 : 2);
}

// The output name to propose: the document's own with the format's
// suffix, "_pp" before it when only some pages go, and "_copy" when a DVI
// file of all pages would land on the document itself.
std::string proposed_name(int act) {
    // Printing to a file writes PostScript whatever the saving format is, and the name doesn't
    // depend on the pages chosen.
    if (act == 0)
        return default_output_name(globals.dvi_name, ".ps", false);
    int format = saving_format();
    const char *suffix = output_format_table[format].suffix;
    std::string name = default_output_name(globals.dvi_name, suffix, save_info.range_radio != SAVE_ALL);
    // For all pages of paper.dvi saved as DVI beside the original, the first name is the document
    // itself, and the suffix becomes "_copy.dvi" instead of ".dvi".
    if (format == FMT_DVI && same_file(name, globals.dvi_name))
        name = default_output_name(globals.dvi_name, std::string("_copy") + suffix, false);
    return name;
}

// The proposal is recorded as it is shown, so that follow_proposed_name can later see whether the
// field still holds it.
void propose_name(int act) {
    dialog_widgets &d = dialogs[act];
    d.proposed = proposed_name(act);
    show_field(d.file_text, d.proposed);
}

// The proposal follows the pages and the format chosen; a name the user
// typed stays.
void follow_proposed_name(int act) {
    dialog_widgets &d = dialogs[act];
    if (d.file_text == nullptr)
        return;
    std::optional<std::string> shown = field_value(d.file_text);
    // An emptied field counts as untouched and gets a proposal again.
    if (!shown || *shown == d.proposed)
        propose_name(act);
}

// Every change of the page choice passes through here, from a click, from opening the dialog or
// from marks coming and going. The value must belong to the act's own three: SAVE_RANGE with act 1
// gives 2 and sets the third toggle, while a print value there would set none.
void set_range_radio(int act, int value) {
    pemu_assert(value >= PRINT_ALL && value <= SAVE_RANGE, "wrong button type in set_range_radio()");
    dialog_widgets &d = dialogs[act];
    current(act).range_radio = value;
    int chosen = value - range_base(act);
    // All three are set, not just the new one: a click on the toggle that is already on has turned
    // it off, and this turns it on again.
    for (int i = 0; i < 3; ++i)
        XmToggleButtonSetState(d.range[i], i == chosen, False);
    bool range = chosen == 2;
    for (Widget w : {d.from_label, d.from_text, d.to_label, d.to_text, d.of_label})
        XtSetSensitive(w, range);
    // Only the save dialog's proposal depends on the pages, through the "_pp" part.
    if (act == 1)
        follow_proposed_name(act);
}

// The client data is the range value itself. The print values lie below SAVE_ALL, so the value
// alone tells which dialog was clicked.
void range_cb(Widget, XtPointer client, XtPointer) {
    int value = static_cast<int>(reinterpret_cast<intptr_t>(client));
    set_range_radio(value >= SAVE_ALL ? 1 : 0, value);
}

void format_cb(Widget, XtPointer client, XtPointer) {
    int format = static_cast<int>(reinterpret_cast<intptr_t>(client));
    dialog_widgets &d = dialogs[1];
    const char *suffix = output_format_table[format].suffix;
    save_info.format = save_save_info.format = format;
    set_options_sensitivity(format);
    // Must come before the name is proposed, since proposed_name takes the format from this
    // preference and not from save_info.
    resource.default_saving_format = format;
    // A typed name keeps its stem and changes only its extension: "out.ps" becomes "out.pdf" when
    // PDF is chosen. The test works because d.proposed still holds the proposal for the previous
    // format.
    if (auto typed = field_value(d.file_text); typed && *typed != d.proposed)
        show_field(d.file_text, replace_extension(*typed, suffix));
    else
        propose_name(1);
    // The record takes the new proposal even when a typed name stays in the field; start_job
    // replaces it with what the field shows.
    save_save_info.file_name = proposed_name(1);
}

// The selector gets the address of a request, so the requests live here and stay valid after
// browse_cb returns. Each dialog has its own, so one doesn't overwrite the other's.
filesel_callback browse_requests[2];

// A null name leaves the field as it was. A chosen name that differs from the proposal counts as
// typed from then on, so later changes of the page range don't replace it.
void browse_chosen(const char *name, void *data) {
    int act = static_cast<int>(reinterpret_cast<intptr_t>(data));
    if (name != nullptr && dialogs[act].file_text != nullptr)
        show_field(dialogs[act].file_text, std::string(name));
}

void browse_cb(Widget, XtPointer client, XtPointer) {
    int act = static_cast<int>(reinterpret_cast<intptr_t>(client));
    Widget parent = nullptr;
    // The file selector belongs to the dialog that asked for it; the main window serves if the
    // dialog can't be found.
    if (!get_widget_by_name(&parent, globals.widgets.top_level, act == 0 ? "print_popup" : "save_popup", False))
        parent = globals.widgets.top_level;
    filesel_callback &req = browse_requests[act];
    req = filesel_callback{act == 0 ? "Pemu: Print to file" : "Pemu: Save to file",
                           act == 0 ? "Print to file:" : "Save to file:",
                           "OK",
                           "Cancel",
                           nullptr,
                           act == 0 ? "*.ps" : "*.dvi",
                           false,
                           false,
                           browse_chosen,
                           reinterpret_cast<void *>(static_cast<intptr_t>(act))};
    popup_file_selector(parent, &req);
}

// Serves both the Cancel button and the window manager's close request, so both leave the dialog
// built and ready for another opening.
void cancel_cb(Widget, XtPointer client, XtPointer) {
    auto *info = static_cast<print_dialog_info *>(client);
    pemu_assert(info != nullptr, info == &save_dialog ? "client_data in cb_save_cancel musn't be NULL!"
                                                      : "client_data in cb_print_cancel musn't be NULL!");
    popdown_dialog(info->act);
}

// Escape from anywhere in a dialog. The parameter (the record's address in
// the translation) is not trusted: translations can come from any client's
// resources, so the dialog of the action's kind is the one cancelled.
void Act_print_cancel(Widget, XEvent *, String *, Cardinal *) { popdown_dialog(0); }
void Act_save_cancel(Widget, XEvent *, String *, Cardinal *) { popdown_dialog(1); }

// The names must match those in the translations that add_cancel_translations builds, or Escape
// finds no action to run.
XtActionsRec cancel_actions[] = {
    {const_cast<String>("WM_print_cancel"), Act_print_cancel},
    {const_cast<String>("WM_save_cancel"), Act_save_cancel},
};

// ---------------------------------------------------------------- starting a job

void hand_over(print_dialog_info &info);
// Declared ahead because the answers to questions resume the job at these two steps, which are
// defined further down.
void check_output(print_dialog_info &info);

// The page range as the last-used record holds it; false with a popup when
// it is not one.
bool read_page_range(print_dialog_info &info) {
    // Missing numbers go to the check as empty strings, so the check decides about them. The
    // numbers are those the user sees; the offset is passed along for relating them to the
    // document's pages.
    const print_options &opts = last_used(info.act);
    std::string first = opts.from_page.value_or(""), last = opts.to_page.value_or("");
    int from = 0, to = 0;
    if (auto error = check_page_range(first, last, globals.page_number_offset, total_pages, &from, &to)) {
        dialog_message(info, MSG_ERROR, range_help, "%s", error->c_str());
        return false;
    }
    // The job's range is set only after both numbers have passed.
    job.from = from;
    job.to = to;
    return true;
}

// Tells whether the pages must first be written to a DVI file of their own. Saving as DVI needs it
// even for all pages. PostScript and PDF need it only for marked pages, so SAVE_RANGE with FMT_PDF
// gives false. Plain text does without.
bool needs_temp_dvi(int act, int range, int format) {
    bool marked = range == PRINT_MARKED || range == SAVE_MARKED;
    if (act == 0)
        return marked;
    return format == FMT_DVI || (marked && (format == FMT_PS || format == FMT_PDF));
}

bool make_temp_dvi(print_dialog_info &info) {
    int fd = pemu_temp_fd(files.dvi_tmp.name);
    if (fd < 0) {
        // With the name cleared, a later drop_temp_dvi won't try to delete a file that was not
        // created.
        files.dvi_tmp.name.clear();
        dialog_message(info, MSG_ERROR, nullptr, "Couldn't create temporary DVI file for printing: %s",
                       std::strerror(errno));
        return false;
    }
    files.dvi_tmp.fp = try_fdopen(fd, "wb+");
    if (files.dvi_tmp.fp == nullptr) {
        // Closing and deleting can change errno, so the reason is kept for the message.
        int saved = errno;
        // No stream took over the descriptor, and drop_temp_dvi closes only streams, so it has to
        // be closed here.
        close(fd);
        drop_temp_dvi();
        dialog_message(info, MSG_ERROR,
                       "Pemu needs to create a temporary file containing the currently marked pages, but creating "
                       "that file failed. Try to fix the cause of the problem, or choose \"Print selected pages\" "
                       "as a workaround.",
                       "Could not open temp file for writing: %s.\n", std::strerror(saved));
        return false;
    }
    return true;
}

// Opening alone isn't enough: a DVI file still being written or cut short has no postamble, and
// such a file counts as unusable. The caller owns the stream returned.
FILE *open_at_postamble(const char *name) {
    FILE *fp = fopen_regular_file(name, "rb");
    if (fp == nullptr)
        return nullptr;
    dvi_header h;
    dvi_error_code err = DVI_OK;
    if (!find_postamble(fp, h, &err)) {
        std::fclose(fp);
        // A missing postamble isn't a system error, so no stale code is left behind.
        errno = 0;
        return nullptr;
    }
    return fp;
}

// The dialog whose question the user has just answered.
print_dialog_info &answered(XtPointer client) {
    // The question's window is finished once it has been answered. Forgetting it first keeps
    // popdown_dialog from killing it again and start_job from trying to raise it.
    auto *info = static_cast<print_dialog_info *>(client);
    info->message_popup = nullptr;
    return *info;
}

// Continues where open_dvi_input stopped: the copy is already open in files.dvi_in, and a
// temporary DVI file, if there is one, has been kept.
void use_copy_cb(XtPointer client) { check_output(answered(client)); }

// Without the copy there is nothing to print, so the whole dialog closes. The copy's stream stays
// in its slot until the next job closes it.
void refuse_copy_cb(XtPointer client) {
    print_dialog_info &info = answered(client);
    drop_temp_dvi();
    popdown_dialog(info.act);
}

// The document as dvips or the writer reads it: the file itself, else (with
// the user's consent) the copy that the viewer shows. False when the job
// stops here or waits for the answer.
bool open_dvi_input(print_dialog_info &info) {
    files.dvi_in.fp = open_at_postamble(globals.dvi_name.c_str());
    if (files.dvi_in.fp != nullptr) {
        files.dvi_in.name = globals.dvi_name;
        return true;
    }
    // Only chooses the wording: a file that is there but couldn't be used is called corrupted.
    bool exists = access(globals.dvi_name.c_str(), F_OK) == 0;
    const char *reason = exists ? "seems to be corrupted" : "doesn't exist any more";
    // Without this setting no copy is offered, and the job ends here.
    if (!resource.use_temp_fp) {
        drop_temp_dvi();
        dialog_message(info, MSG_ERROR, nullptr, "Could not copy DVI file %s: The file %s", globals.dvi_name.c_str(),
                       reason);
        return false;
    }
    const char *copy = get_temp_dvi_name();
    FILE *fp = copy != nullptr ? try_fopen(copy, "rb") : nullptr;
    if (fp == nullptr) {
        drop_temp_dvi();
        dialog_message(info, MSG_ERROR, nullptr,
                       "Something's very wrong here - opening of both the original DVI file and the cached copy "
                       "failed!");
        return false;
    }
    // This open only separates a copy that can't be opened from one that has a bad postamble, as
    // the two get different messages. The job uses the stream that open_at_postamble returns next.
    std::fclose(fp);
    files.dvi_in.fp = open_at_postamble(copy);
    if (files.dvi_in.fp == nullptr) {
        drop_temp_dvi();
        dialog_message(info, MSG_ERROR, nullptr, "Shouldn't happen: Cached copy of the DVI file seems corrupted!");
        return false;
    }
    // Set before the question is asked, so that the answer "Print Copy" or "Save Copy" can go
    // straight on to check_output.
    files.dvi_in.name = copy;
    Widget parent = dialogs[info.act].shell;
    info.message_popup = show_choice(parent, MSG_QUESTION, nullptr, nullptr, nullptr,
                                     info.act == 0 ? "Print Copy" : "Save Copy", use_copy_cb, &info, "Cancel",
                                     refuse_copy_cb, &info,
                                     "The DVI file %s %s. Do you want to %s a cached copy of the file?",
                                     globals.dvi_name.c_str(), reason, info.act == 0 ? "print" : "save");
    // False stops start_job, but the job is only waiting: either callback above takes it from here
    // and decides what happens to the temporary DVI file.
    return false;
}

// The name was settled before the question, so only the last step remains.
void replace_cb(XtPointer client) { hand_over(answered(client)); }

// Unlike a refused copy, this leaves the dialog up, so the user can enter another name and press
// the button again.
void keep_existing_cb(XtPointer client) {
    answered(client);
    drop_temp_dvi();
}

// The output file's name as the job writes it; a job to a printer has none.
void check_output(print_dialog_info &info) {
    // Works on the last-used record, which start_job filled from the fields. Each path that ends
    // the job here drops the temporary DVI file; the path that asks a question keeps it for the
    // answer.
    print_options &opts = last_used(info.act);
    if (info.act == 0 && opts.print_to == 1) {
        hand_over(info);
        return;
    }
    if (!opts.file_name) {
        drop_temp_dvi();
        dialog_message(info, MSG_WARNING, nullptr, "No filename specified!");
        return;
    }
    std::string name = *opts.file_name;
    // No shell sees this name, so the home directory has to be filled in here.
    if (name[0] == '~') {
        auto expanded = expand_homedir(name.c_str());
        if (!expanded) {
            drop_temp_dvi();
            dialog_message(info, MSG_WARNING,
                           "Please specify either a filename or a full path, without using \"~\" or \"~user\".",
                           "Couldn't expand filename \"%s\" to a full path.", name.c_str());
            return;
        }
        name = *expanded;
    }
    if (info.act == 1 && opts.format == FMT_DVI) {
        // A DVI file gets a full path and a name ending in ".dvi": "out" in /home becomes
        // "/home/out.dvi", and "out.ps" becomes "/home/out.ps.dvi".
        name = std::filesystem::absolute(name).string();
        // The length is tested first because size() - 4 would wrap around for a shorter name, and
        // compare would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dvi") != 0)
            name += ".dvi";
    }
    // Kept apart from the name as typed; hand_over gives this one to the job.
    opts.expanded_file_name = name;
    // Any format: dvips reads the document while it writes, so writing onto
    // it (or onto the copy shown) would destroy both.
    const char *copy = get_temp_dvi_name();
    if (same_file(name, globals.dvi_name) || (copy != nullptr && same_file(name, copy))) {
        drop_temp_dvi();
        dialog_message(info, MSG_ERROR, nullptr,
                       "Cannot overwrite the current DVI file (%s). Please select a different file name.",
                       globals.dvi_name.c_str());
        return;
    }
    struct stat st;
    // stat follows links, so a link to an ordinary file is asked about. A device such as /dev/null
    // isn't a regular file and is written to without a question.
    if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The file the job really replaces, which a link's name would hide.
        std::string replaced = replaced_file(name);
        // The job now waits. replace_cb goes on to hand_over, and keep_existing_cb drops the
        // temporary file.
        info.message_popup = show_choice(dialogs[info.act].shell, MSG_QUESTION, nullptr, nullptr, nullptr,
                                         "Replace", replace_cb, &info, "Cancel", keep_existing_cb, &info,
                                         "%s already exists.\nDo you want to replace it?", replaced.c_str());
        return;
    }
    hand_over(info);
}

// Called from hand_over after its checks, so a job that was cancelled or stopped earlier changes
// no preferences. An option left empty is stored as an empty string.
void store_job_preferences(int act) {
    auto store = print_job_procs.store_preference;
    if (store == nullptr)
        return;
    const print_options &opts = last_used(act);
    store("dvipsOptionsString", opts.dvips_options.value_or(""));
    if (act == 0) {
        store("defaultPrintingTarget", xasprintf("%d", opts.print_to));
        store("dvipsPrinterString", opts.printer_cmd.value_or(""));
    } else {
        store("defaultSavingFormat", xasprintf("%d", opts.format));
    }
}

// The last step of a job, reached directly or through an answer. The dialog closes first, so its
// own messages belong to the main window.
void hand_over(print_dialog_info &info) {
    popdown_dialog(info.act);
    // Checked again although opening the dialog required a document: a question may have been open
    // for a while, with the main window still usable.
    if (!have_document()) {
        drop_temp_dvi();
        show_message(globals.widgets.top_level, MSG_ERROR, nullptr, "No active DVI file");
        return;
    }
    pemu_assert(files.dvi_in.fp != nullptr, "DVI input must be set");
    // Another job may have started from the other dialog meanwhile.
    if (print_job_state == 1) {
        drop_temp_dvi();
        bell();
        printlog_raise();
        return;
    }
    const print_options &opts = last_used(info.act);
    std::string output = opts.expanded_file_name.value_or("");
    int format = opts.format;
    if (info.act == 0) {
        // A printer job gets no output name in its slot.
        if (opts.print_to == 2)
            files.ps_out.name = output;
    } else {
        // Indexed by format like output_format_table, so the order must match the FMT_ values.
        // Both plain text formats share the last slot.
        file_slot *slots[] = {&files.ps_out, &files.pdf_out, &files.dvi_out, &files.txt_out, &files.txt_out};
        slots[format]->name = output;
    }
    int chosen = opts.range_radio - range_base(info.act);
    // A null selector stands for all pages. For example, SAVE_RANGE - SAVE_ALL is 2 and gives
    // page_in_range, which goes with the from and to set by read_page_range.
    job.selector = chosen == 1 ? page_is_marked : chosen == 2 ? page_in_range : nullptr;
    store_job_preferences(info.act);
    if (info.act == 0)
        print_to_printer(job);
    else
        save_to_file(job, format);
}

// Runs a job's steps in turn: collect the values, check the range, make the temporary DVI file,
// open the document, check the output, hand over. A step that fails has shown its message and ends
// the chain. A step that asks a question ends it too, and the answer's callback resumes it later.
void start_job(print_dialog_info &info) {
    // The last question or error is answered first.
    if (info.message_popup != nullptr && raise_message_window(info.message_popup)) {
        bell();
        return;
    }
    // The message is gone by now, so its pointer must not be used again.
    info.message_popup = nullptr;
    if (print_job_state == 1) {
        bell();
        printlog_raise();
        return;
    }
    int act = info.act;
    dialog_widgets &d = dialogs[act];
    // Comes before the slots are used again, or the streams of the previous job would be lost
    // while still open.
    close_job_files();
    // A fresh record, so that no range or selector from the previous job carries over.
    job = print_info{};
    job.act = act;
    job.finfo = &files;
    info.job = &job;

    // From here on the later steps read the last-used record. Text that was never copied into the
    // current record while typing is fetched from the fields now.
    print_options &cur = current(act), &last = last_used(act);
    last.print_to = cur.print_to;
    last.range_radio = cur.range_radio;
    last.format = cur.format;
    if (act == 0)
        cur.printer_cmd = last.printer_cmd = field_value(d.printer_text);
    cur.file_name = last.file_name = field_value(d.file_text);
    cur.dvips_options = last.dvips_options = field_value(d.options_text);
    last.from_page = field_value(d.from_text);
    last.to_page = field_value(d.to_text);

    // The range is checked before anything is created, so an invalid one leaves no file to remove.
    // Numbers left in the greyed fields aren't checked when another choice is set.
    if (cur.range_radio - range_base(act) == 2 && !read_page_range(info))
        return;
    if (needs_temp_dvi(act, cur.range_radio, cur.format) && !make_temp_dvi(info))
        return;
    // Also false while the user is being asked about the copy; the question's callback then calls
    // check_output.
    if (!open_dvi_input(info))
        return;
    check_output(info);
}

// Return in a text field activates the field and then, through the
// dialog, its default button: both callbacks get the one key press, which
// must start one job.
bool seen_before(const XEvent *event) {
    // The two callbacks of one key press see the same serial and time. Pressing Return again
    // brings a new time and counts as a new request.
    static unsigned long last_serial = 0;
    static Time last_time = CurrentTime;
    // Mouse clicks aren't recorded and are treated as new each time.
    if (event == nullptr || (event->type != KeyPress && event->type != KeyRelease))
        return false;
    bool again = event->xkey.serial == last_serial && event->xkey.time == last_time;
    last_serial = event->xkey.serial;
    last_time = event->xkey.time;
    return again;
}

// Shared by the Print or Save button and the dialog's text fields, so Return in a field starts the
// job as well.
void ok_cb(Widget, XtPointer client, XtPointer call_data) {
    auto *info = static_cast<print_dialog_info *>(client);
    pemu_assert(info != nullptr, "client_data in the print or save button musn't be NULL!");
    const auto *cbs = static_cast<const XmAnyCallbackStruct *>(call_data);
    if (seen_before(cbs != nullptr ? cbs->event : nullptr))
        return;
    start_job(*info);
}

// ---------------------------------------------------------------- building

using arg_list = std::initializer_list<std::pair<const char *, XtArgVal>>;

// Creates a managed widget from a list of resources, with the label added when there is one. The
// name, label and values need to last only for this call: the compound string is freed at the end
// because Motif has copied it.
Widget make_widget(const char *name, WidgetClass cls, Widget parent, const char *label, arg_list extra) {
    XmString s = label != nullptr ? XmStringCreateLocalized(const_cast<char *>(label)) : nullptr;
    std::vector<Arg> args;
    if (s != nullptr)
        args.push_back({const_cast<char *>(XmNlabelString), reinterpret_cast<XtArgVal>(s)});
    for (auto &[name_, value] : extra)
        args.push_back({const_cast<char *>(name_), value});
    Widget w = XtCreateManagedWidget(name, cls, parent, args.data(), args.size());
    if (s != nullptr)
        XmStringFree(s);
    return w;
}

// Null is allowed: a form ignores the widget resource of a side that is attached to the form
// itself.
XtArgVal val(Widget w) { return reinterpret_cast<XtArgVal>(w); }

Widget make_label(const char *name, const char *text, Widget parent, arg_list extra) {
    return make_widget(name, xmLabelWidgetClass, parent, text, extra);
}

// A titled frame with a form inside, which is returned; the frame goes
// below above (the form's top when null).
Widget make_frame(const char *name, const char *title, Widget form, Widget above, Widget *frame_out) {
    Widget frame = make_widget(name, xmFrameWidgetClass, form, nullptr,
                               {{XmNtopAttachment, above == nullptr ? XmATTACH_FORM : XmATTACH_WIDGET},
                                {XmNtopWidget, val(above)},
                                {XmNleftAttachment, XmATTACH_FORM},
                                {XmNrightAttachment, XmATTACH_FORM}});
    make_label("title", title, frame, {{XmNchildType, XmFRAME_TITLE_CHILD}});
    *frame_out = frame;
    // Callers place their controls in this form. Its spacing of 4 is the one that the offsets
    // worked out for aligned fields add back in.
    return make_widget("form", xmFormWidgetClass, frame, nullptr, {{XmNhorizontalSpacing, 4}, {XmNverticalSpacing, 4}});
}

// A control in the row of row, right of left.
Widget make_in_row(const char *name, WidgetClass cls, Widget parent, const char *label, Widget row, Widget left,
                   short columns) {
    // A text field's height comes from its font, so only its top is tied to the row. It starts out
    // greyed, as Range isn't the initial choice; set_range_radio enables it.
    if (cls == xmTextFieldWidgetClass)
        return make_widget(name, cls, parent, nullptr,
                           {{XmNcolumns, columns},
                            {XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET},
                            {XmNtopWidget, val(row)},
                            {XmNleftAttachment, XmATTACH_WIDGET},
                            {XmNleftWidget, val(left)},
                            {XmNsensitive, False}});
    // Tying both top and bottom to the row's edges gives the label the toggle's height, so their
    // texts line up.
    return make_widget(name, cls, parent, label,
                       {{XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET},
                        {XmNtopWidget, val(row)},
                        {XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET},
                        {XmNbottomWidget, val(row)},
                        {XmNleftAttachment, XmATTACH_WIDGET},
                        {XmNleftWidget, val(left)},
                        {XmNsensitive, False}});
}

// Print/Save at the left, Cancel at the right of the button box.
Widget make_box_button(const char *name, const char *label, Widget box, bool left) {
    // Only the left button is shown as the default one, and each button is attached to its own
    // side of the box.
    return make_widget(name, xmPushButtonWidgetClass, box, label,
                       {{XmNshowAsDefault, left},
                        {XmNdefaultButtonShadowThickness, 1},
                        {XmNmarginWidth, 6},
                        {XmNmarginHeight, 4},
                        {XmNtopAttachment, XmATTACH_FORM},
                        {XmNtopOffset, 10},
                        {XmNbottomAttachment, XmATTACH_FORM},
                        {XmNbottomOffset, 10},
                        {left ? XmNleftAttachment : XmNrightAttachment, XmATTACH_FORM},
                        {left ? XmNleftOffset : XmNrightOffset, 10}});
}

// Puts the second field's left edge under the first's: the side with the
// narrower label gets the difference as extra offset.
void align_fields(Widget first_field, int first_label_width, Widget second_field, int second_label_width) {
    // With labels 60 and 45 wide the difference is 15, and the second field gets an offset of 19.
    // The extra 4 replaces the form's spacing, which an explicit offset overrides. Equal widths
    // need no change.
    int diff = first_label_width - second_label_width;
    if (diff > 0)
        XtVaSetValues(second_field, XmNleftOffset, diff + 4, nullptr);
    else if (diff < 0)
        XtVaSetValues(first_field, XmNleftOffset, -diff + 4, nullptr);
}

// "Browse ..." at the right and the file field between it and label, in
// the row below above.
void make_file_row(dialog_widgets &d, Widget inner, Widget above, Widget label) {
    // Made before the file field, whose right side is attached to it.
    d.browse = make_widget("file_button", xmPushButtonWidgetClass, inner, "Browse ...",
                           {{XmNtopAttachment, XmATTACH_WIDGET},
                            {XmNtopWidget, val(above)},
                            {XmNrightAttachment, XmATTACH_FORM}});
    d.file_text = make_widget("file_text", xmTextFieldWidgetClass, inner, nullptr,
                              {{XmNtopAttachment, XmATTACH_WIDGET},
                               {XmNtopWidget, val(above)},
                               {XmNleftAttachment, XmATTACH_WIDGET},
                               {XmNleftWidget, val(label)},
                               {XmNrightAttachment, XmATTACH_WIDGET},
                               {XmNrightWidget, val(d.browse)}});
}

// The indicator type changes only the look. The parent is a form and not a radio box, so
// set_print_target and set_range_radio have to keep one toggle set.
Widget make_radio(const char *name, const char *label, Widget parent, bool set, Widget above) {
    return make_widget(name, xmToggleButtonWidgetClass, parent, label,
                       {{XmNset, set},
                        {XmNindicatorType, XmONE_OF_MANY},
                        {XmNtopAttachment, above == nullptr ? XmATTACH_FORM : XmATTACH_WIDGET},
                        {XmNtopWidget, val(above)},
                        {XmNleftAttachment, XmATTACH_FORM}});
}

Widget build_print_to_frame(Widget form) {
    dialog_widgets &d = dialogs[0];
    Widget frame = nullptr;
    Widget inner = make_frame("print_to_frame", "Print to:", form, nullptr, &frame);
    int target = pr_info.print_to;
    d.to_printer = make_radio("to_printer", "Printer:", inner, target == 1, nullptr);
    d.printer_text = make_widget("print_text", xmTextFieldWidgetClass, inner, nullptr,
                                 {{XmNtopAttachment, XmATTACH_FORM},
                                  {XmNleftAttachment, XmATTACH_WIDGET},
                                  {XmNleftWidget, val(d.to_printer)},
                                  {XmNrightAttachment, XmATTACH_FORM}});
    // Placed below the printer's text field, not below its toggle, since the field is the taller
    // of the two as a rule.
    d.to_file = make_radio("to_file", "File:", inner, target == 2, d.printer_text);
    make_file_row(d, inner, d.printer_text, d.to_file);
    align_fields(d.printer_text, xm_get_width(d.to_printer), d.file_text, xm_get_width(d.to_file));
    XtAddCallback(d.to_printer, XmNvalueChangedCallback, print_to_cb, nullptr);
    XtAddCallback(d.to_file, XmNvalueChangedCallback, print_to_cb, nullptr);
    return frame;
}

Widget build_save_as_frame(Widget form) {
    dialog_widgets &d = dialogs[1];
    Widget frame = nullptr;
    Widget inner = make_frame("save_as_frame", "Save as:", form, nullptr, &frame);
    Widget pulldown = XmCreatePulldownMenu(inner, const_cast<char *>("format_selection_pulldown"), nullptr, 0);
    Widget selected = nullptr;
    for (int i = 0; output_format_table[i].label != nullptr; ++i) {
        Widget b = make_widget(output_format_table[i].label, xmPushButtonWidgetClass, pulldown,
                               output_format_table[i].label, {{XmNmnemonic, static_cast<KeySym>(format_mnemonics[i])}});
        // The client data is the format and not the row, as format_cb expects.
        XtAddCallback(b, XmNactivateCallback, format_cb,
                      reinterpret_cast<XtPointer>(static_cast<intptr_t>(output_format_table[i].format)));
        if (output_format_table[i].format == saving_format())
            selected = b;
    }
    XmString label = XmStringCreateLocalized(const_cast<char *>("Format:"));
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNsubMenuId, pulldown); n++;
    XtSetArg(args[n], XmNlabelString, label); n++;
    XtSetArg(args[n], XmNmnemonic, 'F'); n++;
    // Shows the preferred format at the start without running format_cb. The format has been
    // limited by saving_format, so one of the buttons matches it.
    XtSetArg(args[n], XmNmenuHistory, selected); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    Widget menu = XmCreateOptionMenu(inner, const_cast<char *>("format_selection_option"), args, n);
    XmStringFree(label);
    XtManageChild(menu);
    Widget to_file = make_label("to_file", "File name:", inner,
                                {{XmNtopAttachment, XmATTACH_WIDGET},
                                 {XmNtopWidget, val(menu)},
                                 {XmNtopOffset, 8},
                                 {XmNleftAttachment, XmATTACH_FORM}});
    make_file_row(d, inner, menu, to_file);
    Widget menu_label = XmOptionLabelGadget(menu);
    // The same alignment as in align_fields, except that a narrower menu label is widened by its
    // margin: 50 against 70 gives -20 and a right margin of 24.
    int diff = (menu_label != nullptr ? xm_get_width(menu_label) : 0) - xm_get_width(to_file);
    if (diff > 0)
        XtVaSetValues(d.file_text, XmNleftOffset, diff + 4, nullptr);
    else if (diff < 0 && menu_label != nullptr)
        XtVaSetValues(menu_label, XmNmarginRight, -diff + 4, nullptr);
    return frame;
}

Widget build_pages_frame(int act, Widget form, Widget above, const std::string &count_text) {
    dialog_widgets &d = dialogs[act];
    Widget frame = nullptr;
    Widget inner = make_frame(act == 0 ? "print_page_frame" : "save_page_frame", "Pages:", form, above, &frame);
    const char *names[] = {"all", "marked", "range"};
    const char *labels[] = {"All", "Marked", "Range:"};
    for (int i = 0; i < 3; ++i) {
        d.range[i] = make_radio(names[i], labels[i], inner, i == 0, i == 0 ? nullptr : d.range[i - 1]);
        // Passes base + i, so the enumerators have to stay in the order All, Marked, Range.
        XtAddCallback(d.range[i], XmNvalueChangedCallback, range_cb,
                      reinterpret_cast<XtPointer>(static_cast<intptr_t>(range_base(act) + i)));
    }
    Widget row = d.range[2];
    // From here each control is placed to the right of the one before it, all in the row of the
    // Range toggle.
    d.from_label = make_in_row("from", xmLabelWidgetClass, inner, "From", row, row, 0);
    d.from_text = make_in_row("from_page", xmTextFieldWidgetClass, inner, nullptr, row, d.from_label, 5);
    d.to_label = make_in_row("to", xmLabelWidgetClass, inner, "to", row, d.from_text, 0);
    d.to_text = make_in_row("to_page", xmTextFieldWidgetClass, inner, nullptr, row, d.to_label, 5);
    d.of_label = make_in_row("of", xmLabelWidgetClass, inner, count_text.c_str(), row, d.to_text, 0);
    return frame;
}

Widget build_buttons(int act, Widget pane) {
    dialog_widgets &d = dialogs[act];
    Widget box = make_widget("box", xmFormWidgetClass, pane, nullptr, {});
    d.ok = make_box_button(act == 0 ? "print_button" : "save_button", act == 0 ? "Print" : "Save", box, true);
    d.cancel = make_box_button("cancel", "Cancel", box, false);
    XtVaSetValues(box, XmNdefaultButton, d.ok, nullptr);
    match_widths(d.ok, d.cancel);
    // Return on the focused button presses that button directly.
    XtOverrideTranslations(d.ok, XtParseTranslationTable("<Key>Return:ArmAndActivate()"));
    return box;
}

// Escape cancels from every part of the dialog.
void add_cancel_translations(int act, Widget w) {
    // Parsed once for each dialog, as the two name different actions. "#override" replaces only
    // the binding for Escape and keeps the other keys of each widget.
    static XtTranslations table[2];
    if (table[act] == nullptr) {
        std::string text = xasprintf(act == 0 ? "#override \n<Key>osfCancel:WM_print_cancel(%p)"
                                              : "#override \n<Key>osfCancel:WM_save_cancel(%p)",
                                     static_cast<void *>(&info_of(act)));
        table[act] = XtParseTranslationTable(text.c_str());
    }
    override_translations_below(w, table[act]);
}

// Return on a toggle activates the forms' default button: every form of
// the dialog names Print/Save.
void set_default_button(Widget w, Widget button) {
    for_each_widget_below(w, [button](Widget each) {
        if (XmIsForm(each))
            XtVaSetValues(each, XmNdefaultButton, button, nullptr);
    });
}

// Builds the dialog unmapped, so that it can be measured, adjusted and centred before the user
// sees it. Children are managed before their parents, and the shell is mapped by hand at the end.
void build_dialog(int act, const std::string &count_text) {
    dialog_widgets &d = dialogs[act];
    print_dialog_info &info = info_of(act);
    // Done for each dialog; registering the same names again merely replaces the earlier entries.
    XtAppAddActions(G_app_context, cancel_actions, XtNumber(cancel_actions));
    d.shell = XtVaCreatePopupShell(act == 0 ? "print_popup" : "save_popup", xmDialogShellWidgetClass,
                                   globals.widgets.top_level, XmNtitle, act == 0 ? "Print DVI file" : "Save file",
                                   XmNmappedWhenManaged, False, XmNallowShellResize, True, XmNdeleteResponse,
                                   XmDO_NOTHING, nullptr);
    Atom wm_delete = XmInternAtom(XtDisplay(d.shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    // The shell's own response to closing is switched off above, so this callback alone handles it
    // and the widgets survive.
    XmAddWMProtocolCallback(d.shell, wm_delete, cancel_cb, &info);
    Widget pane = XtVaCreateWidget(act == 0 ? "print_paned" : "save_paned", xmPanedWindowWidgetClass, d.shell,
                                   XmNsashWidth, 1, XmNsashHeight, 1, XmNseparatorOn, False, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, XmNhorizontalSpacing, 10, XmNverticalSpacing,
                                   10, nullptr);
    Widget top = act == 0 ? build_print_to_frame(form) : build_save_as_frame(form);
    d.options_label = make_label("dvips_options_name", "Dvips Options:", form,
                                 {{XmNtopAttachment, XmATTACH_WIDGET},
                                  {XmNtopWidget, val(top)},
                                  {XmNtopOffset, 14},
                                  {XmNleftAttachment, XmATTACH_FORM}});
    d.options_text = make_widget("dvips_options_text", xmTextFieldWidgetClass, form, nullptr,
                                 {{XmNcolumns, 20},
                                  {XmNtopAttachment, XmATTACH_WIDGET},
                                  {XmNtopWidget, val(top)},
                                  {XmNleftAttachment, XmATTACH_WIDGET},
                                  {XmNleftWidget, val(d.options_label)},
                                  {XmNrightAttachment, XmATTACH_FORM}});
    build_pages_frame(act, form, d.options_text, count_text);
    Widget box = build_buttons(act, pane);

    for (Widget field : {d.printer_text, d.file_text, d.options_text, d.from_text, d.to_text})
        if (field != nullptr)
            XtAddCallback(field, XmNactivateCallback, ok_cb, &info);
    XtAddCallback(d.ok, XmNactivateCallback, ok_cb, &info);
    XtAddCallback(d.cancel, XmNactivateCallback, cancel_cb, &info);
    XtAddCallback(d.browse, XmNactivateCallback, browse_cb, reinterpret_cast<XtPointer>(static_cast<intptr_t>(act)));

    // Before the first layout: a form's default button makes room for its
    // shadow in every push button of the form, which the pane would not
    // grant later.
    set_default_button(pane, d.ok);
    XtManageChild(form);
    XtManageChild(box);
    XtManageChild(pane);
    // Goes last among the building steps, as it reaches only widgets that already exist.
    add_cancel_translations(act, pane);

    // Existing marks make Marked the first choice; in the save dialog this also changes the
    // proposed name.
    if (pageinfo_have_marked_pages())
        set_range_radio(act, range_base(act) + 1);
    XtRealizeWidget(d.shell);
    fix_button_row_height(box, d.ok);
    center_window(d.shell, globals.widgets.top_level);
    XtMapWidget(d.shell);
    XmProcessTraversal(d.ok, XmTRAVERSE_CURRENT);
    if (act == 1) {
        // Both records start with the preferred format, so a job started without touching the menu
        // saves in the format it shows.
        save_info.format = save_save_info.format = saving_format();
        set_options_sensitivity(save_info.format);
    }
}

// ---------------------------------------------------------------- opening

void fill_missing_values(int act) {
    // Fills only what is absent, so values used earlier in the run stay. Since an emptied field is
    // recorded as no value, its default comes back at the next opening.
    print_options &opts = last_used(act);
    if (act == 0 && !opts.printer_cmd) {
        std::string warning;
        opts.printer_cmd = default_printer_command(resource.dvips_printer_str, std::getenv("PRINTER"), &warning);
        if (!warning.empty())
            dialog_message(info_of(act), MSG_WARNING, nullptr, "%s", warning.c_str());
    }
    if (!opts.dvips_options) {
        std::string options =
            default_dvips_options(resource.dvips_options_str, have_papersize_special(), resource.paper);
        if (!options.empty())
            opts.dvips_options = options;
    }
    // The number as the user sees it: with an offset of 1, current_page 4 gives "5".
    std::string shown_page = std::to_string(current_page + globals.page_number_offset);
    if (!opts.from_page)
        opts.from_page = shown_page;
    if (!opts.to_page)
        opts.to_page = shown_page;
}

// Brings a kept dialog back to the values of the last job and the present document. Changes that
// were cancelled are undone: with a last job sent to the printer, a later click on File and Cancel
// still opens with Printer set.
void refresh_later_opening(int act, const std::string &count_text) {
    dialog_widgets &d = dialogs[act];
    print_options &last = last_used(act);
    // The marks may have gone while the dialog was closed. Both records then fall back from Marked
    // to All, or the next job would select no pages.
    if (!pageinfo_have_marked_pages()) {
        if (last.range_radio == PRINT_MARKED)
            last.range_radio = PRINT_ALL;
        else if (last.range_radio == SAVE_MARKED)
            last.range_radio = SAVE_ALL;
        if (current(act).range_radio == range_base(act) + 1)
            set_range_radio(act, range_base(act));
    }
    if (act == 0 && last.print_to > 0 && last.print_to != pr_info.print_to)
        set_print_target(last.print_to);
    if (last.range_radio != NO_PAGE_VAL && last.range_radio != current(act).range_radio)
        set_range_radio(act, last.range_radio);
    set_label(d.of_label, count_text);
    show_field(d.options_text, last.dvips_options);
}

} // namespace

void save_or_print_callback(print_dialog_info *info) {
    pemu_assert(info != nullptr && (info->act == 0 || info->act == 1), "wrong action type in save_or_print_callback()");
    // From here a first opening builds the dialog and a later one refreshes it; then missing
    // values get defaults, the fields are filled and the shell pops up.
    int act = info->act;
    dialog_widgets &d = dialogs[act];
    if (d.popped_up) {
        bell();
        XRaiseWindow(XtDisplay(d.shell), XtWindow(d.shell));
        return;
    }
    // One job at a time: the log of the running one comes forward instead.
    if (print_job_state == 1 || (act == 0 && printlog_raise())) {
        bell();
        printlog_raise();
        return;
    }
    if (!have_document()) {
        show_message(globals.widgets.top_level, MSG_ERROR, nullptr,
                     "Empty or incomplete DVI file. Please select a new DVI file via File -> Open.");
        return;
    }
    // Worked out at each opening, as the document may have changed since the last one.
    std::string count_text = page_count_text(globals.page_number_offset, total_pages);
    if (d.shell == nullptr) {
        // Any value but 2 means the printer. It is set before the build, which gives the toggles
        // their first state from it.
        if (act == 0)
            pr_info.print_to = resource.default_printing_target == 2 ? 2 : 1;
        build_dialog(act, count_text);
        if (act == 0)
            set_print_target(pr_info.print_to);
    } else {
        refresh_later_opening(act, count_text);
    }
    // Comes after the build, so a warning about the printer command has the dialog as its parent.
    fill_missing_values(act);
    print_options &last = last_used(act);
    if (act == 0)
        show_field(d.printer_text, last.printer_cmd);
    show_field(d.options_text, last.dvips_options);
    show_field(d.from_text, last.from_page);
    show_field(d.to_text, last.to_page);
    XtSetSensitive(d.range[1], pageinfo_have_marked_pages());

    // By now the page choice and the format are settled. The proposal replaces whatever the field
    // held at the last closing, since the document may be another one.
    propose_name(act);
    // Without a grab the main window stays usable. Pages can be marked while the dialog is up,
    // which is why notify_print_dialog_have_marked exists.
    XtPopup(d.shell, XtGrabNone);
    d.popped_up = true;
}

// Keeps open dialogs in step with the marks. With Range set, the first mark switches to Marked and
// remembers Range; when the last mark goes, Range returns. Any other remembered value, or none,
// leads back to All.
void notify_print_dialog_have_marked(Boolean have_marked) {
    for (int act = 0; act < 2; ++act) {
        dialog_widgets &d = dialogs[act];
        if (!d.popped_up)
            continue;
        int marked = range_base(act) + 1;
        int now = current(act).range_radio;
        if (have_marked) {
            // Further marks arrive with Marked already set and must not overwrite the remembered
            // choice.
            if (now != marked)
                d.remembered_range = now;
            // Applies to each call with marks, so a choice of All or Range made by hand gives way
            // when the marks change again.
            set_range_radio(act, marked);
        } else if (now == marked) {
            int back = d.remembered_range;
            set_range_radio(act, back == range_base(act) + 2 ? back : range_base(act));
        }
        XtSetSensitive(d.range[1], have_marked);
    }
}

// The pointer leads into the last-used record and holds only until that value changes; null means
// that no command is set.
const char *get_printer_command() { return save_pr_info.printer_cmd ? save_pr_info.printer_cmd->c_str() : nullptr; }

// Any act but 0 means the save dialog. The result is borrowed in the same way as the printer
// command.
const char *get_dvips_options(int act) {
    const print_options &opts = act != 0 ? save_save_info : save_pr_info;
    return opts.dvips_options ? opts.dvips_options->c_str() : nullptr;
}
