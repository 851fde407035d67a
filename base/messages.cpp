// Terminal messages, debug categories, the orderly exit and the abort.
#include "base/messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/children.h"
#include "base/notices.h"

namespace {

// Warnings, errors and notes go to standard error behind the program name; fatal ones end in
// end_fatally, which throws while a fatal_catcher lives and otherwise leaves through pemu_exit.
// That exit first runs leave_session if the main window is realised, which may call it off for
// status 0, and then cleans up through the hooks in exit_procs, each skipped while null.
// pemu_abort is the short way out for internal errors and failed assertions. Debug options are
// parsed into a bit mask of the kind debug_line tests in globals.debug before it prints.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void vmessage(const char *kind, const char *fmt, va_list args) {
    // Standard output is buffered; flushing it first keeps earlier output ahead of the message
    // when both go to the same terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s", globals.program_name.c_str(), kind);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
}

} // namespace

// Only pointers are kept: the file name of a source_location has static storage, so its tail
// outlives this object.
located_format::located_format(const char *f, std::source_location where)
    : fmt(f), file(base_name(where.file_name())), line(static_cast<int>(where.line())) {}

void pemu_warning(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vmessage("Warning: ", fmt, args);
    va_end(args);
}

void pemu_error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vmessage("Error: ", fmt, args);
    va_end(args);
}

void pemu_info(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vmessage("Info: ", fmt, args);
    va_end(args);
}

namespace {
// A count rather than a flag, so that catchers nest: when an inner one ends, an outer one still
// makes fatal errors throw.
int fatal_catchers = 0;
} // namespace

fatal_catcher::fatal_catcher() { ++fatal_catchers; }
fatal_catcher::~fatal_catcher() { --fatal_catchers; }

void pemu_fatal(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // vmessage uses up args, so the second formatting needs its own copy, taken before that call.
    va_list again;
    va_copy(again, args);
    vmessage("Fatal error: ", fmt, args);
    va_end(args);
    // Only the text handed to a catcher is cut, at 1023 characters; the terminal has already had
    // the whole message.
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, again);
    va_end(again);
    end_fatally(text);
}

void end_fatally(const std::string &message) {
    if (fatal_catchers > 0)
        throw fatal_error{message};
    pemu_exit(1);
    std::exit(1); // pemu_exit returns only for status 0
}

