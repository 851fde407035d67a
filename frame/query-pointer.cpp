// Where the mouse pointer is over the page.
#include "frame/query-pointer.h"

#include "base/globals.h"

// Asks the X server for the pointer position in page window coordinates, once the checks have
// shown that there is a window to ask about.
bool query_pointer(int *x, int *y) {
    Widget top = globals.widgets.top_level;
    if (top == nullptr || !XtIsRealized(top) || G_display == nullptr || page_win.win == 0)
        return false;
    Window root, child;
    int root_x, root_y;
    unsigned int buttons;
    return XQueryPointer(G_display, page_win.win, &root, &child, &root_x, &root_y, x, y, &buttons) != False;
}
