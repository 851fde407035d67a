// Small X helpers shared by the window code.
#include "gui/x_util.h"

#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <Xm/SashP.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "gui/message-window.h"
#include "gui/statusline.h"


namespace {

// Gives the window code a layer over Xt, Motif and Xlib for placing and sizing windows, finding
// widgets by name, converting colours, clipping to the redraw region, scrolling and reporting on
// the X server. Placement reads the real frame of a reference window, works out a corner from it
// and clamps that to the screen. Scrolling turns a target rectangle into scroll bar amounts and
// lets the bar's callbacks move the page. Clipping and scrolling share state through globals and
// target_scroll_pending; most of the other helpers work on the widgets they are given.
const char bug_report_help[] = "Please report this as a bug to:\n   pemu-bugs@lists.pemu.example.org\n";

// The variable's type has to match the resource, because XtVaGetValues writes as many bytes as the
// resource has; use this for x and y, and dimension_of for width and height.
Position position_of(Widget w, const char *which) {
    Position p = 0;
    XtVaGetValues(w, which, &p, nullptr);
    return p;
}

Dimension dimension_of(Widget w, const char *which) {
    Dimension d = 0;
    XtVaGetValues(w, which, &d, nullptr);
    return d;
}

} // namespace

// ---------------------------------------------------------------- placing and sizing

void set_managed(Widget w, bool managed) {
    // Null is accepted so that callers can pass optional widgets, such as a topic row without a
    // page.
    if (w == nullptr)
        return;
    if (managed)
        XtManageChild(w);
    else
        XtUnmanageChild(w);
}

// A window manager that reparents puts a shell into a frame; a position
// asked for is where that frame's corner goes (the gravity every dialog has).
screen_rect shell_outer_rect(Widget shell) {
    screen_rect r;
    if (shell == nullptr || !XtIsRealized(shell))
        return r;
    Display *dpy = XtDisplay(shell);
    Window w = XtWindow(shell), root = None, parent = None;
    // Climbs from the shell's window to the ancestor directly below the root, which is the window
    // manager's frame. Without reparenting the first round already ends the loop, and the shell's
    // own window is measured.
    for (;;) {
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            return r;
        // The server's list of children is not needed, but Xlib allocates it in each round.
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == None)
            break;
        w = parent;
    }
    Window unused = None;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // The window's parent is the root, so x and y are screen coordinates.
    if (!XGetGeometry(dpy, w, &unused, &r.x, &r.y, &width, &height, &border, &depth))
        return r;
    // X leaves the border out of width and height: a window 800 wide with a border of 2 occupies
    // 804 pixels.
    r.width = static_cast<int>(width + 2 * border);
    r.height = static_cast<int>(height + 2 * border);
    return r;
}

namespace {

struct frame_size {
    int extra_w = 0, extra_h = 0; // what the frame adds to the shell's size
};

// A shell of 800 by 600 inside a frame of 810 by 630 gives 10 and 30. The result stays zero for an
// unrealised shell or a failed query, and a frame reported smaller than the shell counts as zero
// too.
frame_size frame_of(Widget shell) {
    screen_rect outer = shell_outer_rect(shell);
    frame_size f;
    if (outer.width > 0) {
        f.extra_w = std::max(outer.width - dimension_of(shell, XtNwidth), 0);
        f.extra_h = std::max(outer.height - dimension_of(shell, XtNheight), 0);
    }
    return f;
}

// The lower bound is applied last: with a limit of 1000, a size of 300 moves 900 back to 700,
// while a size of 1200 gives 0, so that an oversized window shows its top left corner.
int clamp_to(int v, int size, int limit) { return std::max(std::min(v, limit - size), 0); }

// A dialog is framed like the window it belongs to: its frame is reckoned
// from ref's, before the window manager has made it.
void put_on_screen(Widget w, int x, int y, frame_size f) {
    Screen *screen = XtScreen(w);
    // The frame counts towards the size, otherwise its right and bottom edges could end up off the
    // screen.
    x = clamp_to(x, dimension_of(w, XtNwidth) + f.extra_w, WidthOfScreen(screen));
    y = clamp_to(y, dimension_of(w, XtNheight) + f.extra_h, HeightOfScreen(screen));
    XtVaSetValues(w, XtNx, static_cast<Position>(x), XtNy, static_cast<Position>(y), nullptr);
}

} // namespace

