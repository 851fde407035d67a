// Terminal messages, debug categories, the orderly exit and the abort.
#ifndef PEMU_BASE_MESSAGES_H
#define PEMU_BASE_MESSAGES_H

#include <cstdarg>
#include <cstdint>
#include <source_location>
#include <string>

#include "base/globals.h"

enum : uint32_t {
    DBG_BITMAP = 0x1,
    DBG_DVI = 0x2,
    DBG_PK = 0x4,
    DBG_BATCH = 0x8,
    DBG_EVENT = 0x10,
    DBG_PS = 0x20,
    DBG_STAT = 0x40,
    DBG_HASH = 0x80,
    DBG_OPEN = 0x100,
    DBG_PATHS = 0x200,
    DBG_EXPAND = 0x400,
    DBG_SEARCH = 0x800,
    DBG_KPATHSEA = 0xfc0,
    DBG_HTEX = 0x1000,
    DBG_SRC = 0x2000,
    DBG_CLIENT = 0x4000,
    DBG_T1 = 0x8000,
    DBG_T1_VERBOSE = 0x10000,
    DBG_GUI = 0x20000,
    DBG_FIND = 0x40000,
    DBG_FILES = 0x80000,
    DBG_ALL = 0xfffffff7,
};

inline bool debugging(uint32_t category) { return (globals.debug & category) != 0; }

// A printf format together with the place in the source that uses it; the
// place is taken implicitly at the call.
struct located_format {
    const char *fmt;
    const char *file; // without directory
    int line;
    located_format(const char *f, std::source_location where = std::source_location::current());
};

// "%s: Warning: " and friends, on standard error, with a newline.
void pemu_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void pemu_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void pemu_info(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints "%s: Fatal error: ..." and ends through pemu_exit(1), or, while a
// fatal_catcher lives, throws fatal_error instead.
[[noreturn]] void pemu_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The end of a fatal error whose message has been printed: pemu_exit(1), or
// the throw of fatal_error (message: the text, for the catcher).
[[noreturn]] void end_fatally(const std::string &message);

// A fatal error that a caller chose to survive; message is the text behind
// the "Fatal error: " prefix.
struct fatal_error {
    std::string message;
};

// While one is alive, fatal errors throw instead of ending the process, so
// that a program running the readers on many inputs (a fuzz target, a test)
// can count a clean fatal error as a result and go on. The viewer never
// arms one: its fatal errors may happen inside toolkit callbacks, where no
// exception may pass.
class fatal_catcher {
public:
    fatal_catcher();
    ~fatal_catcher();
    fatal_catcher(const fatal_catcher &) = delete;
    fatal_catcher &operator=(const fatal_catcher &) = delete;
};

// "%s %s: %s:%d: Shouldn't happen: " and the text, then pemu_abort().
[[noreturn]] void pemu_internal_error(located_format f, ...);

// A debug line "%s:%d: CATEGORY: text\n" on standard error when the
// category is on (categories client, event, files, find, gui, htex, src, t1
// and t1_verbose).
void debug_line(uint32_t category, located_format f, ...);

// The debug mask that a PEMUDEBUG value or a -debug argument asks for: a
// decimal number, "-..." for every category but batch, or a comma-separated
// list of category names (compared without regard to case). Null gives 0.
uint32_t parse_debugging_option(const char *text);
uint32_t parse_debugging_string(const char *text);

// The work of the orderly exit that belongs to other modules. Each entry
// stays null until its module fills it in; pemu_exit skips null entries.
struct exit_procedures {
    // Records the current page in the file history and stores the history
    // as the preference fileHistory.
    void (*record_file_history)() = nullptr;
    // True while the preferences dialog holds changes not applied yet.
    bool (*preferences_unapplied)() = nullptr;
    // The buttons "Save and Exit" and "Exit, don't Save" of the question
    // about unapplied preferences; both end by calling pemu_exit(0) again.
    void (*save_and_exit)(XtPointer) = nullptr;
    void (*exit_without_saving)(XtPointer) = nullptr;
    // Writes ~/.pemurc in full; false when it refused to (it has warned).
    bool (*save_preferences)() = nullptr;
    // Stops ghostscript and removes its temporary files; pemu_abort uses it
    // too, so it must be safe to call from a signal handler's context.
    void (*destroy_ghostscript)() = nullptr;
    // Closes the text converter for CJK glyph names.
    void (*close_cjk_converter)() = nullptr;
    // Puts the question about unapplied preferences to the user with the
    // two buttons above and "Cancel"; unset, it goes to standard error.
    void (*ask_about_preferences)(const char *question) = nullptr;
    // Takes the main window off the list of running instances.
    void (*leave_instance_list)(Window w) = nullptr;
    // Removes the temporary copy of the DVI file; set once there is one.
    void (*remove_temp_dvi)() = nullptr;
};
extern exit_procedures exit_procs;

// The orderly exit. Returns only for status 0, when a question about unsaved
// preferences or a foreign preferences file stops it.
void pemu_exit(int status);
// The orderly exit that nothing stops (a terminate signal): changes still
// pending in the preferences dialog are dropped, and preferences that
// cannot be saved are lost, with a warning on the terminal.
[[noreturn]] void pemu_exit_unasked(int status);
// True while that exit runs: no question can be put to the user.
bool exit_unasked();
// The part of pemu_exit that runs while the main window is realised: saving
// the session and leaving the instance list. False when the exit must stop
// here (status 0 only).
bool leave_session(int status);
[[noreturn]] void pemu_abort();

// The failed-consistency banner, then pemu_abort().
[[noreturn]] void pemu_assert_fail(const char *expr, const char *explanation,
                                   std::source_location where = std::source_location::current());

// The condition's own text goes into the banner, which only a macro can give.
#define pemu_assert(cond, explanation)                                                   \
    do {                                                                                 \
        if (!(cond))                                                                     \
            pemu_assert_fail(#cond, (explanation));                                      \
    } while (0)

#endif
