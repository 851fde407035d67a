// The tool bar's description (toolbarTranslations): one line per spacer or
// button, read into a list before any widget is made.
#ifndef PEMU_GUI_TOOLBAR_DESCRIPTION_H
#define PEMU_GUI_TOOLBAR_DESCRIPTION_H

#include <string>
#include <string_view>
#include <vector>

#include "gui/menu-description.h"

struct toolbar_item {
    bool spacer = false;
    int width = 0; // of a spacer, in pixels
    int icon = 0;  // of a button: its place in the image strip
    std::string help, tip, action_text;
    compiled_action *action = nullptr; // null: an inert button
};

struct toolbar_description {
    std::vector<toolbar_item> items;
    // False when the text held nothing but empty lines.
    bool has_lines = false;
};

// Malformed lines are warned about on standard error and skipped.
toolbar_description parse_toolbar_description(std::string_view text, action_compiler compile);

#endif
