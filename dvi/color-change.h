// Turning the drawing colours into graphics contexts and greyscale levels.
#ifndef PEMU_DVI_COLOR_CHANGE_H
#define PEMU_DVI_COLOR_CHANGE_H

#include <cstdint>

#include "dvi/color-device.h"

// The contexts and greyscale levels for fg_current on bg_current; then
// fg_active = fg_current.
void do_color_change();

// The contexts as the last colour change set them.
extern glyph_contexts glyph_gcs;

// Makes the greyscale levels ready for the colour last set and shrink
// factor s (the factor of the window being drawn).
void prepare_grey_levels(int s);
// The pixel of a greyscale image pixel over n set source pixels (0 to s²),
// for the first glyph context or the second.
unsigned long grey_level(uint64_t n, bool second);
// After the colour records are freed: no levels are valid.
void forget_grey_levels();

// The share of the foreground in greyscale step i of n, with the gamma
// resource's curve.
double grey_fraction(uint64_t i, uint64_t n, double gamma);

#endif
