// Small X helpers shared by the window code.
#ifndef PEMU_FRAME_X_UTIL_H
#define PEMU_FRAME_X_UTIL_H

#include <X11/Intrinsic.h>

#include <initializer_list>

// Makes a GC with function copy, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);

void move_widget(Widget w, int x, int y);
Widget find_parent_by_name(Widget w, const char *name);
// The nearest ancestor named by the first name that has one, else fallback.
Widget get_matching_parent(Widget w, Widget fallback, std::initializer_list<const char *> names);

#endif
