// The conventions every action follows: the numeric prefix typed before a
// command, reading counts and on/off arguments, the parameter-count warning
// and the one-shot mouse block.
#include "frame/actions.h"

#include <climits>
#include <cstdlib>

#include "base/messages.h"
#include "base/resources.h"
#include "frame/action-procs.h"
#include "gui/statusline.h"

namespace {

// Collects a number typed key by key and hands it to the next action that asks. Act_digit and
// Act_minus build it in one file-wide record. get_prefix_value, and through it get_int_param,
// takes it out and clears it, so a prefix serves one command. An explicit action parameter goes
// before the typed prefix in both get_int_param and toggle_param_differs. A separate one-shot flag
// lets one action make the next one that calls block_this_mouse_event skip its work.
struct numeric_prefix_rec {
    // Tells a typed 0 or a lone minus from no prefix at all, since value is 0 in each case.
    bool typed = false;
    int value = 0; // never negative
    int sign = 1;
};

numeric_prefix_rec numeric_prefix;
bool block_mouse_event = false;

void reset_prefix() { numeric_prefix = numeric_prefix_rec{}; }

const char *sign_text() { return numeric_prefix.sign < 0 ? "-" : ""; }

// The prefix is echoed by the expertMode setting, whether or not the field
// exists yet.
bool prefix_echo_wanted() { return (resource.expert_mode & XPRT_SHOW_STATUSLINE) != 0; }


// atoi's reading (blanks, sign, leading digits, 0 without any), but a number
// beyond int saturates instead of being undefined.
int param_to_int(const char *text) { return clamp_to_int(std::strtoll(text, nullptr, 10)); }

} // namespace

int clamp_to_int(long long value) {
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

Cardinal param_count(const Cardinal *num_params) { return num_params != nullptr ? *num_params : 0; }

const char *first_param(String *params, const Cardinal *num_params) {
    if (params == nullptr || param_count(num_params) == 0)
        return nullptr;
    return params[0];
}

void ring_bell() {
    if (G_display != nullptr)
        XBell(G_display, 0);
}

void refuse_unavailable(const char *feature) {
    ring_bell();
    statusline_print(5, "%s is not available yet", feature);
}

// Reading the flag clears it, so one set_block_mouse_event swallows one event at most.
bool block_this_mouse_event() {
    if (!block_mouse_event)
        return false;
    block_mouse_event = false;
    return true;
}

void set_block_mouse_event() { block_mouse_event = true; }

// The value is written even when false is returned; it is then 0.
bool get_prefix_value(int *out) {
    bool typed = numeric_prefix.typed;
    *out = numeric_prefix.sign * numeric_prefix.value;
    reset_prefix();
    return typed;
}

bool get_int_param(String *params, const Cardinal *num_params, int *out) {
    if (const char *p = first_param(params, num_params)) {
        *out = param_to_int(p);
        return true;
    }
    return get_prefix_value(out);
}

// Says whether the state has to flip: with current true, "1" gives false and "0" gives true.
// Neither parameter nor prefix means a plain toggle.
bool toggle_param_differs(bool current, String *params, const Cardinal *num_params) {
    if (const char *p = first_param(params, num_params)) {
        if (p[0] == 't')
            return true;
        return (param_to_int(p) != 0) != current;
    }
    if (!numeric_prefix.typed)
        return true;
    // The sign plays no part here: a prefix of -3 means on, like 3.
    bool on = numeric_prefix.value != 0;
    reset_prefix();
    return on != current;
}

void warn_too_many_params(const char *action_text, String *params, const Cardinal *num_params, Cardinal maximum) {
    Cardinal n = param_count(num_params);
    if (n <= maximum || params == nullptr)
        return;
    // Names the last parameter kept: everything behind it is dropped.
    const char *last_kept = maximum > 0 ? params[maximum - 1] : "";
    // With a maximum of 2 and four parameters, the message names params[1].
    pemu_warning("Too many parameters (%d) for action \"%s\", ignoring all after \"%s\"", static_cast<int>(n),
                 action_text, last_kept);
}

void null_mouse_proc(XEvent *) {}

void Act_digit(Widget, XEvent *, String *params, Cardinal *num_params) {
    const char *p = param_count(num_params) == 1 ? first_param(params, num_params) : nullptr;
    if (p == nullptr || p[0] < '0' || p[0] > '9') {
        ring_bell();
        return;
    }
    int digit = p[0] - '0';
    numeric_prefix.typed = true;
    // Tests before multiplying, as int overflow is undefined. From 214748364 a 7 still fits and
    // gives INT_MAX; an 8 is refused and the old value stays.
    if (numeric_prefix.value > (INT_MAX - digit) / 10) {
        ring_bell();
        statusline_print(5, "numerical prefix: %s%d: no larger value possible", sign_text(), numeric_prefix.value);
        return;
    }
    numeric_prefix.value = numeric_prefix.value * 10 + digit;
    if (prefix_echo_wanted())
        statusline_print(5, "numerical prefix: %s%d", sign_text(), numeric_prefix.value);
}

void Act_minus(Widget, XEvent *, String *, Cardinal *) {
    numeric_prefix.typed = true;
    // Flips instead of setting, so a second minus cancels the first, before or after the digits.
    numeric_prefix.sign = -numeric_prefix.sign;
    if (!prefix_echo_wanted())
        return;
    if (numeric_prefix.value > 0)
        statusline_print(5, "numerical prefix: %s%d", sign_text(), numeric_prefix.value);
    else
        statusline_print(5, "numerical prefix: %s", sign_text());
}

void Act_discard_number(Widget, XEvent *, String *, Cardinal *) {
    // A blocked event leaves the typed prefix untouched.
    if (block_this_mouse_event())
        return;
    reset_prefix();
    if (prefix_echo_wanted())
        statusline_print(5, "numerical prefix discarded");
}
