// The menu bar's widgets.
#include "gui/menus.h"

#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cstdlib>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/resources.h"
#include "gui/action-lists.h"
#include "gui/statusline.h"
#include "gui/x_util.h"
#include "services/file-history.h"

// Builds the menu bar from the parsed description and keeps it current. create_menu_bar fills
// menu_root and lets create_menus walk it, storing the widgets in the entries, where
// update_menu_state later finds the toggles it has to set. The table action_lists supplies
// compiling, running and queries about a list's first action; it must be filled before the bar is
// made, because the callbacks are attached then. An entry whose list starts with "recent-files"
// becomes a submenu filled from the file history and relabelled as that changes.
void (*menu_entry_ran)(XtActionProc) = nullptr;

namespace {

// Lives for the run: its action lists are the entries' callbacks' data.
menu_node &menu_root = *new menu_node;
// The request serial at the last popdown that ended a grab, written by menu_serial_cb. While it is
// zero, event_before_menu is false for every serial.
unsigned long last_menu_serial = 0;

// Used when no compiler is installed: the parser then finds every button's action invalid and
// skips it, leaving menus and separators.
compiled_action *compile_none(const char *) { return nullptr; }

// The caller owns the string and frees it after setting it, since a Motif widget keeps its own
// copy.
XmString make_label(const std::string &text) {
    return XmStringCreateLocalized(const_cast<char *>(text.c_str()));
}

// This only draws the text beside the label; it binds no key.
void set_accelerator_text(Widget w, const menu_button &b) {
    if (!b.has_accelerator)
        return;
    XmString s = make_label(b.accelerator);
    XtVaSetValues(w, XmNacceleratorText, s, nullptr);
    XmStringFree(s);
}

// A radio or check entry: run, then let the entries show the setting.
void run_toggle_entry(Widget w, XtPointer client_data, XtPointer call_data) {
    auto *list = static_cast<compiled_action *>(client_data);
    if (action_lists.run != nullptr)
        action_lists.run(w, client_data, call_data);
    // Only the list's first action is passed on, the one set_menu_info matches entries by.
    if (menu_entry_ran != nullptr && action_lists.first_proc != nullptr)
        menu_entry_ran(action_lists.first_proc(list));
}

// Counts from one, so index 0 reads "1 name". filehist_select_cb parses the number back out of the
// label, so it must stay in front as a plain decimal.
std::string history_label(int i, const std::string &name) { return std::to_string(i + 1) + " " + name; }

void label_history_entry(Widget w, int i, const std::string &name) {
    std::string text = history_label(i, name);
    XmString s = make_label(text);
    // The first nine entries get their digit as mnemonic. From "10 ..." on, the first digit would
    // repeat that of an earlier entry, so there is none.
    XtVaSetValues(w, XmNlabelString, s, XmNmnemonic, static_cast<KeySym>(i + 1 <= 9 ? text[0] : 0), nullptr);
    XmStringFree(s);
}

void filehist_select_cb(Widget w, XtPointer, XtPointer) {
    XtPointer menu = nullptr;
    XmString s = nullptr;
    // Motif returns a copy of the label string, which is why it is freed below.
    XtVaGetValues(w, XmNuserData, &menu, XmNlabelString, &s, nullptr);
    pemu_assert(menu != nullptr, "XmNuserData in filehist_select_cb musn't be NULL!");
    char *text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                     XmOUTPUT_ALL));
    XmStringFree(s);
    // The label "3 a.pdf" gives index 2. A label without text gives -1, which ends in the error
    // message.
    int index = (text != nullptr ? std::atoi(text) : 0) - 1;
    XtFree(text);
    // Choosing the front entry only asks for a reload through the event flags; the others are
    // opened from the history.
    if (index == 0) {
        globals.ev.flags |= EV_RELOAD;
        return;
    }
    int page = 0;
    const char *name = index > 0 ? file_history_get_elem(index, &page) : nullptr;
    if (name == nullptr) {
        statusline_print(10, "Error accessing file %d of history", index);
        return;
    }
    // The list may change while the file opens.
    std::string chosen = name;
    file_history_open(chosen.c_str());
}

// The pulldown goes into XmNuserData because filehist_select_cb insists on finding it there. The
// widget's name keeps the text it was made with, while the label changes later, so the callback
// relies on the label.
Widget add_history_entry(Widget pulldown, int i, const std::string &name) {
    std::string text = history_label(i, name);
    debug_line(DBG_GUI, "Creating menu `%s'", text.c_str());
    Widget w = XtVaCreateManagedWidget(text.c_str(), xmPushButtonGadgetClass, pulldown, XmNuserData, pulldown,
                                       nullptr);
    label_history_entry(w, i, name);
    XtAddCallback(w, XmNactivateCallback, filehist_select_cb, nullptr);
    return w;
}

