/*
 * Runs the find dialog, whose single shell is made on first use, found again by its widget name
 * and hidden rather than destroyed. dvi_find_string opens or raises it and may start a search.
 * Return and the do-search action go through search_go, which presses the Find button, so that
 * these ways and a mouse click meet in cb_search_get_term and then dvi_search. The widgets work on
 * one shared search_request; the check boxes flip its options and store them as preference bits.
 * On first opening, the request is reset before the widgets are built, and the stored options are
 * applied after that.
 */
#include "gui/search-dialog.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/page-index.h"
#include "gui/message-window.h"
#include "gui/x_util.h"
#include "services/preferences.h"
#include "services/search.h"

namespace {

// Whether the dialog is on screen. The shell outlives a popdown, so finding it by name does not
// tell. Code that pops the shell up or down must keep this in step.
bool popped_up = false;

// The leading "*" matches the name at any depth below parent, so the callers need not know the
// forms in between. A null parent also ends in the warning and a null result.
Widget named_or_warn(Widget parent, const char *name) {
    std::string path = std::string("*") + name;
    Widget w = parent != nullptr ? XtNameToWidget(parent, path.c_str()) : nullptr;
    if (w == nullptr)
        pemu_warning("Couldn't find \"%s\" widget!", name);
    return w;
}

// The field's value; false (with the warning) when there is no field.
bool field_term(Widget parent, std::string *term) {
    Widget input = named_or_warn(parent, "searchbox_input");
    if (input == nullptr)
        return false;
    // Motif returns an allocated copy, which has to be released with XtFree once the string has
    // been taken over. term is left untouched when the function fails.
    char *value = XmTextFieldGetString(input);
    if (value == nullptr)
        return false;
    *term = value;
    XtFree(value);
    return true;
}

void trace_settings(const search_settings &s) {
    debug_line(DBG_FIND, "settings: term = |%s|, re = %d, case = %d, hyphens = %d, linebreaks = %d, down = %d",
               s.searchterm ? s.searchterm->c_str() : "(null)", s.use_regexp, s.case_sensitive, s.ignore_hyphens,
               s.ignore_linebreaks, s.direction);
}

void store_option_bit(int bit, bool set) {
    if (set)
        resource.search_window_defaults |= bit;
    else
        resource.search_window_defaults &= ~bit;
    // The whole mask is written, not the one bit, so the other boxes' stored settings go along
    // unchanged.
    store_preference(nullptr, "searchWindowDefaults", "%d", resource.search_window_defaults);
}

// ---------------------------------------------------------------- starting a step

void cb_search_go(search_settings *settings) {
    if (settings == nullptr)
        pemu_assert_fail("settings != NULL", "client_data cb_search_go mustn't be NULL!");
    // The position handed to the search lies 10 pixels right of and below the dialog's corner. If
    // the shell is not found, the search still starts, with the position it had before.
    if (Widget shell = find_dialog_shell()) {
        Position x = 0, y = 0;
        XtVaGetValues(shell, XmNx, &x, XmNy, &y, nullptr);
        settings->popup_x = x + 10;
        settings->popup_y = y + 10;
    } else {
        pemu_warning("Couldn't find \"find_popup\" widget!");
    }
    // Each press of Find starts from the page shown now, not from where an earlier search began.
    settings->from_page = current_page;
    settings->message_window = nullptr;
    dvi_search(settings);
}

void cb_search_get_term(Widget w, XtPointer client_data, XtPointer) {
    auto *settings = static_cast<search_settings *>(client_data);
    // This relies on the layout made by create_find_popup: the button sits in "box", and box's
    // parent is the pane that also holds the search field. Moving the button to another depth
    // breaks the lookup.
    Widget grandparent = XtParent(XtParent(w));
    Widget input = XtNameToWidget(grandparent, "*searchbox_input");
    char *value = input != nullptr ? XmTextFieldGetString(input) : nullptr;
    // Covers both a missing field and a failed read; the old term stays and no search starts.
    if (value == nullptr) {
        pemu_warning("Searchterm in cb_search_get_term callback shouldn't be NULL!");
        return;
    }
    settings->searchterm = std::string(value);
    XtFree(value);
    cb_search_go(settings);
}

// Presses Find as the user would, so that whatever Find does is done.
void press_find_button() {
    Widget shell = find_dialog_shell();
    Widget button = shell != nullptr ? named_or_warn(shell, "find_button") : nullptr;
    if (button == nullptr)
        return;
    XEvent event;
    make_button_event(&event, button);
    // ArmAndActivate is the push button's own action. It runs the activate callbacks, here
    // cb_search_get_term, which reads the field again and starts the search.
    XtCallActionProc(button, const_cast<String>("ArmAndActivate"), &event, nullptr, 0);
}

// The term of the field becomes the request's, then Find is pressed.
void search_go() {
    // The term comes from the field, so a caller with a term of its own must put it there first,
    // as dvi_find_string does. Without a field nothing is started.
    std::string term;
    if (!field_term(globals.widgets.top_level, &term))
        return;
    search_request.searchterm = term;
    press_find_button();
}

void input_activated_cb(Widget, XtPointer, XtPointer) { search_go(); }

// Translations come from resources that any client may set, so the
// parameter these actions are bound with is never taken for an address:
// they always act on the one request.
void xm_search_go(Widget, XEvent *, String *, Cardinal *) { search_go(); }

void search_cancel(Widget w, XEvent *, String *, Cardinal *) { search_popdown(w, &search_request, nullptr); }

// Called from create_find_popup, which runs when no shell exists yet. The names have to match
// those in the translation table there.
void register_actions(XtAppContext app) {
    static XtActionsRec actions[] = {
        {const_cast<String>("do-search"), xm_search_go},
        {const_cast<String>("cancel-search"), search_cancel},
    };
    XtAppAddActions(app, actions, XtNumber(actions));
}

// ---------------------------------------------------------------- check boxes

void flip_direction(search_settings *s) {
    // Flips between the two known values; another value means that the request was not set up, and
    // ends in the assertion.
    if (s->direction == SEARCH_DOWN)
        s->direction = SEARCH_UP;
    else if (s->direction == SEARCH_UP)
        s->direction = SEARCH_DOWN;
    else
        pemu_assert_fail("settings->direction == SEARCH_UP || settings->direction == SEARCH_DOWN",
                         "shouldn't happen: settings->direction is neither SEARCH_UP nor SEARCH_DOWN!");
}

// Each box changes its part of the request and its bit of the stored
// defaults.
void option_changed_cb(Widget, XtPointer client_data, XtPointer) {
    // The bit itself travels in the client data pointer, packed by make_check_box; it is not an
    // address.
    int bit = static_cast<int>(reinterpret_cast<intptr_t>(client_data));
    search_settings *s = &search_request;
    bool on = false;
    switch (bit) {
    case FIND_REGEXP_BIT:
        // The request is flipped rather than set from the box, so the two must agree beforehand;
        // apply_defaults sees to that. on receives the new value for the stored bit. utf8_term is
        // dropped here and for the case box, while the other two options leave it.
        on = s->use_regexp = !s->use_regexp;
        s->utf8_term.reset();
        break;
    case FIND_BACKWARDS_BIT:
        flip_direction(s);
        on = s->direction == SEARCH_UP;
        break;
    case FIND_CASE_BIT:
        on = s->case_sensitive = !s->case_sensitive;
        s->utf8_term.reset();
        break;
    default:
        // One box drives both options. apply_defaults gives them the same value and they are
        // flipped together, so they stay equal, and on can be taken from either.
        s->ignore_hyphens = !s->ignore_hyphens;
        on = s->ignore_linebreaks = !s->ignore_linebreaks;
        break;
    }
    trace_settings(*s);
    store_option_bit(bit, on);
}

// One check box: the widget name by which apply_defaults finds it again, the text shown, and its
// bit in searchWindowDefaults.
struct option_box {
    const char *name;
    const char *label;
    int bit;
};

// The order matters: create_find_popup places the boxes by index, and apply_defaults reads index 0
// as regexp, 1 as backwards, 2 as case and 3 as line breaks. A new row also needs a larger array
// and loop there.
const option_box option_boxes[] = {
    {"regexp_checkbox", "Regular expression", FIND_REGEXP_BIT},
    {"backwards_checkbox", "Find backwards", FIND_BACKWARDS_BIT},
    {"matchcase_checkbox", "Case sensitive", FIND_CASE_BIT},
    {"linebreaks_checkbox", "Ignore newlines/hyphens", FIND_LINEBREAKS_BIT},
};

// The boxes show searchWindowDefaults; their callbacks stay quiet, since
// each would flip the request and store the preference once more.
void apply_defaults(Widget shell, search_settings *s) {
    bool on[4];
    for (int i = 0; i < 4; i++) {
        Widget box = XtNameToWidget(shell, (std::string("*") + option_boxes[i].name).c_str());
        // The last False suppresses the value-changed callback. The state is then read back from
        // the box, so the request matches what is shown.
        XmToggleButtonGadgetSetState(box, (resource.search_window_defaults & option_boxes[i].bit) != 0, False);
        on[i] = XmToggleButtonGadgetGetState(box) != False;
    }
    s->use_regexp = on[0];
    s->direction = on[1] ? SEARCH_UP : SEARCH_DOWN;
    s->case_sensitive = on[2];
    s->ignore_linebreaks = s->ignore_hyphens = on[3];
    trace_settings(*s);
}

// ---------------------------------------------------------------- building

Widget make_check_box(Widget parent, const option_box &box, Widget above) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(box.label));
    // Without a box above, the new one attaches to the top of the form, and the null XmNtopWidget
    // plays no part.
    Widget w = XtVaCreateManagedWidget(box.name, xmToggleButtonGadgetClass, parent, XmNlabelString, text,
                                       XmNindicatorType, XmN_OF_MANY, XmNleftAttachment, XmATTACH_FORM,
                                       XmNtopAttachment, above != nullptr ? XmATTACH_WIDGET : XmATTACH_FORM,
                                       XmNtopWidget, above, nullptr);
    XmStringFree(text);
    // The bit is passed by value, so nothing has to outlive this call; option_changed_cb unpacks
    // it.
    XtAddCallback(w, XmNvalueChangedCallback, option_changed_cb, reinterpret_cast<XtPointer>(intptr_t{box.bit}));
    return w;
}

