// Small X helpers shared by the window code: placing and sizing widgets,
// finding them by name, graphics contexts and colours, clipping to the
// region being redrawn, scrolling a target into view, and the X server dump
// of the pk debug category.
#ifndef PEMU_GUI_X_UTIL_H
#define PEMU_GUI_X_UTIL_H

#include <X11/Intrinsic.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

// What a user sees of a realised shell on the screen: the window manager's
// frame around it, or the shell itself; all 0 when it is not realised.
struct screen_rect {
    int x = 0, y = 0, width = 0, height = 0;
};
screen_rect shell_outer_rect(Widget shell);
// Both widgets realised: puts w in the middle of ref, wholly on the screen.
void center_window(Widget w, Widget ref);
// Both shells realised: puts w next to anchor without covering it.
void place_beside(Widget w, Widget anchor);
// Manages or unmanages w; nothing for a null widget.
void set_managed(Widget w, bool managed);
void move_widget(Widget w, int x, int y);
// fn for w and every widget below it; gadgets, which have no window,
// translations or resources of a widget's own, are left out.
void for_each_widget_below(Widget w, const std::function<void(Widget)> &fn);
// The table overrides the translations of w and of every widget below it.
void override_translations_below(Widget w, XtTranslations table);
// The button row of a paned dialog keeps its height (the button's and 10
// above and below) when the dialog grows. With nothing left to drag, the
// pane's sashes are no Tab stops: one pixel square, they cannot show focus.
void fix_button_row_height(Widget row, Widget button);
// The narrower of the two gets the width of the wider.
void match_widths(Widget a, Widget b);
// Every widget gets the greatest height among them; the first must exist.
void adjust_heights(std::initializer_list<Widget> widgets);
int xm_get_width(Widget w);
int xm_get_height(Widget w);

// The toolkit's String-to-Pixel conversion for w; black when the name is
// not a colour.
void str_to_pixel(Widget w, const char *colorname, Pixel *ret);
// Allocates the colour that pixel has in the colormap; ends the process
// when the server has no cell left.
void alloc_color_or_die(Pixel pixel, XColor *color, Display *dpy, Colormap cmap);
// The text of a label or button (its label string).
std::string label_text(Widget w);
// A button-1 press on w, as if the user had clicked it.
void make_button_event(XEvent *event, Widget w);

// Finds the widget called name at any depth below parent. With report set,
// a failure is shown in an error popup.
Boolean get_widget_by_name(Widget *ret, Widget parent, const char *name, Boolean report);
Widget find_parent_by_name(Widget w, const char *name);
// The nearest ancestor named by the first name that has one, else fallback.
Widget get_matching_parent(Widget w, Widget fallback, std::initializer_list<const char *> names);
// An event handler that keeps later handlers from seeing the event.
void stop_event_dispatch(Widget w, XtPointer client_data, XEvent *event, Boolean *cont);

// Cuts the rectangle to globals.redraw_region; False, changing nothing,
// when nothing of it is left.
Boolean clip_rect_to_region(int *x, int *y, int *w, int *h);
Boolean clip_xrect_to_region(XRectangle *rect);

// Sets the bar to value, limited to 0 .. maximum, moving the page with it as
// if the user had moved the bar; returns the value set.
int set_scrollbar_value(Widget bar, int value, int maximum);

// Brings the box (page pixels at the current shrink factor) into view when
// target_scroll_pending allows it, and uses the permission up. A negative
// x_right leaves the horizontal position alone.
void scroll_page_if_needed(int x_right, int x_left, int y_bottom, int y_top);

// Pixels per 25.4 mm, rounded; 0 when the server reports no size.
int dots_per_inch(int pixels, int millimeters);
// The X server's properties, screens and visuals on standard output (pk
// debug category only).
void print_xserver_info();
void write_xserver_info(FILE *out, Display *dpy);

// A one-shot permission for a search to scroll its target into view; the
// user's own scrolling takes it back.
extern bool target_scroll_pending;

#endif
