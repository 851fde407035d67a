// The print and save dialogs: what a print or save job needs, collected,
// checked and handed to the printing unit.
#ifndef PEMU_GUI_PRINT_DIALOG_H
#define PEMU_GUI_PRINT_DIALOG_H

#include <X11/Intrinsic.h>

#include <optional>
#include <string>

#include "services/print-info.h"

enum range_value : int {
    NO_PAGE_VAL = -1,
    PRINT_ALL = 1,
    PRINT_MARKED = 2,
    PRINT_RANGE = 3,
    SAVE_ALL = 4,
    SAVE_MARKED = 5,
    SAVE_RANGE = 6,
};

// What a dialog shows, or last used. An empty field is an absent string.
struct print_options {
    std::optional<std::string> printer_cmd;
    std::optional<std::string> file_name;
    std::optional<std::string> expanded_file_name;
    std::optional<std::string> dvips_options;
    std::optional<std::string> from_page;
    std::optional<std::string> to_page;
    int print_to = -1; // 1 printer, 2 file, 3 saving
    int range_radio = NO_PAGE_VAL;
    int format = 5;
};

struct print_dialog_info {
    int act = 0;                  // 0 print, 1 save
    Widget message_popup = nullptr; // the last popup the dialog opened
    print_info *job = nullptr;
};

struct output_format_entry {
    const char *label;
    int format;
    const char *suffix;
};
// The save dialog's formats in menu order, ended by a row without label.
extern const output_format_entry output_format_table[];

// Opens, refreshes or raises the dialog of info's kind.
void save_or_print_callback(print_dialog_info *info);
// The page list tells the dialogs whether any page is marked now.
void notify_print_dialog_have_marked(Boolean have_marked);
// What the last print or save job was given, for its dvips command line.
const char *get_printer_command();
const char *get_dvips_options(int act);

// The dialogs' records of the print and save actions.
extern print_dialog_info print_dialog, save_dialog;

#endif
