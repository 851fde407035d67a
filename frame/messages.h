// Terminal messages, debug categories, the orderly exit and the abort.
#ifndef PEMU_FRAME_MESSAGES_H
#define PEMU_FRAME_MESSAGES_H

#include <cstdarg>
#include <cstdint>
#include <source_location>

#include "frame/globals.h"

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
// Prints "%s: Fatal error: ..." and ends through pemu_exit(1).
[[noreturn]] void pemu_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "%s %s: %s:%d: Shouldn't happen: " and the text, then pemu_abort().
[[noreturn]] void pemu_internal_error(located_format f, ...);

// A debug line "%s:%d: CATEGORY: text\n" on standard error when the
// category is on (categories client, event, files, find, gui, htex, src, t1
// and t1_verbose).
void debug_line(uint32_t category, located_format f, ...);

uint32_t parse_debugging_option(const char *text);
uint32_t parse_debugging_string(const char *text);

// The orderly exit. Returns only for status 0, when a question about unsaved
// preferences or a foreign preferences file stops it.
void pemu_exit(int status);
// Clean-up that the orderly exit runs before the process ends (the latest
// registered first); the abort runs none.
void at_orderly_exit(void (*cleanup)());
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
