// The status line: a read-only text field along the bottom of the main
// window that every part of the program reports short messages through.
#include "gui/statusline.h"

#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "gui/x_util.h"

void (*statusline_history_move)(int steps) = nullptr;

namespace {

// What the field holds at most, not counting the terminating NUL.
constexpr size_t max_text = 512;
// A prefix longer than this goes without the separating blank.
constexpr size_t max_prefix_with_blank = 510;

const char history_heading[] = "Page history:";

Widget field = nullptr;
// Set by the first create_statusline and not cleared again, so a field made later starts with the
// last text instead of the greeting.
bool created = false;
// Our own copy of the line's text. History clicks are counted in it, so code that changes the
// field has to change this too.
std::string current_text;
// 0 while no clearing is pending.
XtIntervalId clear_timer = 0;

// Formats twice: first to measure, then to write. The measuring pass works on a copy because
// vsnprintf uses up its va_list. An empty result and a format error both give an empty string.
std::string format_text(const char *fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // One byte more for the NUL that vsnprintf writes; the second resize drops it again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Cuts to at most max bytes; in a multibyte locale the cut goes before a
// character that would not fit whole, so that the field gets no broken
// character.
void cut_text(std::string &text, size_t max) {
    if (text.size() <= max)
        return;
    size_t keep = max;
    if (MB_CUR_MAX > 1) {
        std::mbstate_t state{};
        size_t pos = 0;
        while (pos < max) {
            // A NUL, an invalid byte or an incomplete sequence counts as one byte, and the state
            // is reset because it is unspecified after an error. That way the loop advances on any
            // input.
            size_t len = std::mbrlen(text.data() + pos, text.size() - pos, &state);
            if (len == 0 || len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2)) {
                state = std::mbstate_t{};
                len = 1;
            }
            // In UTF-8, "abcd" and a two-byte character cut to 5 bytes: pos is 4, 4 + 2 exceeds 5,
            // and 4 bytes are kept.
            if (pos + len > max)
                break;
            pos += len;
        }
        keep = pos;
    }
    text.resize(keep);
}

void set_field(const std::string &text) {
    current_text = text;
    XmTextFieldSetString(field, const_cast<char *>(current_text.c_str()));
}

// The timer has fired, so its id is spent; it is zeroed so that arm_clear_timer does not try to
// remove it.
void clear_statusline_timeout(XtPointer, XtIntervalId *) {
    if (clear_timer != 0) {
        clear_statusline();
        clear_timer = 0;
    }
}

// A pending timer is replaced, not added to; otherwise the older message's timer would wipe the
// newer one early. The timeout is in seconds, the toolkit's in milliseconds.
void arm_clear_timer(int timeout) {
    if (clear_timer != 0) {
        debug_line(DBG_EVENT, "removing timeout %ld", static_cast<long>(clear_timer));
        XtRemoveTimeOut(clear_timer);
    }
    clear_timer = XtAppAddTimeOut(G_app_context, static_cast<unsigned long>(timeout) * 1000UL,
                                  clear_statusline_timeout, nullptr);
}

// The common end of the printing functions. While the line is hidden the message goes to standard
// output under "pemu: ", unless hush_stdout is set or the format is empty; no timer is armed then.
void compose(int timeout, const char *prefix, const char *fmt, va_list args) {
    if (!statusline_shown()) {
        if (resource.hush_stdout || *fmt == '\0')
            return;
        std::string line = "pemu: ";
        if (prefix != nullptr)
            line += prefix;
        line += format_text(fmt, args);
        line += '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    std::string text;
    if (prefix != nullptr && *prefix != '\0') {
        text = prefix;
        // The prefix is cut before the blank is added. A prefix of 510 bytes gets its blank and
        // leaves one byte for the message; one of 511 gets none and also leaves one.
        cut_text(text, max_text);
        if (text.size() <= max_prefix_with_blank)
            text += ' ';
    }
    text += format_text(fmt, args);
    cut_text(text, max_text);
    set_field(text);
    if (timeout > 0)
        arm_clear_timer(timeout);
}

// compose with arguments; the empty format, which the format checks would
// flag at a call of statusline_print, goes through here.
void compose_list(int timeout, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    compose(timeout, nullptr, fmt, args);
    va_end(args);
}

// An entry starts with a digit, with '[' when it is the current one, or with '.'. The blank is
// what gets counted, and a blank at the very end leads nothing.
bool leads_history_entry(const std::string &text, size_t i) {
    if (text[i] != ' ' || i + 1 >= text.size())
        return false;
    char next = text[i + 1];
    return std::isdigit(static_cast<unsigned char>(next)) || next == '[' || next == '.';
}

// Acts on the release because the press before it has placed the insertion point. A negative
// position becomes 0, which yields no steps.
void statusline_history_click(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonRelease || statusline_history_move == nullptr)
        return;
    XmTextPosition pos = XmTextFieldGetInsertionPosition(w);
    statusline_history_move(statusline_history_steps(current_text, pos < 0 ? 0 : static_cast<size_t>(pos)));
}

} // namespace

