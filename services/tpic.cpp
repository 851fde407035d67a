// tpic graphics.
#include "services/tpic.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "dvi/draw-state.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "services/special.h"

int path_len = 0;
tpic_fill fill_mode = tpic_fill::none;

namespace {

constexpr double two_pi = 2 * std::numbers::pi;
// A document's path may be long, but its count must stay an int.
constexpr int max_path_points = 1 << 24;
// The spline is drawn in steps of 80 milli-inches; far-apart points would
// make millions of steps of a segment that mostly lies off the page.
constexpr int64_t max_spline_steps = 10000;

// The path's points are entries 1 to path_len; the spline puts copies of
// the ends into entries 0 and path_len + 1.
std::vector<int> xx(2), yy(2);

int shrink() { return current_win.shrinkfactor > 0 ? current_win.shrinkfactor : 1; }

int to_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The integer part of v + 0.5, as a count of milli-inches.
int64_t round_half_up(double v) {
    double t = std::trunc(v + 0.5);
    if (!(t > -9e18))
        return static_cast<int64_t>(-9e18);
    return t < 9e18 ? static_cast<int64_t>(t) : static_cast<int64_t>(9e18);
}

// A milli-inch offset as pixels at the current shrink factor.
int64_t pixels(int64_t v) { return round_half_up(tpic_conv * static_cast<double>(v)) / shrink(); }

int page_x(int64_t v) { return to_int(reg_to_pixel(currinf.pos.dvi_h, shrink()) + pixels(v)); }
int page_y(int64_t v) { return to_int(currinf.pos.pixel_v + pixels(v)); }

void line_btw(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    put_line(page_x(x1), page_y(y1), page_x(x2), page_y(y2));
}

void dot_at(int64_t x, int64_t y) { put_point(page_x(x), page_y(y)); }

// An int as " %d" reads one; a number outside int is none.
bool read_int(const char *&p, int *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    p = end;
    return true;
}

// A number as " %f" reads one.
bool read_float(const char *&p, float *out) {
    char *end = nullptr;
    float v = std::strtof(p, &end);
    if (end == p)
        return false;
    *out = v;
    p = end;
    return true;
}

bool append_point(int x, int y) {
    if (path_len >= max_path_points) {
        pemu_warning("Too many points");
        return false;
    }
    ++path_len;
    if (xx.size() < static_cast<size_t>(path_len) + 2) {
        xx.resize(static_cast<size_t>(path_len) + 2);
        yy.resize(static_cast<size_t>(path_len) + 2);
    }
    xx[static_cast<size_t>(path_len)] = x;
    yy[static_cast<size_t>(path_len)] = y;
    return true;
}

void draw_path() {
    for (int i = 1; i < path_len; ++i)
        line_btw(xx[static_cast<size_t>(i)], yy[static_cast<size_t>(i)], xx[static_cast<size_t>(i) + 1],
                 yy[static_cast<size_t>(i) + 1]);
    path_len = 0;
}

void add_arc_point(double x, double y) {
    append_point(to_int(round_half_up(x)), to_int(round_half_up(y)));
}

// The number of segments of an arc or an ellipse, n before it is rounded
// down, kept between 12 and 80.
int segments(double n) { return static_cast<int>(std::clamp(std::trunc(n), 12.0, 80.0)); }

void draw_ellipse(int xc, int yc, int xr, int yr) {
    double r = std::fabs((static_cast<double>(xr) + yr) * 0.5);
    int m = segments(6.28318530718 * std::sqrt(r) + 0.5) / 2;
    double step = two_pi / m;
    int64_t x0 = static_cast<int64_t>(xc) + xr, y0 = yc;
    int64_t px = x0, py = y0;
    for (int i = 1; i * step <= two_pi; ++i) {
        double a = i * step;
        int64_t nx = round_half_up(xr * std::cos(a) + xc), ny = round_half_up(yr * std::sin(a) + yc);
        line_btw(px, py, nx, ny);
        px = nx;
        py = ny;
    }
    line_btw(px, py, x0, y0);
}

// The marks a dashed or dotted segment of r milli-inches may have: one per
// pixel at shrink factor 1, so that a tiny length cannot loop for ever.
double most_marks(double r) { return std::max(1.0, std::floor(r * tpic_conv)); }

// The part [t0, t1] of the segment from (x1, y1) by (dx, dy) milli-inches
// that comes within a few pixels of the redraw region; false when none
// does. Marks outside it would be skipped one by one: a segment of millions
// of marks costs what shows of it.
bool span_near_region(int x1, int y1, double dx, double dy, double *t0, double *t1) {
    double s = shrink(), scale = tpic_conv / s, margin = 3;
    double px = reg_to_pixel(currinf.pos.dvi_h, shrink()) + x1 * scale, py = currinf.pos.pixel_v + y1 * scale;
    double pdx = dx * scale, pdy = dy * scale;
    const redraw_box &r = globals.redraw_region;
    *t0 = 0;
    *t1 = 1;
    auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double t = q / p;
        if (p < 0)
            *t0 = std::max(*t0, t);
        else
            *t1 = std::min(*t1, t);
        return *t0 <= *t1;
    };
    return edge(-pdx, px - (r.min_x - margin)) && edge(pdx, r.max_x + margin - px) &&
           edge(-pdy, py - (r.min_y - margin)) && edge(pdy, r.max_y + margin - py);
}