// The entries, most recent first, as the menu shows them.
std::vector<std::string> history_names() {
    std::vector<std::string> names;
    file_history_enumerate([](int, const char *name, int, void *data) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(name);
    }, &names);
    return names;
}

Widget make_cascade(Widget parent, Widget pulldown, const std::string &label, char mnemonic) {
    XmString s = make_label(label);
    Widget cascade = XtVaCreateManagedWidget(label.c_str(), xmCascadeButtonGadgetClass, parent, XmNsubMenuId,
                                             pulldown, XmNlabelString, s, nullptr);
    XmStringFree(s);
    // Going through unsigned char avoids sign extension where char is signed: the byte 0xE4
    // becomes 228 and not a huge KeySym.
    if (mnemonic != 0)
        XtVaSetValues(cascade, XmNmnemonic, static_cast<KeySym>(static_cast<unsigned char>(mnemonic)), nullptr);
    return cascade;
}

// The pulldown itself is a row-column widget; the popdown callback belongs to the menu shell that
// is its parent.
void watch_popdown(Widget pulldown) {
    XtAddCallback(XtParent(pulldown), XmNpopdownCallback, menu_serial_cb, nullptr);
}

Widget create_filehist_menu(Widget parent, const std::string &label, char mnemonic) {
    // find_filehist_menu looks the pulldown up by this name.
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char *>("filehist_menu"), nullptr, 0);
    Widget cascade = make_cascade(parent, pulldown, label, mnemonic);
    std::vector<std::string> names = history_names();
    for (size_t i = 0; i < names.size(); ++i)
        add_history_entry(pulldown, static_cast<int>(i), names[i]);
    return cascade;
}

void update_filehist_menu(Widget pulldown) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Copied because XmNchildren yields the parent's own array, which may move when
    // add_history_entry creates another child.
    std::vector<Widget> entries(children, children + count);
    int n = file_history_size();
    for (int i = 0; i < n; ++i) {
        int page = 0;
        const char *name = file_history_get_elem(i, &page);
        if (name == nullptr) {
            pemu_error("Error accessing element %d of file history", i);
            continue;
        }
        // The history may have outgrown the submenu.
        if (static_cast<size_t>(i) < entries.size())
            label_history_entry(entries[i], i, name);
        else
            add_history_entry(pulldown, i, name);
    }
    // With three names and five widgets, the first three are relabelled above and the last two go
    // here; with three names and two widgets, the loop above has made the third.
    for (size_t i = static_cast<size_t>(n); i < entries.size(); ++i)
        XtDestroyWidget(entries[i]);
}

// Returns the cascade button placed in parent; the pulldown is reached from it through
// XmNsubMenuId. Submenus are built by recursion.
Widget create_menus(Widget parent, const std::string &label, char mnemonic, menu_node &menu) {
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char *>("_pulldown"), nullptr, 0);
    Widget cascade = make_cascade(parent, pulldown, label, mnemonic);
    for (menu_button &b : menu.elems) {
        b.widget = nullptr;
        Widget w = nullptr;
        // Tested before the type, because a button that a later line gave entries keeps its button
        // type.
        if (b.submenu) {
            w = create_menus(pulldown, b.label, b.mnemonic, *b.submenu);
            Widget sub = nullptr;
            XtVaGetValues(w, XmNsubMenuId, &sub, nullptr);
            watch_popdown(sub);
        } else if (action_list_starts_with(b.action, "recent-files")) {
            w = create_filehist_menu(pulldown, b.label, b.mnemonic);
            Widget sub = nullptr;
            XtVaGetValues(w, XmNsubMenuId, &sub, nullptr);
            watch_popdown(sub);
            b.widget = w;
            // The history entries carry their own callback, so nothing is attached to the cascade
            // button.
            continue;
        } else if (b.type == MENU_PUSH) {
            w = XtVaCreateManagedWidget(b.label.c_str(), xmPushButtonGadgetClass, pulldown, nullptr);
        } else if (b.type == MENU_RADIO || b.type == MENU_CHECK) {
            w = XtVaCreateManagedWidget(b.label.c_str(), xmToggleButtonGadgetClass, pulldown, XmNindicatorType,
                                        b.type == MENU_RADIO ? XmONE_OF_MANY : XmN_OF_MANY, XmNvisibleWhenOff,
                                        True, nullptr);
        } else {
            w = XtVaCreateManagedWidget("SEP", xmSeparatorGadgetClass, pulldown, nullptr);
        }
        b.widget = w;
        // make_cascade has already set the mnemonic of a submenu.
        if (b.submenu)
            continue;
        if (b.mnemonic != 0)
            XtVaSetValues(w, XmNmnemonic, static_cast<KeySym>(static_cast<unsigned char>(b.mnemonic)), nullptr);
        set_accelerator_text(w, b);
        if (b.action == nullptr)
            continue;
        // Toggles and push buttons report through different callbacks. Toggles take the detour
        // through run_toggle_entry, so that their display is corrected after the run.
        if (XmIsToggleButton(w) || XmIsToggleButtonGadget(w))
            XtAddCallback(w, XmNvalueChangedCallback, run_toggle_entry, b.action);
        else if (action_lists.run != nullptr)
            XtAddCallback(w, XmNactivateCallback, action_lists.run, b.action);
    }
    return cascade;
}

