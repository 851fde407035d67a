// The tool bar's widgets, icons and button sensitivity.
#include "gui/toolbar.h"

#include <X11/Shell.h>
#include <X11/xpm.h>
#include <Xm/Frame.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "gui/action-lists.h"
#include "gui/message-window.h"
#include "gui/statusline.h"
#include "gui/tip.h"
#include "gui/toolbar-description.h"
#include "gui/toolbar-icons.h"
#include "gui/x_util.h"

// Builds the tool bar from its parsed description and keeps the buttons' sensitivity in step with
// the page and the histories. create_toolbar makes the frame and the bar, then adds a widget per
// item; the first button also loads the icon strip, and if that fails the bar is emptied and
// marked unusable. The widgets are kept in file-level variables, so there is one bar, and
// create_toolbar has to run before create_toolbar_tips, which reads the button table. Buttons with
// a navigation action are remembered separately, and the tb_ functions work on those. The toggle
// functions apply the bits of resource.expert_mode and then call this hook if it is set.
void (*toolbar_expert_mode_changed)() = nullptr;

namespace {

// Side of an icon in pixels. Icon n starts at x = 18 * n in the strip, so icon 3 covers columns 54
// to 71.
constexpr int icon_size = 18;

// One widget of the bar, in the order of the description. Spacers are entered too, so that
// drop_buttons can destroy them along with the buttons.
struct button_entry {
    Widget widget = nullptr;
    bool spacer = false;
    std::string tip;
};

std::vector<button_entry> button_table;

Widget frame_widget = nullptr;
Widget bar_widget = nullptr;
// Points to a string literal that toggle_toolbar prints, or is null while the bar is usable.
const char *unusable_reason = nullptr;

// Each of these is null when no button of the bar has the matching action; tb_set_sensitive
// ignores a null widget.
Widget back_button = nullptr, forward_button = nullptr;
Widget first_button = nullptr, last_button = nullptr;
Widget pagehist_back_button = nullptr, pagehist_forward_button = nullptr;
Widget htex_back_button = nullptr, htex_forward_button = nullptr;

// The look of a button before it was flattened, read once from the first one. Crossing events
// switch the shadows between these colours and the background.
bool flat_colours_read = false;
Pixel flat_background = 0, flat_top_shadow = 0, flat_bottom_shadow = 0;

// ---------------------------------------------------------------- the image

struct toolbar_image {
    // Set before the first attempt to load, so a failure is not repeated, nor its error message
    // shown again, for later icons.
    bool tried = false;
    // The window of a shell that is not mapped. It has the depth and visual of G_depth and
    // G_visual, which the pixmaps and GCs made from it must share.
    Drawable drawable = 0;
    Pixel background = 0, foreground = 0, bottom_shadow = 0, top_shadow = 0, highlight = 0;
    Pixmap colour = 0, colour_mask = 0;
    Pixmap mono = 0, mono_mask = 0;
    bool colour_loaded = false, mono_loaded = false;
    // Scratch bitmaps that cut_shape overwrites for each icon, one for the coloured picture and
    // one for the engraved one.
    Pixmap shape = 0, mono_shape = 0; // 1-bit, one icon
    GC shape_gc = nullptr, background_gc = nullptr, bottom_gc = nullptr, top_gc = nullptr, copy_gc = nullptr;
    std::string file; // empty: the built-in strip
};
toolbar_image image;

const char *found_or_null(const std::string &s) { return s.empty() ? "<NULL>" : s.c_str(); }

// Makes what all icons share: the hidden shell's window, the colours of the bar, two scratch
// bitmaps and the GCs. Runs once, from the first make_icon_pixmaps.
void prepare_drawable(Widget bar) {
    Widget shell = XtVaAppCreateShell("pemu", "Pemu", applicationShellWidgetClass, XtDisplay(bar), XtNdepth,
                                      G_depth, XtNvisual, G_visual, XtNcolormap, G_colormap, XtNmappedWhenManaged,
                                      False, nullptr);
    // The shell has no window until it is realised; XtNmappedWhenManaged False keeps that window
    // off the screen.
    XtRealizeWidget(shell);
    image.drawable = XtWindow(shell);
    XtVaGetValues(bar, XmNbackground, &image.background, XmNforeground, &image.foreground, XmNbottomShadowColor,
                  &image.bottom_shadow, XmNtopShadowColor, &image.top_shadow, XmNhighlightColor, &image.highlight,
                  nullptr);
    Display *dpy = XtDisplay(bar);
    image.shape = XCreatePixmap(dpy, image.drawable, icon_size, icon_size, 1);
    image.mono_shape = XCreatePixmap(dpy, image.drawable, icon_size, icon_size, 1);
    XGCValues v = {};
    // Otherwise every XCopyArea with these GCs would send a GraphicsExpose or NoExpose event to
    // the program.
    v.graphics_exposures = False;
    // A GC works only with drawables of the depth it was made for, so the 1-bit shapes need one of
    // their own, made from a bitmap.
    image.shape_gc = XCreateGC(dpy, image.shape, GCGraphicsExposures, &v);
    image.copy_gc = XCreateGC(dpy, image.drawable, GCGraphicsExposures, &v);
    auto colour_gc = [&](Pixel p) {
        XGCValues c = {};
        c.foreground = p;
        c.graphics_exposures = False;
        return XCreateGC(dpy, image.drawable, GCForeground | GCGraphicsExposures, &c);
    };
    image.background_gc = colour_gc(image.background);
    image.bottom_gc = colour_gc(image.bottom_shadow);
    image.top_gc = colour_gc(image.top_shadow);
}

// Looks for the strip through Xt's pixmap path first and through the TeX file search second. With
// no name set, or nothing found, image.file stays empty and load_image takes the built-in strip.
void find_image_file() {
    const char *name = resource.toolbar_pixmap_file;
    if (name == nullptr || *name == '\0')
        return;
    std::string found;
    if (char *path = XtResolvePathname(G_display, "pixmaps", name, nullptr, nullptr, nullptr, 0, nullptr)) {
        found = path;
        XtFree(path);
    }
    debug_line(DBG_GUI, "pixmap file search via XtResolvePathname: %s => %s", name, found_or_null(found));
    if (found.empty()) {
        found = kpse_find_named(name, kpse_kind::other_text);
        debug_line(DBG_GUI, "pixmap file search via kpse_find_file: %s => %s", name, found_or_null(found));
    }
    if (found.empty())
        debug_line(DBG_GUI, "No installed toolbar pixmap found, using built-in pixmap.");
    image.file = found;
}

// One load of the strip, in colour or with the monochrome key.
bool load_image(bool mono, Pixmap *pix, Pixmap *mask) {
    // Xpm declares these names as plain char pointers, hence the writable arrays. A symbol with a
    // null value takes the pixel beside it, so the icons follow the bar's own colours; the value
    // "none" makes that symbol transparent.
    char none[] = "none", icon1[] = "iconColor1", bottom[] = "bottomShadowColor", top[] = "topShadowColor",
         select[] = "selectColor", none_value[] = "none";
    XpmColorSymbol symbols[5] = {
        {none, none_value, 0},
        {icon1, nullptr, image.foreground},
        {bottom, nullptr, image.bottom_shadow},
        {top, nullptr, image.top_shadow},
        {select, nullptr, image.highlight},
    };
    XpmAttributes attrs = {};
    attrs.valuemask = XpmColorSymbols | XpmVisual | XpmColormap | XpmDepth | XpmCloseness;
    attrs.colorsymbols = symbols;
    attrs.numsymbols = 5;
    attrs.visual = G_visual;
    attrs.colormap = G_colormap;
    attrs.depth = static_cast<unsigned>(G_depth);
    // The widest tolerance: when the colormap cannot supply a colour, Xpm may settle for another
    // one instead of failing.
    attrs.closeness = 65535;
    if (mono) {
        attrs.valuemask |= XpmColorKey;
        attrs.color_key = XPM_MONO;
    }
    int rc;
    if (!image.file.empty())
        rc = XpmReadFileToPixmap(G_display, image.drawable, const_cast<char *>(image.file.c_str()), pix, mask,
                                 &attrs);
    else
        rc = XpmCreatePixmapFromData(G_display, image.drawable, const_cast<char **>(toolbar_xpm), pix, mask,
                                     &attrs);
    XpmFreeAttributes(&attrs);
    // Negative codes are Xpm's failures. A positive one means that the image was made but some
    // colour was not matched exactly, which is good enough here.
    if (rc < 0) {
        show_message(globals.widgets.top_level, MSG_ERROR,
                     "Something's wrong with your XPM file - try to load it into an image editor and fix the "
                     "problem.",
                     "Xpm error: %s - switching toolbar off.", XpmGetErrorString(rc));
        return false;
    }
    return true;
}

// The icon's square of mask (all set without a mask) into the 1-bit shape.
void cut_shape(Pixmap mask, Pixmap shape, int icon) {
    // The shape still holds the previous icon. A copy from beyond the mask leaves a pixmap
    // unchanged, so without this clearing the old outline would show up again.
    XSetFunction(G_display, image.shape_gc, GXclear);
    XFillRectangle(G_display, shape, image.shape_gc, 0, 0, icon_size, icon_size);
    XSetFunction(G_display, image.shape_gc, GXcopy);
    if (mask != 0) {
        XCopyArea(G_display, mask, shape, image.shape_gc, icon_size * icon, 0, icon_size, icon_size, 0, 0);
    } else {
        // Xpm gives no mask for an image without transparent pixels, so the whole square counts as
        // icon. The function goes back to GXcopy afterwards because the GC is shared.
        XSetFunction(G_display, image.shape_gc, GXset);
        XFillRectangle(G_display, shape, image.shape_gc, 0, 0, icon_size, icon_size);
        XSetFunction(G_display, image.shape_gc, GXcopy);
    }
}

// A new pixmap has undefined contents. Filling it with the bar's background makes the parts
// outside the icon's shape blend in.
Pixmap new_icon_pixmap() {
    Pixmap p = XCreatePixmap(G_display, image.drawable, icon_size, icon_size, static_cast<unsigned>(G_depth));
    XFillRectangle(G_display, p, image.background_gc, 0, 0, icon_size, icon_size);
    return p;
}

// The normal and the engraved pixmap of icon i.
bool make_icon_pixmaps(Widget bar, int icon, Pixmap *normal, Pixmap *insensitive) {
    if (!image.tried) {
        image.tried = true;
        prepare_drawable(bar);
        find_image_file();
        image.colour_loaded = load_image(false, &image.colour, &image.colour_mask);
        // The monochrome strip is tried only after the colour one has loaded, so a broken file
        // brings up one error message rather than two.
        if (image.colour_loaded)
            image.mono_loaded = load_image(true, &image.mono, &image.mono_mask);
    }
    if (!image.colour_loaded || !image.mono_loaded)
        return false;
    // A square beyond the strip copies nothing: the icon stays blank.
    cut_shape(image.colour_mask, image.shape, icon);
    *normal = new_icon_pixmap();
    // The clip lets through just the pixels set in the shape; the rest of the square keeps its
    // background. The origin is 0, 0 because the shape was already cut to the icon's own square.
    XSetClipMask(G_display, image.copy_gc, image.shape);
    XSetClipOrigin(G_display, image.copy_gc, 0, 0);
    XCopyArea(G_display, image.colour, *normal, image.copy_gc, icon_size * icon, 0, icon_size, icon_size, 0, 0);
    // X leaves open whether a later change to a clip bitmap reaches the GC, so the clip is removed
    // here and set afresh for the next icon.
    XSetClipMask(G_display, image.copy_gc, None);

    cut_shape(image.mono_mask, image.mono_shape, icon);
    *insensitive = new_icon_pixmap();
    // The light copy goes first, one pixel down and to the right, and the dark one is drawn over
    // it. A pixel set at (5, 5) of the shape gives light at (6, 6) and dark at (5, 5), which looks
    // engraved. In the other order the light copy would cover parts of the dark one.
    for (auto [gc, offset] : {std::pair{image.top_gc, 1}, std::pair{image.bottom_gc, 0}}) {
        XSetFillStyle(G_display, gc, FillStippled);
        XSetStipple(G_display, gc, image.mono_shape);
        // The stipple origin moves with the rectangle, otherwise the pattern would stay in place
        // and just lose its first row and column.
        XSetTSOrigin(G_display, gc, offset, offset);
        XFillRectangle(G_display, *insensitive, gc, offset, offset, icon_size - offset, icon_size - offset);
        XSetFillStyle(G_display, gc, FillSolid);
    }
    return true;
}

// ---------------------------------------------------------------- buttons

struct button_state {
    // What crossing_handler needs to know of one button; raised is true while the handler has
    // given it its shadows.
    std::string help;
    bool raised = false;
};

void set_shadows(Widget w, Pixel top, Pixel bottom) {
    XtVaSetValues(w, XmNtopShadowColor, top, XmNbottomShadowColor, bottom, nullptr);
}

// On entry, gives a flat button its shadows and may print its help in the status line; on leaving,
// flattens it again. With toolbar_buttons_raised set the shadows are left alone, and only the help
// remains.
void crossing_handler(Widget w, XtPointer data, XEvent *event, Boolean *) {
    auto *state = static_cast<button_state *>(data);
    if (event->type == EnterNotify) {
        if (!resource.toolbar_buttons_raised) {
            set_shadows(w, flat_top_shadow, flat_bottom_shadow);
            state->raised = true;
        }
        if (resource.tooltips_in_statusline && !state->help.empty())
            statusline_print(5, "%s", state->help.c_str());
    } else if (event->type == LeaveNotify && !resource.toolbar_buttons_raised && state->raised) {
        set_shadows(w, flat_background, flat_background);
        state->raised = false;
    }
}

// The event handlers hold pointers to these states. Each one is allocated on its own so that its
// address survives growth of the vector, and drop_buttons leaves them in place.
std::vector<std::unique_ptr<button_state>> button_states;

// goto-page without a page, or with "e", goes to the last one.
bool goes_to_last_page(const compiled_action *list) {
    if (!action_list_starts_with(list, "goto-page"))
        return false;
    const char *page = action_lists.first_param != nullptr ? action_lists.first_param(list) : nullptr;
    return page == nullptr || std::strcmp(page, "e") == 0;
}

// Notes w under the navigation action that its list starts with. Other lists, such as a goto-page
// with parameter 7, match nothing and leave the button sensitive for good.
void remember_button(Widget w, const compiled_action *list) {
    if (action_list_starts_with(list, "goto-page", "1"))
        first_button = w;
    else if (goes_to_last_page(list))
        last_button = w;
    else if (action_list_starts_with(list, "back-page", "1"))
        back_button = w;
    else if (action_list_starts_with(list, "forward-page", "1"))
        forward_button = w;
    else if (action_list_starts_with(list, "pagehistory-back"))
        pagehist_back_button = w;
    else if (action_list_starts_with(list, "pagehistory-forward"))
        pagehist_forward_button = w;
    else if (action_list_starts_with(list, "htex-back"))
        htex_back_button = w;
    else if (action_list_starts_with(list, "htex-forward"))
        htex_forward_button = w;
    else
        return;
    // The history buttons start insensitive, until the tb_set_ functions report somewhere to go.
    // The page buttons wait for tb_check_navigation_sensitivity instead.
    if (w == pagehist_back_button || w == pagehist_forward_button || w == htex_back_button ||
        w == htex_forward_button)
        XtSetSensitive(w, False);
}

// Returns false only when the icon strip could not be loaded, and then before any widget is made,
// so a failed call leaves nothing of its own to undo.
bool add_button(Widget bar, const toolbar_item &item) {
    Pixmap normal = 0, insensitive = 0;
    if (!make_icon_pixmaps(bar, item.icon, &normal, &insensitive))
        return false;
    Widget w = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, bar, XmNlabelType, XmPIXMAP,
                                       XmNlabelPixmap, normal, XmNlabelInsensitivePixmap, insensitive,
                                       XmNhighlightOnEnter, True, XmNsensitive, True, nullptr);
    if (!resource.toolbar_buttons_raised) {
        // This must come before set_shadows below: once a button is flat, its shadow colours equal
        // the background and the real ones could no longer be read from it.
        if (!flat_colours_read) {
            XtVaGetValues(w, XmNbackground, &flat_background, XmNtopShadowColor, &flat_top_shadow,
                          XmNbottomShadowColor, &flat_bottom_shadow, nullptr);
            flat_colours_read = true;
        }
        set_shadows(w, flat_background, flat_background);
    }
    button_table.push_back({w, false, item.tip});
    // A button without an action keeps its icon but gets no callback and is not remembered. The
    // callback holds the bare pointer, so the compiled list must live as long as the button.
    if (item.action != nullptr) {
        remember_button(w, item.action);
        if (action_lists.run != nullptr)
            XtAddCallback(w, XmNactivateCallback, action_lists.run, item.action);
    }
    button_states.push_back(std::make_unique<button_state>());
    button_states.back()->help = item.help;
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask, False, crossing_handler, button_states.back().get());
    return true;
}