// The frames are what the user sees: w's frame goes in the middle of ref's,
// wholly on the screen.
void center_window(Widget w, Widget ref) {
    if (!XtIsRealized(w) || !XtIsRealized(ref))
        return;
    bool shell = XtIsShell(ref);
    screen_rect outer = shell ? shell_outer_rect(ref) : screen_rect{position_of(ref, XtNx), position_of(ref, XtNy)};
    // Both windows are taken to have equal frames, so the frame cancels out of the difference and
    // the inner sizes suffice. With ref at 100 and 800 wide, a w of 300 goes to 350. A w larger
    // than ref gives a negative offset, which put_on_screen limits.
    int x = outer.x + (dimension_of(ref, XtNwidth) - dimension_of(w, XtNwidth)) / 2;
    int y = outer.y + (dimension_of(ref, XtNheight) - dimension_of(w, XtNheight)) / 2;
    put_on_screen(w, x, y, shell ? frame_of(ref) : frame_size{});
}

// Right of the anchor, else left of it, else below, else above; on the
// screen in any case.
void place_beside(Widget w, Widget anchor) {
    if (!XtIsRealized(w) || !XtIsRealized(anchor))
        return;
    screen_rect a = shell_outer_rect(anchor);
    frame_size f = frame_of(anchor);
    Screen *screen = XtScreen(w);
    // The sizes include the frame that w is expected to get, so that the fitting tests compare
    // outer edges.
    int width = dimension_of(w, XtNwidth) + f.extra_w, height = dimension_of(w, XtNheight) + f.extra_h;
    int x = a.x, y = a.y;
    // With the anchor at 100 and 500 wide, a window of 400 ends at 1000: it fits to the right on a
    // screen of 1280. On one of 900 it does not, and 100 - 400 rules out the left, so it goes
    // below if the height allows. The last choice is not tested, and clamping may then make the
    // window overlap the anchor.
    if (a.x + a.width + width <= WidthOfScreen(screen))
        x = a.x + a.width;
    else if (a.x - width >= 0)
        x = a.x - width;
    else if (a.y + a.height + height <= HeightOfScreen(screen))
        y = a.y + a.height;
    else
        y = a.y - height;
    put_on_screen(w, x, y, f);
}

// Unlike the placing functions above, this takes the position as given, without keeping the widget
// on the screen.
void move_widget(Widget w, int x, int y) {
    if (!XtIsRealized(w))
        return;
    debug_line(DBG_GUI, "positioning %ld at %d, %d", reinterpret_cast<long>(w), x, y);
    XtVaSetValues(w, XtNx, static_cast<Position>(x), XtNy, static_cast<Position>(y), nullptr);
}

// Visits a widget before its children. Gadgets are skipped, as they are not widgets and have no
// translations of their own; popup shells are not reached, because they are not in the children
// list.
void for_each_widget_below(Widget w, const std::function<void(Widget)> &fn) {
    if (!XtIsWidget(w))
        return;
    fn(w);
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        // The array belongs to the composite: it must not be freed, and fn must not add or remove
        // siblings while the loop walks it.
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            for_each_widget_below(children[i], fn);
    }
}

// Bindings that the table does not mention stay in force on each widget.
void override_translations_below(Widget w, XtTranslations table) {
    for_each_widget_below(w, [table](Widget each) { XtOverrideTranslations(each, table); });
}

void fix_button_row_height(Widget row, Widget button) {
    Dimension h = dimension_of(button, XtNheight);
    // The 20 pixels make room for the button's offsets of 10 above and below. Equal minimum and
    // maximum pin the pane: a button 28 high gives a row that stays 48 high when the window is
    // resized.
    XtVaSetValues(row, XmNpaneMaximum, h + 20, XmNpaneMinimum, h + 20, nullptr);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(XtParent(row), XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // The sashes are siblings of the row, made by the paned window itself; taking them out of
    // traversal keeps Tab from stopping on them.
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsSash(children[i]))
            XtVaSetValues(children[i], XmNtraversalOn, False, nullptr);
}

// Widens the narrower widget to the other's width and leaves equal ones alone.
void match_widths(Widget a, Widget b) {
    Dimension wa = dimension_of(a, XtNwidth), wb = dimension_of(b, XtNwidth);
    if (wa < wb)
        XtVaSetValues(a, XtNwidth, wb, nullptr);
    else if (wb < wa)
        XtVaSetValues(b, XtNwidth, wa, nullptr);
}

