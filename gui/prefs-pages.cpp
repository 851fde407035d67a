// The preferences pages besides Appearance. Every control changes its
// setting at once and records it in the dialog's pending database.
#include "gui/prefs-pages.h"

#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/x-target.h"
#include "gui/color-chooser.h"
#include "gui/message-window.h"
#include "gui/prefs-dialog.h"
#include "gui/prefs-widgets.h"
#include "gui/statusline.h"
#include "gui/topic-window.h"
#include "gui/x_util.h"
#include "services/preferences.h"

namespace {

// The label is the menu text and also the widget name of the menu item; the name is what goes into
// the paper resource, without the "r" that marks landscape.
struct paper_row {
    const char *label;
    const char *name;
};
// No name here is a prefix of another and none ends in "r". paper_row_of relies on the first and
// paper_is_landscape on the second, so a new row has to keep both. The order is the order of the
// menu.
const paper_row paper_table[] = {
    {"US (Letter)", "us"}, {"Tabloid", "tabloid"}, {"Legal", "legal"}, {"A0", "a0"},
    {"A1", "a1"},          {"A2", "a2"},           {"A3", "a3"},       {"A4", "a4"},
    {"A5", "a5"},          {"B5", "b5"},           {"B6", "b6"},       {"B7", "b7"},
};
constexpr int PAPER_ROWS = sizeof paper_table / sizeof paper_table[0];

// Values the dialog gave resources whose strings it owns.
std::string paper_value;
std::string browser_value;
std::string editor_value;

// Filled once by make_lists and then extended by prompt_ok_cb, which puts a new command in front.
// The stored list resource is written from these vectors, not from the menu entries.
std::vector<std::string> browser_list;
std::vector<std::string> editor_list;
bool lists_made = false;

prefs_choice *choice_of(topic_info *info) { return info ? static_cast<prefs_choice *>(info->data) : nullptr; }

// Hands out the address of the database handle, not the handle: the handle is null until something
// is pending, and a writer must be able to put a new one in its place. Without a topic or its user
// data the result is null.
XrmDatabase *pending_db(topic_info *info) {
    prefs_choice *prefs = choice_of(info);
    return prefs ? &prefs->db : nullptr;
}

// Works for widgets whose XmNuserData holds the topic, such as the entries of the command menus.
// Number fields, Apply buttons and colour buttons keep something else there, so calling this on
// them would cast the wrong pointer.
topic_info *topic_of(Widget w) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    return static_cast<topic_info *>(data);
}

// Set by each create function before it builds its controls. The toggles and number fields have no
// room for the topic in their own data, so their callbacks reach the pending database through this
// pointer.
topic_info *page_topic = nullptr; // the dialog's, for the callbacks of its pages

Widget make_toggle(Widget parent, const char *label, bool state, XtCallbackProc cb, XtPointer data) {
    return prefs_toggle(parent, label, label, state, cb, data);
}

// Makes a text field four columns wide whose callback runs on Return. The same callback can serve
// an Apply button, because both widgets name the field in XmNuserData.
Widget number_field(Widget parent, const char *name, int value, XtCallbackProc cb) {
    Widget field = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, 4, nullptr);
    prefs_set_field_int(field, value);
    // Return is bound to the activate action explicitly, so that it runs the callback even if
    // other translations give the key another meaning.
    XtOverrideTranslations(field, XtParseTranslationTable("<Key>Return:activate()"));
    // The field points to itself, so field_of gives the right widget whether the callback was
    // started from the field or from its Apply button.
    XtVaSetValues(field, XmNuserData, field, nullptr);
    XtAddCallback(field, XmNactivateCallback, cb, nullptr);
    return field;
}

// The button carries the field in XmNuserData, so the field must exist first. Pressing it runs the
// callback with the button as widget, and the callback gets the text through field_of.
Widget apply_button(Widget parent, Widget field, XtCallbackProc cb) {
    XmString text = XmStringCreateLocalized(const_cast<char *>("Apply"));
    Widget b = XtVaCreateManagedWidget("Apply", xmPushButtonWidgetClass, parent, XmNlabelString, text, XmNuserData,
                                       field, nullptr);
    XmStringFree(text);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

// Expects a number field or its Apply button; other widgets hold different data in XmNuserData and
// the cast would be wrong.
Widget field_of(Widget w) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    return static_cast<Widget>(data);
}

// ------------------------------------------------------------ colour buttons

color_button_info *button_info(Widget button) {
    XtPointer data = nullptr;
    XtVaGetValues(button, XmNuserData, &data, nullptr);
    return static_cast<color_button_info *>(data);
}

// Made at the first drawing and kept for all colour buttons after that, since the black outline
// does not depend on the colour shown.
GC outline_gc = nullptr;

