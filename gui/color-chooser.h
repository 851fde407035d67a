// The colour chooser of the preferences dialog's colour buttons: the old and
// the new colour side by side, a matrix of ready colours and three sliders.
#ifndef PEMU_GUI_COLOR_CHOOSER_H
#define PEMU_GUI_COLOR_CHOOSER_H

#include <X11/Intrinsic.h>

struct color_button_info;

// Opens the chooser (made on first use) for the button's colour.
void popup_color_dialog(Widget parent, color_button_info *button);
// The chooser's dialog, or null before it is made.
Widget color_dialog();

// The matrix colours, column by column.
extern const char *const color_matrix_names[70];

#endif
