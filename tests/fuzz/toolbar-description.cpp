// A toolbarTranslations value as the tool bar reads it, action lists included.
#include "frame/compiled-actions.h"
#include "gui/toolbar-description.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    toolbar_description d;
    fuzz::surviving_fatal_errors([&] { d = parse_toolbar_description(text, compile_action); });
    for (toolbar_item &i : d.items)
        free_compiled_actions(i.action);
    return 0;
}
