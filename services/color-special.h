// Colour and background specials: while drawing, and in the prescan that
// records each page's stack and background.
#ifndef PEMU_SERVICES_COLOR_SPECIAL_H
#define PEMU_SERVICES_COLOR_SPECIAL_H

#include "dvi/color-device.h"

// The text after "color ": push, pop or a global change of the drawing
// colour.
void color_special(const char *text);
// A global change: the stack holds this colour alone for the rest of the
// page, and it is the drawing colour.
void set_global_color(const color_value &c);
// The whole special texts, "color ..." and "background ...".
void prescan_color_special(const char *text);
void prescan_background_special(const char *text);

#endif