void adjust_heights(std::initializer_list<Widget> widgets) {
    // The first widget must exist; null entries after it are skipped in both passes below.
    pemu_assert(widgets.size() > 0 && *widgets.begin() != nullptr,
                "Must have at least one element in va_list for adjust_heights!");
    Dimension tallest = 0;
    // The maximum has to be known before any height is set, hence two passes.
    for (Widget w : widgets)
        if (w != nullptr)
            tallest = std::max(tallest, dimension_of(w, XtNheight));
    for (Widget w : widgets)
        if (w != nullptr)
            XtVaSetValues(w, XtNheight, tallest, nullptr);
}

int xm_get_width(Widget w) {
    pemu_assert(w != nullptr, "w != NULL");
    int width = dimension_of(w, XtNwidth);
    debug_line(DBG_GUI, "xm_get_width: %d", width);
    return width;
}

int xm_get_height(Widget w) {
    pemu_assert(w != nullptr, "w != NULL");
    int height = dimension_of(w, XtNheight);
    debug_line(DBG_GUI, "xm_get_height: %d", height);
    return height;
}

// ---------------------------------------------------------------- GCs and colours

bool target_scroll_pending = false;

namespace {

bool convert_to_pixel(Widget w, const char *name, Pixel *ret) {
    // The size includes the terminating null, as Xt's string converters expect. Because to.addr is
    // set, the pixel goes straight into the caller's variable.
    XrmValue from, to;
    from.addr = const_cast<char *>(name);
    from.size = static_cast<unsigned>(std::strlen(name) + 1);
    to.addr = reinterpret_cast<XPointer>(ret);
    to.size = sizeof(Pixel);
    return XtConvertAndStore(w, XtRString, &from, XtRPixel, &to);
}

} // namespace

void str_to_pixel(Widget w, const char *colorname, Pixel *ret) {
    if (convert_to_pixel(w, colorname, ret))
        return;
    // An unknown colour name is no reason to stop: it is reported on stderr and black is tried in
    // its place.
    std::fprintf(stderr, "String to pixel conversion failed for %s!\n", colorname);
    convert_to_pixel(w, "black", ret);
}

// Reads the colour behind a pixel and allocates it again as a shared cell. The pixel that comes
// back in color need not equal the one passed in, so callers should use color->pixel. A failed
// allocation ends the program.
void alloc_color_or_die(Pixel pixel, XColor *color, Display *dpy, Colormap cmap) {
    XColor query = {};
    query.pixel = pixel;
    XQueryColor(dpy, cmap, &query);
    color->red = query.red;
    color->green = query.green;
    color->blue = query.blue;
    if (!XAllocColor(dpy, cmap, color)) {
        std::fputs("Fatal: Couldn't XAllocColor!", stderr);
        std::exit(1);
    }
}

