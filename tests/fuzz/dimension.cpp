// A TeX dimension as the offsets, the magnifier sizes and other resources
// give it.
#include "dvi/paper-size.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] {
        dimen_to_pixels(text.c_str(), true);
        dimen_to_pixels(text.c_str(), false);
    });
    return 0;
}
