// The actions that change how the page is shown: shrink factor, density,
// greyscaling, colour specials, PostScript, anti-aliasing, full screen, the
// parts of the window, margins and paper.
#include "frame/display-actions.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/color-device.h"
#include "dvi/colors.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-init.h"
#include "dvi/fonts.h"
#include "dvi/prescan.h"
#include "dvi/ps-procs.h"
#include "frame/action-notices.h"
#include "frame/action-procs.h"
#include "frame/actions.h"
#include "frame/events.h"
#include "frame/mouse-actions.h"
#include "frame/pemu.h"
#include "frame/resource-tables.h"
#include "gui/page-list.h"
#include "gui/prefs-dialog.h"
#include "gui/prefs-pages.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/preferences.h"

namespace {

// The actions check this limit before they call set_shrink_factor, which takes its argument as it
// comes.
const int MAX_SHRINK = 999;

// The last factor other than 1 that the glyph caches were built for.
int last_shrink_factor = -1;

// Filled when full screen is entered and read when it is left. A width or height still at 0 means
// that no size was saved.
struct {
    Dimension width = 0, height = 0;
    int x_scroll = 0, y_scroll = 0;
} fullscreen_saved;

// Owns the characters that resource.paper points to after Act_set_papersize, so it has to live as
// long as the program.
std::string paper_setting;

// Sends the buffered requests now instead of at the next wait. Without a display there is nothing
// to send.
void flush() {
    if (G_display != nullptr)
        XFlush(G_display);
}

// A paused page is drawn only in part: start it over on a clean window.
void clear_page_window_in_pause() {
    if (resource.pause)
        clear_whole_page_window();
}

// Text that does not start with a number gives 0, which Act_set_shrink_factor turns down with the
// bell.
int param_int(const char *text) { return clamp_to_int(std::strtoll(text, nullptr, 10)); }

void show_density(double value) { statusline_print(5, "density value: %.3f", value); }

// A missing bar counts as position 0, which Act_fullscreen treats as nothing to restore.
int scroll_bar_value(Widget bar) {
    int value = 0;
    if (bar != nullptr)
        XtVaGetValues(bar, XmNvalue, &value, nullptr);
    return value;
}

// Greyscale images are written in 8, 16, 24 or 32 bits per pixel only, and
// never on a one-bit screen: there, greyscaling stays off.
bool grey_possible() {
    int bpp = colors_device().bits_per_pixel;
    // Without a display only the image format counts, since there is no screen depth to ask for.
    return (G_display == nullptr || G_depth != 1) && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
}

// Called once resource.postscript has its final value, as the menu is set from it. The redraw
// itself is left to the event loop, which serves the flag in serve_page_change.
void ps_changed() {
    update_menu_state(&resource.postscript, Act_set_ps, check_int);
    clear_page_window_in_pause();
    globals.ev.flags |= EV_PS_TOGGLE;
    flush();
}

} // namespace

// The caller changes resource.expert_mode first and calls this afterwards, once for each bit that
// is to take effect. A value that is none of the five bits does nothing.
void show_window_part(int bit) {
    switch (bit) {
    case XPRT_SHOW_STATUSLINE:
        toggle_statusline();
        break;
    case XPRT_SHOW_SCROLLBARS:
        toggle_scrollbars();
        break;
    case XPRT_SHOW_PAGELIST:
        toggle_pagelist();
        break;
    case XPRT_SHOW_TOOLBAR:
        toggle_toolbar();
        break;
    case XPRT_SHOW_MENUBAR:
        toggle_menubar();
        break;
    }
}


// ---------------------------------------------------------------- shrink factor

void set_shrink_factor(int n, bool set_resource) {
    // The selection goes while the factor it was made at is still in force.
    if (resource.mouse_mode == 1)
        text_change_region(TEXT_SEL_CLEAR, nullptr);
    // current_win is a copy of a window record, made in expose_redraw, so changing page_win alone
    // would leave the old factor in it.
    page_win.shrinkfactor = n;
    current_win.shrinkfactor = n;
    if (set_resource)
        resource.shrink_factor = n;
    update_menu_state(&n, Act_set_shrink_factor, check_int);
    // Factor 1 draws the unshrunk glyphs: the other factor's caches stay.
    if (n != 1 && n != last_shrink_factor) {
        // Going from 4 to 1 and back to 4 gets here only for the first 4, as 1 is never recorded.
        // Going on to 3 does rebuild the caches.
        last_shrink_factor = n;
        if (resource.use_grey)
            fg_active = nullptr;
        reset_fonts();
    }
    // The page is set up for the new factor before the drawing area takes its size. redraw_page
    // uses the same pair in the same order when the page size changes.
    init_page();
    set_draw_widget_size();
    // Nothing is drawn here. The event loop sees the flag and redraws, so several changes in a row
    // can end in one redraw.
    globals.ev.flags |= EV_NEWPAGE;
    flush();
}

