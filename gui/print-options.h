// What the print and save dialogs decide without a window: proposed names
// and commands, the page range typed, and whether an output would overwrite
// the document being read.
#ifndef PEMU_GUI_PRINT_OPTIONS_H
#define PEMU_GUI_PRINT_OPTIONS_H

#include <optional>
#include <string>

// The output proposed for a DVI file: its name without the directory, a
// trailing ".dvi" replaced by suffix (otherwise suffix appended), with "_pp"
// before the suffix for a selection of pages.
std::string default_output_name(const std::string &dvi_name, const std::string &suffix, bool selected_pages);

// The typed name with the extension after the last "." of its last path
// component replaced by suffix; unchanged when that component has no ".".
std::string replace_extension(const std::string &name, const std::string &suffix);

// The proposed printer command: the resource when not empty, else "lpr"
// with "-P" and PRINTER when that is a plain printer name. A PRINTER that
// could change what the shell runs is left out, and warning says so.
std::string default_printer_command(const char *printer_resource, const char *printer_env, std::string *warning);

// The proposed dvips options: "-t" with the paper (and "-t landscape" for a
// rotated paper name) unless the document sets its own size or the options
// already name one, then the options resource.
std::string default_dvips_options(const char *options_resource, bool document_sets_paper, const char *paper);

// "of N physical pages", or "of A to B pages" with a page-number offset.
std::string page_count_text(int offset, int total_pages);

// A page field as typed: an optional "-" and decimal digits that fit an
// int; nothing else.
std::optional<int> parse_page_number(const std::string &text);

// Checks the typed range against the document; on success from and to are
// page indices. Otherwise the error text for the user.
std::optional<std::string> check_page_range(const std::string &first, const std::string &last, int offset,
                                            int total_pages, int *from, int *to);

// Whether two names reach the same file (device and inode); false when
// either does not exist.
bool same_file(const std::string &a, const std::string &b);

#endif
