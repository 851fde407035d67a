// The mailcap table: which command shows a file of a MIME type.
#ifndef PEMU_SERVICES_MAILCAP_H
#define PEMU_SERVICES_MAILCAP_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct mailcap_entry {
    std::string type;    // "major/minor"; either part may be "*"
    std::string command; // shell command template that shows the file
    std::optional<std::string> test; // must succeed for the row to apply
    bool needsterminal = false;
    std::string format; // the file placeholder command holds: "%s", "%u" or ""
};

// Rows in file order; read on first use from MAILCAPS (or the default
// list), else the built-in rows.
extern std::vector<mailcap_entry> mailcap;

void read_mailcap_file(FILE *fp, const char *name);
void init_mailcap();
void forget_mailcap();

// Whether a content type matches a pattern whose parts may be "*"; either
// without "/" is warned about and matches nothing.
bool mime_type_matches(const std::string &pattern, const std::string &type);

// The script for "/bin/sh -c SCRIPT sh FILE": the first unescaped
// placeholder of templ becomes a reference to $1 that fits its quoting, so
// that the shell never reads the file name as code. An empty placeholder
// (or one templ lacks) appends "$1" as a last word.
std::string positional_shell_script(const std::string &templ, const std::string &placeholder);

// The file as the shell's $1: "./" before a relative name that would read
// as an option.
std::string positional_file_argument(const std::string &file);

// Runs a row's test with file as its placeholder and waits for it; a row
// without a test passes.
bool run_test_command(const std::optional<std::string> &test, const std::string &file);

// The command of the first row that matches type and whose test passes for
// file, with its format and terminal need; the viewer itself for DVI files.
std::optional<std::string> mime_get_viewer(const std::string &type, std::string &format, bool &needs_terminal,
                                           const std::string &file);

#endif