// Divides each way rounding up and takes the larger factor. A 2550 x 3300 page in an 802 x 1002
// window has 800 x 1000 pixels to fill: 3349 / 800 and 4299 / 1000 both give 4, where 3 would
// leave the page 850 wide. A page without size gives 0, which is no usable factor, so the caller
// has to check the result.
int fit_shrink(int page_w, int page_h, int window_w, int window_h) {
    // The frame takes a pixel at each side; a window too small for it
    // still gets a factor rather than a division by zero.
    unsigned w = static_cast<unsigned>(std::max(1, window_w - 2));
    // Unsigned arithmetic leaves room for the rounding sums below: two values that each fit an int
    // cannot overflow when added.
    unsigned h = static_cast<unsigned>(std::max(1, window_h - 2));
    unsigned pw = static_cast<unsigned>(std::max(0, page_w)), ph = static_cast<unsigned>(std::max(0, page_h));
    unsigned horizontal = (pw + w - 1) / w, vertical = (ph + h - 1) / h;
    return static_cast<int>(std::max(horizontal, vertical));
}

// Measures by shrinking the drawing area to 1 x 1 and leaves it so. Whoever calls this must end
// with set_draw_widget_size, either through set_shrink_factor or directly, as the refusals in
// Act_set_shrink_factor do.
int compute_fit_shrink() {
    Widget scrolled = globals.widgets.scrolled_win, draw = globals.widgets.draw_widget;
    Widget clip = globals.widgets.clip_widget;
    // With no widgets to measure, the configured factor stands in for the fit.
    if (scrolled == nullptr || draw == nullptr || clip == nullptr)
        return resource.shrink_factor;
    Dimension width = 0, height = 0;
    // The width comes from the outer scrolled window, so it can be read before the drawing area is
    // made small. Only the height has to wait for that.
    XtVaGetValues(scrolled, XmNwidth, &width, nullptr);
    // Without the page the scroll bars go, and the clip window shows how
    // high the page may be.
    XtVaSetValues(draw, XmNwidth, static_cast<Dimension>(1), XmNheight, static_cast<Dimension>(1), nullptr);
    XtVaGetValues(clip, XmNheight, &height, nullptr);
    return fit_shrink(globals.page.unshrunk_w, globals.page.unshrunk_h, width, height);
}

void Act_set_shrink_factor(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("set-shrink-factor()", params, num_params, 1);
    int current = page_win.shrinkfactor;
    // Wide enough that adding 1 to the largest int does not overflow. The range checks below then
    // see the true value.
    long long value;
    if (const char *p = first_param(params, num_params)) {
        // Only the first character counts for these forms: "-3" is a single step to a larger
        // factor, that is a smaller page, and not a number. Anything else is read as the factor
        // itself.
        if (p[0] == 'a')
            value = compute_fit_shrink();
        else if (p[0] == '-')
            value = static_cast<long long>(current) + 1;
        else if (p[0] == '+')
            value = static_cast<long long>(current) - 1;
        else
            value = param_int(p);
    } else {
        int prefix = 0;
        // With no argument, a count typed before the key is the factor, and without a count the
        // page is fitted to the window.
        value = get_prefix_value(&prefix) ? prefix : compute_fit_shrink();
    }
    // Reached, for instance, by "+" at factor 1, which gives 0, and by a fit for a page without
    // size.
    if (value <= 0) {
        ring_bell();
        statusline_print(5, "No more enlarging possible");
        // The fit may have shrunk the drawing area: give it its size back.
        set_draw_widget_size();
        return;
    }
    // Too large a factor is refused rather than cut to the limit: asking for 1200 leaves the
    // present factor as it was.
    if (value > MAX_SHRINK) {
        ring_bell();
        statusline_print(5, "Shrink factor %d too large (maximum: %d)", clamp_to_int(value), MAX_SHRINK);
        set_draw_widget_size();
        return;
    }
    clear_page_window_in_pause();
    statusline_print(5, "shrink factor: %d", static_cast<int>(value));
    set_shrink_factor(static_cast<int>(value), true);
    sync_shrink_text();
}

