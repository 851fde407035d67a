// The text of a source special, the editor command built from it, and the
// anchor forms of html: and ps: specials, as a DVI file gives them.
#include "services/source-special.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    src_spec spec;
    src_parse(text.data(), text.size(), spec);
    (void)src_expand_editor_command({"ed", "%f:%l:%c", "%%", "%"}, spec.file, spec.line, spec.col);
    (void)anchor_special_matches(text.data(), text.size(), "Sec");
    (void)anchor_special_matches(text.data(), text.size(), "");
    return 0;
}
