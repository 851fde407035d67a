// The arithmetic of the magnifier and the ruler: measuring units, tick
// intervals and classes, sizes and window positions. No display needed.
#ifndef PEMU_FRAME_MAGNIFIER_UNITS_H
#define PEMU_FRAME_MAGNIFIER_UNITS_H

#include <string>

struct measure_unit {
    const char *name;
    double ticks_per_inch; // pixels per unit are dpi times this (px: fixed)
    double per_inch;       // units per inch (px: per pixel)
    int decimals;
};

// The unit of that name, or null.
const measure_unit *find_measure_unit(const char *name);
// The unit named by tickUnits; an unknown name is warned about once and
// tickUnits becomes "pt".
const measure_unit &current_measure_unit();

// Pixels per unit at dpi pixels per inch, for the ticks.
double unit_pixels(const measure_unit &u, int dpi);
// Units per page-window pixel at dpi and shrink factor s, for the ruler.
double units_per_pixel(const measure_unit &u, int dpi, int s);
// The tick interval in pixels: the unit's pixels scaled by powers of 10
// into 3 to 30 pixels; *adjusted tells whether it was scaled.
double tick_interval(double unit_px, bool *adjusted);
// The length class of tick i (1 to 7).
int tick_class(int i);

// The unit that switch-magnifier-units goes to from name.
const char *next_magnifier_unit(const char *name);

// A magnifier size parameter that is not "*n": a width, also the height, or
// width "x" height. False when either is not above 0.
bool parse_magnifier_size(const char *text, int *w, int *h);
// The window's screen position along one axis: centred on pointer, the
// window and its 1-pixel border kept on a screen of that extent.
int magnifier_window_origin(int pointer, int size, int screen);

// The ruler's report: while dragging only the point and zeros, else the
// origin, the point and the distances.
std::string ruler_distance_text(bool dragging, int origin_x, int origin_y, int x, int y, const measure_unit &u,
                                int dpi, int s);

#endif
