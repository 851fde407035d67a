// The mailcap table, its tests, and the viewer for a MIME type.
#include "services/mailcap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "base/messages.h"
#include "base/signals.h"
#include "base/string-utils.h"
#include "services/mime-files.h"

// Loads a table of viewer commands once and picks from it by MIME type, in row order, the first
// whose optional test succeeds. Looking up a viewer triggers the loading, and forgetting the table
// makes the next lookup read it again. Command templates are rewritten so that the file name
// arrives as a shell argument; tests run that way here, while the viewer's command is returned as
// a template for the caller to convert and start.
std::vector<mailcap_entry> mailcap;

namespace {

// Set even when no file was found, so the search is made once until forget_mailcap clears it.
bool mailcap_ready = false;

// These rows bypass the file reader, so each must state the format that matches the placeholder in
// its command.
const mailcap_entry builtin_mailcap[] = {
    {"audio/*", "showaudio %s", std::nullopt, false, "%s"},
    {"image/*", "xv %s", std::nullopt, false, "%s"},
    {"video/mpeg", "mpeg_play %s", std::nullopt, false, "%s"},
    {"application/pdf", "acroread %s", std::nullopt, false, "%s"},
    {"text/html", "netscape -raise -remote 'openURL(%s,new-window)'", std::nullopt, false, "%s"},
    {"application/postscript", "ghostview %s", std::nullopt, false, "%s"},
    {"application/x-dvi", "pemu %s", std::nullopt, false, "%s"},
};


// "%s" wins if both kinds occur, and an empty result means that the command names no file.
std::string placeholder_of(const std::string &command) {
    if (strstr_unescaped(command.c_str(), "%s") != nullptr)
        return "%s";
    if (strstr_unescaped(command.c_str(), "%u") != nullptr)
        return "%u";
    return "";
}

// How the shell would read the text before position end.
enum class quoting { none, single, double_ };

// Scans from the start, because whether a quote opens or closes depends on those before it.
quoting quoting_at(const std::string &text, size_t end) {
    quoting q = quoting::none;
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        switch (q) {
        case quoting::none:
            // A backslash hides the next character here and within double quotes, so \" opens
            // nothing. Within single quotes it is an ordinary character, as in the shell.
            if (c == '\\')
                ++i;
            else if (c == '\'')
                q = quoting::single;
            else if (c == '"')
                q = quoting::double_;
            break;
        case quoting::single:
            if (c == '\'')
                q = quoting::none;
            break;
        case quoting::double_:
            if (c == '\\')
                ++i;
            else if (c == '"')
                q = quoting::none;
            break;
        }
    }
    return q;
}

