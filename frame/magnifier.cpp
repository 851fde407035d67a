// The magnifier: an override-redirect window under the pointer that shows
// the page at shrink factor 1 while a button is held, with tick marks along
// its edges.
#include "frame/magnifier.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/magnifier-units.h"
#include "frame/mouse-actions.h"
#include "frame/resource-tables.h"
#include "gui/menus.h"
#include "gui/statusline.h"

namespace {

enum { MODE_TEXT = 1, MODE_RULER = 2 };

// Pointer positions in page-window pixels; mag_root_d* is where the page
// window's origin lies on the screen.
int mag_x = 0, mag_y = 0;
// The latest pointer position, while mag_x and mag_y hold the one the window was last placed for.
// EV_MAG_MOVE stays set as long as the two differ.
int new_mag_x = 0, new_mag_y = 0;
int mag_root_dx = 0, mag_root_dy = 0;
// 1 from creation to the first Expose; -1 when a close came in between.
int magnifier_close_state = 0;
// The unit the tick interval was last reported for, so that redrawing the ticks does not repeat
// the message.
std::string last_tick_units;
// Ticks wait for the first move with delayRulers.
bool ticks_shown = false;

int page_shrink() { return page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1; }

// The event's position in the page window and on the screen.
bool pointer_of(const XEvent *event, int *x, int *y, int *root_x, int *root_y) {
    return event_root_point(event, root_x, root_y) && event_point_in_page_window(event, x, y);
}

int screen_width() { return WidthOfScreen(G_screen); }
int screen_height() { return HeightOfScreen(G_screen); }

// Where the window goes on the screen: under the pointer, wholly visible.
void window_position(int *x, int *y) {
    *x = magnifier_window_origin(mag_x + mag_root_dx, magnifier_win.width, screen_width());
    *y = magnifier_window_origin(mag_y + mag_root_dy, magnifier_win.height, screen_height());
}

void place_window() {
    int x = 0, y = 0;
    window_position(&x, &y);
    XMoveWindow(G_display, magnifier_win.win, x, y);
}

void draw_tick_marks() {
    if (magnifier_win.win == 0 || resource.tick_length <= 0 || globals.gc.ruler == nullptr)
        return;
    const measure_unit &u = current_measure_unit();
    bool adjusted = false;
    double unit_px = unit_pixels(u, resource.pixels_per_inch);
    double interval = tick_interval(unit_px, &adjusted);
    // An interval of 0 or below, or one that is not a number, must not reach the loop: with 0 its
    // condition would hold for ever.
    if (!(interval > 0))
        return;
    // Read only after current_measure_unit, which may have replaced an unknown name by pt.
    const char *units = resource.tick_units;
    if (last_tick_units != units) {
        if (adjusted) {
            // The quotient is the number of units between two ticks: an inch at 600 dpi is cut to
            // 6 pixels, which is reported as 0.01in.
            std::printf("Ruler tick interval adjusted to represent %.2f%s\n", interval / unit_px, units);
            std::fflush(stdout);
        } else {
            debug_line(DBG_EVENT, "Ruler tick interval represents 1%s", units);
        }
    }
    int w = magnifier_win.width, h = magnifier_win.height;
    Window win = magnifier_win.win;
    GC gc = globals.gc.ruler;
    // Each position is multiplied out from i instead of summed from rounded steps, so rounding
    // errors do not build up along the edge. The loop runs for the longer side, and the tests
    // inside end the shorter one.
    for (int i = 0; i * interval < std::max(w, h); ++i) {
        double p = i * interval;
        int at = static_cast<int>(p + 0.5);
        // Lengths beyond the window's coordinates would draw nothing more.
        int len = static_cast<int>(std::min<long long>(1LL * tick_class(i) * resource.tick_length, 32767));
        if (p < w) {
            XDrawLine(G_display, win, gc, at, 0, at, len);
            XDrawLine(G_display, win, gc, at, h, at, h - len);
        }
        if (p < h) {
            XDrawLine(G_display, win, gc, 0, at, len, at);
            XDrawLine(G_display, win, gc, w, at, w - len, at);
        }
    }
    last_tick_units = units;
    ticks_shown = true;
}

// The window is cleared with exposures, so the content comes back under
// the ticks, and they are drawn again over it.
void draw_magnifier_ticks() {
    if (magnifier_win.win == 0 || resource.tick_length <= 0)
        return;
    XClearArea(G_display, magnifier_win.win, 0, 0, 0, 0, True);
    window_drawn_over(magnifier_win.win);
    draw_tick_marks();
    XFlush(G_display);
}

void move_magnifier(int x, int y) {
    mag_x = x;
    mag_y = y;
    // update_magnifier_position may pass a point that has caught up on one axis only. The flag
    // then stays set, and the next call covers the rest.
    if (mag_x == new_mag_x && mag_y == new_mag_y)
        globals.ev.flags &= ~EV_MAG_MOVE;
    place_window();
    int s = page_shrink();
    // The base is in unshrunk pixels: pointer x 100 at shrink factor 8 is 800, and half of a 400
    // pixel window puts the left edge at 600. The ticks come after this step, since the copying
    // would carry the old ones along.
    scroll_magnifier_contents(magnifier_win, x * s - magnifier_win.width / 2, y * s - magnifier_win.height / 2);
    draw_magnifier_ticks();
}

void magnifier_motion(XEvent *event) {
    int x = 0, y = 0, rx = 0, ry = 0;
    if (!pointer_of(event, &x, &y, &rx, &ry))
        return;
    // Motion is only recorded here and the window moves later in update_magnifier_position, so
    // several events in between cost a single move.
    new_mag_x = x;
    new_mag_y = y;
    mag_root_dx = rx - x;
    mag_root_dy = ry - y;
    if (new_mag_x != mag_x || new_mag_y != mag_y)
        globals.ev.flags |= EV_MAG_MOVE;
    else
        globals.ev.flags &= ~EV_MAG_MOVE;
}

// The size a parameter asks for, limited to the screen: a bigger window
// could not be placed and is refused by the server.
bool magnifier_size(const char *param, int *w, int *h) {
    if (param[0] == '*') {
        // The number after the star counts from 1, so "*1" is entry 0. A star without digits gives
        // -1 and is refused. The range is tested as long, before the casts to int.
        long n = std::strtol(param + 1, nullptr, 10) - 1;
        if (n < 0 || n >= get_magglass_items() || get_magglass_width(static_cast<int>(n)) <= 0)
            return false;
        *w = get_magglass_width(static_cast<int>(n));
        *h = get_magglass_height(static_cast<int>(n));
    } else if (!parse_magnifier_size(param, w, h)) {
        return false;
    }
    if (*w <= 0 || *h <= 0)
        return false;
    *w = std::min(*w, screen_width());
    *h = std::min(*h, screen_height());
    return true;
}

void open_magnifier(int w, int h) {
    int s = page_shrink();
    magnifier_win.shrinkfactor = 1;
    // The size must be stored before window_position is called below, which reads it from
    // magnifier_win. The caller has already set mag_x, mag_y and the screen offsets.
    magnifier_win.width = w;
    magnifier_win.height = h;
    magnifier_win.base_x = mag_x * s - w / 2;
    magnifier_win.base_y = mag_y * s - h / 2;
    clear_expose_region(magnifier_win);
    XSetWindowAttributes attr;
    attr.background_pixel = bg_current->pixel;
    attr.border_pixel = resource.rule_pixel;
    attr.save_under = True;
    // The window manager leaves such a window alone, so it gets no frame and stays exactly where
    // place_window puts it.
    attr.override_redirect = True;
    attr.event_mask = ExposureMask;
    // A visual or depth other than the root window's needs its own colormap and border pixel, or
    // the server refuses the window.
    attr.colormap = G_colormap;
    int x = 0, y = 0;
    window_position(&x, &y);
    magnifier_win.win = XCreateWindow(G_display, RootWindowOfScreen(G_screen), x, y, static_cast<unsigned>(w),
                                      static_cast<unsigned>(h), 1, static_cast<int>(G_depth), InputOutput, G_visual,
                                      CWBackPixel | CWBorderPixel | CWSaveUnder | CWOverrideRedirect | CWEventMask |
                                          CWColormap,
                                      &attr);
    XMapWindow(G_display, magnifier_win.win);
    ticks_shown = false;
    if (!resource.delay_rulers)
        draw_magnifier_ticks();
    // From here to the first Expose a release only marks the close, and magnifier_exposed carries
    // it out.
    magnifier_close_state = 1;
    mouse_motion = magnifier_motion;
    mouse_release = close_magnifier;
}

} // namespace

