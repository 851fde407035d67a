// Colour records: every background colour in use, each with the foreground
// colours drawn on it, their pixels and greyscale palettes; the pixels
// allocated for them; the page's background and the drawing foreground.
#ifndef PEMU_DVI_COLORS_H
#define PEMU_DVI_COLORS_H

#include <memory>

#include "dvi/color-device.h"

// A foreground colour under one background.
struct fg_color_rec {
    std::unique_ptr<fg_color_rec> next; // the next of the same background
    color_value color;
    bool pixel_good = false;
    unsigned long pixel = 0; // without greyscaling, and on TrueColor visuals
    bool palette_good = false;
    unsigned long palette[16] = {}; // greyscale steps, background to foreground
};

struct bg_color_rec {
    std::unique_ptr<bg_color_rec> next;
    color_value color;
    std::unique_ptr<fg_color_rec> fg_head;
    bool pixel_good = false;
    unsigned long pixel = 0;
};

extern std::unique_ptr<bg_color_rec> bg_head;
extern bg_color_rec *bg_current; // the background of the page being drawn
extern fg_color_rec *fg_current; // the drawing foreground, under bg_current
extern fg_color_rec *fg_active;  // what the contexts were last set for

// The colours of the colour resources as the colormap reports them, with
// their pixels: they become the first background record and its first
// foreground, and stay the defaults that pages start from.
void init_colors(const color_value &fg, unsigned long fg_pixel, const color_value &bg, unsigned long bg_pixel);
const color_value &default_fg_color();
const color_value &default_bg_color();

// The background colour a page is drawn on: what the prescan recorded for
// it once a colour special was met, else the default.
color_value page_background_color(int page);
// Makes the background record of that colour current (taken from the list
// or appended), with its pixel, and tells the device when it changed.
void use_page_background(const color_value &c);
// At the start of a page drawing: a background exists, the colour stack is
// the one the page before ended with, and the foreground its top.
void start_page_colors();
// Makes the colour the drawing foreground, under the current background.
void set_fg_color(const color_value &c);

// The pixel of a colour: composed on TrueColor visuals, allocated on others
// (fallback when no cell is left, with the colormap warning).
unsigned long alloc_color(const color_value &c, unsigned long fallback);
// A channel mask as the shifts that map a 16-bit channel value into it:
// (v >> right) << left.
void mask_shift(unsigned long mask, int *right, int *left);
// The TrueColor pixel of a colour.
unsigned long compose_pixel(const color_value &c);
void forget_channel_shifts();

// The foreground pixel of the colour resources: what a colour falls back to.
unsigned long resource_foreground_pixel();

void remember_pixel(unsigned long pixel);
void warn_colormap_full();
// Once per run: greyscaling had to fall back to copy mode.
void warn_color_shortage();
// Four colour planes for greyscaling on visuals that are not TrueColor.
void alloc_extra_planes();
bool extra_planes_allocated();
unsigned long extra_planes_base();
// The pixel of greyscale step i (0-15) through the extra planes.
unsigned long extra_planes_pixel(unsigned i);

// Frees the allocated pixels and every colour record.
void reset_colors();
// For a new or reloaded file: also drops the per-page colour stacks.
void full_reset_colors();

#endif
