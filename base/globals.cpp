// Program-wide state.
#include "base/globals.h"

#include "base/resources.h"

#include <unistd.h>

// Holds the state shared across the program and returns the main record and window records to
// their starting values on request.
global_state globals;
resource_rec resource;
win_rec page_win;
win_rec magnifier_win;
win_rec current_win;

Display *G_display = nullptr;
Screen *G_screen = nullptr;
XtAppContext G_app_context = nullptr;
Visual *G_visual = nullptr;
unsigned int G_depth = 0;
Colormap G_colormap = 0;
XImage *G_image = nullptr;
int page_backing_store = 0;
void (*home_proc)(bool) = nullptr;

void init_global_state() {
    // The record contains a std::atomic, so a fresh one cannot be assigned to it; it is destroyed
    // and rebuilt in place.
    globals.~global_state();
    new (&globals) global_state();
    page_win = win_rec{};
    magnifier_win = win_rec{};
    current_win = win_rec{};
    std::string dir;
    if (char *cwd = getcwd(nullptr, 0)) {
        dir = cwd;
        free(cwd);
    }
    globals.cwd = dir;
}

void clear_expose_region(win_rec &w) {
    // Minimum above maximum means empty, so the first rectangle sets the box: x 10 with width 20
    // gives min_x 10, max_x 30.
    w.min_x = w.min_y = 32767;
    w.max_x = w.max_y = 0;
}

void expose_region_add(win_rec &w, int x, int y, unsigned width, unsigned height) {
    int x2 = x + static_cast<int>(width);
    int y2 = y + static_cast<int>(height);
    if (w.min_x > x)
        w.min_x = x;
    if (w.max_x < x2)
        w.max_x = x2;
    if (w.min_y > y)
        w.min_y = y;
    if (w.max_y < y2)
        w.max_y = y2;
    globals.ev.flags |= EV_EXPOSE;
}
