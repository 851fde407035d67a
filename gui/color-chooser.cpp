// One chooser serves every colour button for the run. The colour being
// chosen holds its own colour cell until OK hands it to the button and the
// drawing; from then on the chooser never frees it, and a new choice
// allocates before it lets go of the old one, so that a full colormap keeps
// the colour shown instead of ending the program.
#include "gui/color-chooser.h"

#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <algorithm>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/prescan.h"
#include "gui/prefs-dialog.h"
#include "gui/prefs-pages.h"
#include "gui/tip.h"
#include "gui/topic-window.h"
#include "gui/x_util.h"
#include "services/preferences.h"
#include "services/search.h"

// make_matrix lays these out as ten vertical columns of seven, so each row of this table appears
// as one column on the screen, read from top to bottom.
const char *const color_matrix_names[70] = {
    "#FFFFFF", "#CCCCCC", "#C0C0C0", "#999999", "#666666", "#333333", "#000000",
    "#FFCCCC", "#FF6666", "#FF0000", "#CC0000", "#990000", "#660000", "#330000",
    "#FFCC99", "#FF9966", "#FF9900", "#FF6600", "#CC6600", "#993300", "#663300",
    "#FFFF99", "#FFFF66", "#FFCC66", "#FFCC33", "#CC9933", "#996633", "#663333",
    "#FFFFCC", "#FFFF33", "#FFFF00", "#FFCC00", "#999900", "#666600", "#333300",
    "#99FF99", "#66FF99", "#33FF33", "#33CC00", "#009900", "#006600", "#003300",
    "#99FFFF", "#33FFFF", "#66CCCC", "#00CCCC", "#339999", "#336666", "#003333",
    "#CCFFFF", "#66FFFF", "#33CCFF", "#3366FF", "#3333FF", "#000099", "#000066",
    "#CCCCFF", "#9999FF", "#6666CC", "#6633FF", "#6600CC", "#333399", "#330099",
    "#FFCCFF", "#FF99FF", "#CC66CC", "#CC33CC", "#993399", "#663366", "#330033",
};

namespace {

// The state of the one dialog. XmNuserData points to it, so it has to stay at a fixed address. The
// widgets are made once and kept, while button changes with each popup.
struct color_dialog_info {
    XColor color{};
    bool owns_cell = false; // false once the pixel belongs to a button
    Widget tip = nullptr;
    Widget new_sample = nullptr;
    Widget r_scale = nullptr, g_scale = nullptr, b_scale = nullptr;
    color_button_info *button = nullptr;
};

color_dialog_info cinfo;
Widget dialog = nullptr;

// Reaches the preferences record through the button's topic and gives null when the button or its
// topic is missing. popdown_apply_cb and popdown_cb assert that the record they receive is not
// null.
prefs_choice *choice_of(color_button_info *button) {
    return button && button->topic ? static_cast<prefs_choice *>(button->topic->data) : nullptr;
}

// Asks the server for the red, green and blue of an existing cell. Nothing is allocated, so the
// result needs no freeing.
XColor color_of(Pixel pixel) {
    XColor c{};
    c.pixel = pixel;
    XQueryColor(G_display, G_colormap, &c);
    return c;
}

// The record takes a cell for the colour; the cell held before is freed
// only once the new one is there. False (reported) keeps the old colour.
bool take_color(XColor wanted) {
    wanted.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(G_display, G_colormap, &wanted)) {
        pemu_error("Couldn't XAllocColor");
        return false;
    }
    // The server counts allocations of a shared cell, so each one taken needs one free. Going from
    // pixel 5 to 9 frees 5; going from 5 to 5 gives back the extra count and keeps the first. A
    // cell that is not owned is left alone, because a button uses it.
    if (cinfo.owns_cell && cinfo.color.pixel != wanted.pixel)
        XFreeColors(G_display, G_colormap, &cinfo.color.pixel, 1, 0);
    else if (cinfo.owns_cell)
        XFreeColors(G_display, G_colormap, &wanted.pixel, 1, 0); // the same cell, counted twice
    // XAllocColor has written the pixel and the values the screen really provides into wanted, so
    // the stored colour can differ a little from the one asked for.
    cinfo.color = wanted;
    cinfo.owns_cell = true;
    return true;
}

// Dividing by 256 brings 16-bit channels into the scales' range of 0 to 255: 65535 gives 255 and
// 52428 gives 204. XmScaleSetValue runs no callbacks, so this does not lead back into
// color_slider_cb.
void set_sliders() {
    XmScaleSetValue(cinfo.r_scale, cinfo.color.red / 256);
    XmScaleSetValue(cinfo.g_scale, cinfo.color.green / 256);
    XmScaleSetValue(cinfo.b_scale, cinfo.color.blue / 256);
}

