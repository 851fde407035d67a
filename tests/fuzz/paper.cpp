// A paper size as -paper, the paper resource and paper-size specials give it.
#include "dvi/paper-size.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] {
        if (set_paper_type(text.c_str()))
            (void)paper_width(), (void)paper_height();
    });
    paper_forced = false;
    return 0;
}
