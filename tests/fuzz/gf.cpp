// A GF font file: its postamble read, every glyph decoded, drawn and shrunk.
#include "dvi/font-readers.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::load_and_draw_pixel_font(data, size, ".gf", read_gf_index);
    return 0;
}
