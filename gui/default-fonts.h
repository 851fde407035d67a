// The fonts that widgets get when nobody chose one: font sets, so that
// text fields and labels show the characters of the locale (UTF-8 too).
#ifndef PEMU_GUI_DEFAULT_FONTS_H
#define PEMU_GUI_DEFAULT_FONTS_H

#include <X11/Intrinsic.h>

// The font set of the toolkit's usual default font, "fixed", for the
// current locale; made once per run, null when the server has no such font.
XFontSet default_font_set(Display *dpy);

// Puts render tables of that font set into the resource database as the
// defaults that Motif's shells and bulletin boards hand to their children.
// Call after the toolkit has read the resources and before any widget is
// made; what the user set for these kinds stays in force.
void install_default_fonts(Widget top_level);

#endif
