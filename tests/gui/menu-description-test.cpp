// Reading menu and tool bar descriptions into their trees and lists, with
// the warnings a user sees for each kind of bad line.
// GoogleTest first: X defines None as a macro.
#include <gtest/gtest.h>

#include "gui/menu-description.h"
#include "gui/toolbar-description.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/globals.h"

// Declared outside the unnamed namespace on purpose: inside it these would name other variables,
// private to this file, and the program would not link.
extern const char default_menu_config_text[];
extern const char default_toolbar_translations_text[];

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every text compiles but those naming "nosuch"; the list stands for its
// text, so tests can tell which action an entry got.
std::vector<std::string> compiled_texts;
compiled_action *fake_compile(const char *text) {
    // An empty text is refused too, which is what gives the warning about the invalid action "".
    if (std::strstr(text, "nosuch") != nullptr || *text == '\0')
        return nullptr;
    compiled_texts.emplace_back(text);
    // The pointer is really a position counted from 1: the first text stored gives 1, so a
    // compiled action is never null, the sign of failure. It points at no object and must not be
    // dereferenced or freed.
    return reinterpret_cast<compiled_action *>(compiled_texts.size());
}
std::string action_of(const menu_button &b) {
    // Undoes fake_compile: 1 becomes compiled_texts[0], and null becomes an empty text. A result
    // is right only until the list is next cleared.
    size_t i = reinterpret_cast<size_t>(b.action);
    return i == 0 ? "" : compiled_texts[i - 1];
}

// One level only, in the order of the tree; separators are listed too, under the label "SEP".
std::vector<std::string> labels(const menu_node &node) {
    std::vector<std::string> out;
    for (const menu_button &b : node.elems)
        out.push_back(b.label);
    return out;
}

const menu_button &entry(const menu_node &node, const std::string &label) {
    for (const menu_button &b : node.elems)
        if (b.label == label)
            return b;
    // ASSERT_* needs a function returning void, so the miss is recorded and the test runs on with
    // an empty static button, to which a reference stays valid after the return.
    ADD_FAILURE() << "no entry " << label;
    static menu_button none;
    return none;
}

class Descriptions : public testing::Test {
protected:
    // The warnings compared below begin with the program's name. The list of texts is shared by
    // all tests, so it is emptied here to make positions start from 1 again.
    void SetUp() override {
        globals.program_name = "pemu";
        compiled_texts.clear();
    }
    std::string parse_menu(const char *text) {
        CaptureStderr();
        parse_menu_description(text, root, fake_compile);
        return GetCapturedStderr();
    }
    // GoogleTest makes a new fixture object for each test, so every test starts with an empty
    // tree.
    menu_node root;
};

