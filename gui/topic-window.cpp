// Topic windows are made once and kept for the run: closing pops them down,
// so a window comes back as it was left.
#include "gui/topic-window.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <string>

#include "base/globals.h"
#include "base/messages.h"
#include "gui/x_util.h"

namespace {

// Builds a two-column dialog from Motif widgets and runs it afterwards: create_topic_window makes
// the shell, list, page area and buttons, has the caller's builder make the pages, and leaves the
// result realised with no page showing. One topic_info ties the parts together as client data of
// the callbacks and user data of the pane, so it has to outlive the window. A click in the list
// goes to select_topic, which swaps heading and page. Buttons, the window manager's close request
// and the close keys all end in run_hook_and_pop_down, the keys by way of a button's own
// callbacks.
char placeholder_title[] = "text text text";
char placeholder_subtitle[] =
    "text text text text text text text text text text text text text text text text text";

// The hook runs while the window is still up, and info->shell is read after it, so a hook must
// leave both info and the shell alive. A null hook just closes the window.
void run_hook_and_pop_down(topic_info *info, topic_hook hook) {
    pemu_assert(info != nullptr, "No info passed to callback!");
    if (hook)
        hook(info);
    XtPopdown(info->shell);
}

void ok_cb(Widget, XtPointer client_data, XtPointer) {
    auto *info = static_cast<topic_info *>(client_data);
    // A null info is passed on rather than read here, so that the assertion in
    // run_hook_and_pop_down gets to see it.
    run_hook_and_pop_down(info, info ? info->ok_callback : nullptr);
}

// Also bound to the window manager's close request, so cancel_callback can run in a window that
// has no cancel button.
void cancel_cb(Widget, XtPointer client_data, XtPointer) {
    auto *info = static_cast<topic_info *>(client_data);
    run_hook_and_pop_down(info, info ? info->cancel_callback : nullptr);
}

void list_selected_cb(Widget, XtPointer client_data, XtPointer call_data) {
    auto *cbs = static_cast<XmListCallbackStruct *>(call_data);
    // List positions start at 1 and the items array at 0: the third row arrives as position 3 and
    // selects items[2].
    select_topic(static_cast<topic_info *>(client_data), cbs->item_position - 1);
}

// The heading's tags: the subtitle in NORMAL after a bold title, or the
// title alone.
XmRenderTable heading_render_table(Widget w) {
    struct {
        const char *tag;
        const char *font;
    } const renditions[] = {
        {"TOPIC_HEADING", "-*-helvetica-bold-r-normal--14-*-*-*-*-*-iso8859-1"},
        {"NORMAL", "-*-helvetica-medium-r-normal--14-*-*-*-*-*-iso8859-1"},
        {"TOPIC_LABEL", "-*-helvetica-bold-r-normal--14-*-*-*-*-*-iso8859-1"},
    };
    // Starting from null makes the first add create the table. Each add takes over the table it is
    // given, so just the returned one may be used afterwards.
    XmRenderTable table = nullptr;
    for (const auto &r : renditions) {
        // Servers without the bold font still get a readable heading.
        const char *font = r.font;
        // The font is loaded merely to learn whether the server has it, and freed at once; the
        // rendition loads its font by name for itself.
        if (XFontStruct *fs = XLoadQueryFont(XtDisplay(w), font))
            XFreeFont(XtDisplay(w), fs);
        else
            font = "fixed";
        Arg args[3];
        Cardinal n = 0;
        XtSetArg(args[n], XmNfontName, const_cast<char *>(font)); n++;
        XtSetArg(args[n], XmNfontType, XmFONT_IS_FONT); n++;
        XtSetArg(args[n], XmNloadModel, XmLOAD_IMMEDIATE); n++;
        XmRendition rendition = XmRenditionCreate(w, const_cast<char *>(r.tag), args, n);
        table = XmRenderTableAddRenditions(table, &rendition, 1, XmMERGE_REPLACE);
        XmRenditionFree(rendition);
    }
    return table;
}

// The caller frees the returned string. The tags select renditions from heading_render_table;
// title and subtitle are separate segments so that they can differ in weight. An empty subtitle is
// not null and takes the second path, which gives the title followed by three spaces.
XmString heading_of(const topic_item &item) {
    if (item.subtitle == nullptr)
        return XmStringGenerate(item.title, nullptr, XmCHARSET_TEXT, const_cast<char *>("TOPIC_LABEL"));
    std::string rest = std::string("   ") + item.subtitle;
    XmString title = XmStringGenerate(item.title, nullptr, XmCHARSET_TEXT, const_cast<char *>("TOPIC_HEADING"));
    XmString sub = XmStringGenerate(const_cast<char *>(rest.c_str()), nullptr, XmCHARSET_TEXT,
                                    const_cast<char *>("NORMAL"));
    // The concatenation frees both operands, so neither may be used or freed after it.
    XmString both = XmStringConcatAndFree(title, sub);
    return both;
}

// The label also becomes the widget's name, and find_button depends on that. at_left chooses the
// edge the button is attached to and marks it as the default button.
Widget make_button(Widget parent, const char *label, XtCallbackProc cb, topic_info *info, bool at_left) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Widget b = XtVaCreateManagedWidget(label, xmPushButtonWidgetClass, parent, XmNlabelString, text,
                                       XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNbottomAttachment,
                                       XmATTACH_FORM, XmNbottomOffset, 10, at_left ? XmNleftAttachment
                                                                                   : XmNrightAttachment,
                                       XmATTACH_FORM, at_left ? XmNleftOffset : XmNrightOffset, 10,
                                       XmNdefaultButtonShadowThickness, 1, XmNshowAsDefault, at_left ? True : False,
                                       XmNmarginWidth, 6, XmNmarginHeight, 4, nullptr);
    XmStringFree(text);
    XtAddCallback(b, XmNactivateCallback, cb, info);
    return b;
}