void Act_shrink_to_dpi(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("shrink-to-dpi()", params, num_params, 1);
    int n = 0;
    // An argument that cannot be read becomes 0 and so takes the refusal below.
    if (!get_int_param(params, num_params, &n))
        n = 0;
    // Rounds to the nearest factor. At 600 pixels per inch, 160 gives 3.75 and so 4. A request
    // above twice the resolution, such as 1300, rounds to 0 and is refused like a missing
    // argument.
    int factor = n > 0 ? static_cast<int>(static_cast<double>(resource.pixels_per_inch) / n + 0.5) : 0;
    if (factor <= 0 || factor > MAX_SHRINK) {
        ring_bell();
        statusline_print(5, "shrink-to-dpi requires a positive argument");
        return;
    }
    clear_page_window_in_pause();
    set_shrink_factor(factor, true);
    sync_shrink_text();
}

// ---------------------------------------------------------------- density and greyscaling

void set_density(double value, bool force, bool update_current) {
    clear_page_window_in_pause();
    if (resource.use_grey) {
        // The new value is cut to float before the comparison, just as it is when stored.
        // Otherwise a value such as 0.7 would look different from itself each time. With force,
        // the colours are redone even for an equal value.
        if (static_cast<float>(value) == resource.gamma && !force) {
            show_density(value);
            return;
        }
        resource.gamma = static_cast<float>(value);
        fg_active = nullptr;
        reset_colors();
        show_density(value);
        // The preferences dialog keeps its change pending until OK.
        if (update_current) {
            globals.curr_gamma = resource.gamma;
            store_preference(nullptr, "gamma", "%f", static_cast<double>(resource.gamma));
        }
    } else {
        reset_fonts();
        // Unshrunk glyphs have no pixels to merge, so the percentage has no effect here and is
        // neither changed nor stored.
        if (page_win.shrinkfactor == 1) {
            statusline_print(5, "set-density ignored at magnification 1");
            return;
        }
        // Without greyscaling the density percentage decides which shrunk
        // pixels are set: that is the value in force.
        double percent = std::clamp(std::round(value * 100), 1.0, 1e9);
        // The lower bound turns a density of 0 into 1 percent, and the upper one keeps the number
        // within an int. A value of 0.85 is stored as 85.
        resource.density = static_cast<int>(percent);
        show_density(resource.density / 100.0);
        store_preference(nullptr, "densityPercent", "%d", resource.density);
    }
    globals.ev.flags |= EV_NEWPAGE;
    flush();
}

// The argument is in hundredths: 75 sets 0.75. An argument of 0 stands for the normal density 1.0,
// and -20 is raised to 0.
void Act_set_density(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("set-density()", params, num_params, 1);
    int n = 0;
    if (!get_int_param(params, num_params, &n)) {
        ring_bell();
        return;
    }
    // A negative count goes to no density at all, as change-density does.
    set_density(n == 0 ? 1.0 : std::max(n, 0) / 100.0, false, true);
    sync_darkness_text();
}

void Act_change_density(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("change-density()", params, num_params, 1);
    int n = 0;
    // A change by a zero part has no size.
    if (!get_int_param(params, num_params, &n) || n == 0) {
        ring_bell();
        return;
    }
    double g = resource.gamma;
    // Changes the value by one nth of itself: from 1.0, an argument of 10 gives 1.1 and -10 gives
    // 0.9. The smaller the number, the larger the step, and 1 doubles the value.
    double value = g + g / n;
    // An argument of -1 takes away the whole value and ends here at 0. Written as a negated test,
    // it also catches a result that is not a number.
    if (!(value > 0))
        value = 0;
    set_density(value, false, true);
    sync_darkness_text();
}

void Act_set_greyscaling(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    warn_too_many_params("set-greyscaling()", params, num_params, 1);
    int n = 0;
    if (!get_int_param(params, num_params, &n)) {
        // Switching off works in any case, but switching on only where grey images can be written.
        // Elsewhere the setting stays off and the message says so.
        resource.use_grey = !resource.use_grey && grey_possible();
        statusline_print(5, "%s", resource.use_grey ? "greyscaling on" : "greyscaling off");
        globals.ev.flags |= EV_NEWPAGE;
        flush();
        return;
    }
    resource.use_grey = n != 0 && grey_possible();
    if (!resource.use_grey || n == 1)
        statusline_print(5, "%s", resource.use_grey ? "greyscaling on" : "greyscaling off");
    else
        statusline_print(5, "greyscale value: %.1f", n / 100.0);
    clear_page_window_in_pause();
    if (resource.use_grey) {
        // Only a display without true colour needs more colour planes for the grey levels.
        if (!colors_device().true_color)
            alloc_extra_planes();
        fg_active = nullptr;
    }
    // The cached glyphs were made for the old mode, so they are rebuilt on the way to the next
    // drawing.
    reset_fonts();
    globals.ev.flags |= EV_NEWPAGE;
    flush();
}

