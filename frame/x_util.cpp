// Small X helpers shared by the window code.
#include "frame/x_util.h"

#include "frame/globals.h"

bool target_scroll_pending = false;

GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg) {
    XGCValues values;
    values.function = function;
    values.foreground = fg;
    values.background = bg;
    values.cap_style = CapRound;
    values.join_style = JoinRound;
    values.graphics_exposures = False;
    unsigned long mask = GCFunction | GCForeground | GCBackground | GCCapStyle | GCJoinStyle | GCGraphicsExposures;
    if (gc != nullptr) {
        XChangeGC(G_display, gc, mask, &values);
        return gc;
    }
    return XCreateGC(G_display, XtWindow(globals.widgets.top_level), mask, &values);
}
