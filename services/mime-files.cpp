// The file lists and the line reader of the mime.types and mailcap tables.
#include "services/mime-files.h"

#include <cstdlib>
#include <optional>

#include "base/messages.h"
#include "base/string-utils.h"
#include "base/util.h"

namespace {

// Finds the table files named by an environment variable or a default list, hands each to a reader
// callback, and gives such readers logical lines to work on. Physical lines are joined at trailing
// backslashes, then blank lines and comments are passed over. Callers keep the line counter across
// calls, so their warnings can name a place in the file.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// One physical line with its newline, if it had one. False at the end of
// the file with nothing read.
bool read_physical_line(FILE *fp, std::string &out) {
    out.clear();
    int c;
    while ((c = std::getc(fp)) != EOF) {
        out += static_cast<char>(c);
        if (c == '\n')
            return true;
    }
    return !out.empty();
}

} // namespace

// Expands only a leading "$HOME" or "~"; with HOME=/home/u, "$HOME/.mailcap" becomes
// "/home/u/.mailcap". If that fails, the element comes back unchanged after a warning.
std::string maybe_expand_homedir(const std::string &element) {
    debug_line(DBG_HTEX, "maybe_expand_homedir: |%s|", element.c_str());
    std::optional<std::string> expanded;
    bool tried = false;
    if (element.compare(0, 5, "$HOME") == 0) {
        tried = true;
        if (const char *home = std::getenv("HOME"); home != nullptr)
            expanded = std::string(home) + element.substr(5);
    } else if (!element.empty() && element[0] == '~') {
        tried = true;
        expanded = expand_homedir(element.c_str());
    }
    debug_line(DBG_HTEX, "maybe_expand_homedir: after expansion: |%s|",
               expanded ? expanded->c_str() : "<NULL>");
    if (expanded)
        return *expanded;
    if (tried)
        pemu_warning("Couldn't expand path `%s'", element.c_str());
    return element;
}

// A variable that is set replaces the default list entirely, even when it is empty. True means at
// least one file was opened, not that it held usable rows.
bool read_path_list(const char *variable, const char *default_list, table_file_reader reader) {
    const char *value = std::getenv(variable);
    std::string list = value != nullptr ? value : default_list;
    bool any = false;
    // Must precede the split, as size() - 1 would wrap round for an empty list.
    if (list.empty())
        return false;
    for (const std::string &element : split_line(list, ':', 0, list.size() - 1)) {
        std::string path = maybe_expand_homedir(element);
        if (path.empty())
            continue;
        FILE *fp = fopen_regular_file(path.c_str(), "r");
        if (fp == nullptr)
            continue;
        any = true;
        reader(fp, path.c_str());
        // The file is opened and closed here, so a reader must not close it or keep the pointer.
        std::fclose(fp);
    }
    return any;
}

bool read_continued_line(const char *name, FILE *fp, std::string &line, int &line_no) {
    line.clear();
    std::string physical;
    bool first = true;
    while (read_physical_line(fp, physical)) {
        ++line_no;
        // The last line without a newline is taken as it stands: no blanks are trimmed and a final
        // backslash stays.
        if (physical.back() != '\n') {
            pemu_warning("%s, line %d: missing newline at end of file.", name, line_no);
            line += physical;
            return true;
        }
        size_t length = physical.size();
        // Starts before the newline and steps back over blanks, so a backslash followed by spaces
        // still continues the line.
        size_t end = length - 1;
        while (end > 0 && is_blank(physical[end - 1]))
            --end;
        physical.resize(end);
        first = false;
        // The length includes the newline, so "a\" with its newline counts 3 and continues, while
        // a lone backslash counts 2 and is kept as text.
        if (!physical.empty() && physical.back() == '\\' && length >= 3) {
            physical.pop_back();
            line += physical;
            continue;
        }
        line += physical;
        return true;
    }
    // If the file ends after a continued line, the part collected so far is still delivered.
    return !first;
}

// Leading blanks stay in line and start points past them, so callers must begin reading there. On
// success start is always a valid index.
bool read_table_line(const char *name, FILE *fp, std::string &line, int &line_no, size_t &start) {
    while (read_continued_line(name, fp, line, line_no)) {
        start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        if (start < line.size() && line[start] != '#')
            return true;
    }
    return false;
}
