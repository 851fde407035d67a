/*
 * Makes, finds and updates the small controls of the preferences pages. The toggle setter reaches
 * its widget by name through prefs_widget, which searches below the dialog's shell, so it does
 * nothing while the dialog doesn't exist. The makers turn plain text into a compound string, pass
 * it to Motif and free it, and prefs_frame builds its title with prefs_label.
 */
#include "gui/prefs-widgets.h"

#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "gui/prefs-dialog.h"
#include "gui/x_util.h"

Widget prefs_widget(const char *name) {
    Widget shell = preferences_shell();
    Widget w = nullptr;
    if (shell == nullptr || !get_widget_by_name(&w, shell, name, True))
        return nullptr;
    return w;
}

void prefs_set_toggle(const char *name, bool state) {
    if (Widget w = prefs_widget(name))
        XmToggleButtonSetState(w, state, False);
}

void prefs_set_field_int(Widget field, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    XmTextFieldSetString(field, buf);
}

Widget prefs_label(Widget parent, const char *name, const char *text_value) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(text_value));
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNlabelString, text, nullptr);
    // The label widget holds its own copy of the string by now.
    XmStringFree(text);
    return l;
}

Widget prefs_toggle(Widget parent, const char *name, const char *label, bool state, XtCallbackProc cb,
                    XtPointer data) {
    XmString text = XmStringCreateLocalized(const_cast<char *>(label));
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, XmNlabelString, text, XmNset,
                                       state ? XmSET : XmUNSET, nullptr);
    XmStringFree(text);
    XtAddCallback(t, XmNvalueChangedCallback, cb, data);
    return t;
}

Widget prefs_frame(Widget parent, const char *name, const char *title) {
    // Left unmanaged, so that the caller can fill the frame before it is laid out.
    Widget frame = XtVaCreateWidget(name, xmFrameWidgetClass, parent, nullptr);
    Widget label = prefs_label(frame, "title", title);
    XtVaSetValues(label, XmNchildType, XmFRAME_TITLE_CHILD, nullptr);
    return frame;
}