TEST_F(Descriptions, BadMenuLinesAreWarnedAboutAndTheRestIsBuilt) {
    // A line needs exactly four items between its colons: path, type, shortcut, action. One failed
    // check does not hide the next: the "Worst" line gets three warnings, for its label, its
    // action and its type, since "push" in small letters is no type.
    struct {
        const char *line, *warning;
    } cases[] = {
        {"File|F > A|A: PUSH: quit()",
         "pemu: Warning: Wrong number of items (3) in translations line:\n\"File|F > A|A: PUSH: quit()\" (skipping "
         "this line).\n"},
        {"File|F > A|A: PUSH: : quit(): x",
         "pemu: Warning: Wrong number of items (5) in translations line:\n\"File|F > A|A: PUSH: : quit(): x\" "
         "(skipping this line).\n"},
        {"  : PUSH: : quit()",
         "pemu: Warning: Menu description (1st item) mustn't be empty:\n\"  : PUSH: : quit()\" (skipping this "
         "line).\n"},
        {"File|F > Bad|B: PUSH: : nosuch()",
         "pemu: Warning: Invalid action \"nosuch()\" for button \"Bad\" (skipping this line).\n"},
        {"File|F > Empty|E: PUSH: :",
         "pemu: Warning: Invalid action \"\" for button \"Empty\" (skipping this line).\n"},
        {"File|F > Price $_x|P: PUSH: : quit()",
         "pemu: Warning: Pemuk doesn't support format characters in button labels; skipping button \"Price "
         "$_x\"\n"},
        {"File|F > Kind|K: BUTTON: : quit()",
         "pemu: Warning: Invalid type \"BUTTON\" for button \"Kind\" (skipping this line).\n"},
        {"File|F > Worst $#|W: push: : nosuch()",
         "pemu: Warning: Pemuk doesn't support format characters in button labels; skipping button \"Worst "
         "$#\"\npemu: Warning: Invalid action \"nosuch()\" for button \"Worst $#\" (skipping this line).\n"
         "pemu: Warning: Invalid type \"push\" for button \"Worst $#\" (skipping this line).\n"},
        {"Quit|Q: PUSH: : quit()", "pemu: Warning: Button \"Quit\" must be inside a menu (skipping this line).\n"},
        {"File|F > NoKey: PUSH: : quit()", "pemu: Warning: Missing Mnemonic in button info `NoKey'\n"},
    };
    for (const auto &c : cases) {
        // A tree for each line, so that a File menu made by one case cannot change what the next
        // one reports.
        menu_node fresh;
        CaptureStderr();
        parse_menu_line(c.line, fresh, fake_compile);
        EXPECT_EQ(GetCapturedStderr(), c.warning) << c.line;
    }
    // Among good lines, the bad ones leave no trace.
    std::string text = "File|F > Open|O: PUSH: Ctrl-o: open()\n";
    for (const auto &c : cases)
        text += std::string(c.line) + "\n";
    // The parser sees \$, which stands for a plain dollar sign, so this "Price $_x" is built where
    // the unescaped one was skipped. The second Open repeats a path, and the text ends without a
    // newline.
    text += "File|F > Price \\$_x|r: PUSH: : quit()\nFile|F > Open|X: PUSH: : other()\nFile|F > Last|L: PUSH: : last()";
    parse_menu(text.c_str());
    // An ASSERT, because the next line would read past the end of an empty tree.
    ASSERT_EQ(labels(root), std::vector<std::string>{"File"});
    const menu_node &file = *root.elems[0].submenu;
    // NoKey is the one warned-about line that still makes an entry: a missing mnemonic costs only
    // the letter.
    EXPECT_EQ(labels(file), (std::vector<std::string>{"Open", "NoKey", "Price $_x", "Last"}));
    // The first line of a path wins, and the line without newline counts.
    EXPECT_EQ(action_of(entry(file, "Open")), "open()");
    // 'O' comes from the first Open line; the repeated one would have given 'X'.
    EXPECT_EQ(entry(file, "Open").mnemonic, 'O');
    EXPECT_EQ(entry(file, "Open").accelerator, "Ctrl-o");
    EXPECT_FALSE(entry(file, "NoKey").has_accelerator);
    EXPECT_EQ(entry(file, "NoKey").mnemonic, 0);
    EXPECT_EQ(action_of(entry(file, "Last")), "last()");
}

TEST_F(Descriptions, PathsMakeMenusSeparatorsAndEscapes) {
    // The first line alone creates A and B on its way to C. A separator's path names the menu it
    // goes into, not an entry of its own. The escaped colon does not split the item, and a bar
    // with nothing after it means no mnemonic, without a warning.
    std::string warnings = parse_menu("A|A > B|B > C|C: CHECK: k: keep(toggle)\n"
                                      "A|A: SEP: : \n"
                                      "A|A > B|B: SEP::\n"
                                      "A|A > Colon\\: here|: RADIO: 1 s: set(1)\n"
                                      "Foo|F > Bar|B: PUSH: : quit()\n");
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(labels(root), (std::vector<std::string>{"A", "Foo"}));
    const menu_node &a = *root.elems[0].submenu;
    // Entries stand in the order their lines first name them: B came with the first line, the
    // separator with the second.
    EXPECT_EQ(labels(a), (std::vector<std::string>{"B", "SEP", "Colon: here"}));
    EXPECT_EQ(a.elems[0].type, MENU_SUBMENU);
    EXPECT_EQ(a.elems[1].type, MENU_SEP);
    EXPECT_EQ(a.elems[2].type, MENU_RADIO);
    EXPECT_EQ(a.elems[2].mnemonic, 0);
    const menu_node &b = *a.elems[0].submenu;
    EXPECT_EQ(labels(b), (std::vector<std::string>{"C", "SEP"}));
    EXPECT_EQ(b.elems[0].type, MENU_CHECK);
    EXPECT_EQ(action_of(root.elems[1].submenu->elems[0]), "quit()");
    std::string dump = dump_menu_tree(root);
    // Menu A shows the shortcut k of C's line, the line that created it. The searched text stops
    // before the submenu's address, which differs from run to run.
    EXPECT_NE(dump.find(" -->A; type=0; mnemonic=A; accel=k; submenu="), std::string::npos) << dump;
    // The deeper indent shows C's level, and type=3 is a check entry.
    EXPECT_NE(dump.find("\n      -->C; type=3; mnemonic=C; accel=k; submenu=(nil); w=0; action: "),
              std::string::npos)
        << dump;
}