// The order decides what a close key does: with both OK and Cancel present it finds Cancel, and OK
// is reached just when neither Cancel nor Close exists. A window whose buttons carry other labels
// yields null, and the close keys then do no more than warn.
Widget find_button(Widget shell) {
    for (const char *name : {"Cancel", "Close", "OK"}) {
        Widget w = nullptr;
        if (get_widget_by_name(&w, shell, name, False))
            return w;
    }
    return nullptr;
}

} // namespace

void register_topic_window_actions(XtAppContext app) {
    static XtAppContext done = nullptr;
    // Remembers the last application context, so that making several windows in one program adds
    // the action once.
    if (done == app)
        return;
    static XtActionsRec rec[] = {{const_cast<String>("close-topic-window"), Act_close_topic_window}};
    XtAppAddActions(app, rec, XtNumber(rec));
    done = app;
}

XtTranslations topic_close_translations() {
    // The parameter is only there for bindings written for other versions;
    // the action finds its window from the widget it runs on.
    static XtTranslations parsed = XtParseTranslationTable("#override \n"
                                                           "<Key>q:close-topic-window(self)\n"
                                                           "<Key>osfCancel:close-topic-window(self)\n"
                                                           "<Key>Return:close-topic-window(self)");
    return parsed;
}

// The window comes from the widget the key went to, never from the text of
// the parameter: translations may come from resources that any client of the
// display can set.
void Act_close_topic_window(Widget w, XEvent *, String *, Cardinal *num_params) {
    // The count has to be exactly one although the parameter's value is ignored; a binding written
    // as close-topic-window() is refused with a warning.
    if (num_params == nullptr || *num_params != 1) {
        pemu_warning("Wrong argument number (%d) in callback!", num_params ? static_cast<int>(*num_params) : 0);
        return;
    }
    // The search starts at w itself, so this also works when the key went to the pane.
    Widget pane = find_parent_by_name(w, "topic_pane");
    if (pane == nullptr) {
        pemu_warning("No topic window found for widget \"%s\"!", XtName(w));
        return;
    }
    XtPointer data = nullptr;
    XtVaGetValues(pane, XmNuserData, &data, nullptr);
    auto *info = static_cast<topic_info *>(data);
    if (info == nullptr || info->shell == nullptr)
        return;
    Widget button = find_button(info->shell);
    if (button == nullptr) {
        pemu_warning("No button found for widget %p!\n", static_cast<void *>(info->shell));
        return;
    }
    // Running the button's callbacks gives a key the same effect as a click: the hook first, then
    // the popdown. The last argument arrives as call data, which ok_cb and cancel_cb ignore.
    XtCallCallbacks(button, XmNactivateCallback, info);
}

