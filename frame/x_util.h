// Small X helpers shared by the window code.
#ifndef PEMU_FRAME_X_UTIL_H
#define PEMU_FRAME_X_UTIL_H

#include <X11/Intrinsic.h>

// Makes a GC with function copy, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

// A one-shot permission for a search to scroll its target into view; the
// user's own scrolling takes it back.
extern bool target_scroll_pending;

#endif
