// Debug options as PEMUDEBUG and -debug give them.
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz::text(data, size);
    fuzz::surviving_fatal_errors([&] { parse_debugging_option(text.c_str()); });
    return 0;
}
