// The menu bar's description (menuTranslations): one line per entry with
// the entry's path, kind, accelerator text and action list, read into a
// tree of menus before any widget is made.
#ifndef PEMU_GUI_MENU_DESCRIPTION_H
#define PEMU_GUI_MENU_DESCRIPTION_H

#include <X11/Intrinsic.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An action list compiled by the action table's owner; the menus only hold
// it and hand it back.
struct compiled_action;
using action_compiler = compiled_action *(*)(const char *text);
using action_releaser = void (*)(compiled_action *list);

enum menu_type { MENU_SUBMENU = 0, MENU_PUSH = 1, MENU_RADIO = 2, MENU_CHECK = 3, MENU_SEP = 4 };

struct menu_node;

struct menu_button {
    std::string label;
    int type = MENU_SUBMENU;
    char mnemonic = 0;
    bool has_accelerator = false;
    std::string accelerator;
    std::unique_ptr<menu_node> submenu;
    Widget widget = nullptr;
    compiled_action *action = nullptr;
};

struct menu_node {
    std::vector<menu_button> elems;
};

// Adds the entries of the description to root; malformed lines are warned
// about on standard error and skipped (release, when given, frees the
// action lists of skipped lines).
void parse_menu_description(std::string_view text, menu_node &root, action_compiler compile,
                            action_releaser release = nullptr);
// One line of the description, without its newline.
void parse_menu_line(std::string_view line, menu_node &root, action_compiler compile,
                     action_releaser release = nullptr);

// The tree as the gui debug category shows it, one line per entry.
std::string dump_menu_tree(const menu_node &root);

#endif
