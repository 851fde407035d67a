// Drawing pages without a display: into memory, as tests and benchmarks do.
#ifndef PEMU_DVI_OFFSCREEN_H
#define PEMU_DVI_OFFSCREEN_H

#include "dvi/color-device.h"
#include "dvi/image-target.h"

// Puts the resources the DVI engine reads at their defaults and starts the
// file search, as the start-up does before a window exists.
void offscreen_init(const char *argv0);
// Opens a DVI file as the viewer does; false (with the reason on standard
// error) when it cannot be opened.
bool offscreen_open(const char *path);
// The default foreground and background (the colour resources), for the
// next file opened; black on white at first.
void offscreen_set_colors(const color_value &fg, const color_value &bg);
// The most pixels a page image holds (256 MB of them).
inline constexpr long max_offscreen_pixels = 1L << 26;
// Draws page (counted from 0) of the open file at shrink factor s into img,
// which is made the size of the page's drawing area, or of its top left
// max_w × max_h pixels when those are given; never more than
// max_drawable_side pixels either way nor max_offscreen_pixels in all.
void offscreen_draw_page(int page, int s, page_image &img, int max_w = 0, int max_h = 0);

#endif
