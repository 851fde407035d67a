// Actions whose features are not part of the program yet. Each refuses as
// every action does (the bell and a status-line message), so that a key or
// button bound to it says why nothing happens. The pointer actions that run
// on every motion or click do what they do while idle: nothing.
#include "frame/actions.h"

#include "frame/action-procs.h"

namespace {

void refuse(const char *feature) {
    if (!block_this_mouse_event())
        refuse_unavailable(feature);
}

} // namespace

void Act_switch_magnifier_units(Widget, XEvent *, String *, Cardinal *) { refuse("The magnifier"); }