// "old_sample" and the matrix cells: the pressed widget's colour.
void take_widget_color_cb(Widget w, XtPointer, XtPointer) {
    Pixel pixel = 0;
    XtVaGetValues(w, XmNbackground, &pixel, nullptr);
    if (!take_color(color_of(pixel)))
        return;
    XmChangeColor(cinfo.new_sample, cinfo.color.pixel);
    set_sliders();
}

// Starts from the colour held now and replaces one channel, so the other two keep their full 16
// bits. The clamp keeps the product within an unsigned short: 128 becomes 32768 and 255 becomes
// 65280.
void color_slider_cb(Widget w, XtPointer, XtPointer call_data) {
    auto *cbs = static_cast<XmScaleCallbackStruct *>(call_data);
    XColor wanted = cinfo.color;
    unsigned short value = static_cast<unsigned short>(std::clamp(cbs->value, 0, 255) * 256);
    if (w == cinfo.r_scale)
        wanted.red = value;
    else if (w == cinfo.g_scale)
        wanted.green = value;
    else
        wanted.blue = value;
    if (take_color(wanted))
        XmChangeColor(cinfo.new_sample, cinfo.color.pixel);
}

// Moves both scan markers back to their starting value, since pages scanned so far were read under
// the earlier default colours.
void prescan_colors_again() {
    scanned_page = prescan_start_page;
    color_scan_page = prescan_start_page;
}

color_value value_of(const XColor &c) { return color_value{c.red, c.green, c.blue}; }

// Chooses by the button's name; an unknown name changes nothing here. The pixel itself goes into
// resource and the graphics contexts, so its cell has to outlive the dialog, which is why
// popdown_apply_cb gives up ownership before calling this.
void apply_to_drawing(const std::string &name, const XColor &c) {
    if (name == "foreground") {
        // init_colors takes foreground and background together, so the one that is not being
        // changed is passed again with its present value.
        init_colors(value_of(c), c.pixel, default_bg_color(), resource.back_Pixel);
        resource.rule_pixel = c.pixel;
        resource.fore_Pixel = c.pixel;
        if (globals.gc.ruler)
            XSetForeground(G_display, globals.gc.ruler, c.pixel);
        prescan_colors_again();
        globals.ev.flags |= EV_NEWPAGE;
    } else if (name == "background") {
        init_colors(default_fg_color(), resource.fore_Pixel, value_of(c), c.pixel);
        resource.back_Pixel = c.pixel;
        prescan_colors_again();
        // The background asks for a reload, where the other two colours only flag a new page.
        request_quiet_reload();
    } else if (name == "highlight") {
        resource.hl_Pixel = c.pixel;
        if (globals.gc.high)
            XSetForeground(G_display, globals.gc.high, c.pixel);
        // The match is drawn in the old colour's opposite mode to erase it.
        resource.match_inverted = !resource.match_inverted;
        search_redraw_match();
        resource.match_inverted = !resource.match_inverted;
        globals.ev.flags |= EV_NEWPAGE;
    }
}

// Runs on OK: recolours the button, gives up the cell, stores the preference and then changes the
// drawing. Without a button it only closes the dialog, and the chooser keeps its cell for the next
// choice to release.
void popdown_apply_cb(Widget w, XtPointer client_data, XtPointer) {
    auto *prefs = static_cast<prefs_choice *>(client_data);
    pemu_assert(prefs != nullptr, "struct prefs_choice * in popdown_apply_cb mustn't be NULL!");
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    pemu_assert(data != nullptr, "XmNuserData in popdown_apply_cb musn't be NULL!");
    auto *info = static_cast<color_dialog_info *>(data);
    color_button_info *button = info->button;
    if (button != nullptr) {
        set_color_button(button->widget, info->color.pixel);
        // The drawing and the button use the cell from now on.
        info->owns_cell = false;
    }
    prefs_remove_dialog(prefs, dialog);
    if (button != nullptr) {
        // Each channel is stored as its high byte in two hexadecimal digits, so 52428 is written
        // as cc and white as #ffffff.
        store_preference(&prefs->db, button->name.c_str(), "#%.2x%.2x%.2x", info->color.red >> 8,
                         info->color.green >> 8, info->color.blue >> 8);
        apply_to_drawing(button->name, info->color);
    }
    XtUnmanageChild(dialog);
}

