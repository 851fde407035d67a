// A PostScript encoding file as the Type 1 renderer reads it.
#include "dvi/enc-file.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    encoding_vector v;
    (void)parse_encoding_file(std::string_view(reinterpret_cast<const char *>(data), size), &v);
    return 0;
}
