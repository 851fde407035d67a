// The action that opens a web address in the browser.
#include "frame/actions.h"

#include "base/messages.h"
#include "frame/action-procs.h"
#include "services/browser.h"

void Act_load_url(Widget, XEvent *, String *params, Cardinal *num_params) {
    // Returns before the parameter is looked at, so a blocked event brings no warning either.
    if (block_this_mouse_event())
        return;
    const char *address = first_param(params, num_params);
    if (address == nullptr) {
        pemu_warning("Action \"load-url()\" needs an address as its parameter");
        return;
    }
    // Surplus parameters only bring a warning; the first one is still opened.
    warn_too_many_params("load-url()", params, num_params, 1);
    launch_browser(address);
}