// A Cancel click comes with call data from Motif and takes the dialog off the preferences record.
// A call with null data only unmanages the dialog and leaves it on the record.
void popdown_remove_cb(Widget, XtPointer client_data, XtPointer call_data) {
    if (call_data != nullptr)
        prefs_remove_dialog(static_cast<prefs_choice *>(client_data), dialog);
    XtUnmanageChild(dialog);
}

// Answers the window manager's close request, which XmDO_NOTHING on the shell leaves to this
// callback. The colour is not applied; a cell the chooser owns stays with it until take_color
// replaces it.
void popdown_cb(Widget, XtPointer client_data, XtPointer) {
    auto *prefs = static_cast<prefs_choice *>(client_data);
    pemu_assert(prefs != nullptr, "user_data in popdown_cb musn't be NULL!");
    prefs_remove_dialog(prefs, dialog);
    XtUnmanageChild(dialog);
}

Widget sample_button(Widget parent, const char *name, const char *label, Pixel pixel) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, text,
                                       XmNhighlightThickness, 0, XmNshadowThickness, 1, nullptr);
    XmStringFree(text);
    // XmChangeColor also works out the matching foreground, shadow and select colours, which
    // setting XmNbackground alone would not do.
    XmChangeColor(b, pixel);
    return b;
}

