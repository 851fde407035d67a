// Units, ticks and geometry of the magnifier and the ruler.
#include "frame/magnifier-units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/resources.h"

namespace {

// px is special: ten pixels a tick, one unit a page-window pixel.
const measure_unit units[] = {
    {"pt", 1 / 72.27, 72.27, 2},
    {"bp", 1 / 72.0, 72.0, 2},
    {"in", 1.0, 1.0, 2},
    {"cm", 1 / 2.54, 2.54, 3},
    {"mm", 1 / 25.4, 25.4, 2},
    {"dd", 0.014805709741834108, 67.54151050080775, 2},
    {"cc", 0.1776685169020093, 5.6284592084006455, 2},
    {"pc", 0.16604400166044003, 6.0225, 2},
    {"sp", 1 / 4736286.72, 4736286.72, 1},
    {"px", 0, 0, 2},
};

// The switching order is separate from the table above. It has no cm, so next_magnifier_unit goes
// from cm to mm, as it does from an unknown name. A name added here must also be in units, or
// current_measure_unit falls back to pt.
const char *const units_cycle[] = {"mm", "pt", "in", "sp", "bp", "cc", "dd", "pc", "px"};

bool is_px(const measure_unit &u) { return u.ticks_per_inch == 0; }

} // namespace

const measure_unit *find_measure_unit(const char *name) {
    if (name == nullptr)
        return nullptr;
    for (const measure_unit &u : units)
        if (std::strcmp(u.name, name) == 0)
            return &u;
    return nullptr;
}

const measure_unit &current_measure_unit() {
    if (const measure_unit *u = find_measure_unit(resource.tick_units))
        return *u;
    pemu_warning("Unrecognized tickUnits [%s]: defaulting to TeX points [pt]",
                 resource.tick_units != nullptr ? resource.tick_units : "");
    // Storing pt back keeps the warning from repeating at the next call. It matches units[0], so
    // pt must stay the first entry, and the text is a literal that must be neither written to nor
    // freed.
    resource.tick_units = const_cast<char *>("pt");
    return units[0];
}

double unit_pixels(const measure_unit &u, int dpi) { return is_px(u) ? 10.0 : dpi * u.ticks_per_inch; }

double units_per_pixel(const measure_unit &u, int dpi, int s) {
    // At 600 dpi and shrink factor 8 a page-window pixel is 25.4 * 8 / 600, about 0.34 mm. A dpi
    // not above 0 counts as 1, so the division stays defined.
    return is_px(u) ? 1.0 : u.per_inch * s / (dpi > 0 ? dpi : 1);
}

double tick_interval(double unit_px, bool *adjusted) {
    double interval = unit_px;
    *adjusted = false;
    // A degenerate resolution must not loop for ever.
    if (!(interval > 0) || !std::isfinite(interval))
        return interval;
    // At 600 dpi an sp is about 0.000127 pixels and takes five steps to 12.7, while an inch goes
    // from 600 over 60 to 6. This loop ends below 30, so the second one cannot undo it.
    while (interval < 3) {
        interval *= 10;
        *adjusted = true;
    }
    while (interval > 30) {
        interval /= 10;
        *adjusted = true;
    }
    return interval;
}

int tick_class(int i) {
    // Zero is divisible by every entry below and would otherwise get class 7.
    if (i == 0)
        return 3;
    static const struct {
        int every, cls;
    } classes[] = {{1000, 7}, {500, 6}, {100, 5}, {50, 4}, {10, 3}, {5, 2}};
    // The largest divisor comes first, so the first match is the highest class: 250 fails 1000,
    // 500 and 100 and gets 4 from 50.
    for (const auto &c : classes)
        if (i % c.every == 0)
            return c.cls;
    return 1;
}

const char *next_magnifier_unit(const char *name) {
    const size_t n = sizeof units_cycle / sizeof units_cycle[0];
    // The loop stops before the last entry, so px, an unknown name and null all end at the first
    // unit.
    for (size_t i = 0; name != nullptr && i + 1 < n; ++i)
        if (std::strcmp(units_cycle[i], name) == 0)
            return units_cycle[i + 1];
    return units_cycle[0];
}

namespace {

// A leading decimal number as atoi reads it, saturated rather than
// undefined beyond the range of int.
int leading_number(const char *text) {
    long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

bool parse_magnifier_size(const char *text, int *w, int *h) {
    *w = *h = leading_number(text);
    // "400x250" gives 400 and 250, "400" gives 400 twice, and "400x" gives a height of 0 and so
    // false.
    if (const char *x = std::strchr(text, 'x'))
        *h = leading_number(x + 1);
    return *w > 0 && *h > 0;
}

int magnifier_window_origin(int pointer, int size, int screen) {
    int limit = screen - size - 2;
    int origin = pointer - size / 2;
    // With pointer 1900, size 400 and screen 1920 the limit is 1518 and the centred 1700 is cut to
    // it. A window larger than the screen has a negative limit and ends at 0.
    if (origin > limit)
        origin = limit;
    return origin < 0 ? 0 : origin;
}

std::string ruler_distance_text(bool dragging, int origin_x, int origin_y, int x, int y, const measure_unit &u,
                                int dpi, int s) {
    char text[256];
    int d = u.decimals;
    if (dragging) {
        std::snprintf(text, sizeof text, "Ruler/Point: %d,%d, dx: %.*f %s, dy: %.*f %s, dr: %.*f %s", x, y, d, 0.0,
                      u.name, d, 0.0, u.name, d, 0.0, u.name);
        return text;
    }
    double k = units_per_pixel(u, dpi, s);
    double dx = x - origin_x, dy = y - origin_y;
    double dr = std::sqrt(dx * dx + dy * dy);
    std::snprintf(text, sizeof text, "Ruler: %d,%d, Point: %d,%d, dx: %.*f %s, dy: %.*f %s, dr: %.*f %s", origin_x,
                  origin_y, x, y, d, dx * k, u.name, d, dy * k, u.name, d, dr * k, u.name);
    return text;
}