bool statusline_shown() {
    Widget top = globals.widgets.top_level;
    return created && field != nullptr && top != nullptr && XtIsRealized(top) &&
           (resource.expert_mode & XPRT_SHOW_STATUSLINE);
}

Widget statusline_field() { return field; }

const std::string &statusline_text() { return current_text; }

void statusline_print(int timeout, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    compose(timeout, nullptr, fmt, args);
    va_end(args);
}

// The comparison skips leading blanks, but the prefix keeps them. While the line is hidden there
// is no prefix, so standard output gets just the new message.
void statusline_append(int timeout, const char *pattern, const char *fmt, ...) {
    std::string prefix;
    if (statusline_shown()) {
        char *shown_now = XmTextFieldGetString(field);
        const char *start = shown_now;
        while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start)))
            ++start;
        if (std::strncmp(start, pattern, std::strlen(pattern)) != 0)
            prefix = shown_now;
        XtFree(shown_now);
    }
    va_list args;
    va_start(args, fmt);
    compose(timeout, prefix.empty() ? nullptr : prefix.c_str(), fmt, args);
    va_end(args);
}

void statusline_erase() { compose_list(5, ""); }

Widget create_statusline(Widget parent) {
    if (!created) {
        char start_text[64];
        std::snprintf(start_text, sizeof start_text, "This is %s %s", PEMU_EDITION, PEMU_VERSION_NUMBER);
        current_text = start_text;
    }
    // Made unmanaged: it appears only once toggle_statusline manages it.
    field = XtVaCreateWidget("statusline", xmTextFieldWidgetClass, parent, XmNdepth, G_depth, XmNbottomAttachment,
                             XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                             XmNbottomOffset, 1, XmNleftOffset, 1, XmNrightOffset, 1, XmNtopOffset, 0,
                             XmNmarginWidth, 4, XmNmarginHeight, 1, XmNeditable, False, XmNtraversalOn, False,
                             XmNcursorPositionVisible, False, XmNautoShowCursorPosition, False, XmNvalue,
                             current_text.c_str(), nullptr);
    // No keyboard input, focus or drag selection; presses still place the
    // insertion point that the history click reads.
    XtInsertEventHandler(field,
                         KeyPressMask | KeyReleaseMask | PointerMotionMask | PointerMotionHintMask |
                             ButtonMotionMask | FocusChangeMask,
                         True, stop_event_dispatch, nullptr, XtListHead);
    XtInsertEventHandler(field, ButtonReleaseMask, True, statusline_history_click, nullptr, XtListTail);
    created = true;
    return field;
}

void toggle_statusline() {
    set_managed(field, resource.expert_mode & XPRT_SHOW_STATUSLINE);
}

// current_text becomes a blank even when the field is hidden or missing, so the old message does
// not return when a field is made. The flush sends the change without waiting for the event loop.
void clear_statusline() {
    if (field != nullptr && (resource.expert_mode & XPRT_SHOW_STATUSLINE)) {
        XmTextFieldSetString(field, const_cast<char *>(" "));
        XFlush(XtDisplay(field));
    }
    current_text.assign(1, ' ');
}

void statusline_update_display() {
    if (globals.widgets.top_level != nullptr && XtIsRealized(globals.widgets.top_level))
        XmUpdateDisplay(globals.widgets.top_level);
}

// Take "Page history: 3 [5] 7", with the bracket at 16. Position 14, before the 3, passes the
// blank at 15 that leads "[5]" and gives -1. Position 20, before the 7, passes the blank at 19 and
// gives 1.
int statusline_history_steps(const std::string &text, size_t pos) {
    const size_t heading = sizeof history_heading - 1;
    if (text.compare(0, heading, history_heading) != 0)
        return 0;
    size_t bracket = text.find('[', heading);
    // A click behind the text counts as one at its end.
    pos = std::min(pos, text.size());
    if (bracket == std::string::npos || pos <= heading)
        return 0;
    // Every entry is led by a blank; the blank of a file separator " -" is
    // not, so a separator adds no step.
    int steps = 0;
    // Going back, the blanks from the click up to the bracket count, including the one leading the
    // current entry; the clicked entry's own blank lies before pos.
    if (pos <= bracket) {
        for (size_t i = pos; i < bracket; ++i)
            steps -= leads_history_entry(text, i) ? 1 : 0;
    } else {
        for (size_t i = bracket + 1; i < pos; ++i)
            steps += leads_history_entry(text, i) ? 1 : 0;
    }
    return steps;
}

namespace {

void status_from_below(int timeout, const std::string &text) { statusline_print(timeout, "%s", text.c_str()); }

} // namespace

void install_status_notices() { notice_procs.status = status_from_below; }
