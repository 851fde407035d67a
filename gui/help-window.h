// The help window: nine topics, each a read-only text from its resource or
// from the text built into the program.
#ifndef PEMU_GUI_HELP_WINDOW_H
#define PEMU_GUI_HELP_WINDOW_H

#include <X11/Intrinsic.h>

#include <string>

// Pops the window up (making it on first use) and shows the topic of that
// title; null keeps the topic last shown.
void show_help_window(Widget parent, const char *topic);

// A help resource's text split as the window uses it: the first line holds
// the title and, after a tab, the subtitle; the rest is the body.
struct help_text_parts {
    std::string title;
    std::string subtitle;
    bool has_subtitle = false;
    std::string body;
};
help_text_parts split_help_resource(const char *text);

// The body of a topic's built-in text, which the window shows unless a help
// resource replaces it; empty for a title that is not a topic.
std::string builtin_help_body(const char *title);

#endif