Widget create_topic_window(Widget parent, const char *window_title, const char *widget_name, topic_info *info,
                           topic_page_builder build_pages, const char *ok_label, const char *cancel_label) {
    register_topic_window_actions(XtWidgetToApplicationContext(parent));
    // With XmDO_NOTHING Motif leaves a close request to the protocol callback below; otherwise the
    // shell could be destroyed or unmapped without the cancel hook. Not mapping when managed keeps
    // the half-built window off the screen.
    Widget shell = XtVaCreatePopupShell(widget_name, xmDialogShellWidgetClass, parent, XmNtitle, window_title,
                                        XmNdeleteResponse, XmDO_NOTHING, XmNmappedWhenManaged, False, nullptr);
    info->shell = shell;
    Atom wm_delete = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, wm_delete, cancel_cb, info);

    // Act_close_topic_window finds the pane by this name and reads info from its user data, so
    // both must stay in step with it.
    Widget pane = XtVaCreateWidget("topic_pane", xmPanedWindowWidgetClass, shell, XmNsashWidth, 1,
                                   XmNsashHeight, 1, XmNuserData, info, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, XmNhorizontalSpacing, 10, nullptr);
    Widget left = XtVaCreateWidget("left_form", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                   XmNtopOffset, 9, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                   XmATTACH_FORM, XmNbottomOffset, 10, nullptr);
    Widget right = XtVaCreateWidget("right_container_form", xmFormWidgetClass, form, XmNtopAttachment,
                                    XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                    XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment, XmATTACH_WIDGET,
                                    XmNleftWidget, left, nullptr);

    // Made from the placeholder so that the label starts out wide enough
    // for the longest heading.
    info->items[0].title = placeholder_title;
    info->items[0].subtitle = placeholder_subtitle;
    XmString heading = heading_of(info->items[0]);
    info->title_label = XtVaCreateWidget("topic_label", xmLabelWidgetClass, right, XmNlabelString, heading,
                                         XmNrenderTable, heading_render_table(right), XmNtopAttachment,
                                         XmATTACH_FORM, XmNtopOffset, 14, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, XmNalignment, XmALIGNMENT_BEGINNING,
                                         nullptr);
    XmStringFree(heading);
    info->page_parent = XtVaCreateWidget("right_form", xmFormWidgetClass, right, XmNtopAttachment,
                                         XmATTACH_WIDGET, XmNtopWidget, info->title_label, XmNtopOffset, 10,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
    build_pages(info);
    // Escape closes the window from any control of its pages, not only
    // from the list and the buttons.
    static XtTranslations escape = XtParseTranslationTable("#override \n<Key>osfCancel:close-topic-window(self)");
    // Has to follow build_pages, since it reaches just the widgets that exist by now.
    override_translations_below(info->page_parent, escape);
    XtManageChild(info->title_label);

    int count = 0;
    // Counted after build_pages, so the builder may still fill in the rows; the row with the null
    // title must be there to end the loop.
    while (info->items[count].title != nullptr)
        count++;
    std::vector<XmString> titles;
    for (int i = 0; i < count; i++)
        titles.push_back(XmStringCreateLocalized(info->items[i].title));
    Widget list_args_parent = left;
    // Ten of the twelve slots are used; more than two further settings need a larger array.
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNitems, titles.data()); n++;
    XtSetArg(args[n], XmNitemCount, count); n++;
    XtSetArg(args[n], XmNlistSpacing, 4); n++;
    XtSetArg(args[n], XmNlistMarginWidth, 4); n++;
    XtSetArg(args[n], XmNlistMarginHeight, 4); n++;
    XtSetArg(args[n], XmNhighlightThickness, 0); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
    info->topics_list = XmCreateScrolledList(list_args_parent, const_cast<char *>("topics_list"), args, n);
    // The list has made its own copies of the strings by now.
    for (XmString s : titles)
        XmStringFree(s);
    XtAddCallback(info->topics_list, XmNbrowseSelectionCallback, list_selected_cb, info);
    // False suppresses the callback, so the first row is highlighted without its page being shown;
    // showing it is left to a call of select_topic.
    XmListSelectPos(info->topics_list, 1, False);
    XtManageChild(info->topics_list);

    XtOverrideTranslations(pane, topic_close_translations());
    XtOverrideTranslations(info->topics_list, topic_close_translations());

    Widget action_area = XtVaCreateWidget("action_area", xmFormWidgetClass, pane, nullptr);
    Widget ok = make_button(action_area, ok_label, ok_cb, info, true);
    XtOverrideTranslations(ok, topic_close_translations());
    if (cancel_label != nullptr) {
        Widget cancel = make_button(action_area, cancel_label, cancel_cb, info, false);
        XtOverrideTranslations(cancel, topic_close_translations());
        match_widths(ok, cancel);
    }

    // Every page takes part in the first layout, so that the window opens
    // large enough for the largest of them.
    for (int i = 0; i < count; i++)
        set_managed(info->items[i].page, true);
    XtManageChild(left);
    XtManageChild(info->page_parent);
    XtManageChild(right);
    XtManageChild(form);
    XtManageChild(action_area);
    XtManageChild(pane);
    XtManageChild(shell);
    XtRealizeWidget(shell);
    // The layout is done once the shell is realised, so the pages can go again; select_topic then
    // manages one at a time.
    for (int i = 0; i < count; i++)
        set_managed(info->items[i].page, false);
    info->current_page = nullptr;

    XmProcessTraversal(ok, XmTRAVERSE_CURRENT);
    // On this button Return and q now press it, replacing the close bindings given above, which
    // would have gone to Cancel where there is one. Escape keeps its close binding.
    XtOverrideTranslations(ok, XtParseTranslationTable("<Key>Return:ArmAndActivate()\n"
                                                       "<Key>q:ArmAndActivate()"));
    // Comes after realisation, when the button has its laid-out height to measure.
    fix_button_row_height(action_area, ok);
    return shell;
}

// The index is 0-based and must name a row before the null title; it is not checked. The function
// serves clicks and direct calls alike, so it also moves the list's highlight.
void select_topic(topic_info *info, int index) {
    XmString heading = heading_of(info->items[index]);
    XtVaSetValues(info->title_label, XmNlabelString, heading, nullptr);
    XmStringFree(heading);
    // Called without notification, as the list's callback would otherwise enter this function
    // again.
    XmListSelectPos(info->topics_list, index + 1, False);
    // The old page leaves before the new one comes, so the two never compete for space in the
    // form. A row without a page leaves the area empty.
    if (info->current_page != nullptr)
        XtUnmanageChild(info->current_page);
    info->current_page = info->items[index].page;
    if (info->current_page != nullptr)
        XtManageChild(info->current_page);
    // Handles pending exposures now, so the new page is drawn before the caller goes on with
    // longer work.
    XmUpdateDisplay(info->shell);
}