void set_menu_info(const menu_node *item, const void *value, XtActionProc proc, menu_state_check check) {
    pemu_assert(item != nullptr, "item in set_menu_info musn't be NULL!");
    pemu_assert(check != nullptr, "comparison function musn't be NULL!");
    for (const menu_button &b : item->elems) {
        if (b.submenu) {
            set_menu_info(b.submenu.get(), value, proc, check);
            continue;
        }
        if ((b.type != MENU_RADIO && b.type != MENU_CHECK) || b.action == nullptr)
            continue;
        if (action_lists.first_proc(b.action) != proc)
            continue;
        const char *param = action_lists.first_param(b.action);
        if (param == nullptr)
            continue;
        // The toggles must have been built, so the bar has to be created before any state is set.
        pemu_assert(b.widget != nullptr, "Widget musn't be NULL!");
        // False keeps Motif from calling XmNvalueChangedCallback, through which run_toggle_entry
        // would run the entry's action.
        XmToggleButtonGadgetSetState(b.widget, check(value, param), False);
    }
}

// Null before the bar exists or when the description has no recent-files entry; the callers then
// do nothing.
Widget find_filehist_menu() {
    Widget pulldown = nullptr;
    if (globals.widgets.menu_bar == nullptr ||
        !get_widget_by_name(&pulldown, globals.widgets.menu_bar, "filehist_menu", True))
        return nullptr;
    return pulldown;
}

} // namespace

void create_menu_bar(Widget parent, Widget *bar) {
    const char *text = resource.menu_translations != nullptr ? resource.menu_translations : "";
    parse_menu_description(text, menu_root, action_lists.compile != nullptr ? action_lists.compile : compile_none,
                           action_lists.release);
    if (globals.debug & DBG_GUI)
        std::fputs(dump_menu_tree(menu_root).c_str(), stderr);
    *bar = XmCreateMenuBar(parent, const_cast<char *>("menuBar"), nullptr, 0);
    Widget last = nullptr;
    for (menu_button &b : menu_root.elems) {
        // Only menus reach the bar; a top-level separator line made one too.
        if (!b.submenu)
            continue;
        last = create_menus(*bar, b.label, b.mnemonic, *b.submenu);
        b.widget = last;
    }
    if (last != nullptr)
        XtVaSetValues(*bar, XmNmenuHelpWidget, last, nullptr);
}

void update_menu_state(const void *value, XtActionProc proc, menu_state_check check) {
    if (action_lists.first_proc == nullptr)
        return;
    set_menu_info(&menu_root, value, proc, check);
}

void toggle_menubar() {
    set_managed(globals.widgets.menu_bar, resource.expert_mode & XPRT_SHOW_MENUBAR);
}

void menu_serial_cb(Widget w, XtPointer, XtPointer call_data) {
    auto *grab = static_cast<XtGrabKind *>(call_data);
    // Xt passes a pointer to the shell's grab kind. XtGrabNone is 0, so a popdown without a grab
    // leaves the serial alone.
    if (grab != nullptr && *grab != 0)
        last_menu_serial = LastKnownRequestProcessed(XtDisplay(w));
}

// With a popdown at serial 500, an event of 499 is older and one of 500 is not.
Boolean event_before_menu(unsigned long serial) { return serial < last_menu_serial; }

void filehist_menu_add_entry(const char *name) {
    Widget pulldown = find_filehist_menu();
    if (pulldown == nullptr)
        return;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNnumChildren, &count, nullptr);
    // The new widget goes to the end and its label is provisional: the update hands out all names
    // again from the front, so the new one lands on the first widget. If the history did not grow,
    // the surplus widget is destroyed there.
    add_history_entry(pulldown, static_cast<int>(count), name);
    update_filehist_menu(pulldown);
}

void refresh_filehist_menu() {
    if (Widget pulldown = find_filehist_menu())
        update_filehist_menu(pulldown);
}

void install_filehist_menu() {
    file_history_menu_procs.add_entry = [] {
        int page = 0;
        // An empty history has no front element, and nothing is added. The name is copied because
        // the update reads the history again while it is in use.
        if (const char *name = file_history_get_elem(0, &page))
            filehist_menu_add_entry(std::string(name).c_str());
    };
    file_history_menu_procs.refresh = refresh_filehist_menu;
}