Widget make_matrix(Widget form, Widget above) {
    Widget matrix = XtVaCreateManagedWidget(
        "color_matrix", xmRowColumnWidgetClass, form, XmNorientation, XmVERTICAL, XmNpacking, XmPACK_COLUMN,
        XmNnumColumns, 10, XmNspacing, 1, XmNmarginWidth, 1, XmNmarginHeight, 1, XmNbackground,
        BlackPixelOfScreen(XtScreen(form)), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
        XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    for (const char *name : color_matrix_names) {
        Pixel pixel = BlackPixelOfScreen(XtScreen(form));
        str_to_pixel(form, name, &pixel);
        // The background is also the cell's data: take_widget_color_cb reads it back, so no client
        // data is needed.
        Widget cell = XtVaCreateManagedWidget("c_button", xmDrawnButtonWidgetClass, matrix, XmNwidth, 19,
                                              XmNheight, 19, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                              XmNhighlightThickness, 0, XmNshadowThickness, 0, XmNbackground,
                                              pixel, XmNrecomputeSize, False, nullptr);
        XtAddCallback(cell, XmNactivateCallback, take_widget_color_cb, nullptr);
    }
    return matrix;
}

void make_sliders(Widget form, Widget matrix) {
    const char *label_names[] = {"r_label", "g_label", "b_label"};
    const char *label_texts[] = {"Red", "Green", "Blue"};
    const char *scale_names[] = {"r_scale", "g_scale", "b_scale"};
    Widget labels[3], scales[3];
    // The labels are measured before the scales are made, so that the widest label and a scale add
    // up to 198 pixels: a label of 40 leaves 158. A very wide label still leaves the scale 20.
    int widest = 0;
    for (int i = 0; i < 3; i++) {
        XmString text = XmStringCreateLocalized(const_cast<char *>(label_texts[i]));
        labels[i] = XtVaCreateWidget(label_names[i], xmLabelWidgetClass, form, XmNlabelString, text,
                                     XmNleftAttachment, XmATTACH_FORM, nullptr);
        XmStringFree(text);
        widest = std::max(widest, xm_get_width(labels[i]));
    }
    for (int i = 0; i < 3; i++) {
        scales[i] = XtVaCreateWidget(scale_names[i], xmScaleWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                     XmNmaximum, 255, XmNshowValue, True, XmNwidth, std::max(198 - widest, 20),
                                     XmNrightAttachment, XmATTACH_FORM, nullptr);
        // The drag callback follows the slider while it moves; the value-changed callback covers
        // its final position and changes made by key or click.
        XtAddCallback(scales[i], XmNdragCallback, color_slider_cb, nullptr);
        XtAddCallback(scales[i], XmNvalueChangedCallback, color_slider_cb, nullptr);
    }
    // Built from the bottom up: blue above the form's edge, green and red
    // above it, red also below the matrix.
    XtVaSetValues(labels[2], XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 15, nullptr);
    XtVaSetValues(scales[2], XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 15, nullptr);
    // Counts down because each row rests on the label of the row below it: green on labels[2],
    // then red on labels[1].
    for (int i = 1; i >= 0; i--) {
        XtVaSetValues(labels[i], XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, labels[i + 1],
                      XmNbottomOffset, 20, nullptr);
        XtVaSetValues(scales[i], XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, labels[i + 1],
                      XmNbottomOffset, 20, nullptr);
    }
    XtVaSetValues(scales[0], XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, matrix, nullptr);
    for (int i = 0; i < 3; i++) {
        XtManageChild(labels[i]);
        XtManageChild(scales[i]);
    }
    cinfo.r_scale = scales[0];
    cinfo.g_scale = scales[1];
    cinfo.b_scale = scales[2];
}

void create_color_dialog(Widget parent, color_button_info *button) {
    prefs_choice *prefs = choice_of(button);
    XmString title = XmStringCreateLocalized(const_cast<char *>("Pemuk: Select Color"));
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNuserData, &cinfo); n++;
    XtSetArg(args[n], XmNdialogTitle, title); n++;
    dialog = XmCreatePromptDialog(parent, const_cast<char *>("color_dialog"), args, n);
    XmStringFree(title);
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    // Without its text the box would give the focus to a sample, where
    // Return reaches no default button.
    XtVaSetValues(dialog, XmNinitialFocus, XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON), nullptr);
    Widget shell = XtParent(dialog);
    // With the ALL bit set, the other bits name what is taken away, so the window offers neither
    // resizing nor maximizing, and also shows no menu or minimize button.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, XmNallowShellResize, False, XmNmwmFunctions,
                  MWM_FUNC_ALL | MWM_FUNC_RESIZE | MWM_FUNC_MAXIMIZE, XmNmwmDecorations,
                  MWM_DECOR_ALL | MWM_DECOR_RESIZEH | MWM_DECOR_MENU | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE, nullptr);

    cinfo.color = color_of(button->pixel);
    // This pixel is the button's. Marking it as not owned keeps take_color from freeing it while
    // the button still shows it.
    cinfo.owns_cell = false;
    take_color(cinfo.color); // on failure the button's own pixel serves

    cinfo.tip = XtVaCreatePopupShell("tipShell", tipWidgetClass, parent, XtNwidth, 1, XtNheight, 1, nullptr);

    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, dialog, XmNhorizontalSpacing, 10,
                                   XmNverticalSpacing, 10, XmNallowResize, False, nullptr);
    Widget row = XtVaCreateManagedWidget("button_row", xmRowColumnWidgetClass, form, XmNtopAttachment,
                                         XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNorientation,
                                         XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNspacing, 8,
                                         XmNmarginWidth, 1, XmNmarginHeight, 1, nullptr);
    Widget old_sample = sample_button(row, "old_sample", "Old", button->pixel);
    XtAddCallback(old_sample, XmNactivateCallback, take_widget_color_cb, nullptr);
    cinfo.new_sample = sample_button(row, "new_sample", "New", cinfo.color.pixel);
    // A sample, not a button: nothing may press or focus it.
    XtInsertRawEventHandler(cinfo.new_sample,
                            KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | PointerMotionHintMask | ButtonMotionMask | FocusChangeMask,
                            True, stop_event_dispatch, nullptr, XtListHead);
    // The order matters: the sliders attach to the matrix, and set_sliders needs the scale widgets
    // that make_sliders stores in cinfo.
    Widget matrix = make_matrix(form, row);
    make_sliders(form, matrix);
    set_sliders();
    // The form stays unmanaged until its children are in place, so its layout is not worked out
    // anew for each of them.
    XtManageChild(form);

    XtAddCallback(dialog, XmNokCallback, popdown_apply_cb, prefs);
    XtAddCallback(dialog, XmNcancelCallback, popdown_remove_cb, prefs);
    XtManageChild(dialog);
    prefs_add_dialog(prefs, dialog);
    TipAddWidget(cinfo.tip, old_sample, "Click to revert to old color");
    Atom wm_delete = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete, popdown_cb, prefs);
}

} // namespace

// Null until the first popup; after that the same dialog for the rest of the run.
Widget color_dialog() { return dialog; }

void popup_color_dialog(Widget parent, color_button_info *button) {
    cinfo.button = button;
    if (dialog == nullptr) {
        create_color_dialog(parent, button);
    } else {
        Widget old_sample = nullptr;
        if (get_widget_by_name(&old_sample, dialog, "old_sample", True)) {
            // A reused dialog is reset through its own callback. The old sample gets the button's
            // colour first, because take_widget_color_cb then reads that background, takes a cell
            // for it and updates the new sample and the sliders.
            XmChangeColor(old_sample, button->pixel);
            XtCallCallbacks(old_sample, XmNactivateCallback, nullptr);
        }
    }
    prefs_add_dialog(choice_of(button), dialog);
    XtManageChild(dialog);
}