std::string label_text(Widget w) {
    XmString label = nullptr;
    // Motif hands out a copy of a label's string, which is why it is freed here.
    XtVaGetValues(w, XmNlabelString, &label, nullptr);
    char *text = nullptr;
    if (label != nullptr)
        XmStringGetLtoR(label, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
    XmStringFree(label);
    // Copied before the Motif text is freed. A label without text in the default tag leaves text
    // null and yields an empty string.
    std::string result = text ? text : "";
    XtFree(text);
    return result;
}

// Makes up a press of button 1 for code that wants an event where none occurred. The remaining
// fields, such as coordinates, time and modifier state, are zero. The widget must be realised for
// the event to carry a window.
void make_button_event(XEvent *event, Widget w) {
    *event = XEvent{};
    XButtonEvent &b = event->xbutton;
    b.type = ButtonPress;
    b.serial = 1;
    b.send_event = True;
    b.button = 1;
    b.display = XtDisplay(w);
    b.window = XtWindow(w);
}

// ---------------------------------------------------------------- widgets by name

Boolean get_widget_by_name(Widget *ret, Widget parent, const char *name, Boolean report) {
    // "*" finds the widget at any depth below the parent.
    std::string path = std::string("*") + name;
    // On failure *ret is left untouched, so callers should go by the return value.
    if (Widget w = XtNameToWidget(parent, path.c_str())) {
        *ret = w;
        return True;
    }
    // Callers that merely probe, as find_button in the topic window does with several names, pass
    // False to avoid an error message for each miss.
    if (report)
        show_message(globals.widgets.top_level, MSG_ERROR, bug_report_help, "XtNameToWidget failed for `%s', parent `%s'",
                     name, XtName(parent));
    return False;
}

Widget find_parent_by_name(Widget w, const char *name) {
    Widget found = nullptr;
    // The search begins with w itself, and a null w falls straight through to a null result.
    // XtParent gives null above the top shell, which ends the climb.
    for (; w != nullptr; w = XtParent(w)) {
        const char *wname = XtName(w);
        debug_line(DBG_GUI, "parent: %s", wname ? wname : "<NULL>");
        if (wname != nullptr && std::strcmp(wname, name) == 0) {
            debug_line(DBG_GUI, "match!");
            found = w;
            break;
        }
    }
    // An unrealised widget has no window yet, so its id is printed as 0.
    debug_line(DBG_GUI, "returning: %p (0x%lx)", static_cast<void *>(found),
               found != nullptr && XtIsRealized(found) ? static_cast<unsigned long>(XtWindow(found)) : 0UL);
    return found;
}

Widget get_matching_parent(Widget w, Widget fallback, std::initializer_list<const char *> names) {
    debug_line(DBG_GUI, "get_matching_parent of %p (0x%lx)", static_cast<void *>(w),
               w != nullptr && XtIsRealized(w) ? static_cast<unsigned long>(XtWindow(w)) : 0UL);
    // The order of names outranks distance: the whole chain is searched for the first name before
    // the second is tried, so a far ancestor with the first name wins over a near one with the
    // second.
    for (const char *name : names)
        if (Widget p = find_parent_by_name(w, name))
            return p;
    return fallback;
}

// Clearing the flag ends the dispatch of this event to the widget's remaining handlers.
void stop_event_dispatch(Widget, XtPointer, XEvent *, Boolean *cont) { *cont = False; }

// ---------------------------------------------------------------- clipping

Boolean clip_rect_to_region(int *x, int *y, int *w, int *h) {
    // The maximum edges are exclusive, so a rectangle that merely touches the region is outside,
    // and a region of no width or height rejects everything. On False the caller's values are
    // unchanged.
    const redraw_box &r = globals.redraw_region;
    if (*x + *w <= r.min_x || *x >= r.max_x || *y + *h <= r.min_y || *y >= r.max_y || r.max_y == r.min_y ||
        r.max_x == r.min_x)
        return False;
    // The width shrinks by as much as x moves, so the right edge stays put for the next test. In a
    // region from 100 to 200, x 90 with width 50 becomes x 100 with width 40, while x 180 with
    // width 50 keeps its x and gets width 20.
    if (*x < r.min_x) {
        *w -= r.min_x - *x;
        *x = r.min_x;
    }
    if (*x + *w > r.max_x)
        *w = r.max_x - *x;
    if (*y < r.min_y) {
        *h -= r.min_y - *y;
        *y = r.min_y;
    }
    if (*y + *h > r.max_y)
        *h = r.max_y - *y;
    return True;
}

Boolean clip_xrect_to_region(XRectangle *rect) {
    // Works on int copies, because the fields of an XRectangle have 16 bits; they are written back
    // just when something is left to draw.
    int x = rect->x, y = rect->y, w = rect->width, h = rect->height;
    if (!clip_rect_to_region(&x, &y, &w, &h))
        return False;
    rect->x = static_cast<short>(x);
    rect->y = static_cast<short>(y);
    rect->width = static_cast<unsigned short>(w);
    rect->height = static_cast<unsigned short>(h);
    return True;
}

// ---------------------------------------------------------------- scrolling into view

int set_scrollbar_value(Widget bar, int value, int maximum) {
    // The lower bound wins: when the page is smaller than the window, maximum is negative and the
    // value becomes 0. The clamped value is returned even without a bar.
    value = std::max(std::min(value, maximum), 0);
    if (bar == nullptr)
        return value;
    XtVaSetValues(bar, XmNvalue, value, nullptr);
    // The scrolled window moves the page in its callbacks on the bar; called
    // like this, the page moves exactly as if the user had moved the bar.
    XmScrollBarCallbackStruct data = {};
    data.reason = XmCR_VALUE_CHANGED;
    // No X event stands behind this call, so handlers on the bar must cope with a null event.
    data.event = nullptr;
    data.value = value;
    XtCallCallbacks(bar, XmNvalueChangedCallback, &data);
    return value;
}

namespace {

void scroll_bar_by(Widget bar, int amount, int maximum) {
    // A zero amount returns early so that the bar's callbacks do not run for nothing.
    if (amount == 0 || bar == nullptr)
        return;
    int value = 0;
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    set_scrollbar_value(bar, value + amount, maximum);
}

} // namespace

// Brings a target on the page into view, once for each time target_scroll_pending is set. The
// coordinates are those of the drawing area, with right before left and bottom before top. A
// negative x_right means that the horizontal position does not matter.
void scroll_page_if_needed(int x_right, int x_left, int y_bottom, int y_top) {
    if (!target_scroll_pending)
        return;
    Widget clip = globals.widgets.clip_widget, draw = globals.widgets.draw_widget;
    int clip_y = position_of(clip, XtNy);
    int clip_w = dimension_of(clip, XtNwidth), clip_h = dimension_of(clip, XtNheight);
    // The drawing area's position is minus the scroll offsets.
    int draw_x = position_of(draw, XtNx), draw_y = position_of(draw, XtNy);

    int v_amount = 0;
    // How far the target's bottom lies below the visible part: with the page scrolled by 300, a
    // bottom at 950 and a clip height of 600, v is 50.
    int v = draw_y + y_bottom - clip_h;
    // The status line takes away from the visible height: if it is 20 high, the same target needs
    // 70.
    if (resource.expert_mode & XPRT_SHOW_STATUSLINE)
        if (Widget line = statusline_field())
            v += dimension_of(line, XtNheight);
    debug_line(DBG_SRC, "test_scroll vertically: %d", v);
    // The bottom is tested first, so a target taller than the window is aligned at its bottom
    // edge.
    if (v > 0) {
        v_amount = v;
        debug_line(DBG_SRC, "need_v_scroll down: %d", v_amount);
    } else if (std::abs(draw_y) + 2 > y_top) {
        // Leaves one pixel above the target: at offset 300 a top at 200 gives -101, hence the new
        // offset 199.
        v_amount = y_top - std::abs(draw_y) - 1;
        debug_line(DBG_SRC, "need_v_scroll up: %d (%d > %d; %d)", v_amount, std::abs(draw_y), y_top, clip_y);
    }

    int h_amount = 0;
    if (x_right >= 0) {
        // The 1 is there because x_right is itself a column to be shown: in an unscrolled window
        // 600 wide, column 600 is the first one outside and needs a scroll of 1.
        int h = draw_x + x_right - clip_w + 1;
        debug_line(DBG_SRC, "test_scroll horizontally: %d", h);
        if (h > 0) {
            h_amount = h;
            debug_line(DBG_SRC, "need_h_scroll right: %d", h_amount);
        } else if (x_left < std::abs(draw_x)) {
            h_amount = x_left - std::abs(draw_x);
            debug_line(DBG_SRC, "need_h_scroll left: %d", h_amount);
        }
    }

    // The largest offset is page size minus window size; set_scrollbar_value turns a negative one
    // into 0.
    scroll_bar_by(globals.widgets.y_bar, v_amount, globals.page.h - page_win.height);
    scroll_bar_by(globals.widgets.x_bar, h_amount, globals.page.w - page_win.width);
    // Cleared even if nothing had to move, so that later redraws do not pull the page back after
    // the user has scrolled away.
    target_scroll_pending = false;
}

// ---------------------------------------------------------------- X server information

int dots_per_inch(int pixels, int millimeters) {
    // Some servers report no physical size; 0 then stands for an unknown resolution and avoids the
    // division. Otherwise 1920 pixels on 508 millimetres give 96.
    if (millimeters <= 0)
        return 0;
    return static_cast<int>(std::lround(pixels * 25.4 / millimeters));
}

namespace {

// Known orders return a literal and leave buf alone; otherwise the result points into buf and
// lasts as long as the caller's array.
const char *order_name(int order, char *buf, size_t size) {
    if (order == LSBFirst)
        return "LSBFirst";
    if (order == MSBFirst)
        return "MSBFirst";
    std::snprintf(buf, size, "unknown order %d", order);
    return buf;
}

const char *visual_class_name(int c_class, char *buf, size_t size) {
    switch (c_class) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: std::snprintf(buf, size, "unknown class %d", c_class); return buf;
    }
}

const char *plural(int n) { return n == 1 ? "" : "s"; }

void write_display_info(FILE *out, Display *dpy) {
    // Shared by both order_name calls, which works because each result is printed before the next
    // call.
    char buf[40];
    std::fprintf(out, "name of display:    %s\n", DisplayString(dpy));
    std::fprintf(out, "version number:    %d.%d\n", ProtocolVersion(dpy), ProtocolRevision(dpy));
    std::fprintf(out, "vendor string:    %s\n", ServerVendor(dpy));
    std::fprintf(out, "vendor release number:    %d\n", VendorRelease(dpy));
    int bit_order = BitmapBitOrder(dpy);
    std::fprintf(out, "bitmap unit: %d, bit order: %d (%s), padding: %d\n", BitmapUnit(dpy), bit_order,
                 order_name(bit_order, buf, sizeof buf), BitmapPad(dpy));
    int byte_order = ImageByteOrder(dpy);
    std::fprintf(out, "image byte order: %d (%s)\n", byte_order, order_name(byte_order, buf, sizeof buf));

    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(dpy, &count);
    std::fprintf(out, "number of supported pixmap formats:    %d\n", count);
    // The list is null when Xlib could not get it, so the heading appears just when there are rows
    // to follow.
    if (formats != nullptr && count > 0) {
        std::fputs("supported pixmap formats:\n", out);
        for (int i = 0; i < count; ++i)
            std::fprintf(out, "    depth %d, bits_per_pixel %d, scanline_pad %d\n", formats[i].depth,
                         formats[i].bits_per_pixel, formats[i].scanline_pad);
    }
    if (formats != nullptr)
        XFree(formats);

    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(dpy, &min_keycode, &max_keycode);
    std::fprintf(out, "keycode range:    minimum %d, maximum %d\n", min_keycode, max_keycode);

    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    std::fputs("focus:  ", out);
    // PointerRoot and None are special values, not window ids, and have to be sorted out before
    // the value is printed as a window. The revert setting is shown just for a real window.
    if (focus == PointerRoot) {
        std::fputs("PointerRoot\n", out);
    } else if (focus == None) {
        std::fputs("None\n", out);
    } else {
        std::fprintf(out, "window 0x%lx, revert to ", static_cast<unsigned long>(focus));
        switch (revert) {
        case RevertToParent: std::fputs("Parent\n", out); break;
        case RevertToPointerRoot: std::fputs("PointerRoot\n", out); break;
        case RevertToNone: std::fputs("None\n", out); break;
        default: std::fprintf(out, "%d\n", revert); break;
        }
    }
    std::fprintf(out, "default screen number:    %d\n", DefaultScreen(dpy));
    std::fprintf(out, "number of screens:    %d\n", ScreenCount(dpy));
}

void write_visual_info(FILE *out, const XVisualInfo &v) {
    char buf[40];
    std::fputs("  visual:\n", out);
    std::fprintf(out, "    visual id:    0x%lx\n", static_cast<unsigned long>(v.visualid));
    std::fprintf(out, "    class:    %s\n", visual_class_name(v.c_class, buf, sizeof buf));
    std::fprintf(out, "    depth:    %d plane%s\n", v.depth, plural(v.depth));
    // For these two classes the size counts the entries of one colour component: a visual with 8
    // bits each for red, green and blue reports 256, not the number of colours.
    if (v.c_class == TrueColor || v.c_class == DirectColor)
        std::fprintf(out, "    available colormap entries:    %d per subfield\n", v.colormap_size);
    else
        std::fprintf(out, "    available colormap entries:    %d\n", v.colormap_size);
    std::fprintf(out, "    red, green, blue masks:    0x%lx, 0x%lx, 0x%lx\n", v.red_mask, v.green_mask, v.blue_mask);
    std::fprintf(out, "    significant bits in color specification:    %d bits\n", v.bits_per_rgb);
}

// The number runs from 0 to ScreenCount - 1; each list obtained from Xlib here is freed within the
// function.
void write_screen_info(FILE *out, Display *dpy, int number) {
    Screen *s = ScreenOfDisplay(dpy, number);
    std::fprintf(out, "\nscreen #%d:\n", number);
    std::fprintf(out, "  dimensions:    %dx%d pixels (%dx%d millimeters)\n", WidthOfScreen(s), HeightOfScreen(s),
                 WidthMMOfScreen(s), HeightMMOfScreen(s));
    std::fprintf(out, "  resolution:    %dx%d dots per inch\n", dots_per_inch(WidthOfScreen(s), WidthMMOfScreen(s)),
                 dots_per_inch(HeightOfScreen(s), HeightMMOfScreen(s)));

    int ndepths = 0;
    int *depths = XListDepths(dpy, number, &ndepths);
    std::fprintf(out, "  depths (%d):    ", ndepths);
    // The separator goes in front of all but the first depth, giving for example "1, 8, 24".
    for (int i = 0; i < ndepths; ++i)
        std::fprintf(out, "%s%d", i > 0 ? ", " : "", depths[i]);
    std::fputc('\n', out);
    if (depths != nullptr)
        XFree(depths);

    std::fprintf(out, "  root window id:    0x%lx\n", static_cast<unsigned long>(RootWindowOfScreen(s)));
    std::fprintf(out, "  depth of root window:    %d plane%s\n", PlanesOfScreen(s), plural(PlanesOfScreen(s)));
    std::fprintf(out, "  number of colormaps:    minimum %d, maximum %d\n", MinCmapsOfScreen(s), MaxCmapsOfScreen(s));
    std::fprintf(out, "  default colormap:    0x%lx\n", static_cast<unsigned long>(DefaultColormapOfScreen(s)));
    std::fprintf(out, "  default number of colormap cells:    %d\n", CellsOfScreen(s));
    std::fprintf(out, "  preallocated pixels:    black %lu, white %lu\n", BlackPixelOfScreen(s), WhitePixelOfScreen(s));
    // Backing store has three possible values; what is neither Always nor WhenMapped is reported
    // as NO.
    const char *backing = DoesBackingStore(s) == Always ? "YES" : DoesBackingStore(s) == WhenMapped ? "WHEN MAPPED" : "NO";
    std::fprintf(out, "  options:    backing-store %s, save-unders %s\n", backing, DoesSaveUnders(s) ? "YES" : "NO");
    unsigned cursor_w = 0, cursor_h = 0;
    // Asks for the largest size the 16-bit fields can hold, and the server answers with the best
    // it can do. Getting the same size back is taken to mean that there is no limit.
    XQueryBestCursor(dpy, RootWindowOfScreen(s), 65535, 65535, &cursor_w, &cursor_h);
    if (cursor_w == 65535 && cursor_h == 65535)
        std::fputs("  largest cursor:    unlimited\n", out);
    else
        std::fprintf(out, "  largest cursor:    %ux%u\n", cursor_w, cursor_h);
    std::fprintf(out, "  current input event mask:    0x%lx\n", static_cast<unsigned long>(EventMaskOfScreen(s)));

    XVisualInfo templ = {};
    templ.screen = number;
    int nvisuals = 0;
    // The mask makes the screen the sole criterion, so the other fields of templ are ignored. If
    // nothing matches, the result is null with a count of 0 and the loop does not run.
    XVisualInfo *visuals = XGetVisualInfo(dpy, VisualScreenMask, &templ, &nvisuals);
    std::fprintf(out, "  number of visuals:    %d\n", nvisuals);
    std::fprintf(out, "  default visual id:  0x%lx\n",
                 static_cast<unsigned long>(XVisualIDFromVisual(DefaultVisualOfScreen(s))));
    for (int i = 0; i < nvisuals; ++i)
        write_visual_info(out, visuals[i]);
    if (visuals != nullptr)
        XFree(visuals);
}

} // namespace

void write_xserver_info(FILE *out, Display *dpy) {
    // Each framing line ends in a blank line of its own.
    std::fputs("========== Xserver properties info begin ==========\n\n", out);
    write_display_info(out, dpy);
    for (int i = 0; i < ScreenCount(dpy); ++i)
        write_screen_info(out, dpy, i);
    std::fputs("========== Xserver properties info end ==========\n\n", out);
}

void print_xserver_info() {
    // Checked first, because the report costs several round trips to the server.
    if (!debugging(DBG_PK))
        return;
    write_xserver_info(stdout, G_display);
    // Flushed so that the report appears at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}
