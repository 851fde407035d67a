// The status line below the page, or standard output while it is hidden.
// Outside text (file names, search terms, children's messages) is always an
// argument of "%s", never the format.
#ifndef PEMU_GUI_STATUSLINE_H
#define PEMU_GUI_STATUSLINE_H

#include <X11/Intrinsic.h>

#include <string>

// Shows the text; with a timeout above 0 (seconds) the line is cleared that
// much later.
void statusline_print(int timeout, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Adds the text behind what the line shows, unless that begins (after
// leading blanks) with pattern: then the text replaces it.
void statusline_append(int timeout, const char *pattern, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Empties the line now; it holds one blank five seconds later.
void statusline_erase();

Widget create_statusline(Widget parent);
// Shows or hides the line as bit 1 of expertMode says.
void toggle_statusline();
void clear_statusline();
// Lets a message be seen while a long operation keeps the loop away.
void statusline_update_display();

// Realised, made, and asked for by expertMode.
bool statusline_shown();
// The field, or null before create_statusline.
Widget statusline_field();
// The text last put into the field.
const std::string &statusline_text();

// The page history shows itself as "Page history:" and its entries, the
// current one in brackets. A click at insertion position pos of that text
// moves the returned number of entries (negative: back); any other text,
// or a click on the heading or the brackets, gives 0.
int statusline_history_steps(const std::string &text, size_t pos);
// Called with the number of steps when the line is clicked; the page
// history sets it. Null: clicks do nothing.
extern void (*statusline_history_move)(int steps);

// Makes the status messages of the layers below (status_notice) this line.
void install_status_notices();

#endif
