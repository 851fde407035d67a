// Small X helpers shared by the window code.
#ifndef PEMU_FRAME_X_UTIL_H
#define PEMU_FRAME_X_UTIL_H

#include <X11/Intrinsic.h>

// Makes a GC with function copy, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

#endif
