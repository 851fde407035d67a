// The preferences dialog's frame: its pending state, OK, Cancel and the
// revert, the question at exit, and the Appearance page.
#include "gui/prefs-dialog.h"

#include <X11/IntrinsicP.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "dvi/colors.h"
#include "dvi/prescan.h"
#include "gui/color-chooser.h"
#include "gui/message-window.h"
#include "gui/page-list.h"
#include "gui/prefs-pages.h"
#include "gui/prefs-widgets.h"
#include "gui/statusline.h"
#include "gui/topic-window.h"
#include "gui/x_util.h"
#include "services/client.h"
#include "services/preferences.h"
#include "services/search.h"

// Lets the user change preferences that take effect at once but stay pending until confirmed. A
// control's callback changes the global resource and records the new value in choice.db; OK merges
// that database into the preferences, while Cancel reloads the resources and destroys it. Both
// first close the dialogs that depend on this one. The window is built on the first popup and
// reused afterwards, and the sync functions, which copy resource values back into the controls, do
// nothing until it exists. The exit hooks reuse the same OK and Cancel paths when the program ends
// with changes pending.
prefs_procedures prefs_procs;

const std::vector<std::string> prefs_dialog_resources = {
    // the dialog itself
    "expertMode", "tipShell.waitPeriod", "tooltipsInStatusline", "showTooltips", "matchInverted",
    // its pages
    "color", "linkStyle", "gamma", "rememberWindowSize", "shrinkFactor", "paper", "wwwBrowser", "prefsBrowserList",
    "editor", "prefsEditorList",
    // the colour chooser's buttons
    "foreground", "background", "linkColor", "visitedLinkColor", "highlight",
};

