// Terminal messages, debug categories, the orderly exit and the abort.
#include "frame/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/children.h"

namespace {

// The result points into path and is valid only as long as path is.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Standard output is flushed first so that earlier normal output appears before the message when
// both go to one terminal. The caller starts and ends the argument list, which is used up here and
// cannot be read a second time.
void vmessage(const char *kind, const char *fmt, va_list args) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s", globals.program_name.c_str(), kind);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
}

} // namespace

// Converting a plain string at a call builds this object there, which makes the default argument
// name the caller's line. Only pointers are kept, so the format must outlive the call.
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

void pemu_fatal(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vmessage("Fatal error: ", fmt, args);
    va_end(args);
    pemu_exit(1);
    std::exit(1); // pemu_exit returns only for status 0
}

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
// Names for single bits only. A category missing here, or a combination such as DBG_KPATHSEA, is
// still printed, but with an empty name.
const category_name line_categories[] = {
    {DBG_CLIENT, "CLIENT"}, {DBG_EVENT, "EVENT"}, {DBG_FILES, "FILES"},
    {DBG_FIND, "FIND"},     {DBG_GUI, "GUI"},     {DBG_HTEX, "HTEX"},
    {DBG_SRC, "SRC"},       {DBG_T1, "T1"},       {DBG_T1_VERBOSE, "T1_VERBOSE"},
};
} // namespace

// Any shared bit turns the line on, while the name needs an exact match.
void debug_line(uint32_t category, located_format f, ...) {
    if (!debugging(category))
        return;
    const char *caps = "";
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

// Digits are read as decimal only: "16" turns on DBG_EVENT, but "0x10" stops at the x and gives 0.
// A leading minus, as in "-1", means DBG_ALL, and null means no debugging.
uint32_t parse_debugging_option(const char *text) {
    if (text == nullptr)
        return 0;
    if (*text >= '0' && *text <= '9')
        return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    if (*text == '-')
        return DBG_ALL;
    return parse_debugging_string(text);
}

uint32_t parse_debugging_string(const char *) { return 0; }

void pemu_exit(int status) {
    // Children come first because std::exit does not come back.
    kill_children_at_exit();
    std::exit(status);
}

// Raises SIGABRT without running exit handlers, which can leave the core file that the assertion
// banner speaks of.
void pemu_abort() { std::abort(); }

// The default argument is evaluated where pemu_assert is expanded, so the banner names the place
// of the failed check. A null explanation prints as empty text.
void pemu_assert_fail(const char *expr, const char *explanation, std::source_location where) {
    const char *stars = "************************************************************";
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
