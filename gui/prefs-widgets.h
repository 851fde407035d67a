// Small widget makers and finders shared by the preferences dialog's pages.
#ifndef PEMU_GUI_PREFS_WIDGETS_H
#define PEMU_GUI_PREFS_WIDGETS_H

#include <X11/Intrinsic.h>

inline const char *true_false(bool b) { return b ? "True" : "False"; }

// A control of the dialog by name; a missing one is reported (popup).
Widget prefs_widget(const char *name);
// Sets a toggle without running its callbacks.
void prefs_set_toggle(const char *name, bool state);
void prefs_set_field_int(Widget field, int value);

Widget prefs_label(Widget parent, const char *name, const char *text);
// A toggle whose value-changed callback is cb with client data data.
Widget prefs_toggle(Widget parent, const char *name, const char *label, bool state, XtCallbackProc cb,
                    XtPointer data = nullptr);
// A frame (not managed) with its title.
Widget prefs_frame(Widget parent, const char *name, const char *title);

#endif