namespace {

constexpr const char *BUG_REPORT_HELP = "Please report this as a bug to:\nhttps://bugs.pemu.example.org/";

char title_0[] = "Appearance", sub_0[] = "Change the appearance of pemu";
char title_1[] = "Fonts and Colors", sub_1[] = "Display of fonts and colors in DVI files";
char title_2[] = "Page Size", sub_2[] = "Customize the default window and page size";
char title_3[] = "Helper Applications ", sub_3[] = "External programs used by pemu";

constexpr int TOPIC_COUNT = 4;
const topic_item prefs_topics[TOPIC_COUNT] = {
    {title_0, sub_0, nullptr}, {title_1, sub_1, nullptr}, {title_2, sub_2, nullptr}, {title_3, sub_3, nullptr}};
// One entry more than there are topics, for the all-null row with which build_pages ends the
// array.
topic_item prefs_items[TOPIC_COUNT + 1];

topic_info prefs_info;
// The pending state: a null db means that nothing awaits OK or Cancel, and dialogs lists the
// windows to close before either takes effect.
prefs_choice choice;
// Null until the first popup; the functions below use it as the test for whether the controls
// exist.
Widget shell = nullptr;
// The box of the question about pending changes while it is open.
Widget question_box = nullptr;
// The value the paper resource points at after a revert.
std::string reverted_paper;

struct gui_toggle {
    // Serves as button text, as widget name and as the key by which gui_buttons_cb and
    // sync_window_config_buttons find the toggle, so the labels must differ from one another.
    const char *label;
    int bit;
};
const gui_toggle gui_toggles[] = {
    {"Show Statusline", XPRT_SHOW_STATUSLINE},
    {"Show Toolbar", XPRT_SHOW_TOOLBAR},
    {"Show Pagelist", XPRT_SHOW_PAGELIST},
    {"Show Scrollbars", XPRT_SHOW_SCROLLBARS},
};

void show_part(int bit) {
    if (prefs_procs.show_window_part)
        prefs_procs.show_window_part(bit);
}

void update_expert_flag() {
    if (prefs_procs.update_expert_mode_flag)
        prefs_procs.update_expert_mode_flag();
}

// ------------------------------------------------------------ Appearance

void gui_buttons_cb(Widget w, XtPointer, XtPointer) {
    // The four toggles share this callback, and the label tells which one was pressed.
    std::string name = label_text(w);
    const gui_toggle *toggle = nullptr;
    for (const gui_toggle &t : gui_toggles)
        if (name == t.label)
            toggle = &t;
    if (toggle == nullptr) {
        show_message(shell, MSG_ERROR, BUG_REPORT_HELP, "Unexpected label in gui buttons: |%s|!\n",
                     name.c_str());
    } else {
        // XOR flips this toggle's bit and leaves the others alone. It has to come before the
        // hooks, which are to act on the new state, and the whole mask is then stored as one
        // number.
        resource.expert_mode ^= toggle->bit;
        show_part(toggle->bit);
        update_expert_flag();
    }
    store_preference(&choice.db, "expertMode", "%d", resource.expert_mode);
}

// A name that finds no widget is skipped.
void set_delay_sensitivity(bool on) {
    for (const char *name : {"tips_delay_label1", "tips_delay_text", "tips_delay_label2"})
        if (Widget w = prefs_widget(name))
            XtSetSensitive(w, on);
}

// Only a whole number of milliseconds, 0 or more: a field emptied or half
// typed ("-") leaves the delay as it is.
void delay_changed(Widget w) {
    char *text = XmTextFieldGetString(w);
    int value = 0;
    // Negative numbers are refused because the sign of the delay has a meaning of its own: below 0
    // the popups are off. So "250" is stored and "-5" changes nothing.
    bool ok = parse_whole_int(text, &value) && value >= 0;
    // The text field hands out an allocated copy, which is no longer needed once parsed.
    XtFree(text);
    if (!ok)
        return;
    resource.tooltips_wait_period = value;
    store_preference(&choice.db, "tipShell.waitPeriod", "%d", value);
}

// Shared by two toggles and the delay field, told apart by widget name. A toggle flips its
// resource rather than reading the button, so button and resource must agree beforehand; the sync
// functions see to that after a revert.
void tooltips_cb(Widget w, XtPointer, XtPointer) {
    std::string name = XtName(w);
    if (name == "tips_statusline") {
        resource.tooltips_in_statusline = !resource.tooltips_in_statusline;
        store_preference(&choice.db, "tooltipsInStatusline", "%s", true_false(resource.tooltips_in_statusline));
    } else if (name == "tips_popups") {
        resource.show_tooltips = !resource.show_tooltips;
        int &delay = resource.tooltips_wait_period;
        // The sign of the delay carries the on/off state, the size keeps the number: 500 becomes
        // -500 when popups go off and 500 again when they come back. Zero has no negative, so it
        // becomes -1 and returns as 1. The sign tests keep a delay that already has the right sign
        // from being turned over.
        if (!resource.show_tooltips && delay >= 0)
            delay = delay == 0 ? -1 : -delay;
        else if (resource.show_tooltips && delay < 0)
            delay = -delay;
        store_preference(&choice.db, "showTooltips", "%s", true_false(resource.show_tooltips));
        set_delay_sensitivity(resource.show_tooltips);
    } else if (name == "tips_delay_text") {
        delay_changed(w);
    } else {
        pemu_warning("unexpected widget name `%s' in tooltips_cb", name.c_str());
    }
}

// Both match buttons call this. Whichever is pressed, the flag flips, and sync_match_buttons then
// sets the pair to opposite states, so that they behave like radio buttons.
void match_style_cb(Widget, XtPointer, XtPointer) {
    resource.match_inverted = !resource.match_inverted;
    globals.ev.flags |= EV_NEWPAGE;
    store_preference(&choice.db, "matchInverted", "%s", true_false(resource.match_inverted));
    sync_match_buttons();
}

// Frames are stacked by passing the previous one as above; null puts the frame at the top of the
// form.
Widget titled_frame(Widget parent, const char *name, const char *title, Widget above) {
    Widget frame = prefs_frame(parent, name, title);
    XtVaSetValues(frame, XmNmarginWidth, 8, XmNmarginHeight, 4, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    if (above != nullptr)
        XtVaSetValues(frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 10, nullptr);
    else
        XtVaSetValues(frame, XmNtopAttachment, XmATTACH_FORM, nullptr);
    return frame;
}

Widget two_column_rowcol(Widget parent, const char *name) {
    return XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, parent, XmNnumColumns, 2, XmNpacking,
                                   XmPACK_COLUMN, XmNorientation, XmVERTICAL, nullptr);
}

Widget create_tips_frame(Widget form, Widget above) {
    Widget frame = titled_frame(form, "tips_frame", "Show Tooltips", above);
    Widget tips_form = XtVaCreateManagedWidget("tips_form", xmFormWidgetClass, frame, nullptr);
    Widget in_line = prefs_toggle(tips_form, "tips_statusline", "As Text in Statusline",
                                  resource.tooltips_in_statusline, tooltips_cb);
    XtVaSetValues(in_line, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget popups = prefs_toggle(tips_form, "tips_popups", "As Popups", resource.show_tooltips, tooltips_cb);
    XtVaSetValues(popups, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, in_line, XmNleftAttachment,
                  XmATTACH_FORM, nullptr);
    Widget with = prefs_label(tips_form, "tips_delay_label1", "with");
    XtVaSetValues(with, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, in_line, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, popups, nullptr);
    Widget field = XtVaCreateManagedWidget("tips_delay_text", xmTextFieldWidgetClass, tips_form, XmNcolumns, 4,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, in_line,
                                           XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, with, nullptr);
    // The delay is negative while popups are off, but the field shows its size. The callback is
    // added after this, so that filling the field does not record a preference.
    prefs_set_field_int(field, std::abs(resource.tooltips_wait_period));
    XtAddCallback(field, XmNvalueChangedCallback, tooltips_cb, nullptr);
    Widget ms = prefs_label(tips_form, "tips_delay_label2", "milliseconds delay");
    XtVaSetValues(ms, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, in_line, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, field, nullptr);
    adjust_heights({popups, with, field, ms});
    // An insensitive frame disables everything inside it. Otherwise just the delay's label, field
    // and unit follow the popup toggle.
    if (resource.toolbar_unusable) {
        XtSetSensitive(frame, False);
    } else {
        for (Widget w : {with, field, ms})
            XtSetSensitive(w, resource.show_tooltips);
    }
    return frame;
}

// The form itself is returned unmanaged, while its frames are managed once their contents are in
// place.
Widget create_appearance_page(Widget parent) {
    Widget form = XtVaCreateWidget("appearance_form", xmFormWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget gui_frame = titled_frame(form, "gui_frame", "Window Configuration", nullptr);
    Widget rowcol = two_column_rowcol(gui_frame, "gui_rowcol");
    for (const gui_toggle &t : gui_toggles)
        prefs_toggle(rowcol, t.label, t.label, (resource.expert_mode & t.bit) != 0, gui_buttons_cb);
    XtManageChild(gui_frame);

    Widget tips_frame = create_tips_frame(form, gui_frame);
    XtManageChild(tips_frame);

    Widget match_frame = titled_frame(form, "match_frame", "String Matches are shown:", tips_frame);
    // The last frame is also tied to the bottom, which closes the chain of attachments from top to
    // bottom.
    XtVaSetValues(match_frame, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget match_rowcol = two_column_rowcol(match_frame, "tb_buttons_rowcol");
    // One flag drives both toggles, the second with the opposite value.
    prefs_toggle(match_rowcol, "Inverted", "Inverted", resource.match_inverted, match_style_cb);
    prefs_toggle(match_rowcol, "Boxed with Highlight Color", "Boxed with Highlight Color", !resource.match_inverted,
           match_style_cb);
    XtManageChild(match_frame);
    return form;
}

// The topic window gave the first row a placeholder to size the heading:
// every row gets its own title here.
void build_pages(topic_info *info) {
    // create_topic_window receives this function as a callback. Page i must belong to title i in
    // prefs_topics, so a new topic needs its row there, its page here and a higher TOPIC_COUNT.
    Widget parent = info->page_parent;
    for (int i = 0; i < TOPIC_COUNT; i++)
        info->items[i] = prefs_topics[i];
    info->items[TOPIC_COUNT] = {nullptr, nullptr, nullptr};
    info->items[0].page = create_appearance_page(parent);
    info->items[1].page = create_fonts_page(parent, info);
    info->items[2].page = create_page_size_page(parent, info);
    info->items[3].page = create_helpers_page(parent, info);
}

// ------------------------------------------------------------ OK and Cancel

bool being_destroyed(Widget w) { return w->core.being_destroyed; }

// client_data points to a local variable of close_dependent_dialogs, so the callback must be taken
// off again before that variable goes out of scope.
void note_destroyed(Widget, XtPointer client_data, XtPointer) { *static_cast<bool *>(client_data) = true; }

// Each dependent dialog as the list stood, once: its Cancel, then, while it
// is still there, its OK without call data (a command prompt ignores that;
// the colour chooser applies its colour). The question about pending
// changes gets its Cancel only: its OK is "Save and Exit".
void close_dependent_dialogs() {
    std::vector<Widget> dialogs;
    // The loop works on its own copy: the callbacks may call prefs_remove_dialog, which would
    // otherwise erase from the vector being walked.
    dialogs.swap(choice.dialogs);
    for (Widget w : dialogs) {
        if (!XtIsRealized(w) || being_destroyed(w))
            continue;
        // Taken before the callbacks run, since forget_question may reset question_box.
        bool is_question = w == question_box;
        // Outside a dispatch a Cancel destroys at once: w must not be used
        // after that.
        bool gone = false;
        XtAddCallback(w, XmNdestroyCallback, note_destroyed, &gone);
        XtCallCallbacks(w, XmNcancelCallback, nullptr);
        if (!gone && !is_question) {
            // Without discarding: queued events still matter to the program.
            XSync(XtDisplay(w), False);
            // Asked again because events handled in between may have closed the dialog; the flag
            // comes first, so that a destroyed widget is not looked at.
            if (!gone && XtIsRealized(w) && !being_destroyed(w))
                XtCallCallbacks(w, XmNokCallback, nullptr);
        }
        // On a surviving dialog the callback would keep a pointer to gone after this pass; on a
        // destroyed one there is nothing left to remove it from.
        if (!gone)
            XtRemoveCallback(w, XmNdestroyCallback, note_destroyed, &gone);
    }
    // Drops whatever the callbacks added while the dialogs were being closed.
    choice.dialogs.clear();
}

// The committed lines also go into the display's database, so that a later
// Cancel reverts to them and not to the start-up values.
void commit_to_display_database(XrmDatabase db) {
    XrmDatabase display_db = XtDatabase(G_display);
    for (const auto &[name, value] : preference_entries(db))
        XrmPutStringResource(&display_db, name.c_str(), value.c_str());
}

// These copies are the committed state: revert_all_preferences takes paper, gamma and colour use
// from them. Renewing them after a merge makes a later Cancel stop at the last OK.
void renew_committed_copies() {
    globals.curr_paper = resource.paper ? resource.paper : "";
    globals.curr_editor = resource.editor ? resource.editor : "";
    globals.curr_browser = resource.browser ? resource.browser : "";
    globals.curr_gamma = resource.gamma;
    globals.curr_use_color = resource.use_color;
}

int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// A window of an instance that has gone away must not end this one.
void tell_other_instances(const std::vector<Window> &windows) {
    Window own = XtWindow(globals.widgets.top_level);
    // X errors arrive late. This first sync lets those of earlier requests reach the usual
    // handler; the second one below collects the errors of the property changes while they are
    // still ignored. Without it a vanished window would be reported to the restored handler, and
    // Xlib's default handler ends the program.
    XSync(G_display, False);
    XErrorHandler old = XSetErrorHandler(ignore_x_error);
    for (Window w : windows)
        if (w != own)
            set_string_property("Y", atom_reread_prefs(), w);
    XSync(G_display, False);
    XSetErrorHandler(old);
}

// Passed to show_choice3 as the question's pre callback. It takes the box off the list of
// dependent dialogs, so that applying or cancelling afterwards does not call back into the
// question being answered.
void forget_question(Widget popup_shell, XtPointer) {
    Widget box = XtNameToWidget(popup_shell, "dialog");
    prefs_remove_dialog(&choice, box);
    if (box == question_box)
        question_box = nullptr;
}

void pop_down_and_exit() {
    if (shell != nullptr)
        XtPopdown(shell);
    // Makes sure the server has handled the popdown before the program leaves.
    XSync(G_display, False);
    pemu_exit(0);
}

// The same work as the OK button, followed by the exit; any dialogs still open are closed on the
// way.
void save_and_exit(XtPointer) {
    apply_preferences(&prefs_info);
    pop_down_and_exit();
}

void exit_without_saving(XtPointer) {
    cancel_preferences(&prefs_info);
    pop_down_and_exit();
}

// A dialog that is open but unchanged has no database yet and so does not hold up the exit.
bool preferences_pending() { return shell != nullptr && choice.db != nullptr; }

void ask_about_preferences(const char *question) {
    // The third button has no callback, so it leaves the changes pending and the program running.
    // The question goes through "%s" so that a percent sign in it is not read as a format.
    Widget popup = show_choice3(shell, MSG_QUESTION, nullptr, forget_question, nullptr, "Save and Exit",
                                save_and_exit, nullptr, "Exit, don't Save", exit_without_saving, nullptr, "Cancel",
                                nullptr, nullptr, "%s", question);
    if (popup == nullptr)
        return;
    question_box = XtNameToWidget(popup, "dialog");
    // Listed as a dependent dialog, the question is closed when the user presses OK or Cancel in
    // the preferences window instead of answering it.
    if (question_box != nullptr)
        prefs_add_dialog(&choice, question_box);
}

// ------------------------------------------------------------ revert

XColor query(Pixel pixel) {
    // The server looks the colour up by its pixel, so that field is filled in before the query.
    XColor c{};
    c.pixel = pixel;
    XQueryColor(G_display, G_colormap, &c);
    return c;
}

void show_button_pixel(const char *name, Pixel pixel) {
    if (Widget w = prefs_widget(name))
        set_color_button(w, pixel);
}

// Puts both scan positions back to the start; reapply_colors needs this once init_colors has set
// other default colours.
void prescan_colors_again() {
    scanned_page = prescan_start_page;
    color_scan_page = prescan_start_page;
}

// The arguments are the pixels from before the reload, while resource already holds the new ones.
// Comparing the two limits the work to the colours that changed.
void reapply_colors(Pixel old_fg, Pixel old_bg, Pixel old_hl) {
    Pixel link = 0, visited = 0;
    str_to_pixel(globals.widgets.top_level, resource.link_color, &link);
    str_to_pixel(globals.widgets.top_level, resource.visited_link_color, &visited);
    XColor fg = query(resource.fore_Pixel);
    XColor bg = query(resource.back_Pixel);
    if (resource.fore_Pixel != old_fg || resource.back_Pixel != old_bg) {
        init_colors(color_value{fg.red, fg.green, fg.blue}, resource.fore_Pixel,
                    color_value{bg.red, bg.green, bg.blue}, resource.back_Pixel);
        prescan_colors_again();
    }
    if (resource.fore_Pixel != old_fg) {
        resource.rule_pixel = resource.fore_Pixel;
        if (globals.gc.ruler)
            XSetForeground(G_display, globals.gc.ruler, resource.fore_Pixel);
        show_button_pixel("fg_button", resource.fore_Pixel);
    }
    if (resource.back_Pixel != old_bg)
        show_button_pixel("bg_button", resource.back_Pixel);
    if (resource.hl_Pixel != old_hl) {
        if (globals.gc.high)
            XSetForeground(G_display, globals.gc.high, resource.hl_Pixel);
        // The style flag is flipped just for the length of the redraw and then put back, so the
        // user's setting is the same afterwards.
        resource.match_inverted = !resource.match_inverted;
        search_redraw_match();
        resource.match_inverted = !resource.match_inverted;
        show_button_pixel("hl_button", resource.hl_Pixel);
    }
    // No old link pixels are passed in to compare with, so both buttons are set every time.
    show_button_pixel("visited_links_button", visited);
    show_button_pixel("unvisited_links_button", link);
}

void show_parts_as_expert_mode_says() {
    // Includes the menu bar, which has no toggle on the Appearance page but is part of the same
    // mask.
    for (int bit : {XPRT_SHOW_STATUSLINE, XPRT_SHOW_SCROLLBARS, XPRT_SHOW_PAGELIST, XPRT_SHOW_TOOLBAR,
                    XPRT_SHOW_MENUBAR})
        show_part(bit);
}

// Brings delay and flag into the sign convention of tooltips_cb, starting from the backup value:
// -500 switches the popups off, 500 with popups off becomes -500, and 0 with popups off becomes
// -1.
void derive_tooltip_delay() {
    int &delay = resource.tooltips_wait_period;
    delay = resource.tooltips_wait_period_bak;
    if (delay < 0)
        resource.show_tooltips = False;
    else if (!resource.show_tooltips)
        delay = delay == 0 ? -1 : -delay;
}

} // namespace

// A widget is listed once however often it is added, so close_dependent_dialogs does not run its
// callbacks twice. The order of adding is the order of closing.
void prefs_add_dialog(prefs_choice *prefs, Widget w) {
    if (prefs == nullptr || w == nullptr)
        return;
    if (std::find(prefs->dialogs.begin(), prefs->dialogs.end(), w) == prefs->dialogs.end())
        prefs->dialogs.push_back(w);
}

void prefs_remove_dialog(prefs_choice *prefs, Widget w) {
    if (prefs == nullptr)
        return;
    // A widget that is not listed is no error: close_dependent_dialogs has emptied the list by the
    // time its callbacks get here.
    auto it = std::find(prefs->dialogs.begin(), prefs->dialogs.end(), w);
    if (it != prefs->dialogs.end())
        prefs->dialogs.erase(it);
}

Widget preferences_shell() { return shell; }
prefs_choice *preferences_choice() { return shell ? &choice : nullptr; }

void apply_preferences(topic_info *) {
    if (Widget chooser = color_dialog())
        XtUnmanageChild(chooser);
    // Has to come before the commit, since the OK callbacks run here can still change settings,
    // such as the chooser's colour.
    close_dependent_dialogs();
    if (choice.db != nullptr) {
        commit_to_display_database(choice.db);
        merge_preferences(choice.db);
        // The pointer is just dropped after the merge, not destroyed as in cancel_preferences.
        // Null also marks the changes as no longer pending.
        choice.db = nullptr;
        renew_committed_copies();
    }
    // With a running instance found, the preferences are saved right away, and the others are told
    // to read them again only if the save reports that it wrote something.
    if (find_running_instance(false) != 0) {
        bool written = false;
        save_user_preferences(false, &written);
        if (written)
            tell_other_instances(get_instance_windows());
    }
}

void cancel_preferences(topic_info *) {
    // Comes before the revert, so that settings changed by a dependent dialog's OK are undone
    // along with the rest.
    close_dependent_dialogs();
    // Without recorded changes there is nothing to take back, and the costly reload is left out.
    if (choice.db != nullptr) {
        revert_all_preferences();
        XrmDestroyDatabase(choice.db);
        choice.db = nullptr;
    }
}

void revert_all_preferences() {
    // Remembered first because the reload replaces them; reapply_colors needs them for its
    // comparison.
    Pixel old_fg = resource.fore_Pixel, old_bg = resource.back_Pixel, old_hl = resource.hl_Pixel;
    int shrink = resource.shrink_factor;
    if (prefs_procs.reload_application_resources)
        prefs_procs.reload_application_resources();
    resource.use_color = globals.curr_use_color;
    resource.gamma = globals.curr_gamma;
    // resource.paper points into this string, so it must outlive the function, and the pointer is
    // renewed right after each assignment since the buffer may have moved.
    reverted_paper = globals.curr_paper;
    resource.paper = reverted_paper.data();
    // The reload sets the shrink factor as well; the one in use before is put back, so that
    // cancelling does not change the magnification.
    resource.shrink_factor = shrink;
    if (prefs_procs.set_shrink_factor)
        prefs_procs.set_shrink_factor(shrink, false);
    sync_darkness_text();
    // Expert mode clears the whole mask, and must do so before the two calls below pass the state
    // on to the window.
    if (resource.expert)
        resource.expert_mode = 0;
    update_expert_flag();
    show_parts_as_expert_mode_says();
    // Must run before sync_tooltips_buttons, which shows the flag and delay worked out here.
    derive_tooltip_delay();
    sync_window_config_buttons();
    sync_tooltips_buttons();
    sync_match_buttons();
    sync_document_colors_button();
    sync_underline_button();
    sync_remember_size_button();
    sync_shrink_text();
    sync_paper_menu();
    sync_helper_menus();
    reapply_colors(old_fg, old_bg, old_hl);
    // Comes last, when the resources and colours have reached their final values.
    request_quiet_reload();
}

void popup_preferences_dialog(Widget parent, int topic) {
    if (shell == nullptr) {
        prefs_info = topic_info{};
        prefs_info.items = prefs_items;
        prefs_info.data = &choice;
        prefs_info.ok_callback = apply_preferences;
        prefs_info.cancel_callback = cancel_preferences;
        // shell is still null while build_pages runs inside this call, so the sync functions in
        // this code do nothing until the window is complete.
        shell = create_topic_window(parent, "pemuk: Preferences", "preferences_window", &prefs_info, build_pages,
                                    "OK", "Cancel");
        center_window(shell, parent);
        select_topic(&prefs_info, 0);
    }
    // A topic outside the range, such as -1, keeps the page selected last, or the first one in a
    // new window.
    if (topic >= 0 && topic < TOPIC_COUNT)
        select_topic(&prefs_info, topic);
    // Without a grab the main window stays usable while the dialog is open.
    XtPopup(shell, XtGrabNone);
    if (resource.no_init_file)
        show_message(shell, MSG_WARNING, nullptr,
                     "You specified the resource `noInitFile' or the `-q' command-line option. Any preferences "
                     "that you set in this dialog will be lost when you exit pemu.");
}

// Hands the exit code these functions as hooks, so that it can ask about pending changes without
// calling the dialog directly.
void install_preferences_exit_procs() {
    exit_procs.preferences_unapplied = preferences_pending;
    exit_procs.ask_about_preferences = ask_about_preferences;
    exit_procs.save_and_exit = save_and_exit;
    exit_procs.exit_without_saving = exit_without_saving;
}

void sync_window_config_buttons() {
    if (shell == nullptr)
        return;
    for (const gui_toggle &t : gui_toggles)
        prefs_set_toggle(t.label, (resource.expert_mode & t.bit) != 0);
}

void sync_tooltips_buttons() {
    if (shell == nullptr)
        return;
    prefs_set_toggle("tips_statusline", resource.tooltips_in_statusline);
    prefs_set_toggle("tips_popups", resource.show_tooltips);
    // Motif calls the value-changed callback for text set by the program too, hence the removal
    // around it. A delay of -500 is shown as 500.
    if (Widget field = prefs_widget("tips_delay_text")) {
        // Setting the text is no typing: nothing is stored.
        XtRemoveCallback(field, XmNvalueChangedCallback, tooltips_cb, nullptr);
        prefs_set_field_int(field, std::abs(resource.tooltips_wait_period));
        XtAddCallback(field, XmNvalueChangedCallback, tooltips_cb, nullptr);
    }
    // With an unusable tool bar create_tips_frame has disabled the whole frame, and the delay
    // widgets are left as they are.
    if (!resource.toolbar_unusable)
        set_delay_sensitivity(resource.show_tooltips);
}

// Sets the two buttons to opposite states, both after a click and after a revert.
void sync_match_buttons() {
    if (shell == nullptr)
        return;
    prefs_set_toggle("Inverted", resource.match_inverted);
    prefs_set_toggle("Boxed with Highlight Color", !resource.match_inverted);
}