// The format is taken by value because va_start may not name a reference parameter.
void pemu_internal_error(located_format f, ...) {
    std::fprintf(stderr, "%s %s: %s:%d: Shouldn't happen: ", globals.program_name.c_str(), PEMU_VERSION,
                 f.file, f.line);
    va_list args;
    va_start(args, f);
    std::vfprintf(stderr, f.fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    pemu_abort();
}

namespace {
struct category_name {
    uint32_t bit;
    const char *caps;
};
const category_name line_categories[] = {
    {DBG_CLIENT, "CLIENT"}, {DBG_EVENT, "EVENT"}, {DBG_FILES, "FILES"},
    {DBG_FIND, "FIND"},     {DBG_GUI, "GUI"},     {DBG_HTEX, "HTEX"},
    {DBG_SRC, "SRC"},       {DBG_T1, "T1"},       {DBG_T1_VERBOSE, "T1_VERBOSE"},
};
} // namespace

void debug_line(uint32_t category, located_format f, ...) {
    if (!debugging(category))
        return;
    const char *caps = "";
    // The name is found by exact match, while debugging() accepts any shared bit; a category that
    // is not in the table prints with an empty name.
    for (const auto &c : line_categories)
        if (c.bit == category)
            caps = c.caps;
    std::fprintf(stderr, "%s:%d: %s: ", f.file, f.line, caps);
    va_list args;
    va_start(args, f);
    std::vfprintf(stderr, f.fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

namespace {

struct debug_category {
    const char *name;
    uint32_t value;
    const char *separator; // behind the name in the list of valid names
};

const debug_category debug_categories[] = {
    {"bitmap", DBG_BITMAP, ", "},   {"dvi", DBG_DVI, ", "},
    {"pk", DBG_PK, ", "},           {"batch", DBG_BATCH, ", "},
    {"event", DBG_EVENT, ", "},     {"ps", DBG_PS, ",\n"},
    {"stat", DBG_STAT, ", "},       {"hash", DBG_HASH, ", "},
    {"open", DBG_OPEN, ", "},       {"paths", DBG_PATHS, ", "},
    {"expand", DBG_EXPAND, ", "},   {"search", DBG_SEARCH, ", "},
    {"kpathsea", DBG_KPATHSEA, ",\n"},
    {"htex", DBG_HTEX, ", "},       {"src", DBG_SRC, ", "},
    {"client", DBG_CLIENT, ", "},   {"t1", DBG_T1, ", "},
    {"t1_verbose", DBG_T1_VERBOSE, ",\n"},
    {"gui", DBG_GUI, ", "},         {"find", DBG_FIND, ", "},
    {"files", DBG_FILES, ", "},     {"all", DBG_ALL, "\n"},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The item names the category when it begins with the name, case folded,
// and the name ends there.
bool item_names(const char *item, const char *name) {
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n; ++i)
        if (item[i] == '\0' || std::tolower(static_cast<unsigned char>(item[i])) != name[i])
            return false;
    // The loop met no terminator, so item[n] can be read. This check keeps "t1_verbose" from
    // counting as "t1": the character behind the name is '_'.
    char behind = item[n];
    return behind == '\0' || behind == ',' || is_blank(behind);
}

void warn_unknown_category(const char *item) {
    const char *comma = std::strchr(item, ',');
    std::string name = comma ? std::string(item, static_cast<size_t>(comma - item)) : std::string(item);
    pemu_warning("Ignoring unknown debugging option \"%s\". Valid options are:\n", name.c_str());
    for (const auto &c : debug_categories)
        std::fprintf(stderr, "`%s'%s", c.name, c.separator);
    std::fputc('\n', stderr);
}

} // namespace

uint32_t parse_debugging_option(const char *text) {
    if (text == nullptr)
        return 0;
    if (*text >= '0' && *text <= '9') {
        // The whole unsigned 32-bit range; larger numbers saturate.
        unsigned long long n = std::strtoull(text, nullptr, 10);
        // strtoull stops at the first non-digit, so "12abc" gives 12, and 4294967296 becomes
        // 4294967295. Its own overflow value is above the limit too and saturates the same way.
        return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    }
    if (*text == '-')
        return DBG_ALL;
    return parse_debugging_string(text);
}

// Items are joined by OR: "dvi, pk" gives 0x2, then 0x6. The text must not be null; an empty item,
// as behind a final comma, is warned about and adds nothing.
uint32_t parse_debugging_string(const char *text) {
    uint32_t mask = 0;
    const char *item = text;
    for (;;) {
        while (is_blank(*item))
            ++item;
        bool known = false;
        for (const auto &c : debug_categories) {
            if (!item_names(item, c.name))
                continue;
            known = true;
            mask |= c.value;
            std::fprintf(stderr, "Debugging option: \"%s\" = \"%s\", debug: %d\n", item, c.name,
                         static_cast<int>(mask));
        }
        if (!known)
            warn_unknown_category(item);
        const char *comma = std::strchr(item, ',');
        if (comma == nullptr)
            return mask;
        item = comma + 1;
    }
}

exit_procedures exit_procs;

namespace {
// Set once and not cleared here, since the exit that sets it does not return.
bool unasked = false;
} // namespace

bool exit_unasked() { return unasked; }

void pemu_exit_unasked(int status) {
    // Set before pemu_exit, so that leave_session saves the preferences without asking.
    unasked = true;
    pemu_exit(status);
    std::exit(status); // pemu_exit stops only for a question
}

bool leave_session(int status) {
    // Comes before the preferences are saved because the history is itself stored as a preference.
    // It runs for a failing status too, where the preferences are not written.
    if (exit_procs.record_file_history)
        exit_procs.record_file_history();
    if (status == 0 && unasked) {
        if (exit_procs.preferences_unapplied && exit_procs.preferences_unapplied())
            pemu_warning("Preferences changed in the dialog but not applied are not saved.");
        if (exit_procs.save_preferences)
            exit_procs.save_preferences();
    } else if (status == 0) {
        if (exit_procs.preferences_unapplied && exit_procs.preferences_unapplied()) {
            const char *question = "Preferences have been changed, but not saved yet. Save them now?";
            if (exit_procs.ask_about_preferences)
                exit_procs.ask_about_preferences(question);
            else
                message_to_stderr(message_title(MSG_QUESTION), question, nullptr);
            // The exit stops here and the program goes on; the buttons of the question call
            // pemu_exit(0) again, which then runs this function from the start.
            return false;
        }
        if (exit_procs.save_preferences && !exit_procs.save_preferences())
            return false;
    }
    // XtWindow gives a window only for a realised widget, hence the test even though pemu_exit has
    // already made it.
    if (globals.widgets.top_level != nullptr && XtIsRealized(globals.widgets.top_level) &&
        exit_procs.leave_instance_list)
        exit_procs.leave_instance_list(XtWindow(globals.widgets.top_level));
    return true;
}

void pemu_exit(int status) {
    Widget top = globals.widgets.top_level;
    // The session comes first because it alone can call the exit off, and the steps below cannot
    // be undone. Without a realised main window it is skipped, and the exit goes through for any
    // status.
    if (top != nullptr && XtIsRealized(top) && !leave_session(status))
        return;
    if (exit_procs.destroy_ghostscript)
        exit_procs.destroy_ghostscript();
    if (exit_procs.remove_temp_dvi)
        exit_procs.remove_temp_dvi();
    if (exit_procs.close_cjk_converter)
        exit_procs.close_cjk_converter();
    kill_children_at_exit(); // only now: the exit can no longer be called off
    std::exit(status);
}

// Skips the session, the temporary DVI copy and the other children; std::abort runs no exit
// handlers or static destructors either.
void pemu_abort() {
    if (exit_procs.destroy_ghostscript)
        exit_procs.destroy_ghostscript();
    std::abort();
}

void pemu_assert_fail(const char *expr, const char *explanation, std::source_location where) {
    const char *stars = "************************************************************";
    // A null explanation is replaced by an empty string, since printf may not be given null for
    // "%s".
    std::fprintf(stderr, "\n%s\nPemu %s: Failed assertion:\n%s:%d: \"%s\": %s\n", stars, PEMU_VERSION,
                 base_name(where.file_name()), static_cast<int>(where.line()), expr,
                 explanation ? explanation : "");
    std::fprintf(stderr, "Aborting now. Please report this as a bug to:\n%s\n",
                 "pemu-bugs@lists.pemu.example.org");
    std::fprintf(stderr,
                 "If a core dump has been produced, please invoke:\ngdb %s core\n"
                 "Then type \"bt\", and include the resulting output in your bug report.\n%s\n",
                 globals.program_name.c_str(), stars);
    pemu_abort();
}