// ---------------------------------------------------------------- colours and PostScript

void toggle_color_specials(bool update_current) {
    if (resource.use_color) {
        resource.use_color = False;
        full_reset_colors();
        prescan_colors_off();
        statusline_print(5, "color specials off");
    } else {
        resource.use_color = True;
        prescan_colors_on();
        statusline_print(5, "color specials on");
    }
    // The current value follows only when the caller asks for it, the same split that set_density
    // makes for the gamma value.
    if (update_current)
        globals.curr_use_color = resource.use_color;
    globals.ev.flags |= EV_NEWPAGE;
}

void Act_set_color(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    if (!toggle_param_differs(resource.use_color, params, num_params))
        return;
    clear_page_window_in_pause();
    toggle_color_specials(true);
    sync_document_colors_button();
}

void Act_set_ps(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    bool was_on = resource.postscript > 0;
    int n = 0;
    // Without an argument the mode steps from 0 to 1 to 2 and back to 0. An argument above 2 also
    // ends at 0.
    resource.postscript = get_int_param(params, num_params, &n) ? n : resource.postscript + 1;
    if (resource.postscript > 2)
        resource.postscript = 0;
    // Without ghostscript the mode is forced to 0 whatever was asked. The notice appears only when
    // the request would have turned rendering on.
    if (!resource.use_gs) {
        if (resource.postscript > 0)
            popup_notice(globals.widgets.top_level, MSG_WARNING,
                         "This version of pemu depends on ghostscript for rendering Postscript images. "
                         "Postscript rendering cannot be activated if the option ``-noghostscript'' is used "
                         "or if the resource ``Ghostscript'' is set to false.",
                         "Option ``-noghostscript'' is active; cannot enable Postscript rendering without "
                         "ghostscript.");
        resource.postscript = 0;
    }
    if (resource.postscript > 0) {
        prescan_headers_on();
        statusline_print(5, "%s",
                         resource.postscript == 1 ? "Postscript rendering on"
                                                  : "Postscript rendering on (with bounding box)");
    } else {
        // Saving the position again while already off would lose it.
        if (was_on)
            prescan_headers_off();
        statusline_print(5, "Postscript rendering off; displaying bounding box instead");
    }
    store_preference(nullptr, "postscript", "%d", resource.postscript);
    // The mode is final here: the wrap past 2 and the ghostscript check have both been applied, so
    // the renderer, the stored preference and the menu all get the same number.
    psp.toggle(resource.postscript);
    ps_changed();
}

void Act_set_gs_alpha(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    // This guard has to come first, because the line after it flips the setting instead of
    // assigning the argument.
    if (!toggle_param_differs(resource.gs_alpha, params, num_params))
        return;
    resource.gs_alpha = !resource.gs_alpha;
    statusline_print(5, "%s", resource.gs_alpha ? "ghostscript alpha active" : "ghostscript alpha inactive");
    remember_boolean_preference("gsAlpha", resource.gs_alpha);
    update_menu_state(&resource.gs_alpha, Act_set_gs_alpha, check_toggle);
    // With this cleared, serve_page_change does not call erasepage_gs for the page drawn under the
    // old setting.
    ps_on_page = false;
    clear_page_window_in_pause();
    globals.ev.flags |= EV_PS_TOGGLE;
    flush();
}

// ---------------------------------------------------------------- the window