TEST_F(Descriptions, TheBuiltInMenusReadWithoutWarnings) {
    EXPECT_EQ(parse_menu(default_menu_config_text), "");
    ASSERT_EQ(labels(root), (std::vector<std::string>{"File", "Navigate", "Zoom", "Mark", "Options", "Help"}));
    // Counts newlines, so a last line without one would not be included. A change to the built-in
    // text that adds or removes lines needs a new number here.
    size_t lines = 0;
    for (const char *p = default_menu_config_text; *p; ++p)
        lines += *p == '\n';
    EXPECT_EQ(lines, 68u);
    const menu_node &zoom = *entry(root, "Zoom").submenu;
    EXPECT_EQ(zoom.elems.size(), 9u + 5u);
    EXPECT_EQ(entry(zoom, "Shrink by 3").type, MENU_RADIO);
    EXPECT_EQ(entry(zoom, "Shrink by 3").mnemonic, '3');
    EXPECT_EQ(action_of(entry(zoom, "Shrink by 3")), "set-shrink-factor(3)");
    const menu_node &options = *entry(root, "Options").submenu;
    const menu_button &ps = entry(options, "Postscript");
    EXPECT_EQ(ps.mnemonic, 'o');
    EXPECT_EQ(labels(*ps.submenu), (std::vector<std::string>{"Show PS", "Show PS and Bounding Boxes",
                                                              "Show Bounding Boxes Only", "SEP",
                                                              "Use PS Anti-Aliasing"}));
    EXPECT_EQ(entry(options, "Keep Position").type, MENU_CHECK);
    EXPECT_EQ(action_of(entry(*entry(root, "File").submenu, "Open Recent")), "recent-files()");
    const menu_node &help = *entry(root, "Help").submenu;
    // rfind from position 0 tests only the start of the text, so the rest of the address may
    // change freely.
    EXPECT_EQ(action_of(help.elems.back()).rfind("load-url(https://", 0), 0u);
}

// The action's name: its text up to the parenthesis.
std::string action_name(const menu_button &b) {
    // "set-shrink-factor(3)" gives "set-shrink-factor". Without a parenthesis find returns npos
    // and the whole text is kept.
    std::string text = action_of(b);
    return text.substr(0, text.find('('));
}

// Takes a copy because it trims trailing spaces first.
bool ends_with_ellipsis(std::string label) {
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    // The length test comes first, as size() - 3 would wrap around for a shorter label.
    return label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0;
}

// Every menu below node, recursively: no two entries share a letter (Motif
// takes it either case), and "..." promises a window that the entry opens.
void check_menu(const menu_node &node, const std::string &path) {
    // The actions that open a window. A new one must be added here, or its entry's "..." is
    // reported as wrong.
    static const std::set<std::string> opening = {"select-dvi-file", "find", "print", "save", "prefs-dialog",
                                                  "help"};
    // Local to each call, so two different menus may use the same letter.
    std::map<char, std::string> letters;
    for (const menu_button &b : node.elems) {
        if (b.type == MENU_SEP)
            continue;
        // 0 means no mnemonic, which several entries may share.
        if (b.mnemonic != 0) {
            // The cast to unsigned char keeps tolower defined for characters with a negative
            // value.
            char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(b.mnemonic)));
            // emplace leaves a taken letter as it is, so at->second is the earlier entry's label:
            // 'O' after 'o' reports both.
            auto [at, fresh] = letters.emplace(letter, b.label);
            EXPECT_TRUE(fresh) << path << ": \"" << b.label << "\" and \"" << at->second << "\" share the mnemonic "
                               << b.mnemonic;
        }
        // Comparing the two truths catches both mistakes, a missing "..." and one too many.
        EXPECT_EQ(ends_with_ellipsis(b.label), opening.count(action_name(b)) > 0) << path << " > " << b.label;
        if (b.submenu)
            check_menu(*b.submenu, path + " > " + b.label);
    }
}

TEST_F(Descriptions, TheBuiltInMenusHaveOneEntryPerLetterAndEllipsesOnlyForWindows) {
    EXPECT_EQ(parse_menu(default_menu_config_text), "");
    // Starting at the root puts the titles of the menu bar under the same rules.
    check_menu(root, "menu bar");
}

// Each call replaces what warnings held.
toolbar_description parse_toolbar(const char *text, std::string &warnings) {
    CaptureStderr();
    toolbar_description d = parse_toolbar_description(text, fake_compile);
    warnings = GetCapturedStderr();
    return d;
}

