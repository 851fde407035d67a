// The action that opens the help window, on the topic its parameter names.
#include "frame/actions.h"

#include <string>

#include "base/globals.h"
#include "frame/action-procs.h"
#include "gui/help-window.h"

void Act_help(Widget, XEvent *, String *params, Cardinal *num_params) {
    // Before the main window exists there is nothing to show it over.
    if (block_this_mouse_event() || globals.widgets.top_level == nullptr)
        return;
    if (num_params == nullptr || *num_params == 0) {
        show_help_window(globals.widgets.top_level, nullptr);
        return;
    }
    // The toolkit splits an unquoted "help(Page Motion)" at the blank.
    std::string topic = params[0];
    for (Cardinal i = 1; i < *num_params; i++)
        topic += std::string(" ") + params[i];
    show_help_window(globals.widgets.top_level, topic.c_str());
}
