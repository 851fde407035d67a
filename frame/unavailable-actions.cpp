// Actions whose features are not part of the program yet. Each refuses as
// every action does (the bell and a status-line message), so that a key or
// button bound to it says why nothing happens. The pointer actions that run
// on every motion or click do what they do while idle: nothing.
#include "frame/actions.h"

#include "dvi/dvi-init.h"
#include "frame/action-procs.h"

namespace {

void refuse(const char *feature) {
    if (!block_this_mouse_event())
        refuse_unavailable(feature);
}

} // namespace

void Act_switch_mode(Widget, XEvent *, String *, Cardinal *) { refuse("Switching the mouse mode"); }
void Act_ruler_mode(Widget, XEvent *, String *, Cardinal *) { refuse("The ruler"); }
void Act_text_mode(Widget, XEvent *, String *, Cardinal *) { refuse("Text selection"); }
void Act_print(Widget, XEvent *, String *, Cardinal *) { refuse("Printing"); }
void Act_save(Widget, XEvent *, String *, Cardinal *) { refuse("Saving pages"); }
void Act_find(Widget, XEvent *, String *, Cardinal *) { refuse("Searching the text"); }
void Act_ruler_snap_origin(Widget, XEvent *, String *, Cardinal *) { refuse("The ruler"); }
void Act_set_margins(Widget, XEvent *, String *, Cardinal *) { refuse("Setting the margins"); }
void Act_show_display_attributes(Widget, XEvent *, String *, Cardinal *) { refuse("Showing the display attributes"); }
void Act_set_shrink_factor(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the shrink factor"); }
void Act_shrink_to_dpi(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the shrink factor"); }
void Act_set_density(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the density"); }
void Act_change_density(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the density"); }
void Act_fullscreen(Widget, XEvent *, String *, Cardinal *) { refuse("Full-screen mode"); }
void Act_set_greyscaling(Widget, XEvent *, String *, Cardinal *) { refuse("Switching greyscaling"); }
void Act_set_color(Widget, XEvent *, String *, Cardinal *) { refuse("Switching colour specials"); }
void Act_set_ps(Widget, XEvent *, String *, Cardinal *) { refuse("Switching PostScript rendering"); }
void Act_htex_back(Widget, XEvent *, String *, Cardinal *) { refuse("The link history"); }
void Act_htex_forward(Widget, XEvent *, String *, Cardinal *) { refuse("The link history"); }
void Act_htex_anchorinfo(Widget, XEvent *, String *, Cardinal *) { refuse("Showing link targets"); }
void Act_set_gs_alpha(Widget, XEvent *, String *, Cardinal *) { refuse("Switching PostScript anti-aliasing"); }
void Act_set_expert_mode(Widget, XEvent *, String *, Cardinal *) { refuse("Showing and hiding parts of the window"); }
void Act_drag(Widget, XEvent *, String *, Cardinal *) { refuse("Dragging the page"); }
void Act_wheel(Widget, XEvent *, String *, Cardinal *) { refuse("Scrolling with the mouse wheel"); }
void Act_set_papersize(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the paper size"); }
void Act_set_paper_landscape(Widget, XEvent *, String *, Cardinal *) { refuse("Changing the paper size"); }
// A click on a changed or corrupted file reloads it before anything else.
void Act_magnifier(Widget, XEvent *, String *, Cardinal *) {
    if (dvi_file_changed())
        return;
    refuse("The magnifier");
}
void Act_switch_magnifier_units(Widget, XEvent *, String *, Cardinal *) { refuse("The magnifier"); }

// Idle, pointer motion and button release belong to no drag or selection.
void Act_motion(Widget, XEvent *, String *, Cardinal *) { block_this_mouse_event(); }
void Act_release(Widget, XEvent *, String *, Cardinal *) { block_this_mouse_event(); }

// Without hyperlinks, a click is never on a link: nothing to follow.
void Act_do_href(Widget, XEvent *, String *, Cardinal *) {}
void Act_do_href_newwindow(Widget, XEvent *, String *, Cardinal *) {}
