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

// The set without PostScript.
extern const ps_procs no_ps_procs;
extern ps_procs psp;

// The page shows PostScript output: the next page change erases it.
extern bool ps_on_page;

#endif
