// A dialog with a list of topics on the left and one page per topic on the
// right, of which only the selected one shows; buttons below. Shared by the
// help window and the preferences dialog.
#ifndef PEMU_GUI_TOPIC_WINDOW_H
#define PEMU_GUI_TOPIC_WINDOW_H

#include <X11/Intrinsic.h>

struct topic_info;
using topic_hook = void (*)(topic_info *info);
using topic_page_builder = void (*)(topic_info *info);

struct topic_item {
    char *title;
    char *subtitle; // null: the heading is the title alone
    Widget page;
};

struct topic_info {
    Widget shell;
    Widget topics_list;
    Widget page_parent;
    Widget title_label;
    Widget current_page;
    topic_hook ok_callback;
    topic_hook cancel_callback;
    topic_item *items; // ended by a row whose title is null
    void *data;
};

Widget create_topic_window(Widget parent, const char *window_title, const char *widget_name, topic_info *info,
                           topic_page_builder build_pages, const char *ok_label, const char *cancel_label);
void select_topic(topic_info *info, int index);

// The close translations for a widget inside a topic window.
XtTranslations topic_close_translations();

// Before any translation that names close-topic-window is installed.
void register_topic_window_actions(XtAppContext app);
void Act_close_topic_window(Widget w, XEvent *event, String *params, Cardinal *num_params);

#endif