void update_magnifier_position() {
    if (magnifier_win.win == 0) {
        globals.ev.flags &= ~EV_MAG_MOVE;
        return;
    }
    int dx = std::abs(new_mag_x - mag_x), dy = std::abs(new_mag_y - mag_y);
    // A mostly straight move is split: with dx 10 and dy 3 only x moves now, and the next call
    // finds dx 0 and dy 3 and moves y. Each step then uncovers a strip along one edge only.
    if (dx > 2 * dy)
        move_magnifier(new_mag_x, mag_y);
    else if (dy > 2 * dx)
        move_magnifier(mag_x, new_mag_y);
    else
        move_magnifier(new_mag_x, new_mag_y);
}

void scroll_magnifier_contents(win_rec &w, int base_x, int base_y) {
    int dx = base_x - w.base_x, dy = base_y - w.base_y;
    // The box still waiting to be drawn is in window coordinates and must travel with the content:
    // when the base moves 30 to the right, columns 50 to 80 become 20 to 50. What leaves the
    // window is dropped.
    if (!expose_box_empty(w)) {
        w.min_x = std::clamp(w.min_x - dx, 0, w.width);
        w.max_x = std::clamp(w.max_x - dx, 0, w.width);
        w.min_y = std::clamp(w.min_y - dy, 0, w.height);
        w.max_y = std::clamp(w.max_y - dy, 0, w.height);
        if (w.min_x >= w.max_x || w.min_y >= w.max_y)
            clear_expose_region(w);
    }
    w.base_x = base_x;
    w.base_y = base_y;
    // current_win holds its own copy of the base. If it stands for this window it must follow, or
    // further drawing would land at the old offset.
    if (current_win.win != 0 && current_win.win == w.win) {
        current_win.base_x = base_x;
        current_win.base_y = base_y;
    }
    if (w.win == 0 || G_display == nullptr)
        return;
    unsigned width = static_cast<unsigned>(w.width), height = static_cast<unsigned>(w.height);
    window_drawn_over(w.win);
    // Nothing of the old content remains in view, so the whole window is queued. This also keeps
    // the unsigned width - adx and height - ady below from wrapping round.
    if (std::abs(dx) >= w.width || std::abs(dy) >= w.height) {
        XClearWindow(G_display, w.win);
        expose_region_add(w, 0, 0, width, height);
        return;
    }
    unsigned adx = static_cast<unsigned>(std::abs(dx)), ady = static_cast<unsigned>(std::abs(dy));
    // With width 400 and dx 30, columns 30 to 399 move to 0 to 369, and the strip from 370 on is
    // cleared and queued below. A negative dx copies the other way and leaves the strip at the
    // left.
    XCopyArea(G_display, w.win, w.win, globals.gc.copy, std::max(dx, 0), std::max(dy, 0), width - adx,
              height - ady, std::max(-dx, 0), std::max(-dy, 0));
    if (dx > 0)
        clear_and_expose(w, w.width - dx, 0, adx, height);
    else if (dx < 0)
        clear_and_expose(w, 0, 0, adx, height);
    if (dy > 0)
        clear_and_expose(w, 0, w.height - dy, width, ady);
    else if (dy < 0)
        clear_and_expose(w, 0, 0, width, ady);
}