// at_left chooses the side and also the look of the default button, which Find gets and Cancel
// does not. s becomes the client data of cb.
Widget make_button(Widget parent, const char *name, const char *label, bool at_left, XtCallbackProc cb,
                   search_settings *s) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, text,
                                       XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNbottomAttachment,
                                       XmATTACH_FORM, XmNbottomOffset, 10,
                                       at_left ? XmNleftAttachment : XmNrightAttachment, XmATTACH_FORM,
                                       at_left ? XmNleftOffset : XmNrightOffset, 10, XmNshowAsDefault,
                                       at_left ? True : False, XmNdefaultButtonShadowThickness, 1, XmNmarginWidth,
                                       6, XmNmarginHeight, 4, nullptr);
    XmStringFree(text);
    XtAddCallback(b, XmNactivateCallback, cb, s);
    return b;
}

void create_find_popup(search_settings *s) {
    Widget top = globals.widgets.top_level;
    register_actions(XtWidgetToApplicationContext(top));
    // Mapping is off so that the dialog can be centred before it is seen. XmDO_NOTHING leaves the
    // window manager's close to search_popdown, which hides the shell and keeps it for the next
    // opening.
    Widget shell = XtVaCreatePopupShell("find_popup", xmDialogShellWidgetClass, top, XmNtitle,
                                        "pemuk: Find in DVI file", XmNmappedWhenManaged, False, XmNtransientFor,
                                        top, XmNallowShellResize, True, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom wm_delete = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete, search_popdown, s);

    Widget paned = XtVaCreateWidget("find_paned", xmPanedWindowWidgetClass, shell, XmNsashWidth, 1, XmNsashHeight,
                                    1, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, paned, XmNhorizontalSpacing, 10, XmNverticalSpacing,
                                   10, XmNautoUnmanage, False, nullptr);

    Widget searchbox = XtVaCreateWidget("searchbox_form", xmFormWidgetClass, form, XmNhorizontalSpacing, 4,
                                        XmNverticalSpacing, 4, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XmString find_text = XmStringCreateLocalized(const_cast<char *>("Find:"));
    Widget label = XtVaCreateManagedWidget("searchbox_label", xmLabelGadgetClass, searchbox, XmNlabelString,
                                           find_text, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(find_text);
    Widget input = XtVaCreateManagedWidget("searchbox_input", xmTextFieldWidgetClass, searchbox, XmNleftAttachment,
                                           XmATTACH_WIDGET, XmNleftWidget, label, XmNrightAttachment,
                                           XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
    // dvi_find_string has stored its term in the request by now; without a term the field starts
    // empty.
    if (s->searchterm)
        XmTextFieldSetString(input, const_cast<char *>(s->searchterm->c_str()));
    XtAddCallback(input, XmNactivateCallback, input_activated_cb, s);

    Widget left = XtVaCreateWidget("options_left_form", xmFormWidgetClass, form, XmNtopAttachment,
                                   XmATTACH_WIDGET, XmNtopWidget, searchbox, XmNleftAttachment, XmATTACH_FORM,
                                   XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget right = XtVaCreateWidget("options_right_form", xmFormWidgetClass, form, XmNtopAttachment,
                                    XmATTACH_WIDGET, XmNtopWidget, searchbox, XmNleftAttachment, XmATTACH_WIDGET,
                                    XmNleftWidget, left, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // Two columns: regular expression above backwards on the left, case above newlines and hyphens
    // on the right.
    Widget regexp = make_check_box(left, option_boxes[0], nullptr);
    make_check_box(left, option_boxes[1], regexp);
    Widget matchcase = make_check_box(right, option_boxes[2], nullptr);
    make_check_box(right, option_boxes[3], matchcase);

    // By default a Motif form unmanages itself when one of its buttons is pressed. With
    // XmNautoUnmanage off, the buttons stay in view after Find.
    Widget box = XtVaCreateWidget("box", xmFormWidgetClass, paned, XmNautoUnmanage, False, nullptr);
    Widget find = make_button(box, "find_button", "Find", true, cb_search_get_term, s);
    Widget cancel = make_button(box, "cancel_button", "Cancel", false, search_popdown, s);
    match_widths(find, cancel);

    // Keys on the check boxes, gadgets without translations of their own,
    // reach their forms.
    XtTranslations keys = XtParseTranslationTable("<Key>osfCancel:cancel-search()\n"
                                                  "<Key>Return:do-search()\n"
                                                  "Ctrl<Key>g:find-next()");
    // Return is bound here for the field and both buttons as well as the forms, so with the focus
    // on Cancel it starts a search instead of pressing Cancel.
    for (Widget w : {searchbox, left, right, box, find, cancel, input})
        XtOverrideTranslations(w, keys);

    XtManageChild(searchbox);
    XtManageChild(left);
    XtManageChild(right);
    XtManageChild(form);
    XtManageChild(box);
    XtManageChild(paned);
    XtManageChild(shell);
    // The shell is realized before the button row is adjusted and the dialog is centred, since its
    // size is settled by then. XtPopup comes after both.
    XtRealizeWidget(shell);
    fix_button_row_height(box, find);
    center_window(shell, top);
    XtPopup(shell, XtGrabNone);
    popped_up = true;
    XmProcessTraversal(input, XmTRAVERSE_CURRENT);
    XmActivateWMProtocol(shell, wm_delete);
    // The boxes must exist by now. This replaces the plain values that dvi_find_string gave the
    // request with the user's stored ones.
    apply_defaults(shell, s);
}

} // namespace

// Null before the first opening or without a main window. A dialog that is popped down is still
// found.
Widget find_dialog_shell() {
    Widget top = globals.widgets.top_level;
    return top != nullptr ? XtNameToWidget(top, "*find_popup") : nullptr;
}

// Works for a hidden dialog too, since its field keeps its text. Before the first opening it
// returns false without a warning.
bool find_dialog_term(std::string *term) {
    Widget shell = find_dialog_shell();
    return shell != nullptr && field_term(shell, term);
}

// Serves the Cancel button, the window manager's close and the cancel-search action, which pass
// the request as client_data; null is allowed and skips the message window. The shell is hidden,
// not destroyed, so the term and the options last until the next opening.
void search_popdown(Widget, XtPointer client_data, XtPointer) {
    Widget shell = find_dialog_shell();
    debug_line(DBG_GUI, "search_popdown: find_popup %p", static_cast<void *>(shell));
    if (shell == nullptr)
        return;
    auto *settings = static_cast<search_settings *>(client_data);
    globals.ev.flags |= EV_FIND_CANCEL;
    search_signal_page_changed();
    search_erase_match(true);
    if (settings != nullptr && settings->message_window != nullptr) {
        kill_message_window(settings->message_window);
        // Cleared so that a second popdown does not kill the same window again.
        settings->message_window = nullptr;
    }
    XtPopdown(shell);
    popped_up = false;
}

void dvi_find_string(const char *term, bool find_next) {
    // Without a main window there is nothing to put the dialog on.
    if (globals.widgets.top_level == nullptr)
        return;
    search_settings *s = &search_request;
    Widget shell = find_dialog_shell();
    // First opening: the request is reset before the popup is built, because the field is filled
    // from searchterm and apply_defaults then sets the options. Later openings skip this and keep
    // the user's options.
    if (shell == nullptr) {
        s->searchterm = term != nullptr ? std::optional<std::string>(term) : std::nullopt;
        s->utf8_term.reset();
        s->use_regexp = s->case_sensitive = s->ignore_hyphens = s->ignore_linebreaks = false;
        s->direction = SEARCH_DOWN;
        s->popup_x = s->popup_y = -1;
        s->hyphen_delta = 0;
        create_find_popup(s);
        // On the first opening, find_next just shows the dialog, even when a term was given.
        if (find_next)
            return;
        shell = find_dialog_shell();
    } else if (term != nullptr) {
        Widget input = named_or_warn(shell, "searchbox_input");
        if (input == nullptr)
            return;
        // The term goes into the field because search_go reads it from there.
        XmTextFieldSetString(input, const_cast<char *>(term));
    }
    // create_find_popup has already popped the shell up, so a first opening takes this branch. A
    // hidden dialog is popped up again below without being centred anew.
    if (popped_up) {
        if (XtIsRealized(shell))
            XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    } else {
        XtPopup(shell, XtGrabNone);
        popped_up = true;
    }
    // With neither a term nor find_next, the call just shows the dialog and leaves the start to
    // the user.
    if (term != nullptr || find_next)
        search_go();
}
