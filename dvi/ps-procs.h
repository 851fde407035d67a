// The PostScript renderer as drawing and the prescan call it: one table of
// procedures, psp, whose contents the PostScript services replace by whole
// sets. Until they do, every slot does nothing.
#ifndef PEMU_DVI_PS_PROCS_H
#define PEMU_DVI_PS_PROCS_H

#include <cstdio>

struct ps_procs {
    void (*toggle)(int mode);
    void (*destroy)();
    void (*interrupt)();
    void (*endpage)();
    void (*drawbegin)(int x, int y, const char *ps);
    void (*drawraw)(const char *ps);
    void (*drawfile)(const char *path, FILE *fp); // null: the caller draws the box
    void (*drawend)(const char *ps);
    void (*beginheader)();
    void (*endheader)();
    void (*newdoc)();
};

void null_proc();
void null_toggle_proc(int mode);
void null_str_proc(const char *ps);

// The set without PostScript. The services put their box drawing into
// its drawbegin slot at start-up.
extern ps_procs no_ps_procs;
extern ps_procs psp;

// What the PostScript services do around each page that draw_page draws:
// begin clears the page's flags, end draws the figure boxes and warns of
// raw PostScript (main_window: the page window was drawn, not the
// magnifier). Unset, nothing happens.
struct ps_page_procedures {
    void (*begin)() = nullptr;
    void (*end)(bool main_window) = nullptr;
    // Called before the page draws more while ps_ink_pending is set: the
    // PostScript sent so far reaches the window first, so that what the
    // page sets later lies on top of it.
    void (*settle)() = nullptr;
};
extern ps_page_procedures ps_page_procs;

// PostScript that may draw has been sent for this page and is not known to
// be on the window yet. Set and cleared by the PostScript services.
extern bool ps_ink_pending;

// The page shows PostScript output: the next page change erases it.
extern bool ps_on_page;

#endif
