// The PostScript procedures at start: the lazy set that starts ghostscript
// on the first real need, and the program's end of the renderer.
#ifndef PEMU_SERVICES_PS_START_H
#define PEMU_SERVICES_PS_START_H

#include "dvi/ps-procs.h"

extern const ps_procs lazy_ps_procs;

// Puts the lazy set into psp, the box drawing into the set without
// PostScript, and the page hooks and exit procedure in place.
void install_ps_handlers();

// Ends the renderer and removes the temporary files of the figure cache.
void ps_destroy();

#endif
