// Program-wide state.
#include "frame/globals.h"

#include <unistd.h>

// Holds the state shared by the whole frame, and the code that puts the globals and window records
// back to their starting values.
global_state globals;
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
    // Destroying and rebuilding in place resets every member while the object's address stays the
    // same.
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
    // An inverted, empty rectangle: the first exposed area replaces all four limits when merged by
    // minimum and maximum.
    w.min_x = w.min_y = 32767;
    w.max_x = w.max_y = 0;
}
