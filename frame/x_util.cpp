// Small X helpers shared by the window code.
#include "frame/x_util.h"

#include <X11/StringDefs.h>

#include <cstring>

#include "frame/globals.h"
#include "frame/messages.h"

// A new context is created on the top-level widget's window, so that widget must be realised; the
// context then fits drawables of the same root and depth.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg) {
    XGCValues values;
    values.function = function;
    values.foreground = fg;
    values.background = bg;
    values.cap_style = CapRound;
    values.join_style = JoinRound;
    // With this off, copies made through the context send no GraphicsExpose or NoExpose events.
    values.graphics_exposures = False;
    unsigned long mask = GCFunction | GCForeground | GCBackground | GCCapStyle | GCJoinStyle | GCGraphicsExposures;
    if (gc != nullptr) {
        XChangeGC(G_display, gc, mask, &values);
        return gc;
    }
    return XCreateGC(G_display, XtWindow(globals.widgets.top_level), mask, &values);
}

void move_widget(Widget w, int x, int y) {
    // A widget without a window yet is left as it is.
    if (!XtIsRealized(w))
        return;
    debug_line(DBG_GUI, "positioning %ld at %d, %d", reinterpret_cast<long>(w), x, y);
    XtVaSetValues(w, XtNx, static_cast<Position>(x), XtNy, static_cast<Position>(y), nullptr);
}

// The search starts at w itself, so w can be its own match. A null w, or a walk past the topmost
// widget, gives null.
Widget find_parent_by_name(Widget w, const char *name) {
    Widget found = nullptr;
    for (; w != nullptr; w = XtParent(w)) {
        const char *wname = XtName(w);
        debug_line(DBG_GUI, "parent: %s", wname ? wname : "<NULL>");
        if (wname != nullptr && std::strcmp(wname, name) == 0) {
            debug_line(DBG_GUI, "match!");
            found = w;
            break;
        }
    }
    debug_line(DBG_GUI, "returning: %p (0x%lx)", static_cast<void *>(found),
               found != nullptr && XtIsRealized(found) ? static_cast<unsigned long>(XtWindow(found)) : 0UL);
    return found;
}

Widget get_matching_parent(Widget w, Widget fallback, std::initializer_list<const char *> names) {
    debug_line(DBG_GUI, "get_matching_parent of %p (0x%lx)", static_cast<void *>(w),
               w != nullptr && XtIsRealized(w) ? static_cast<unsigned long>(XtWindow(w)) : 0UL);
    // Each name is tried along the whole chain before the next one. For names A, B and a parent B
    // inside a grandparent A, the result is A.
    for (const char *name : names)
        if (Widget p = find_parent_by_name(w, name))
            return p;
    return fallback;
}
