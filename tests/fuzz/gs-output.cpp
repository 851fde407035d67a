// What the ghostscript child writes, which the document's PostScript can
// make anything: echoed lines and acknowledgements, in reads of any split.
#include <cstdio>

#include "services/ghostscript.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    static FILE *quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // The first byte says where the input is split into two reads.
    size_t split = size > 0 ? data[0] % size : 0;
    const char *bytes = reinterpret_cast<const char *>(data);
    gs_take_output(bytes, split);
    gs_take_output(bytes + split, size - split);
    return 0;
}