// A gap is a separator that draws no line, just as wide as the description asks.
void add_spacer(Widget bar, int width) {
    Widget w = XtVaCreateManagedWidget("toolbarSeparator", xmSeparatorWidgetClass, bar, XmNorientation, XmVERTICAL,
                                       XmNseparatorType, XmNO_LINE, XmNwidth, static_cast<Dimension>(width),
                                       nullptr);
    button_table.push_back({w, true, {}});
}

void drop_buttons() {
    for (button_entry &e : button_table)
        XtDestroyWidget(e.widget);
    button_table.clear();
    // Nulling these turns later tb_ calls into no-ops; otherwise they would reach destroyed
    // widgets.
    back_button = forward_button = first_button = last_button = nullptr;
    pagehist_back_button = pagehist_forward_button = htex_back_button = htex_forward_button = nullptr;
}

void expert_mode_menus() {
    if (toolbar_expert_mode_changed != nullptr)
        toolbar_expert_mode_changed();
}

// A hidden bar follows too, so that it is current when shown again.
bool bar_exists() { return bar_widget != nullptr; }

void set_if_bar(Widget w, Boolean sensitive) {
    if (bar_exists())
        tb_set_sensitive(w, sensitive);
}

} // namespace

// Returns the bar even when it is unusable; callers can tell by resource.toolbar_unusable. The
// frame is created unmanaged, so nothing shows until it is managed, as toggle_toolbar does. A null
// top attaches it to the form's upper edge.
Widget create_toolbar(Widget parent, Widget top) {
    resource.toolbar_unusable = False;
    unusable_reason = nullptr;
    frame_widget = XtVaCreateWidget("toolBarFrame", xmFrameWidgetClass, parent, XmNshadowType, XmSHADOW_OUT,
                                    XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                    XmNtopAttachment, top != nullptr ? XmATTACH_WIDGET : XmATTACH_FORM,
                                    XmNtopWidget, top, nullptr);
    bar_widget = XtVaCreateManagedWidget(
        "toolBar", xmRowColumnWidgetClass, frame_widget, XmNchildType, XmFRAME_WORKAREA_CHILD, XmNrowColumnType,
        XmWORK_AREA, XmNorientation, XmHORIZONTAL, XmNtraversalOn, False, XmNisHomogeneous, False, XmNpacking,
        XmPACK_TIGHT, XmNspacing, 0, XmNadjustLast, True, nullptr);

    // A resource that is not set reads as empty text and so disables the bar below.
    const char *text = resource.toolbar_translations != nullptr ? resource.toolbar_translations : "";
    toolbar_description desc = parse_toolbar_description(
        text, action_lists.compile != nullptr ? action_lists.compile : [](const char *) -> compiled_action * {
            return nullptr;
        });
    if (!desc.has_lines) {
        // Nothing to show: the bar stays off, as if the user had hidden it.
        resource.toolbar_unusable = True;
        // Clears the tool bar's bit and leaves the other expert mode bits as they are.
        resource.expert_mode &= ~XPRT_SHOW_TOOLBAR;
        unusable_reason = "The toolbarTranslations resource is empty; toolbar is disabled.";
        return bar_widget;
    }
    for (const toolbar_item &item : desc.items) {
        if (item.spacer) {
            add_spacer(bar_widget, item.width);
        } else if (!add_button(bar_widget, item)) {
            // The strip is loaded once for all icons, so a failure shows at the first button and
            // the table holds at most spacers. The widgets go before their action lists are
            // released, since callbacks keep pointers to those lists.
            drop_buttons();
            resource.toolbar_unusable = True;
            unusable_reason = "Error creating the toolbar pixmaps - toolbar is disabled.";
            // No button is left to run a list.
            if (action_lists.release != nullptr)
                for (toolbar_item &i : desc.items)
                    action_lists.release(i.action);
            break;
        }
    }
    return bar_widget;
}

