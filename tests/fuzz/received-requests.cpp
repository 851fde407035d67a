// What a viewer does with the requests that any client on the display may
// write on its window: a SRC_GOTO position looked for in the source specials
// of the document, a FIND_STRING term searched in its text.
//   input: kind (bit 0: find string; bits 1-5: the Find dialog's options),
//          the value up to a NUL byte, the DVI file
#include <string>

#include "base/globals.h"
#include "dvi/offscreen.h"
#include "services/source-special.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    if (size < 2)
        return 0;
    int kind = data[0];
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t end = rest.find('\0');
    if (end == std::string::npos)
        return 0;
    std::string value = rest.substr(0, end);
    const std::string &path = fuzz::as_file(data + 2 + end, size - 2 - end, ".dvi");
    fuzz::surviving_fatal_errors([&] {
        if (!offscreen_open(path.c_str()))
            return;
        if (kind & 1) {
            fuzz::search_steps(value, (kind >> 1) & 15, (kind & 32) != 0, 64);
        } else {
            globals.src.fwd_string = value;
            source_forward_search(globals.src.fwd_string.c_str());
            globals.src.fwd_string.clear();
        }
    });
    fuzz::forget_document();
    return 0;
}
