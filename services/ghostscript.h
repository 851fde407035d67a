// PostScript through a ghostscript child that draws straight into the page
// window: the start, the batches of PostScript and their acknowledgements,
// time-outs, and the child's output and death.
#ifndef PEMU_SERVICES_GHOSTSCRIPT_H
#define PEMU_SERVICES_GHOSTSCRIPT_H

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

#include "dvi/ps-procs.h"

extern const ps_procs gs_procs;

// A start was asked for before the page window existed.
extern bool gs_postponed;

// Starts the child and makes psp the ghostscript set; false when it could
// not be started. Leaves through the drawing's abort point (or, outside a
// drawing, asks for the page again) once the child runs.
bool initGS();
// The postponed start, once the page window exists.
void gs_resume_prescan();
void toggle_gs(int mode);
// Before the page draws more over PostScript it has sent: waits until the
// child has drawn it.
void settle_gs();
void destroy_gs();
// At a page change: erases what the child drew (alpha devices only).
void erasepage_gs();

// The client message that a showpage makes the x11 device send to the page
// window; true when it was one (it is answered so that the child goes on).
bool gs_client_message(const XEvent &event);

// Bytes the child wrote: its lines are echoed as "gs: ..." and the
// acknowledgements counted; a partial line waits for more.
void gs_take_output(const char *data, size_t n);

// Process id of the child, 0 when none runs.
int gs_pid();

// The text of the start batch after the safe-mode line: the prologue, the
// TeXDict header and the closing text.
std::string gs_prologue();
std::string gs_texdict_header();

#endif
