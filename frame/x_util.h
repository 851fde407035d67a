// Small X helpers shared by the window code: placing and sizing widgets,
// finding them by name, graphics contexts and colours, clipping to the
// region being redrawn, scrolling a target into view, and the X server dump
// of the pk debug category.
#ifndef PEMU_FRAME_X_UTIL_H
#define PEMU_FRAME_X_UTIL_H

#include <X11/Intrinsic.h>

#include <cstdio>
#include <initializer_list>

// A one-shot permission for scroll_page_if_needed: searches that want their
// result in view set it, the user's own scroll actions clear it.
extern bool target_scroll_pending;

// Both widgets realised: puts w in the middle of ref.
void center_window(Widget w, Widget ref);
void move_widget(Widget w, int x, int y);
// The narrower of the two gets the width of the wider.
void match_widths(Widget a, Widget b);
// Every widget gets the greatest height among them; the first must exist.
void adjust_heights(std::initializer_list<Widget> widgets);
int xm_get_width(Widget w);
int xm_get_height(Widget w);

// Makes a GC with the given function, round caps and joins, or changes an
// existing one in place.
GC set_or_create_gc(GC gc, int function, Pixel fg, Pixel bg);
// The toolkit's String-to-Pixel conversion for w; black when the name is
// not a colour.
void str_to_pixel(Widget w, const char *colorname, Pixel *ret);
// Allocates the colour that pixel has in the colormap; ends the process
// when the server has no cell left.
void alloc_color_or_die(Pixel pixel, XColor *color, Display *dpy, Colormap cmap);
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

#endif