Widget toolbar_frame() { return frame_widget; }

// Makes one tip shell for the whole bar and registers the buttons that have a tip text. An
// unusable bar gets no shell at all.
void create_toolbar_tips(Widget parent) {
    if (resource.toolbar_unusable)
        return;
    // A hidden bar gets its windows now, for the tips to know them.
    if (frame_widget != nullptr && XtIsRealized(XtParent(frame_widget)))
        XtRealizeWidget(frame_widget);
    // The size of 1 by 1 is a placeholder: Xt refuses to realise a shell of zero width or height.
    Widget tip = XtVaCreatePopupShell("tipShell", tipWidgetClass, parent, XtNwidth, 1, XtNheight, 1, nullptr);
    for (const button_entry &e : button_table)
        if (!e.spacer && !e.tip.empty())
            TipAddWidget(tip, e.widget, e.tip.c_str());
}

// Applies the tool bar bit of resource.expert_mode, which the caller has already changed. If the
// bar is unusable it prints the reason instead and leaves the menus alone.
void toggle_toolbar() {
    if (resource.toolbar_unusable) {
        statusline_print(30, "%s", unusable_reason != nullptr ? unusable_reason : "Toolbar is disabled.");
        return;
    }
    if (frame_widget == nullptr)
        return;
    set_managed(frame_widget, resource.expert_mode & XPRT_SHOW_TOOLBAR);
    expert_mode_menus();
}

