// Reading menuTranslations into the menu tree.
#include "gui/menu-description.h"

#include <cstdio>

#include "base/messages.h"
#include "base/string-utils.h"

namespace {

// Turns a text description into a tree of menu nodes, without touching a widget.
// parse_menu_description cuts the text at newlines and hands each line to parse_menu_line, which
// splits it into four fields and walks the path down from root, making missing submenus on the way
// and appending a button or a separator at the end. Lines build on each other through the tree
// alone, so their order is the order of the entries. Action lists come from the caller's compile
// function and are kept in the buttons.
struct path_element {
    std::string label;
    char mnemonic = 0;
};

// Only the first character after the bar counts: "File|F" gives the label "File" and the mnemonic
// 'F'. An empty second part means no mnemonic and is accepted silently; a missing one is warned
// about.
path_element read_path_element(const std::string &text) {
    std::vector<std::string> parts = split_line(text, '|', 0, std::string::npos);
    path_element e;
    e.label = parts[0];
    if (parts.size() < 2)
        pemu_warning("Missing Mnemonic in button info `%s'", text.c_str());
    else if (!parts[1].empty())
        e.mnemonic = parts[1][0];
    return e;
}

// The index plus one is the menu_type value, so the table must keep the order of the enum: "RADIO"
// at index 1 gives 2, MENU_RADIO. An unknown word gives -1.
int read_type(const std::string &word) {
    static const char *const names[] = {"PUSH", "RADIO", "CHECK", "SEP"};
    for (int i = 0; i < 4; ++i)
        if (word == names[i])
            return i + 1;
    return -1;
}

// "$#", "$%" or "$_" would be taken for a format; "\$" is a dollar sign.
bool has_format_characters(const std::string &label) {
    size_t dollar = label.find('$');
    if (dollar == std::string::npos || (dollar > 0 && label[dollar - 1] == '\\'))
        return false;
    char next = dollar + 1 < label.size() ? label[dollar + 1] : '\0';
    return next == '#' || next == '%' || next == '_';
}

// Drops a backslash only right before a dollar sign, so "\$5" becomes "$5" and other backslashes
// stay. Labels are stored in this form, so a lookup has to unescape its label first.
std::string unescape_dollars(const std::string &label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '\\' && i + 1 < label.size() && label[i + 1] == '$')
            continue;
        out += label[i];
    }
    return out;
}

// The result points into the node's vector and holds only until the next entry is appended to that
// node.
menu_button *find_entry(menu_node &node, const std::string &label) {
    for (menu_button &b : node.elems)
        if (b.label == label)
            return &b;
    return nullptr;
}

menu_button &append_entry(menu_node &node, const path_element &e, int type, const std::string &accel,
                          compiled_action *action) {
    menu_button b;
    b.label = unescape_dollars(e.label);
    b.type = type;
    b.mnemonic = e.mnemonic;
    b.has_accelerator = !accel.empty();
    b.accelerator = accel;
    b.action = action;
    node.elems.push_back(std::move(b));
    return node.elems.back();
}

// Depth first: an entry's line comes before those of its submenu. The indent is one space padded
// to 3 * level columns, six at level 2.
void dump_node(const menu_node &node, int level, std::string &out) {
    for (const menu_button &b : node.elems) {
        char line[512];
        std::snprintf(line, sizeof line, "%*c-->%s; type=%d; mnemonic=%c; accel=%s; submenu=%p; w=%lu; action: %p\n",
                      3 * level, ' ', b.label.c_str(), b.type, b.mnemonic != 0 ? b.mnemonic : ' ',
                      b.has_accelerator ? b.accelerator.c_str() : "<NULL>", static_cast<void *>(b.submenu.get()),
                      reinterpret_cast<unsigned long>(b.widget), static_cast<void *>(b.action));
        out += line;
        if (b.submenu)
            dump_node(*b.submenu, level + 1, out);
    }
}

} // namespace

void parse_menu_line(std::string_view line, menu_node &root, action_compiler compile, action_releaser release) {
    std::vector<std::string> fields = split_line(line, ':', 0, std::string::npos);
    const int len = static_cast<int>(line.size());
    if (fields.size() != 4) {
        pemu_warning("Wrong number of items (%lu) in translations line:\n\"%.*s\" (skipping this line).",
                     static_cast<unsigned long>(fields.size()), len, line.data());
        return;
    }
    const std::string &path = fields[0], &type_word = fields[1], &accel = fields[2], &action = fields[3];
    if (path.empty()) {
        pemu_warning("Menu description (1st item) mustn't be empty:\n\"%.*s\" (skipping this line).", len,
                     line.data());
        return;
    }
    std::vector<path_element> elements;
    for (const std::string &text : split_line(path, '>', 0, std::string::npos))
        elements.push_back(read_path_element(text));
    int type = read_type(type_word);
    // The menu bar holds only menus: a button there would have no pulldown.
    if (elements.size() == 1 && type != MENU_SEP) {
        pemu_warning("Button \"%s\" must be inside a menu (skipping this line).", elements[0].label.c_str());
        return;
    }

    // For the path "File|F>Open|O" with type PUSH, the first element finds or makes the menu File,
    // and the second, being the last, becomes a button in it.
    menu_node *node = &root;
    for (size_t i = 0; i < elements.size(); ++i) {
        const path_element &e = elements[i];
        bool last = i + 1 == elements.size();
        menu_button *entry = find_entry(*node, unescape_dollars(e.label));
        if (entry == nullptr) {
            // On a separator line even the last element names a menu: "File|F" with SEP ends the
            // walk inside File, where the separator is then added.
            if (last && type != MENU_SEP) {
                bool skip = false;
                if (has_format_characters(e.label)) {
                    pemu_warning("Pemuk doesn't support format characters in button labels; skipping button \"%s\"",
                                 e.label.c_str());
                    skip = true;
                }
                // Compiled before the other checks, so that one pass reports everything wrong with
                // the line; a skipped line then gives its list back through release.
                compiled_action *list = action.empty() ? nullptr : compile(action.c_str());
                if (list == nullptr) {
                    pemu_warning("Invalid action \"%s\" for button \"%s\" (skipping this line).", action.c_str(),
                                 e.label.c_str());
                    skip = true;
                }
                if (type < 0) {
                    pemu_warning("Invalid type \"%s\" for button \"%s\" (skipping this line).", type_word.c_str(),
                                 e.label.c_str());
                    skip = true;
                }
                if (skip) {
                    if (list != nullptr && release != nullptr)
                        release(list);
                    return;
                }
                append_entry(*node, e, type, accel, list);
                return;
            }
            entry = &append_entry(*node, e, MENU_SUBMENU, accel, nullptr);
        } else if (last && type != MENU_SEP) {
            return; // the first line with this path made the button
        }
        // An entry found here may be a button from an earlier line; a path running through it
        // gives it a submenu.
        if (!entry->submenu)
            entry->submenu = std::make_unique<menu_node>();
        // The node lives on the heap, so this pointer stays valid when the vector holding its
        // entry grows.
        node = entry->submenu.get();
    }
    if (type == MENU_SEP) {
        // No lookup is made for separators: each such line adds one more.
        menu_button sep;
        sep.label = "SEP";
        sep.type = MENU_SEP;
        node->elems.push_back(std::move(sep));
    }
}

void parse_menu_description(std::string_view text, menu_node &root, action_compiler compile,
                            action_releaser release) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        // A last line without its newline counts as much as the others.
        std::string_view line = text.substr(0, end);
        parse_menu_line(line, root, compile, release);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::string dump_menu_tree(const menu_node &root) {
    std::string out;
    dump_node(root, 0, out);
    return out;
}