TEST_F(Descriptions, BadToolbarLinesAreWarnedAboutAndLeaveNoGap) {
    std::string warnings;
    // Nine lines give four items: the spacer, icon 4, the button with the unknown action and icon
    // 30. The other five are skipped, among them an icon number too large for a 32-bit int and a
    // SPACER without its width.
    toolbar_description d = parse_toolbar("SPACER(5)\n"
                                          "a:b:c\n"
                                          "\n"
                                          "4: Next\\: page: Next: forward-page(1)\n"
                                          "3: Help: Tip: nosuch()\n"
                                          "-1: Help: Tip: quit()\n"
                                          "99999999999: Help: Tip: quit()\n"
                                          "SPACER\n"
                                          "30: Far: Blank: quit()",
                                          warnings);
    // Compared as one text, so the order of the warnings must follow that of the lines.
    EXPECT_EQ(warnings,
              "pemu: Warning: Skipping malformed line \"a:b:c\" in toolbarTranslations resource (3 instead of 4 "
              "items).\n"
              "pemu: Warning: Skipping empty line in toolbarTranslations resource.\n"
              "pemu: Warning: Invalid action \"nosuch()\" in toolbarTranslations resource:\n\"3: Help: Tip: "
              "nosuch()\"\n"
              "pemu: Warning: Skipping line \"-1: Help: Tip: quit()\" in toolbarTranslations resource: invalid "
              "icon number \"-1\".\n"
              "pemu: Warning: Skipping line \"99999999999: Help: Tip: quit()\" in toolbarTranslations resource: "
              "invalid icon number \"99999999999\".\n"
              "pemu: Warning: Skipping malformed line \"SPACER\" in toolbarTranslations resource (1 instead of 4 "
              "items).\n");
    // The indexes below need all four items, hence the ASSERT.
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_TRUE(d.items[0].spacer);
    EXPECT_EQ(d.items[0].width, 5);
    EXPECT_EQ(d.items[1].icon, 4);
    EXPECT_EQ(d.items[1].help, "Next: page");
    EXPECT_EQ(d.items[1].tip, "Next");
    // The inert button stays, without help or tip.
    EXPECT_EQ(d.items[2].action, nullptr);
    EXPECT_EQ(d.items[2].help, "");
    EXPECT_EQ(d.items[2].tip, "");
    EXPECT_EQ(d.items[3].icon, 30);
    EXPECT_EQ(d.items[3].tip, "Blank");
}

TEST_F(Descriptions, EmptyToolbarTextsHaveNoLines) {
    std::string warnings;
    EXPECT_FALSE(parse_toolbar("", warnings).has_lines);
    EXPECT_EQ(warnings, "");
    // A lone newline counts as no lines at all, while a single spacer is enough to count.
    EXPECT_FALSE(parse_toolbar("\n", warnings).has_lines);
    EXPECT_TRUE(parse_toolbar("SPACER(5)", warnings).has_lines);
}

// A tip names its action as the menu does, or in the plain sentence case
// of the other tips: never a mixture of the two.
TEST_F(Descriptions, ToolbarTipsAgreeWithTheMenus) {
    EXPECT_EQ(parse_menu(default_menu_config_text), "");
    std::map<std::string, std::string> menu_labels; // action text -> label
    // The menus still to visit; the pointers lead into root, which must not change during the
    // walk.
    std::vector<const menu_node *> menus{&root};
    while (!menus.empty()) {
        const menu_node *node = menus.back();
        menus.pop_back();
        for (const menu_button &b : node->elems) {
            if (b.submenu)
                menus.push_back(b.submenu.get());
            else if (b.action != nullptr)
                menu_labels[action_of(b)] = b.label;
        }
    }
    std::string warnings;
    toolbar_description d = parse_toolbar(default_toolbar_translations_text, warnings);
    for (const toolbar_item &item : d.items) {
        // Matched by the full action text, arguments included. Spacers, buttons whose action no
        // menu has, and tips equal to the label need no further check.
        auto label = menu_labels.find(item.action_text);
        if (item.spacer || label == menu_labels.end() || item.tip == label->second)
            continue;
        // Only what follows the first space is looked at: "Next page" passes, "Next Page" fails
        // unless the menu says just that, and a single word passes.
        size_t first_word = item.tip.find(' ');
        bool sentence_case = first_word == std::string::npos ||
                             std::none_of(item.tip.begin() + static_cast<long>(first_word), item.tip.end(),
                                          [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
        EXPECT_TRUE(sentence_case) << "tip \"" << item.tip << "\" beside the menu's \"" << label->second << "\"";
    }
}

TEST_F(Descriptions, TheBuiltInToolbarReadsWithoutWarnings) {
    std::string warnings;
    toolbar_description d = parse_toolbar(default_toolbar_translations_text, warnings);
    EXPECT_EQ(warnings, "");
    // The 27 items are 18 buttons and 9 spacers; the index 7 below counts spacers as well.
    ASSERT_EQ(d.items.size(), 27u);
    int buttons = 0;
    for (const toolbar_item &i : d.items)
        buttons += !i.spacer;
    EXPECT_EQ(buttons, 18);
    EXPECT_EQ(d.items[7].help, "Go to the next page of this file   (Key: n)");
    EXPECT_EQ(d.items[7].action_text, "forward-page(1)");
}

} // namespace
