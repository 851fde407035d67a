// The compiler of action texts and the menu toggle checks.
#include "frame/compiled-actions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "frame/actions.h"

namespace {

// Turns an action text into a linked list of procedures with their arguments, and runs such a list
// from a toolkit callback. compile_action scans the text once from left to right, looks each name
// up in the action table and appends a node for each complete action. Names are resolved at
// compile time, so running a list only follows pointers. The check functions at the end are
// independent of the lists and tell whether a menu toggle is on.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_name_char(char c) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p))
        ++p;
    return p;
}

const char *end_of_line(const char *p) {
    while (*p != '\0' && *p != '\n')
        ++p;
    return p;
}

// The name is a slice of the text without a null at its end, so lengths are compared first. This
// also keeps "back" from matching a row named "back-page".
XtActionProc find_action(const char *name, size_t len) {
    XtActionsRec *table = get_action_table();
    for (Cardinal i = 0; i < get_num_actions(); ++i) {
        const char *row = table[i].string;
        if (std::strlen(row) == len && std::strncmp(row, name, len) == 0)
            return table[i].proc;
    }
    return nullptr;
}

// The precision in a "%.*s" format has to be an int, while a pointer difference is wider.
int span(const char *from, const char *to) { return static_cast<int>(to - from); }

} // namespace

compiled_action *compile_action(const char *text) {
    compiled_action *first = nullptr;
    // Points at the link that the next node goes into, first the head and later the last node's
    // next, so the first node needs no special case.
    compiled_action **tail = &first;
    const char *p = text;
    for (;;) {
        p = skip_blanks(p);
        if (*p == '\0' || *p == '\n')
            break;
        const char *name = p;
        while (is_name_char(*p))
            ++p;
        XtActionProc proc = find_action(name, static_cast<size_t>(p - name));
        if (proc == nullptr) {
            pemu_warning("Cannot compile action \"%.*s\".", span(name, name + std::strlen(name)), name);
            break;
        }
        p = skip_blanks(p);
        if (*p != '(') {
            pemu_warning("Syntax error in action %.*s.", span(name, end_of_line(name)), name);
            break;
        }
        const char *arg = skip_blanks(p + 1);
        const char *close = arg;
        // The first closing parenthesis ends the argument, and commas do not split it: "(1,2)"
        // gives the single parameter "1,2".
        while (*close != '\0' && *close != '\n' && *close != ')')
            ++close;
        if (*close != ')') {
            pemu_warning("Syntax error in action %.*s.", span(name, close), name);
            break;
        }
        // Blanks before the closing parenthesis are dropped, as those after the opening one were:
        // "( 1 )" gives "1".
        const char *arg_end = close;
        while (arg_end > arg && is_blank(arg_end[-1]))
            --arg_end;
        auto *node = new compiled_action;
        node->procedure = proc;
        // An empty argument leaves param null and the count 0, so the action sees no parameter
        // rather than an empty one.
        if (arg_end > arg) {
            node->param_text.assign(arg, static_cast<size_t>(arg_end - arg));
            // Points into the node's own string, so param_text must not be changed afterwards and
            // the node must not be copied; its copy operations are deleted.
            node->param = node->param_text.data();
            node->num_params = 1;
        }
        *tail = node;
        tail = &node->next;
        p = close + 1;
    }
    return first;
}

void free_compiled_actions(compiled_action *list) {
    while (list != nullptr) {
        // The link is read before the node that holds it is deleted.
        compiled_action *next = list->next;
        delete list;
        list = next;
    }
}

void run_compiled_actions(Widget w, XtPointer client_data, XtPointer) {
    for (auto *node = static_cast<compiled_action *>(client_data); node != nullptr; node = node->next) {
        debug_line(DBG_EVENT, "calling action with param: %s", node->param != nullptr ? node->param : "");
        // The event is null because a menu or button calls this and no translation. The action
        // gets the addresses of the node's own fields, not copies.
        node->procedure(w, nullptr, &node->param, &node->num_params);
    }
}

Boolean check_int(const void *value, const char *param) {
    // Text that is not a number parses as 0 and so matches a setting of 0. param must not be null.
    return std::strtol(param, nullptr, 10) == *static_cast<const int *>(value);
}

Boolean check_toggle(const void *value, const char *) { return *static_cast<const Boolean *>(value); }

Boolean check_bit_set(const void *value, const char *param) {
    // Parameters count from 1: "3" gives bit 2 and tests mask 4. Text that is not a number gives
    // -1, which the range check below turns into False.
    long bit = std::strtol(param, nullptr, 10) - 1;
    // Stopping at bit 30 keeps the shift within the positive range of a 32-bit int.
    if (bit < 0 || bit >= 31)
        return False;
    return (*static_cast<const int *>(value) & (1 << bit)) != 0;
}

Boolean check_papersize(const void *, const char *) { return False; }
Boolean check_paper_landscape(const void *, const char *) { return False; }
