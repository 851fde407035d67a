// The PostScript procedure table.
#include "dvi/ps-procs.h"

namespace {
// Fills the PostScript table with procedures that do nothing, so callers need not test the slots;
// only drawfile is null and must be tested.
void null_drawbegin(int, int, const char *) {}
} // namespace

void null_proc() {}
void null_toggle_proc(int) {}
void null_str_proc(const char *) {}

ps_procs no_ps_procs = {null_toggle_proc, null_proc,      null_proc,      null_proc,
                              null_drawbegin,   null_str_proc,  nullptr,        null_str_proc,
                              null_proc,        null_proc,      null_proc};
// A copy: later changes to no_ps_procs don't reach psp until it is assigned again.
ps_procs psp = no_ps_procs;
bool ps_on_page = false;
bool ps_ink_pending = false;
ps_page_procedures ps_page_procs;