// Shows or hides both scroll bars by the expert mode bit. The menus are updated even when there is
// no scrolled window yet.
void toggle_scrollbars() {
    Widget sw = globals.widgets.scrolled_win;
    if (sw != nullptr) {
        for (const char *name : {"HorScrollBar", "VertScrollBar"})
            set_managed(XtNameToWidget(sw, name), resource.expert_mode & XPRT_SHOW_SCROLLBARS);
    }
    expert_mode_menus();
}

void tb_set_sensitive(Widget w, Boolean sensitive) {
    if (w == nullptr)
        return;
    XtSetSensitive(w, sensitive);
    // A button disabled under the pointer would otherwise keep its raised look. Enabling does not
    // raise it; that waits for the next time the pointer enters.
    if (!sensitive && !resource.toolbar_buttons_raised) {
        // Without a window there is nothing on the screen to flatten or to sync; the new
        // sensitivity has been set all the same.
        if (XtWindow(w) == 0)
            return;
        set_shadows(w, flat_background, flat_background);
    }
    // Waits until the server has handled the change, so the button looks right even if long work
    // follows. False keeps the queued events.
    XSync(XtDisplay(w), False);
}

// Pages count from 0. With 10 pages, page 0 disables back and first, and page 9 disables forward
// and last; a single page disables all four.
void tb_check_navigation_sensitivity(int page) {
    if (!bar_exists())
        return;
    tb_set_sensitive(forward_button, page < total_pages - 1);
    tb_set_sensitive(last_button, page < total_pages - 1);
    tb_set_sensitive(back_button, page > 0);
    tb_set_sensitive(first_button, page > 0);
}

// The history code calls these whenever there is or is no longer an entry to go to; before the bar
// exists they do nothing.
void tb_set_htex_back_sensitivity(Boolean s) { set_if_bar(htex_back_button, s); }
void tb_set_htex_forward_sensitivity(Boolean s) { set_if_bar(htex_forward_button, s); }
void tb_set_pagehist_back_sensitivity(Boolean s) { set_if_bar(pagehist_back_button, s); }
void tb_set_pagehist_forward_sensitivity(Boolean s) { set_if_bar(pagehist_forward_button, s); }
