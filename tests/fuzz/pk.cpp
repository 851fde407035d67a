// A PK font file: its character directory read, every glyph decoded, drawn
// and shrunk.
#include "dvi/font-readers.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::load_and_draw_pixel_font(data, size, ".pk", read_pk_index);
    return 0;
}
