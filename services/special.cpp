// Special commands. The keyword handlers (PostScript, colours, paper size,
// tpic, hyperlinks, source specials) plug in here; until they do, specials
// other than the pause (which the interpreter recognises itself) are read
// and passed over.
#include "services/special.h"

#include <cstdio>

#include "base/messages.h"

void do_special(char *text, size_t) {
    if (debugging(DBG_DVI))
        std::printf("          `%s'\n", text);
}

bool scan_special(char *text, size_t, void *info) {
    pemu_assert(info != nullptr, "Must pass a data pointer when using HTEX");
    if (debugging(DBG_PS))
        std::printf("Scanning special `%s'.\n", text);
    return true;
}

void install_special_handlers() {
    special_procs.draw = do_special;
    special_procs.scan = scan_special;
}
