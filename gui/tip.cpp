// The Tip widget class.
#include "gui/tip.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "gui/default-fonts.h"

namespace {

constexpr int max_tip_widgets = 1024;

// One watched widget and its text. Its address serves as timer data, which is why it also names
// its tip and must not move while a timer runs.
struct tip_widget_info {
    Widget widget;
    // Taken once in TipAddWidget and compared with the window of incoming events, so the widget
    // needs its window before it is added.
    Window window;
    Widget tip;
    Boolean active;
    // An own copy, made in TipAddWidget and freed in destroy.
    char *text;
    short text_len;
};

// The tip's own instance fields. The toolkit fills those named in tip_resources before initialize
// runs; initialize sets the rest.
struct TipPart {
    Pixel foreground;
    XFontSet fontSet;
    int waitPeriod;
    int cancelWaitPeriod;
    tip_widget_info *widgets; // max_tip_widgets records
    int count;
    // Measured once from "1". Height and ascent give the popup its height and baseline; the width
    // of a popup comes from its own text.
    Dimension width, height, ascent;
    GC gc;
    // 0 when none is pending. There is one timer per tip, shared by all its records.
    XtIntervalId timer;
    // The widget whose text is up, null while the tip is down.
    Widget shown;
    Time leave_time;
};

// Xt subclassing: the parts of the superclasses come first, in their order, so that a Widget
// pointer can be read as any of them. The offsets in tip_resources depend on this layout.
struct TipRec {
    CorePart core;
    CompositePart composite;
    ShellPart shell;
    OverrideShellPart override;
    TipPart tip;
};

struct TipClassPart {
    XtPointer extension;
};

struct TipClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ShellClassPart shell_class;
    OverrideShellClassPart override_shell_class;
    TipClassPart tip_class;
};

// Valid for Tip widgets alone; the cast checks nothing.
TipPart &part(Widget w) { return reinterpret_cast<TipRec *>(w)->tip; }

// The default font set, "fixed", made without the toolkit's converter,
// which warns about every character set of the locale the server lacks.
void default_tip_font_set(Widget w, int, XrmValue *value) {
    // Static because the toolkit reads the value through addr after this function has returned.
    static XFontSet font_set;
    font_set = default_font_set(XtDisplay(w));
    value->size = sizeof font_set;
    value->addr = reinterpret_cast<XPointer>(&font_set);
}

// XtRImmediate defaults carry the number in the pointer itself: 800 and 250 are values, not
// addresses. XtRCallProc makes the toolkit call default_tip_font_set when no font set is given.
XtResource tip_resources[] = {
    {const_cast<char *>(XtNforeground), const_cast<char *>(XtCForeground), const_cast<char *>(XtRPixel),
     sizeof(Pixel), offsetof(TipRec, tip.foreground), const_cast<char *>(XtRString),
     const_cast<char *>("black")},
    {const_cast<char *>(XtNfontSet), const_cast<char *>(XtCFontSet), const_cast<char *>(XtRFontSet),
     sizeof(XFontSet), offsetof(TipRec, tip.fontSet), const_cast<char *>(XtRCallProc),
     reinterpret_cast<XtPointer>(default_tip_font_set)},
    {const_cast<char *>("waitPeriod"), const_cast<char *>("WaitPeriod"), const_cast<char *>(XtRInt), sizeof(int),
     offsetof(TipRec, tip.waitPeriod), const_cast<char *>(XtRImmediate), reinterpret_cast<XtPointer>(800)},
    {const_cast<char *>("cancelWaitPeriod"), const_cast<char *>("CancelWaitPeriod"), const_cast<char *>(XtRInt),
     sizeof(int), offsetof(TipRec, tip.cancelWaitPeriod), const_cast<char *>(XtRImmediate),
     reinterpret_cast<XtPointer>(250)},
};

// The living tips: initialize adds, destroy removes. tip_handle_event walks this list, so a tip
// left in it after its end would be read as freed memory.
std::vector<Widget> all_tips;

// XtGetGC hands out a shared, read-only GC. To change a colour, release it and get another, as
// set_values does; do not alter it in place.
void make_gc(Widget w) {
    XGCValues values;
    values.foreground = part(w).foreground;
    values.background = w->core.background_pixel;
    values.fill_style = FillSolid;
    part(w).gc = XtGetGC(w, GCForeground | GCBackground | GCFillStyle, &values);
}

void initialize(Widget, Widget w, ArgList, Cardinal *) {
    TipPart &t = part(w);
    t.count = 0;
    t.gc = nullptr;
    t.timer = 0;
    t.shown = nullptr;
    t.leave_time = 0;
    // Allocated at full size and not grown, because show_tip receives the address of a record and
    // a reallocation would leave that dangling. XtCalloc zeroes the block.
    t.widgets = reinterpret_cast<tip_widget_info *>(XtCalloc(max_tip_widgets, sizeof(tip_widget_info)));
    t.width = t.height = t.ascent = 0;
    // Without a font set (the toolkit has warned) the tip shows nothing.
    if (t.fontSet != nullptr) {
        XRectangle ink, logical;
        XmbTextExtents(t.fontSet, "1", 1, &ink, &logical);
        // logical.y is the top of the box relative to the baseline and so normally negative: -11
        // gives an ascent of 11.
        t.ascent = static_cast<Dimension>(-logical.y);
        t.width = logical.width;
        t.height = logical.height;
    }
    debug_line(DBG_GUI, "baseline: %d, width: %d, height: %d", t.ascent, t.width, t.height);
    make_gc(w);
    all_tips.push_back(w);
}

