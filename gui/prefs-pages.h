// The pages "Fonts and Colors", "Page Size" and "Helper Applications " of
// the preferences dialog, and the colour buttons they and the colour
// chooser share.
#ifndef PEMU_GUI_PREFS_PAGES_H
#define PEMU_GUI_PREFS_PAGES_H

#include <X11/Intrinsic.h>

#include <string>

struct topic_info;

// The user data of a colour button.
struct color_button_info {
    Widget widget = nullptr;
    Pixel pixel = 0;          // the colour the button shows
    Pixel applied_pixel = 0;  // for a link button: the colour in force
    std::string name;         // the resource a chosen colour is stored as
    topic_info *topic = nullptr;
};

Widget create_color_button(Widget parent, const char *button_name, const char *resource_name, Pixel pixel,
                           topic_info *info);
// Shows the pixel; a link button whose colour changes applies it.
void set_color_button(Widget button, Pixel pixel);
// For the two link buttons only: the pixel becomes the link colour.
void set_link_color(Widget button, Pixel pixel);

Widget create_fonts_page(Widget parent, topic_info *info);
Widget create_page_size_page(Widget parent, topic_info *info);
Widget create_helpers_page(Widget parent, topic_info *info);

void sync_document_colors_button();
void sync_underline_button();
void sync_darkness_text();
void sync_remember_size_button();
void sync_shrink_text();
void sync_paper_menu();
void sync_helper_menus();

// The paper table row whose name begins the value, or -1.
int paper_row_of(const char *paper);
const char *paper_row_name(int row);
const char *paper_row_label(int row);
// "r" ends a landscape paper; "letter" (and, with ledger_counts false,
// "ledger") never are.
bool paper_is_landscape(const char *paper, bool ledger_counts);
// A text that is a whole decimal number fitting an int; false otherwise.
bool parse_whole_int(const char *text, int *out);

#endif