void close_magnifier(XEvent *event) {
    if (magnifier_win.win == 0)
        return;
    int x = new_mag_x, y = new_mag_y;
    int rx = 0, ry = 0;
    // If the event yields no position, as may happen on the deferred close, the last recorded one
    // is used.
    if (event_root_point(event, &rx, &ry)) {
        x = rx - mag_root_dx;
        y = ry - mag_root_dy;
        new_mag_x = x;
        new_mag_y = y;
    }
    if (magnifier_close_state != 0) {
        magnifier_close_state = -1;
        return;
    }
    XDestroyWindow(G_display, magnifier_win.win);
    if (drawing_magnifier)
        globals.ev.flags |= EV_MAG_GONE;
    magnifier_win.win = 0;
    set_mouse_idle();
    globals.ev.flags &= ~EV_MAG_MOVE;
    globals.cursor_flags &= ~CURSOR_MAG;
    globals.ev.flags |= EV_CURSOR;
    clear_expose_region(magnifier_win);
    expose_region_add(page_win, x, y, 10, 10);
}

bool magnifier_exposed() {
    bool closing = magnifier_close_state == -1;
    // The state must be 0 before the call below, or close_magnifier would put the close off once
    // more.
    magnifier_close_state = 0;
    if (closing)
        close_magnifier(nullptr);
    return !closing;
}

