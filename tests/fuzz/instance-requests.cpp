// The values of the requests that any client on the display may write on a
// viewer's window: a NEWPAGE page, a NEWDOC name, a SRC_GOTO position (as
// the -sourceposition argument that sends one is turned into it).
#include <cstdlib>

#include "base/file-names.h"
#include "services/client.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string value(reinterpret_cast<const char *>(data), size);
    newpage_request page = parse_newpage_value(value);
    // The page arithmetic of the receiver must not overflow.
    if (page.kind == newpage_request::NUMBER && (page.number - 1) + 1 != page.number)
        std::abort();
    std::string name = fuzz::text(data, size);
    if (!name.empty() && !get_dir_component(expand_filename_append_dvi(name, USE_CWD_PATH, false)))
        std::abort(); // the receiver takes such a name for the DVI file
    fuzz::surviving_fatal_errors([&] { (void)source_position_value(name.c_str(), "expanded"); });
    return 0;
}