// Paints the sample inside the button's borders. With highlight and shadow of 2 each, off is 8, so
// a button of 42 by 28 gets a filled area of 26 by 12 and an outline one pixel outside it.
void draw_color_button(Widget w, color_button_info *info) {
    // Before it is realized the widget has no window to draw into. Nothing is lost: the expose
    // callback draws the colour from the record once the window appears.
    if (!XtIsRealized(w))
        return;
    Dimension highlight = 0, shadow = 0, width = 0, height = 0;
    XtVaGetValues(w, XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow, XmNwidth, &width, XmNheight,
                  &height, nullptr);
    int off = highlight + shadow + 4;
    // The sizes are computed as signed ints, so a button smaller than its borders gives a negative
    // number and is left undrawn. Cast to unsigned first, it would become a huge rectangle.
    int inner_w = width - 2 * off, inner_h = height - 2 * off;
    if (inner_w <= 0 || inner_h <= 0)
        return;
    XGCValues values;
    values.function = GXcopy;
    values.foreground = info->pixel;
    // XtGetGC returns a shared, read-only GC, which suits a colour that changes: it is released
    // right after use and must not be modified.
    GC fill = XtGetGC(w, GCFunction | GCForeground, &values);
    XFillRectangle(XtDisplay(w), XtWindow(w), fill, off, off, static_cast<unsigned>(inner_w),
                   static_cast<unsigned>(inner_h));
    XtReleaseGC(w, fill);
    if (outline_gc == nullptr) {
        values.foreground = BlackPixelOfScreen(XtScreen(w));
        outline_gc = XCreateGC(XtDisplay(w), XtWindow(w), GCFunction | GCForeground, &values);
    }
    // XDrawRectangle covers one pixel more than the width and height it is given. Starting at off
    // - 1 with inner_w + 1 therefore puts the line just outside the fill on all four sides.
    XDrawRectangle(XtDisplay(w), XtWindow(w), outline_gc, off - 1, off - 1, static_cast<unsigned>(inner_w + 1),
                   static_cast<unsigned>(inner_h + 1));
}

// A repaint only paints: link colours are applied when they change.
void redraw_or_push_cb(Widget w, XtPointer, XtPointer call_data) {
    auto *cbs = static_cast<XmDrawnButtonCallbackStruct *>(call_data);
    color_button_info *info = button_info(w);
    if (cbs == nullptr || info == nullptr) {
        pemu_warning("cinfo mustn't be NULL in redraw_or_push_cb!");
        return;
    }
    // One callback is registered for activation, exposure and resizing, and the reason tells them
    // apart. A resize matches neither branch and draws nothing here.
    if (cbs->reason == XmCR_EXPOSE) {
        draw_color_button(w, info);
    } else if (cbs->reason == XmCR_ACTIVATE) {
        // The record is handed to the colour dialog, so it has to name the button that was pressed
        // before the dialog opens.
        info->widget = w;
        popup_color_dialog(globals.widgets.top_level, info);
    }
}

// The two widget names are the only mark of a link button. They must match those given in
// make_colors_form, or a new link colour would be shown on the button but not applied.
bool is_link_button(Widget w) {
    return std::strcmp(XtName(w), "unvisited_links_button") == 0 ||
           std::strcmp(XtName(w), "visited_links_button") == 0;
}

// ------------------------------------------------------------ Fonts and Colors

void colorspecial_toggle_cb(Widget, XtPointer, XtPointer) {
    // The procedure does the switching if one is installed; otherwise the flag is flipped here.
    // The resource is stored afterwards, so that the pending line holds the new value and not the
    // old one.
    if (prefs_procs.toggle_color_specials)
        prefs_procs.toggle_color_specials(false);
    else
        resource.use_color = !resource.use_color;
    store_preference(pending_db(page_topic), "color", "%s", true_false(resource.use_color));
}

// Only the lowest bit of the link style stands for underlining, and the other bits are kept: style
// 2 becomes 3 when the toggle is set and goes back to 2 when it is cleared.
void underline_toggle_cb(Widget w, XtPointer, XtPointer) {
    if (XmToggleButtonGetState(w))
        resource.link_style |= 1;
    else
        resource.link_style &= ~1;
    store_preference(pending_db(page_topic), "linkStyle", "%d", resource.link_style);
    // The new style shows only when the page is drawn again, so a redraw is requested through the
    // event flags.
    globals.ev.flags |= EV_NEWPAGE;
    XFlush(XtDisplay(w));
}

// A darkness that is not a number would be taken as 0, which hides the
// glyphs: such text is refused.
void darkness_text_cb(Widget w, XtPointer, XtPointer) {
    Widget field = field_of(w);
    char *text = XmTextFieldGetString(field);
    int n = 0;
    bool ok = parse_whole_int(text, &n);
    if (!ok) {
        XBell(XtDisplay(w), 0);
        statusline_print(10, "Font darkness `%s' is not a number", text);
    }
    // The text is quoted in the message above, so it can be freed only after that, and on both
    // paths.
    XtFree(text);
    if (!ok || !XtIsRealized(w))
        return;
    // The field holds a percentage and the setting a factor: 80 gives a density of 0.8 and is
    // recorded as "0.800000". darkness_percent does the reverse.
    if (prefs_procs.set_density)
        prefs_procs.set_density(n / 100.0, true, false);
    store_preference(pending_db(page_topic), "gamma", "%f", n / 100.0);
}

// Lays out one label and its colour button, below the widget given or at the top of the form if
// that is null. The button is returned so that the next row can be attached under it.
Widget color_row(Widget form, Widget above, const char *label_text, const char *button_name,
                 const char *resource_name, Pixel pixel, topic_info *info) {
    Widget label = prefs_label(form, label_text, label_text);
    Widget button = create_color_button(form, button_name, resource_name, pixel, info);
    XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(button, XmNrightAttachment, XmATTACH_FORM, nullptr);
    for (Widget w : {label, button}) {
        if (above != nullptr)
            XtVaSetValues(w, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
        else
            XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, nullptr);
    }
    // create_color_button leaves the button unmanaged, so it is managed here, after its
    // attachments are set, and the form does not lay it out twice.
    XtManageChild(button);
    adjust_heights({label, button});
    return button;
}

// The pixel starts at 0, so a name for which the conversion stores nothing gives pixel 0 and not
// an undefined value.
Pixel pixel_of_name(const char *name) {
    Pixel pixel = 0;
    str_to_pixel(globals.widgets.top_level, name, &pixel);
    return pixel;
}

