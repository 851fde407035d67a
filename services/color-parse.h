// Colours as specials and link-colour texts write them: rgb, gray, cmyk and
// hsb components from 0 to 1, the named colours, and the PostScript
// operator forms.
#ifndef PEMU_SERVICES_COLOR_PARSE_H
#define PEMU_SERVICES_COLOR_PARSE_H

#include <cstdint>

#include "dvi/color-device.h"

struct named_color {
    const char *name;
    uint16_t red, green, blue;
};
extern const named_color named_colors[68];

// Parses the colour at the start of text into *out (unchanged on failure).
// In special mode a bad colour is warned about, naming special (or
// "<NULL>"); PostScript mode fails silently.
bool parse_color(const char *special, const char *text, color_value *out, bool postscript_mode);

#endif