void Act_fullscreen(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    if (!toggle_param_differs(resource.fullscreen, params, num_params))
        return;
    resource.fullscreen = !resource.fullscreen;
    Widget top = globals.widgets.top_level;
    // Before the window exists, only the setting changes.
    if (top == nullptr || !XtIsRealized(top))
        return;
    if (resource.fullscreen) {
        // Size and scroll positions are read before the window changes, as they could not be
        // recovered afterwards.
        XtVaGetValues(top, XmNwidth, &fullscreen_saved.width, XmNheight, &fullscreen_saved.height, nullptr);
        fullscreen_saved.x_scroll = scroll_bar_value(globals.widgets.x_bar);
        fullscreen_saved.y_scroll = scroll_bar_value(globals.widgets.y_bar);
        int width = 0, height = 0;
        compute_initial_geometry(&width, &height, 0, 0, false);
        toggle_fullscreen_mode(true, width, height, true);
    } else {
        // A program that started in full screen has no saved size. The last argument then tells
        // the geometry code that 0 x 0 is not a size to use.
        int width = fullscreen_saved.width, height = fullscreen_saved.height;
        compute_initial_geometry(&width, &height, 0, 0, width != 0 && height != 0);
        toggle_fullscreen_mode(false, fullscreen_saved.width, fullscreen_saved.height, true);
        // Positions are put back only when they are to be kept from page to page. A saved 0 is
        // skipped.
        if (resource.keep_flag) {
            if (globals.widgets.x_bar != nullptr && fullscreen_saved.x_scroll != 0)
                set_scrollbar_value(globals.widgets.x_bar, fullscreen_saved.x_scroll, INT_MAX);
            if (globals.widgets.y_bar != nullptr && fullscreen_saved.y_scroll != 0)
                set_scrollbar_value(globals.widgets.y_bar, fullscreen_saved.y_scroll, INT_MAX);
        }
    }
    // Read back from the bars, since the change of size may have moved them away from the
    // positions saved earlier.
    saved_x_scroll = scroll_bar_value(globals.widgets.x_bar);
    saved_y_scroll = scroll_bar_value(globals.widgets.y_bar);
}

void Act_set_expert_mode(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    int n = -1;
    bool counted = get_int_param(params, num_params, &n);
    if (!counted)
        n = -1;
    if (n >= 1 && n <= 5) {
        // The argument numbers the parts from 1, so 3 gives the bit 4. Only that part is flipped,
        // and the others keep their state.
        int bit = 1 << (n - 1);
        resource.expert_mode ^= bit;
        show_window_part(bit);
        update_expert_mode_flag();
    } else {
        if (n > 5)
            statusline_print(5, "Number %d too large for `set-expert-mode', using 0 (= toggle) instead.", n);
        // Reached without an argument, and for 0, negative numbers and numbers above 5. Expert
        // mode hides all the parts, and leaving it shows them all, whatever was shown before.
        resource.expert = !resource.expert;
        resource.expert_mode = resource.expert ? 0 : XPRT_SHOW_ALL;
        // Doubling the bit visits the parts one by one. This relies on the status line having the
        // lowest bit and the menu bar the highest.
        for (int bit = XPRT_SHOW_STATUSLINE; bit <= XPRT_SHOW_MENUBAR; bit <<= 1)
            show_window_part(bit);
    }
    store_preference(nullptr, "expertMode", "%d", resource.expert_mode);
    sync_window_config_buttons();
    if (counted)
        statusline_erase();
}

void Act_set_margins(Widget, XEvent *event, String *, Cardinal *) {
    if (block_this_mouse_event())
        return;
    int x = 0, y = 0;
    if (!event_point_in_page_window(event, &x, &y))
        return;
    statusline_print(5, "Margins set to cursor position (%d, %d)", x, y);
    int s = page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1;
    // The pointer position is in shrunk pixels, the margins in unshrunk ones: x = 120 at factor 4
    // gives a margin of 480. The product is formed in a wider type and then brought back into the
    // range of an int.
    resource.sidemargin_int = clamp_to_int(static_cast<long long>(x) * s);
    resource.topmargin_int = clamp_to_int(static_cast<long long>(y) * s);
}

void Act_show_display_attributes(Widget, XEvent *, String *, Cardinal *) {
    if (block_this_mouse_event() || G_display == nullptr)
        return;
    statusline_print(5, "Unit = %d, bitord = %d, byteord = %d", BitmapUnit(G_display), BitmapBitOrder(G_display),
                     ImageByteOrder(G_display));
}

// ---------------------------------------------------------------- paper

void Act_set_papersize(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    const char *p = first_param(params, num_params);
    std::fprintf(stderr, "set_paperformat: %s\n", p != nullptr ? p : "");
    // The argument is copied because it belongs to the caller of the action, while the resource
    // goes on using the text.
    paper_setting = p != nullptr ? p : "";
    // Set again on each call, since assigning to the string may move its characters and leave the
    // old pointer dangling.
    resource.paper = paper_setting.data();
    update_menu_state(resource.paper, Act_set_papersize, check_papersize);
}

void Act_set_paper_landscape(Widget, XEvent *, String *params, Cardinal *num_params) {
    if (block_this_mouse_event())
        return;
    resource.paper_landscape = !resource.paper_landscape;
    const char *p = first_param(params, num_params);
    std::fprintf(stderr, "set_paper_landscape: %s\n", p != nullptr ? p : "");
    update_menu_state(&resource.paper_landscape, Act_set_paper_landscape, check_paper_landscape);
}