// The GC depends on just these two colours. Returning False asks for no redisplay, so new colours
// show the next time the tip is drawn.
Boolean set_values(Widget old, Widget, Widget w, ArgList, Cardinal *) {
    if (part(old).foreground != part(w).foreground || old->core.background_pixel != w->core.background_pixel) {
        XtReleaseGC(w, part(w).gc);
        make_gc(w);
    }
    return False;
}

void destroy(Widget w) {
    TipPart &t = part(w);
    // The timer's data points into this widget.
    if (t.timer != 0)
        XtRemoveTimeOut(t.timer);
    t.timer = 0;
    for (int i = 0; i < t.count; ++i)
        XtFree(t.widgets[i].text);
    XtFree(reinterpret_cast<char *>(t.widgets));
    t.widgets = nullptr;
    if (t.gc != nullptr)
        XtReleaseGC(w, t.gc);
    all_tips.erase(std::remove(all_tips.begin(), all_tips.end(), w), all_tips.end());
    // Swapping with an empty vector also returns the storage, which erase keeps.
    if (all_tips.empty())
        std::vector<Widget>().swap(all_tips);
}

// Filled by position, so the entries must keep the order of Xt's class structures. The toolkit
// itself sets class_inited when the class is first used.
TipClassRec tipClassRec = {
    {
        reinterpret_cast<WidgetClass>(&overrideShellClassRec), // superclass
        const_cast<char *>("Tip"),                             // class_name
        sizeof(TipRec),                                        // widget_size
        nullptr,                                               // class_initialize
        nullptr,                                               // class_part_initialize
        False,                                                 // class_inited
        initialize,                                            // initialize
        nullptr,                                               // initialize_hook
        XtInheritRealize,                                      // realize
        nullptr,                                               // actions
        0,                                                     // num_actions
        tip_resources,                                         // resources
        XtNumber(tip_resources),                               // num_resources
        NULLQUARK,                                             // xrm_class
        True,                                                  // compress_motion
        False,                                                 // compress_exposure
        True,                                                  // compress_enterleave
        False,                                                 // visible_interest
        destroy,                                               // destroy
        XtInheritResize,                                       // resize
        XtInheritExpose,                                       // expose
        set_values,                                            // set_values
        nullptr,                                               // set_values_hook
        XtInheritSetValuesAlmost,                              // set_values_almost
        nullptr,                                               // get_values_hook
        XtInheritAcceptFocus,                                  // accept_focus
        XtVersion,                                             // version
        nullptr,                                               // callback_private
        XtInheritTranslations,                                 // tm_table
        XtInheritQueryGeometry,                                // query_geometry
        XtInheritDisplayAccelerator,                           // display_accelerator
        nullptr,                                               // extension
    },
    {XtInheritGeometryManager, XtInheritChangeManaged, XtInheritInsertChild, XtInheritDeleteChild, nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
};

// Compares pointers without reading through them.
bool is_tip(Widget w) { return std::find(all_tips.begin(), all_tips.end(), w) != all_tips.end(); }

// Runs when the wait is over. The pointer may have moved on or the widget been unmanaged
// meanwhile, so everything is checked again before the tip goes up.
void show_tip(XtPointer data, XtIntervalId *) {
    auto *rec = static_cast<tip_widget_info *>(data);
    Widget tip = rec->tip;
    TipPart &t = part(tip);
    // Cleared first, before the early returns: a timer that has fired must not be removed later,
    // and enter_step starts none while this is nonzero.
    t.timer = 0;
    if (!rec->active || !XtIsManaged(rec->widget) || t.fontSet == nullptr)
        return;
    Display *dpy = XtDisplay(tip);
    Window root, child;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen; the coordinates would mean nothing there.
    if (!XQueryPointer(dpy, RootWindowOfScreen(XtScreen(tip)), &root, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask))
        return;
    Position wx = 0, wy = 0;
    XtTranslateCoords(rec->widget, 0, 0, &wx, &wy);
    Dimension ww = 0, wh = 0;
    XtVaGetValues(rec->widget, XtNwidth, &ww, XtNheight, &wh, nullptr);
    if (root_x < wx || root_x > wx + ww || root_y < wy || root_y > wy + wh) {
        debug_line(DBG_GUI, "not really over toolbutton - returning!");
        return;
    }
    XRectangle ink, logical;
    XmbTextExtents(t.fontSet, rec->text, rec->text_len, &ink, &logical);
    // The tip needs a window before it can be configured and drawn into.
    XtRealizeWidget(tip);
    // Placed 20 pixels below the pointer, with a margin of 3 on each side. A text 50 wide in a
    // font of height 14 and ascent 11 gives a 56 by 20 tip with its baseline at 14.
    XtConfigureWidget(tip, static_cast<Position>(root_x), static_cast<Position>(root_y + 20),
                      static_cast<Dimension>(logical.width + 6), static_cast<Dimension>(t.height + 6),
                      tip->core.border_width);
    XtPopup(tip, XtGrabNone);
    t.shown = rec->widget;
    // Drawn after XtPopup, since drawing into a window that is not mapped is lost.
    XmbDrawString(dpy, XtWindow(tip), t.fontSet, t.gc, 3, t.ascent + 3, rec->text, rec->text_len);
}

void enter_step(tip_widget_info *rec, XEvent *event, XtAppContext app) {
    if (!XtIsManaged(rec->widget)) {
        debug_line(DBG_GUI, "Not yet managed!");
        return;
    }
    TipPart &t = part(rec->tip);
    // Crossings caused by grabs have another mode and are ignored. A negative wait period means
    // tips are off; 0 still goes through the timer.
    if (rec->active && t.timer == 0 && event->xcrossing.mode == NotifyNormal && resource.tooltips_wait_period >= 0)
        t.timer = XtAppAddTimeOut(app, static_cast<unsigned long>(resource.tooltips_wait_period), show_tip, rec);
}

// The last case serves LeaveNotify, the one other type that reaches leave_step.
Time event_time(const XEvent *event) {
    switch (event->type) {
    case ButtonPress:
        return event->xbutton.time;
    case MotionNotify:
        return event->xmotion.time;
    default:
        return event->xcrossing.time;
    }
}

// Runs for a button press and for motion as well as for leaving. Moving within the widget
// therefore cancels a pending tip, and the next one needs a new EnterNotify.
void leave_step(tip_widget_info *rec, XEvent *event) {
    TipPart &t = part(rec->tip);
    if (t.timer != 0) {
        debug_line(DBG_EVENT, "removing timeout %ld", static_cast<long>(t.timer));
        XtRemoveTimeOut(t.timer);
        t.timer = 0;
    }
    if (rec->active && t.shown != nullptr) {
        XtPopdown(rec->tip);
        t.shown = nullptr;
        t.leave_time = event_time(event);
    }
}

} // namespace