// Runs "/bin/sh -c script sh file" and waits for it, as system() would.
int run_shell_and_wait(const std::string &script, const std::string &file) {
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return -1;
    }
    if (pid == 0) {
        reset_signals_for_child();
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", file.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails; 127 is the shell's customary status for a command that
        // can't be run.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then resumed; other errors give -1, which callers
    // see as failure.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace

// Replaces the first placeholder only, choosing the form of the reference by the quotes open at
// that point.
std::string positional_shell_script(const std::string &templ, const std::string &placeholder) {
    const char *at = placeholder.empty() ? nullptr : strstr_unescaped(templ.c_str(), placeholder.c_str());
    if (at == nullptr)
        return templ + " \"$1\"";
    size_t pos = static_cast<size_t>(at - templ.c_str());
    const char *reference = "\"$1\"";
    switch (quoting_at(templ, pos)) {
    case quoting::none:
        break;
    // The template's own double quotes already keep the name one word; another pair would close
    // them.
    case quoting::double_:
        reference = "$1";
        break;
    case quoting::single:
        // $1 isn't expanded within single quotes, so they are closed, the reference is put in
        // double quotes, and they are opened again: 'openURL(%s)' becomes 'openURL('"$1"')'.
        reference = "'\"$1\"'";
        break;
    }
    return templ.substr(0, pos) + reference + templ.substr(pos + placeholder.size());
}

std::string positional_file_argument(const std::string &file) {
    if (!file.empty() && file[0] == '-')
        return "./" + file;
    return file;
}

// Appends to the table, so rows from files read earlier take precedence. The fields are type,
// command, then options; a bad line is reported and skipped.
void read_mailcap_file(FILE *fp, const char *name) {
    debug_line(DBG_HTEX, "reading mailcap file \"%s\"", name);
    std::string line;
    int line_no = 0;
    size_t start = 0;
    while (read_table_line(name, fp, line, line_no, start)) {
        // read_table_line returns only lines with text in them, so size() - 1 can't wrap round.
        std::vector<std::string> fields = split_line(line, ';', start, line.size() - 1);
        if (std::all_of(fields.begin(), fields.end(), [](const std::string &f) { return f.empty(); })) {
            pemu_warning("%s, line %d: skipping malformed line \"%s\" (no command specified)\n", name, line_no,
                         line.c_str());
            continue;
        }
        if (fields.size() < 2 || fields[1].empty()) {
            pemu_warning("%s, line %d: skipping malformed line \"%s\" (empty command)\n", name, line_no,
                         line.c_str());
            continue;
        }
        mailcap_entry row;
        row.type = fields[0];
        if (row.type.find('/') == std::string::npos)
            row.type += "/*";
        row.command = fields[1];
        row.format = placeholder_of(row.command);
        for (size_t i = 2; i < fields.size(); ++i) {
            if (fields[i].compare(0, 5, "test=") == 0)
                row.test = fields[i].substr(5);
            else if (fields[i].compare(0, 13, "needsterminal") == 0)
                row.needsterminal = true;
        }
        mailcap.push_back(std::move(row));
    }
}

void init_mailcap() {
    if (mailcap_ready)
        return;
    mailcap_ready = true;
    mailcap.clear();
    // The built-in rows apply only if no file could be opened. A file that opens but holds no
    // usable row still leaves the table without them.
    if (!read_path_list("MAILCAPS", "$HOME/.mailcap:/etc/mailcap:/usr/etc/mailcap:/usr/local/etc/mailcap",
                        read_mailcap_file))
        mailcap.assign(std::begin(builtin_mailcap), std::end(builtin_mailcap));
}

void forget_mailcap() {
    mailcap_ready = false;
    mailcap.clear();
}

bool mime_type_matches(const std::string &pattern, const std::string &type) {
    size_t pslash = pattern.find('/');
    size_t tslash = type.find('/');
    if (pslash == std::string::npos || tslash == std::string::npos) {
        pemu_warning("Malformed content-type \"%s\" (should be \"type/subtype\")\n",
                     (pslash == std::string::npos ? pattern : type).c_str());
        return false;
    }
    std::string pminor = pattern.substr(pslash + 1), tminor = type.substr(tslash + 1);
    if (pattern[0] == '*')
        return (!pminor.empty() && pminor[0] == '*') || pminor == tminor;
    if (!pminor.empty() && pminor[0] == '*')
        return pattern.compare(0, pslash + 1, type, 0, tslash + 1) == 0;
    return pminor == tminor && pattern.compare(0, pslash, type, 0, tslash) == 0;
}

bool run_test_command(const std::optional<std::string> &test, const std::string &file) {
    if (!test)
        return true;
    std::string placeholder = placeholder_of(*test);
    // A test without a placeholder runs as written, since an added "$1" would give it an argument
    // it never asked for.
    std::string script = placeholder.empty() ? *test : positional_shell_script(*test, placeholder);
    int status = run_shell_and_wait(script, positional_file_argument(file));
    debug_line(DBG_HTEX, "Execution of test command `%s' returned value %d", script.c_str(), status);
    // Zero means a normal exit with code 0, so a signal, a failed fork or an unrunnable command
    // rejects the row.
    return status == 0;
}

std::optional<std::string> mime_get_viewer(const std::string &type, std::string &format, bool &needs_terminal,
                                           const std::string &file) {
    // DVI files are settled before the table is loaded, so no mailcap row can override this.
    if (type == "application/x-dvi") {
        format = "%s";
        needs_terminal = false;
        return std::string("pemu %s");
    }
    init_mailcap();
    for (const mailcap_entry &row : mailcap) {
        debug_line(DBG_HTEX, "type |%s| viewer |%s| needsterminal=%s testcmd |%s|", row.type.c_str(),
                   row.command.c_str(), row.needsterminal ? "yes" : "no", row.test ? row.test->c_str() : "None");
        // The type is compared first, so tests run only for rows that could apply. The two output
        // parameters are set only when a viewer is returned.
        if (mime_type_matches(row.type, type) && run_test_command(row.test, file)) {
            format = row.format;
            needs_terminal = row.needsterminal;
            return row.command;
        }
    }
    return std::nullopt;
}