void redraw_magnifier_ticks() {
    if (ticks_shown)
        draw_tick_marks();
}

void Act_magnifier(Widget, XEvent *event, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    if (dvi_file_changed())
        return;
    if (event != nullptr && event_before_menu(event->xany.serial))
        return;
    if (bg_current == nullptr)
        return;
    bool press = event != nullptr && event->type == ButtonPress;
    bool button1 = press && event->xbutton.button == 1;
    if (resource.mouse_mode == MODE_RULER && button1) {
        ruler_mode_on(event);
        if (page_win.win != 0)
            XDefineCursor(G_display, page_win.win, globals.cursor.rule);
        show_ruler_distance(event, false);
        return;
    }
    if (resource.mouse_mode == MODE_TEXT && button1) {
        text_selection_start(event);
        text_selection_motion(event);
        return;
    }
    // The magnifier shows the page at shrink factor 1, so a page already at 1 has nothing to
    // enlarge. That case alone gets a message besides the bell.
    if (!press || !mouse_idle() || magnifier_win.win != 0 || page_shrink() == 1 || param_count(num_params) != 1 ||
        G_display == nullptr) {
        ring_bell();
        if (page_shrink() == 1)
            statusline_print(5, "No magnification available at shrink factor 1");
        return;
    }
    int w = 0, h = 0;
    if (!magnifier_size(params[0], &w, &h)) {
        ring_bell();
        return;
    }
    int x = 0, y = 0, rx = 0, ry = 0;
    if (!pointer_of(event, &x, &y, &rx, &ry))
        return;
    globals.cursor_flags |= CURSOR_MAG;
    globals.ev.flags |= EV_CURSOR;
    // Old and new position start equal, so no move is pending. They and the offsets must be set
    // first, because open_magnifier works out the window's place and base from them.
    mag_x = new_mag_x = x;
    mag_y = new_mag_y = y;
    mag_root_dx = rx - x;
    mag_root_dy = ry - y;
    open_magnifier(w, h);
}

void Act_switch_magnifier_units(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    resource.tick_units = const_cast<char *>(next_magnifier_unit(resource.tick_units));
    if (resource.mouse_mode == MODE_RULER)
        show_ruler_distance(event, false);
    else
        statusline_print(5, "Ruler units: %s", resource.tick_units);
}