WidgetClass tipWidgetClass = reinterpret_cast<WidgetClass>(&tipClassRec);

// Registers w with the tip and also sets the program-wide wait period from the tip's resource, so
// the tip added last decides it for all.
void TipAddWidget(Widget tip, Widget w, const char *text) {
    if (XtClass(tip) != tipWidgetClass)
        pemu_internal_error("Wrong class of widget passed to %s", "TipAddWidget");
    TipPart &t = part(tip);
    int d = std::abs(t.waitPeriod);
    // With a positive resource and show_tooltips off, the active period is then negated so that
    // enter_step starts nothing: 800 becomes -800, and 0 becomes -1 because -0 would still count
    // as on. The backup keeps the positive value.
    resource.tooltips_wait_period_bak = resource.tooltips_wait_period = d;
    if (t.waitPeriod < 0)
        resource.show_tooltips = False;
    else if (!resource.show_tooltips)
        resource.tooltips_wait_period = d == 0 ? -1 : -d;
    if (!is_tip(tip))
        return;
    if (t.count >= max_tip_widgets)
        pemu_fatal("Too many tip widgets, cannot add new tip");
    tip_widget_info &rec = t.widgets[t.count++];
    rec.widget = w;
    rec.window = XtWindowOfObject(w);
    rec.tip = tip;
    rec.active = True;
    // text_len is a short, so at most 32767 bytes are measured and drawn, though the copy holds
    // the whole text.
    size_t len = std::min<size_t>(std::strlen(text), SHRT_MAX);
    rec.text = XtNewString(text);
    rec.text_len = static_cast<short>(len);
}

// Has to be given the program's events from outside, as the tip installs no handlers on the
// widgets it watches. It consumes nothing.
void tip_handle_event(XtAppContext app, XEvent *event) {
    if (event->type != ButtonPress && event->type != MotionNotify && event->type != EnterNotify &&
        event->type != LeaveNotify)
        return;
    // A step may destroy nothing, but copy the list: a caller's callback might.
    std::vector<Widget> tips = all_tips;
    for (Widget tip : tips) {
        TipPart &t = part(tip);
        // Goes on after a match, so a widget registered more than once has each of its records
        // served.
        for (int i = 0; i < t.count; ++i) {
            tip_widget_info *rec = &t.widgets[i];
            if (rec->window != event->xany.window)
                continue;
            if (event->type == EnterNotify)
                enter_step(rec, event, app);
            else
                leave_step(rec, event);
        }
    }
}

int tip_widget_count() { return static_cast<int>(all_tips.size()); }
