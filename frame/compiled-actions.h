// Action texts such as "back-page(1) toggle-mark()" compiled once into lists
// that menu entries and tool-bar buttons run, and the checks that set the
// state of their toggles.
#ifndef PEMU_FRAME_COMPILED_ACTIONS_H
#define PEMU_FRAME_COMPILED_ACTIONS_H

#include <X11/Intrinsic.h>

#include <string>

// One action of a list. param points into the node's own copy of the
// argument, or is null without one; lists live for the whole run.
struct compiled_action {
    XtActionProc procedure = nullptr;
    Cardinal num_params = 0;
    String param = nullptr;
    compiled_action *next = nullptr;
    std::string param_text;

    compiled_action() = default;
    compiled_action(const compiled_action &) = delete;
    compiled_action &operator=(const compiled_action &) = delete;
};

// The list for text, or null when the text holds no action. A name that is
// not in the action table or a missing parenthesis is warned about on
// standard error and cuts the list there; the actions before it stay.
compiled_action *compile_action(const char *text);
// Frees a list made by compile_action.
void free_compiled_actions(compiled_action *list);

// The toolkit callback of a menu entry or button: client data is the list.
void run_compiled_actions(Widget w, XtPointer client_data, XtPointer call_data);

// Whether a toggle bound to an action with parameter param is on, given the
// setting it shows.
using menu_check_proc = Boolean (*)(const void *value, const char *param);
// value: an int; on when param, a decimal number, equals it.
Boolean check_int(const void *value, const char *param);
// value: a Boolean; on when it is set.
Boolean check_toggle(const void *value, const char *param);
// value: an int; on when bit (param - 1) is set (param 1 to 5, an expert-mode
// part).
Boolean check_bit_set(const void *value, const char *param);
// Paper entries show no state.
Boolean check_papersize(const void *value, const char *param);
Boolean check_paper_landscape(const void *value, const char *param);

#endif