Widget make_colors_form(Widget parent, topic_info *info) {
    Widget form = XtVaCreateWidget("colors_form", xmFormWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget text_bg = prefs_frame(form, "text_bg_frame", "Text Color");
    // The right edge sits at position 50, the middle of a form with the default fraction base of
    // 100. The links frame is attached to this one and takes the other half, so this frame must be
    // made first.
    XtVaSetValues(text_bg, XmNmarginWidth, 10, XmNmarginHeight, 10, XmNtopAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_POSITION, XmNrightPosition, 50, XmNrightOffset, 10, nullptr);
    Widget fg_form = XtVaCreateManagedWidget("fg_form", xmFormWidgetClass, text_bg, XmNverticalSpacing, 2, nullptr);
    Widget fg = color_row(fg_form, nullptr, "Text:", "fg_button", "foreground", resource.fore_Pixel, info);
    Widget bg = color_row(fg_form, fg, "Background:", "bg_button", "background", resource.back_Pixel, info);
    Widget doc = make_toggle(fg_form, "Use Document Colors", resource.use_color, colorspecial_toggle_cb, nullptr);
    XtVaSetValues(doc, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, bg, XmNleftAttachment, XmATTACH_FORM,
                  nullptr);
    XtManageChild(text_bg);

    Widget links = prefs_frame(form, "links_frame", "Hyperlinks");
    XtVaSetValues(links, XmNmarginWidth, 10, XmNmarginHeight, 10, XmNtopAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, text_bg, XmNleftOffset, 10, nullptr);
    Widget links_form = XtVaCreateManagedWidget("links_form", xmFormWidgetClass, links, XmNverticalSpacing, 2,
                                                nullptr);
    // The resource holds the link colour as a name while the button needs a pixel, hence the
    // conversion. The text colours above already exist as pixels.
    Widget unvisited = color_row(links_form, nullptr, "Unvisited Links:", "unvisited_links_button", "linkColor",
                                 pixel_of_name(resource.link_color), info);
    Widget visited = color_row(links_form, unvisited, "Visited Links:", "visited_links_button", "visitedLinkColor",
                               pixel_of_name(resource.visited_link_color), info);
    Widget underlined = make_toggle(links_form, "Underlined", (resource.link_style & 1) != 0,
                                    underline_toggle_cb, nullptr);
    XtVaSetValues(underlined, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, visited, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(links);
    // The form is managed last, when its frames and their contents are in place, so that its
    // geometry is worked out once for the complete set.
    XtManageChild(form);
    return form;
}

Widget make_highlight_frame(Widget parent, Widget above, topic_info *info) {
    Widget frame = prefs_frame(parent, "other_colors_frame", "Highlight Color");
    XtVaSetValues(frame, XmNmarginWidth, 10, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget form = XtVaCreateManagedWidget("other_colors_form", xmFormWidgetClass, frame, XmNverticalSpacing, 2,
                                          nullptr);
    Widget label = prefs_label(form, "Color of page border, rulers and bounding boxes.",
                              "Color of page border, rulers and bounding boxes.");
    XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, XmNbottomOffset, 10, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    Widget button = create_color_button(form, "hl_button", "highlight", resource.hl_Pixel, info);
    XtVaSetValues(button, XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(button);
    XtManageChild(frame);
    return frame;
}

// Adding 0.5 rounds to the nearest percent. The cast alone cuts off the fraction, so a product of
// 28.9999 would be shown as 28 where 29 is meant.
int darkness_percent() { return static_cast<int>(resource.gamma * 100 + 0.5); }

Widget make_darkness_form(Widget parent, Widget above) {
    Widget form = XtVaCreateWidget("darkness_form", xmFormWidgetClass, parent, XmNhorizontalSpacing, 10,
                                   XmNverticalSpacing, 10, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget label = prefs_label(form, "Font Darkness: ", "Font Darkness: ");
    XtVaSetValues(label, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, nullptr);
    Widget field = number_field(form, "darkness_text", darkness_percent(), darkness_text_cb);
    XtVaSetValues(field, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label,
                  nullptr);
    // The field and the button share one callback, so Return and Apply do the same thing.
    Widget apply = apply_button(form, field, darkness_text_cb);
    XtVaSetValues(apply, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, field,
                  nullptr);
    adjust_heights({label, field, apply});
    XtManageChild(form);
    return form;
}

// ------------------------------------------------------------ Page Size

void remember_window_size_cb(Widget, XtPointer, XtPointer) {
    resource.remember_window_size = !resource.remember_window_size;
    store_preference(pending_db(page_topic), "rememberWindowSize", "%s", true_false(resource.remember_window_size));
}

// More lenient than parse_whole_int: text after the digits is ignored, so "8x" gives 8, and text
// without digits gives 0. Values beyond int are clamped and not wrapped, which keeps a huge number
// above the caller's upper limit.
int read_decimal(const char *text) {
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

void set_shrinkfactor_cb(Widget w, XtPointer, XtPointer) {
    Widget field = field_of(w);
    pemu_assert(field != nullptr, "Expected text field in XmNuserData, set_shrinkfactor_cb()");
    char *text = XmTextFieldGetString(field);
    int v = read_decimal(text);
    XtFree(text);
    if (!XtIsRealized(w))
        return;
    // Accepted are 1 to 100, both included. Text that is not a number arrives as 0 and so gets the
    // message about the minimum. A refused value changes neither the setting nor the pending
    // database.
    if (v > 100) {
        statusline_print(10, "Shrink factor larger than maximum 100");
    } else if (v < 1) {
        statusline_print(10, "Shrink factor smaller than minimum 1");
    } else {
        if (prefs_procs.set_shrink_factor)
            prefs_procs.set_shrink_factor(v, false);
        store_preference(pending_db(page_topic), "shrinkFactor", "%d", v);
    }
}

// The resource is a plain char pointer into paper_value. Assigning to the string may move its
// buffer, so the pointer has to be set again after each assignment; other code must not keep the
// old one.
void set_paper(const std::string &value) {
    paper_value = value;
    resource.paper = paper_value.data();
    store_preference(pending_db(page_topic), "paper", "%s", paper_value.c_str());
}

// Changes the size and keeps the orientation: with "a4r" in force, choosing A5 gives "a5r". The
// orientation is read from the old value, so this must come before set_paper replaces it.
void paper_select_cb(Widget w, XtPointer, XtPointer) {
    bool landscape = paper_is_landscape(resource.paper, false);
    std::string label = label_text(w);
    for (const paper_row &row : paper_table) {
        // The menu item is recognised by its label text, so the labels in paper_table must be
        // unique and must be shown unchanged.
        if (label == row.label) {
            set_paper(std::string(row.name) + (landscape ? "r" : ""));
            return;
        }
    }
    pemu_error("choice`%s' not found in list!", label.c_str());
}

// Makes the two toggles act as a pair and rebuilds the paper name from its row. With "a4" in
// force, pressing Landscape gives "a4r"; pressing Portrait after that gives "a4" again.
void orientation_select_cb(Widget w, XtPointer, XtPointer) {
    // The row is found by prefix, so an "r" at the end of the present value does not matter here.
    // A paper without a row has no base name to build on, and the choice is refused.
    int row = paper_row_of(resource.paper);
    if (row < 0) {
        pemu_error("paper resource `%s' not found in list!", resource.paper ? resource.paper : "");
        return;
    }
    Widget parent = XtParent(w);
    Widget portrait = XtNameToWidget(parent, "Portrait");
    Widget landscape_button = XtNameToWidget(parent, "Landscape");
    if (portrait == nullptr || landscape_button == nullptr)
        return;
    // Motif has already switched the pressed toggle when the callback runs, so its state is the
    // user's wish and the other one follows. Pressing Portrait while it is set clears it and thus
    // selects Landscape.
    bool landscape = w == portrait ? !XmToggleButtonGetState(portrait) : XmToggleButtonGetState(landscape_button);
    // The last argument is False so that setting the state does not call the callbacks; with True
    // this function would be entered again from within itself.
    XmToggleButtonSetState(portrait, !landscape, False);
    XmToggleButtonSetState(landscape_button, landscape, False);
    set_paper(std::string(paper_table[row].name) + (landscape ? "r" : ""));
}

Widget make_geometry_frame(Widget parent) {
    Widget frame = prefs_frame(parent, "geometry_frame", "Window Size and Shrink Factor");
    XtVaSetValues(frame, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    Widget rowcol = XtVaCreateManagedWidget("geometry_rowcol", xmRowColumnWidgetClass, frame, nullptr);
    make_toggle(rowcol, "Remember current window size", resource.remember_window_size, remember_window_size_cb,
                nullptr);
    Widget form = XtVaCreateWidget("shrink_form", xmFormWidgetClass, rowcol, nullptr);
    Widget label = prefs_label(form, "Default Shrink Factor: ", "Default Shrink Factor: ");
    XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
    Widget field = number_field(form, "shrink_text", resource.shrink_factor, set_shrinkfactor_cb);
    XtVaSetValues(field, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label, XmNtopAttachment,
                  XmATTACH_FORM, nullptr);
    Widget apply = apply_button(form, field, set_shrinkfactor_cb);
    XtVaSetValues(apply, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, field, XmNleftOffset, 10,
                  XmNtopAttachment, XmATTACH_FORM, nullptr);
    adjust_heights({label, field, apply});
    XtManageChild(form);
    XtManageChild(frame);
    return frame;
}

Widget make_paper_frame(Widget parent, Widget above) {
    Widget frame = prefs_frame(parent, "paper_frame", "Default Paper Size");
    XtVaSetValues(frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget rowcol = XtVaCreateManagedWidget("papersize_rowcol", xmRowColumnWidgetClass, frame, nullptr);
    Widget form = XtVaCreateWidget("paper_form", xmFormWidgetClass, rowcol, nullptr);
    Widget menu = XmCreatePulldownMenu(form, const_cast<char *>("papersize_menu"), nullptr, 0);
    int shown = paper_row_of(resource.paper);
    // Stays null if the paper in force is not in the table. The option menu is then made without
    // XmNmenuHistory, and Motif picks the entry it shows.
    Widget shown_item = nullptr;
    for (int i = 0; i < PAPER_ROWS; i++) {
        XmString text = XmStringCreateLocalized(const_cast<char *>(paper_table[i].label));
        // The label serves as widget name too, because sync_paper_menu finds the item by that
        // name.
        Widget item = XtVaCreateManagedWidget(paper_table[i].label, xmPushButtonWidgetClass, menu, XmNlabelString,
                                              text, nullptr);
        XmStringFree(text);
        XtAddCallback(item, XmNactivateCallback, paper_select_cb, nullptr);
        if (i == shown)
            shown_item = item;
    }
    XmString text = XmStringCreateLocalized(const_cast<char *>("Paper Size:"));
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNsubMenuId, menu); n++;
    XtSetArg(args[n], XmNlabelString, text); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    if (shown_item != nullptr) {
        XtSetArg(args[n], XmNmenuHistory, shown_item); n++;
    }
    Widget option = XmCreateOptionMenu(form, const_cast<char *>("papersize_option"), args, n);
    XmStringFree(text);
    XtManageChild(option);
    bool landscape = paper_is_landscape(resource.paper, true);
    Widget portrait = make_toggle(form, "Portrait", !landscape, orientation_select_cb, nullptr);
    Widget landscape_button = make_toggle(form, "Landscape", landscape, orientation_select_cb, nullptr);
    XtVaSetValues(portrait, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, option, XmNleftOffset, 10,
                  XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(landscape_button, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, portrait, XmNleftOffset, 10,
                  XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(form);
    XtManageChild(frame);
    return frame;
}

// ------------------------------------------------------------ Helper Applications

enum class helper_kind { browser, editor };

// The texts and names that differ between the two commands, so that menus and prompts can share
// their code. The combo name is how prefs_widget finds the option menu; resource_name takes the
// chosen command and list_resource the whole list.
struct helper {
    const char *prompt_name;
    const char *title;
    const char *label;
    const char *combo;
    const char *resource_name;
    const char *list_resource;
    const char *help;
};

// The order is fixed by helper_of: browser first, editor second. The prompt names matter as well,
// since prompt_cancel_cb compares the names of the dialog shells derived from them.
const helper helpers[] = {
    {"browser_prompt", "Pemu: Add Browser Command", "Browser Command (optional `%s' is replaced by URL): ",
     "browser_combo", "wwwBrowser", "prefsBrowserList",
     "The browser is used by pemu to browse remote documents. Please enter the name of the browser (i.e. the "
     "executable program) you want to use. The browser command may optionally contain a string `%s' which is "
     "replaced by the current URL. If no `%s' is present, the URL argument is simply appended to the command."},
    {"editor_prompt", "Pemu: Add Editor Command",
     "Editor Command (optional: `%l' = line number, `%f' = file name): ", "editor_combo", "editor",
     "prefsEditorList",
     "The editor is used by reverse search to open the TeX source for a DVI file (see `Help' -> `Source "
     "Specials' for details).Please enter the name of the editor executable you want to use. The editor command "
     "may optionally contain two format strings: `%l' is replaced by the line number in the TeX file, and `%f' "
     "by the file name. (If the format strings are not present, they are appended implicitly.)"},
};

const helper &helper_of(helper_kind kind) { return helpers[kind == helper_kind::browser ? 0 : 1]; }
std::vector<std::string> &list_of(helper_kind kind) {
    return kind == helper_kind::browser ? browser_list : editor_list;
}

// A prompt for a new command, from "Other ..." until its OK or Cancel.
struct prompt_record {
    topic_info *topic;
    Widget item;
    helper_kind kind;
    Widget help = nullptr; // the help popup while it is open
};

// Runs when the help popup is destroyed, so that the record does not keep a widget that is gone
// and the help button can open a new one.
void forget_help_cb(Widget, XtPointer client_data, XtPointer) {
    static_cast<prompt_record *>(client_data)->help = nullptr;
}

// The prompt goes with its help popup, if the user has not closed that.
void close_prompt(Widget box, prompt_record *record) {
    if (record->help != nullptr) {
        // The callback is taken off before the popup is closed. Destruction may finish after this
        // function has returned, and the callback would then write into the deleted record.
        XtRemoveCallback(record->help, XmNdestroyCallback, forget_help_cb, record);
        kill_message_window(record->help);
    }
    prefs_remove_dialog(choice_of(record->topic), box);
    // The box lives on until Xt completes the destruction. With the user data cleared first, a
    // late cancel or help callback finds null and returns instead of using the deleted record.
    XtVaSetValues(box, XmNuserData, nullptr, nullptr);
    delete record;
    // XmCreatePromptDialog puts the box into a dialog shell of its own. Destroying that parent
    // removes both; destroying the box alone would leave the shell behind.
    XtDestroyWidget(XtParent(box));
}

// Declared early because the functions call in a circle: add_item attaches this callback, the
// callback may open a prompt, and the prompt's OK calls add_item.
void item_cb(Widget w, XtPointer client_data, XtPointer);

// A position of 0 or more places the entry there, counted from 0; a negative one leaves the
// placing to the menu, which appends. The entry carries the topic as user data and its menu as
// client data, and item_cb needs both.
Widget add_item(Widget pulldown, const char *label, topic_info *info, int position) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, text); n++;
    XtSetArg(args[n], XmNuserData, info); n++;
    if (position >= 0) {
        XtSetArg(args[n], XmNpositionIndex, position); n++;
    }
    Widget item = XtCreateManagedWidget(label, xmPushButtonWidgetClass, pulldown, args, n);
    XmStringFree(text);
    XtAddCallback(item, XmNactivateCallback, item_cb, pulldown);
    return item;
}

// A menu with any name but "browser_menu" counts as the editor's, so the name must agree with the
// one given in create_helpers_page.
helper_kind kind_of_pulldown(Widget pulldown) {
    return std::strcmp(XtName(pulldown), "browser_menu") == 0 ? helper_kind::browser : helper_kind::editor;
}

// As with the paper, the resource points into a string kept in this file, and the pointer is
// renewed because the assignment may move the buffer. Recording the change is left to the caller.
void set_command(helper_kind kind, const std::string &command) {
    if (kind == helper_kind::browser) {
        browser_value = command;
        resource.browser = browser_value.data();
    } else {
        editor_value = command;
        resource.editor = editor_value.data();
    }
}

prompt_record *record_of(Widget box) {
    XtPointer data = nullptr;
    XtVaGetValues(box, XmNuserData, &data, nullptr);
    return static_cast<prompt_record *>(data);
}

void prompt_ok_cb(Widget box, XtPointer, XtPointer call_data) {
    if (call_data == nullptr || !XtIsRealized(box))
        return;
    prompt_record *record = record_of(box);
    pemu_assert(record != nullptr, "client_data in h_get_input_wrapper mustn't be NULL!");
    char *raw = XmTextGetString(XmSelectionBoxGetChild(box, XmDIALOG_TEXT));
    std::string text = raw ? raw : "";
    XtFree(raw);
    // A blank command is refused with a message and the prompt stays open for another try. That
    // works because open_prompt turns XmNautoUnmanage off.
    if (is_spaces_only(text)) {
        show_message(XtParent(XtParent(box)), MSG_ERROR, nullptr, "Empty input string");
        return;
    }
    const helper &h = helper_of(record->kind);
    std::vector<std::string> &list = list_of(record->kind);
    set_command(record->kind, text);
    // The new command goes to the front, in the list as in the menu below, so both keep the same
    // order when the menu is built again from the stored list.
    list.insert(list.begin(), text);
    std::string joined;
    // Each entry ends in a newline, the separator make_lists splits at: adding a to a list of b
    // and c stores a, b and c on three lines.
    for (const std::string &entry : list)
        joined += entry + "\n";
    XrmDatabase *db = pending_db(record->topic);
    store_preference(db, h.list_resource, "%s", joined.c_str());
    store_preference(db, h.resource_name, "%s", text.c_str());
    Widget pulldown = XtParent(record->item);
    Widget item = add_item(pulldown, text.c_str(), record->topic, 0);
    if (Widget combo = prefs_widget(h.combo)) {
        // The new entry is shown and also noted in the combo's user data as the last real choice,
        // to which a later cancelled prompt returns. Creating the entry does not run item_cb, so
        // this has to be done here.
        XtVaSetValues(combo, XmNmenuHistory, item, XmNuserData, item, nullptr);
    }
    // Must come last: it deletes the record, and the topic, item and kind are read from it until
    // then.
    close_prompt(box, record);
}

// Puts the option menu back to the command chosen before the prompt was opened, since Motif
// already shows the entry that opened it.
void prompt_cancel_cb(Widget box, XtPointer, XtPointer) {
    prompt_record *record = record_of(box);
    if (record == nullptr)
        return;
    if (record->item != nullptr) {
        // Motif names the dialog shell after the box with "_popup" added, so "browser_prompt"
        // gives "browser_prompt_popup". The names compared below depend on that and on the helpers
        // table.
        std::string shell_name = XtName(XtParent(box));
        const char *combo_name = shell_name == "browser_prompt_popup"  ? "browser_combo"
                                 : shell_name == "editor_prompt_popup" ? "editor_combo"
                                                                       : nullptr;
        if (combo_name == nullptr) {
            pemu_warning("unexpected widget name `%s' in destroy_dialog_cb", shell_name.c_str());
        } else if (Widget combo = prefs_widget(combo_name)) {
            XtPointer last = nullptr;
            XtVaGetValues(combo, XmNuserData, &last, nullptr);
            // The user data is null until a command has been picked or added since the menu was
            // made. There is then no earlier choice on record, and the menu is left as it is.
            if (last != nullptr)
                XtVaSetValues(combo, XmNmenuHistory, static_cast<Widget>(last), nullptr);
        }
    }
    close_prompt(box, record);
}

void prompt_help_cb(Widget box, XtPointer, XtPointer) {
    prompt_record *record = record_of(box);
    if (record == nullptr)
        return;
    // One help popup at a time: while the record holds one, a further press does nothing.
    if (record->help != nullptr)
        return;
    // The help text itself contains "%s", "%l" and "%f", so it is passed as an argument and not as
    // the format.
    record->help = show_message(XtParent(XtParent(box)), MSG_HELP, nullptr, "%s", helper_of(record->kind).help);
    if (record->help != nullptr)
        XtAddCallback(record->help, XmNdestroyCallback, forget_help_cb, record);
}

void open_prompt(helper_kind kind, topic_info *info, Widget item) {
    const helper &h = helper_of(kind);
    Widget parent = preferences_shell();
    XmString label = XmStringCreateLocalized(const_cast<char *>(h.label));
    XmString title = XmStringCreateLocalized(const_cast<char *>(h.title));
    // From here the box owns the record through XmNuserData; the callbacks get no client data and
    // fetch it with record_of.
    auto *record = new prompt_record{info, item, kind};
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNselectionLabelString, label); n++;
    XtSetArg(args[n], XmNdialogTitle, title); n++;
    // Motif would otherwise take the box down as soon as a button is pressed, which would close it
    // on empty input or on Help. Closing is done by close_prompt alone.
    XtSetArg(args[n], XmNautoUnmanage, False); n++;
    XtSetArg(args[n], XmNuserData, record); n++;
    Widget box = XmCreatePromptDialog(parent, const_cast<char *>(h.prompt_name), args, n);
    // The box has its own copies of the strings once it is made, so these can be freed here.
    XmStringFree(label);
    XmStringFree(title);
    XtAddCallback(box, XmNokCallback, prompt_ok_cb, nullptr);
    XtAddCallback(box, XmNcancelCallback, prompt_cancel_cb, nullptr);
    XtAddCallback(box, XmNhelpCallback, prompt_help_cb, nullptr);
    // Registered so that an open prompt closes with the preferences dialog; close_prompt takes it
    // off the list again.
    prefs_add_dialog(choice_of(info), box);
    XtManageChild(box);
}

void item_cb(Widget w, XtPointer client_data, XtPointer) {
    topic_info *info = topic_of(w);
    pemu_assert(info != nullptr, "XmNuserData in callback musn't be NULL!");
    auto pulldown = static_cast<Widget>(client_data);
    helper_kind kind = kind_of_pulldown(pulldown);
    std::string label = label_text(w);
    // This entry is no command: it only opens the prompt. The combo's user data is left alone on
    // this path, so that cancelling can still find the earlier choice.
    if (label == "Other ...") {
        open_prompt(kind, info, w);
        return;
    }
    const helper &h = helper_of(kind);
    // Remembers the entry as the last real choice, for prompt_cancel_cb to return to.
    if (Widget combo = prefs_widget(h.combo))
        XtVaSetValues(combo, XmNuserData, w, nullptr);
    set_command(kind, label);
    store_preference(pending_db(info), h.resource_name, "%s", label.c_str());
}

// Splits the list resources into the vectors once. A second run would replace them by what the
// resources say and could lose commands added through a prompt.
void make_lists() {
    if (lists_made)
        return;
    lists_made = true;
    if (resource.prefs_browser_list)
        browser_list = get_separated_list(resource.prefs_browser_list, "\n", false);
    if (resource.prefs_editor_list)
        editor_list = get_separated_list(resource.prefs_editor_list, "\n", false);
}

Widget create_command_menu(Widget parent, const char *combo_name, const char *pulldown_name, const char *label,
                           helper_kind kind, const char *current, topic_info *info) {
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char *>(pulldown_name), nullptr, 0);
    const std::vector<std::string> &list = list_of(kind);
    // The command in force may be missing from the list. It is then added as the first entry, so
    // that the menu can show it; if it is listed, it is not entered twice.
    bool listed = false;
    for (const std::string &entry : list)
        listed = listed || (current != nullptr && entry == current);
    if (current != nullptr && *current != '\0' && !listed)
        add_item(pulldown, current, info, -1);
    for (const std::string &entry : list)
        add_item(pulldown, entry.c_str(), info, -1);
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XmNsubMenuId, pulldown); n++;
    XtSetArg(args[n], XmNlabelString, text); n++;
    // Null says that no entry has been picked yet; item_cb and prompt_ok_cb put the chosen entry
    // here later.
    XtSetArg(args[n], XmNuserData, nullptr); n++;
    Widget option = XmCreateOptionMenu(parent, const_cast<char *>(combo_name), args, n);
    XmStringFree(text);
    return option;
}

void show_command(const char *combo_name, const std::string &committed, const char *resource_value) {
    Widget combo = prefs_widget(combo_name);
    if (combo == nullptr)
        return;
    Widget pulldown = nullptr;
    XtVaGetValues(combo, XmNsubMenuId, &pulldown, nullptr);
    if (pulldown == nullptr)
        return;
    // A committed command takes precedence over the resource value, which is used only if the
    // committed one is empty.
    std::string wanted = !committed.empty() ? committed : resource_value ? resource_value : "";
    WidgetList children = nullptr;
    Cardinal count = 0;
    // The children array belongs to the menu widget and must not be freed. It is valid only as
    // long as no entries are added or removed.
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    if (count == 0)
        return;
    // If no label equals the wanted command, the first entry is shown.
    Widget shown = children[0];
    for (Cardinal i = 0; i < count; i++) {
        if (label_text(children[i]) == wanted) {
            shown = children[i];
            break;
        }
    }
    XtVaSetValues(combo, XmNmenuHistory, shown, nullptr);
}

} // namespace

// ------------------------------------------------------------ public

bool parse_whole_int(const char *text, int *out) {
    if (text == nullptr || *text == '\0')
        return false;
    // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // make a good number fail.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return false; // no digits
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Compares only as many characters as the table name has, so the landscape form finds the same
// row: "a4" and "a4r" both give 7. The comparison is case-sensitive, and -1 means null or no
// match.
int paper_row_of(const char *paper) {
    if (paper == nullptr)
        return -1;
    for (int i = 0; i < PAPER_ROWS; i++)
        if (std::strncmp(paper, paper_table[i].name, std::strlen(paper_table[i].name)) == 0)
            return i;
    return -1;
}

const char *paper_row_name(int row) { return row >= 0 && row < PAPER_ROWS ? paper_table[row].name : nullptr; }
const char *paper_row_label(int row) { return row >= 0 && row < PAPER_ROWS ? paper_table[row].label : nullptr; }

// Landscape is marked by a final "r", as in "a4r". "letter" ends in that character by nature and
// is excluded by name; "ledger" is excluded only if ledger_counts is set.
bool paper_is_landscape(const char *paper, bool ledger_counts) {
    if (paper == nullptr || *paper == '\0' || std::strcmp(paper, "letter") == 0)
        return false;
    if (ledger_counts && std::strcmp(paper, "ledger") == 0)
        return false;
    // The empty string was turned away above; otherwise the index here would lie before the start
    // of the text.
    return paper[std::strlen(paper) - 1] == 'r';
}

Widget create_color_button(Widget parent, const char *button_name, const char *resource_name, Pixel pixel,
                           topic_info *info) {
    // Both pixels start out equal, the one shown and the one applied, so set_color_button does not
    // apply a link colour again until it really changes. The widget is filled in once the button
    // exists.
    auto *record = new color_button_info{nullptr, pixel, pixel, resource_name, info};
    Widget b = XtVaCreateWidget(button_name, xmDrawnButtonWidgetClass, parent, XmNwidth, 42, XmNheight, 28,
                                XmNshadowType, XmSHADOW_OUT, XmNpushButtonEnabled, True, XmNrecomputeSize, False,
                                XmNuserData, record, nullptr);
    record->widget = b;
    for (const char *reason : {XmNactivateCallback, XmNexposeCallback, XmNresizeCallback})
        XtAddCallback(b, reason, redraw_or_push_cb, reinterpret_cast<XtPointer>(pixel));
    return b;
}

// Shows a new colour at once by calling the expose callbacks with a made-up event, and passes it
// on if the button is for links. The pixel must be set first, since the drawing takes it from the
// record.
void set_color_button(Widget button, Pixel pixel) {
    color_button_info *info = button ? button_info(button) : nullptr;
    if (info == nullptr)
        return;
    info->pixel = pixel;
    XmDrawnButtonCallbackStruct cbs{};
    cbs.reason = XmCR_EXPOSE;
    XtCallCallbacks(button, XmNexposeCallback, &cbs);
    // Link colours reach the page only through set_link_color. The comparison spares a new GC and
    // a redraw of the page when the colour is already in use.
    if (is_link_button(button) && pixel != info->applied_pixel)
        set_link_color(button, pixel);
}

void set_link_color(Widget button, Pixel pixel) {
    if (button == nullptr || !is_link_button(button))
        return;
    bool visited = std::strcmp(XtName(button), "visited_links_button") == 0;
    XColor c{};
    c.pixel = pixel;
    XQueryColor(G_display, G_colormap, &c);
    c.flags = DoRed | DoGreen | DoBlue;
    // The colour as the server will draw it; a full colormap keeps the old
    // link colour.
    if (!XAllocColor(G_display, G_colormap, &c)) {
        pemu_error("Couldn't XAllocColor");
        return;
    }
    // The allocation served only to learn the colour values, so it is given back at once; the
    // values in c stay usable.
    XFreeColors(G_display, G_colormap, &c.pixel, 1, 0);
    char text[64];
    // X colour values run from 0 to 65535 and are scaled to 0 to 1: full red gives "push rgb 1.00
    // 0.00 0.00". The text has 23 characters at most and fits the buffer.
    std::snprintf(text, sizeof text, "push rgb %.2f %.2f %.2f", c.red / 65535.0, c.green / 65535.0,
                  c.blue / 65535.0);
    if (prefs_procs.set_link_color_special)
        prefs_procs.set_link_color_special(visited, text);
    GC gc = set_or_create_gc(nullptr, GXcopy, pixel, resource.back_Pixel);
    // A reference to the global slot, so that freeing the old GC and storing the new one concern
    // the same variable for either kind of link.
    GC &old = visited ? globals.gc.visited_linkcolor : globals.gc.linkcolor;
    if (old != nullptr)
        XFreeGC(G_display, old);
    old = gc;
    // Reached only after success. If the allocation failed, the applied pixel keeps its old value,
    // and setting the same colour again makes another attempt.
    if (color_button_info *info = button_info(button))
        info->applied_pixel = pixel;
    globals.ev.flags |= EV_NEWPAGE;
    XFlush(G_display);
}

Widget create_fonts_page(Widget parent, topic_info *info) {
    // Comes before the controls are made, because their callbacks find the pending database
    // through it. The form is returned unmanaged, as in the other two create functions.
    page_topic = info;
    Widget form = XtVaCreateWidget("fonts_colors_form", xmFormWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget colors = make_colors_form(form, info);
    Widget highlight = make_highlight_frame(form, colors, info);
    make_darkness_form(form, highlight);
    return form;
}

Widget create_page_size_page(Widget parent, topic_info *info) {
    page_topic = info;
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                   XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget geometry = make_geometry_frame(form);
    make_paper_frame(form, geometry);
    return form;
}

Widget create_helpers_page(Widget parent, topic_info *info) {
    page_topic = info;
    // Must come before the menus are built, since create_command_menu reads its entries from these
    // lists.
    make_lists();
    Widget form = XtVaCreateWidget("helpers_form", xmFormWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget commands = XtVaCreateManagedWidget("commands_form", xmFormWidgetClass, form, XmNverticalSpacing, 10,
                                              XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                              nullptr);
    Widget browser = create_command_menu(commands, "browser_combo", "browser_menu", "Web Browser: ",
                                         helper_kind::browser, resource.browser, info);
    XtVaSetValues(browser, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(browser);
    Widget editor = create_command_menu(commands, "editor_combo", "editor_menu", "Editor for Source Specials: ",
                                        helper_kind::editor, resource.editor, info);
    XtVaSetValues(editor, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, browser, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(editor);
    return form;
}

// Like the other sync functions, this brings a control in line with the setting in force. It does
// nothing before the dialog is made, when there are no controls to set.
void sync_document_colors_button() {
    if (preferences_shell() != nullptr)
        prefs_set_toggle("Use Document Colors", resource.use_color);
}

void sync_underline_button() {
    if (preferences_shell() != nullptr)
        prefs_set_toggle("Underlined", (resource.link_style & 1) != 0);
}

void sync_darkness_text() {
    if (preferences_shell() == nullptr)
        return;
    if (Widget field = prefs_widget("darkness_text"))
        prefs_set_field_int(field, darkness_percent());
}

void sync_remember_size_button() {
    if (preferences_shell() != nullptr)
        prefs_set_toggle("Remember current window size", resource.remember_window_size);
}

void sync_shrink_text() {
    if (preferences_shell() == nullptr)
        return;
    if (Widget field = prefs_widget("shrink_text"))
        prefs_set_field_int(field, resource.shrink_factor);
}

// The two orientation toggles are set in any case. The size menu stays as it is if the paper in
// force has no row in the table.
void sync_paper_menu() {
    if (preferences_shell() == nullptr)
        return;
    bool landscape = paper_is_landscape(resource.paper, false);
    prefs_set_toggle("Portrait", !landscape);
    prefs_set_toggle("Landscape", landscape);
    int row = paper_row_of(resource.paper);
    Widget option = prefs_widget("papersize_option");
    if (option == nullptr || row < 0)
        return;
    Widget pulldown = nullptr;
    XtVaGetValues(option, XmNsubMenuId, &pulldown, nullptr);
    // The item is looked up by its widget name, which make_paper_frame sets to the row's label.
    if (Widget item = pulldown ? XtNameToWidget(pulldown, paper_table[row].label) : nullptr)
        XtVaSetValues(option, XmNmenuHistory, item, nullptr);
}

void sync_helper_menus() {
    if (preferences_shell() == nullptr)
        return;
    show_command("browser_combo", globals.curr_browser, resource.browser);
    show_command("editor_combo", globals.curr_editor, resource.editor);
}