// Marks first to last (counted from 0, at most count) whose parameter i ×
// unit, or the mark's length after it, comes within [t0, t1].
void marks_within(double t0, double t1, double unit, double length, int64_t count, int64_t *first, int64_t *last) {
    double lo = std::floor((t0 - length) / unit) - 1, hi = std::ceil(t1 / unit) + 1;
    *first = lo <= 0 ? 0 : lo >= static_cast<double>(count) ? count : static_cast<int64_t>(lo);
    *last = hi >= static_cast<double>(count) ? count : hi <= 0 ? 0 : static_cast<int64_t>(hi);
}

void draw_dotted(int x1, int y1, double dx, double dy, double r, double d) {
    double n = std::min(std::max(std::trunc(r / d + 0.5), 1.0), most_marks(r));
    int64_t count = static_cast<int64_t>(n), first, last;
    double t0, t1;
    if (!span_near_region(x1, y1, dx, dy, &t0, &t1))
        return;
    marks_within(t0, t1, 1 / n, 0, count, &first, &last);
    for (int64_t i = first; i <= last; ++i) {
        double a = static_cast<double>(i) / n;
        dot_at(round_half_up(x1 + a * dx), round_half_up(y1 + a * dy));
    }
}

void draw_dashed(int x1, int y1, int x2, int y2, double dx, double dy, double r, double d) {
    double n = std::min(std::trunc(r / (2 * d)) + 1, most_marks(r));
    if (n <= 1) {
        line_btw(x1, y1, x2, y2);
        return;
    }
    double s = (r - n * d) / (n - 1);
    int64_t count = static_cast<int64_t>(n), first, last;
    auto at = [&](double a, double delta, int from) { return round_half_up(from + a * delta); };
    double t0, t1;
    if (span_near_region(x1, y1, dx, dy, &t0, &t1)) {
        marks_within(t0, t1, (d + s) / r, d / r, count - 2, &first, &last);
        for (int64_t i = first; i <= last; ++i) {
            double a = static_cast<double>(i) * (d + s) / r, b = a + d / r;
            line_btw(at(a, dx, x1), at(a, dy, y1), at(b, dx, x1), at(b, dy, y1));
        }
    }
    double a = (n - 1) * (d + s) / r;
    line_btw(at(a, dx, x1), at(a, dy, y1), x2, y2);
}

} // namespace

void set_pen_size(char *text) {
    const char *p = text;
    int size;
    // Lines stay one pixel wide whatever the size.
    if (!read_int(p, &size))
        pemu_warning("invalid .ps command format: %s", printable_special(text).c_str());
}

void flush_path(char *) { draw_path(); }

