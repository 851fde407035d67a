// A menuTranslations value as the menu bar reads it, action lists included.
#include "frame/compiled-actions.h"
#include "gui/menu-description.h"
#include "tests/fuzz/fuzz-support.h"

namespace {
// Walks the tree depth first, so the action lists of nested menus are freed along with those of
// the entries above them.
void free_actions(menu_node &node) {
    for (menu_button &b : node.elems) {
        free_compiled_actions(b.action);
        if (b.submenu)
            free_actions(*b.submenu);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    menu_node root;
    // A fatal error ends only the parse; root lives outside it, so whatever was built is still
    // dumped and freed.
    fuzz::surviving_fatal_errors([&] { parse_menu_description(text, root, compile_action, free_compiled_actions); });
    dump_menu_tree(root);
    free_actions(root);
    return 0;
}
