// A TeX font metric file as the widths of a font drawn from outlines come
// from it.
#include "dvi/tfm.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string name = fuzz::as_font_file(data, size, ".tfm");
    long design = 0, widths[256], fontdimen2 = 0;
    fuzz::surviving_fatal_errors([&] { tfmload(name.c_str(), &design, widths, &fontdimen2); });
    return 0;
}