void flush_dashed(char *text, bool dotted) {
    const char *p = text;
    float f;
    if (!read_float(p, &f)) {
        pemu_warning("invalid format for dotted/dashed line: %s", printable_special(text).c_str());
        return;
    }
    if (path_len < 2 || !(f > 0)) {
        pemu_warning("invalid conditions for dotted/dashed line");
        return;
    }
    // In single precision, as it was read: 0.1 inch is then 100 milli-inches.
    double d = f * 1000.0f;
    int x1 = xx[1], y1 = yy[1], x2 = xx[2], y2 = yy[2];
    double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double r = std::sqrt(dx * dx + dy * dy);
    if (dotted)
        draw_dotted(x1, y1, dx, dy, r, d);
    else
        draw_dashed(x1, y1, x2, y2, dx, dy, r, d);
    path_len = 0;
}

void add_path(char *text) {
    const char *p = text;
    int x, y;
    if (!read_int(p, &x) || !read_int(p, &y)) {
        pemu_warning("Malformed path command");
        return;
    }
    append_point(x, y);
}

void arc_special(char *text, bool invisible) {
    const char *p = text;
    int xc, yc, xr, yr;
    float start, end;
    if (!read_int(p, &xc) || !read_int(p, &yc) || !read_int(p, &xr) || !read_int(p, &yr) ||
        !read_float(p, &start) || !read_float(p, &end) || !std::isfinite(start) || !std::isfinite(end)) {
        pemu_warning("invalid arc specification: %s", printable_special(text).c_str());
        return;
    }
    if (invisible)
        return;
    if (start <= 0 && end >= 6.282) {
        draw_ellipse(xc, yc, xr, yr);
        return;
    }
    // A negative mean radius is as far from the centre as a positive one.
    float r = std::fabs((static_cast<float>(xr) + static_cast<float>(yr)) * 0.5f);
    int m = segments(r > 0 ? 0.6f * std::numbers::pi_v<float> / std::sqrt(1.0f / r) + 0.5f : 0.0f) / 2;
    double step = two_pi / m;
    draw_path();
    double a0 = start, a1 = end;
    if (a1 < a0)
        a1 += two_pi;
    // Once round is all an arc can go; the angles are counted from the start,
    // since adding a step to a huge angle would leave it as it is.
    a1 = std::min(a1, a0 + two_pi);
    add_arc_point(xr * std::cos(a0) + xc, yr * std::sin(a0) + yc);
    for (int i = 1; a0 + i * step < a1; ++i) {
        double a = a0 + i * step;
        add_arc_point(xr * std::cos(a) + xc, yr * std::sin(a) + yc);
    }
    add_arc_point(xr * std::cos(a1) + xc, yr * std::sin(a1) + yc);
    draw_path();
}

void flush_spline(char *) {
    int p = path_len;
    path_len = 0;
    if (p == 0)
        return;
    auto at = [](int i) { return static_cast<size_t>(i); };
    xx[0] = xx[1];
    yy[0] = yy[1];
    xx[at(p + 1)] = xx[at(p)];
    yy[at(p + 1)] = yy[at(p)];
    bool first = true;
    int64_t last_x = 0, last_y = 0;
    for (int i = 0; i < p; ++i) {
        int64_t x0 = xx[at(i)], x1 = xx[at(i + 1)], x2 = xx[at(i + 2)];
        int64_t y0 = yy[at(i)], y1 = yy[at(i + 1)], y2 = yy[at(i + 2)];
        int64_t steps = (std::llabs(x0 - x1) + std::llabs(y0 - y1) + std::llabs(x1 - x2) + std::llabs(y1 - y2)) / 80;
        steps = std::min(steps, max_spline_steps);
        for (int64_t j = 0; j < steps; ++j) {
            int64_t t = (500 + 1000 * j) / steps;
            int64_t wa = t * t / 20, wb = (750000 - (t - 500) * (t - 500)) / 10, wc = (t - 1000) * (t - 1000) / 20;
            int64_t x = (wa * x2 + wb * x1 + wc * x0 + 50000) / 100000;
            int64_t y = (wa * y2 + wb * y1 + wc * y0 + 50000) / 100000;
            if (!first)
                line_btw(last_x, last_y, x, y);
            first = false;
            last_x = x;
            last_y = y;
        }
    }
}

void shade_special(char *) { fill_mode = tpic_fill::shade; }
void whiten_special(char *) { fill_mode = tpic_fill::whiten; }
void blacken_special(char *) { fill_mode = tpic_fill::blacken; }

void tpic_begin_page() {
    path_len = 0;
    fill_mode = tpic_fill::none;
}
