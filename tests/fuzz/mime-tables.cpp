// One file read as both a mime.types and a mailcap file, as the viewer finds
// them through EXTENSIONMAPS and MAILCAPS, then looked up. No viewer or test
// command is run: the rows only name them.
#include <cstdlib>

#include "services/mailcap.h"
#include "services/mime-types.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    const std::string &path = fuzz::as_file(data, size, ".types");
    setenv("EXTENSIONMAPS", path.c_str(), 1);
    setenv("MAILCAPS", path.c_str(), 1);
    forget_mime_tables();
    fuzz::surviving_fatal_errors([&] {
        for (const char *name : {"a.html", "b.tar.gz", "c.", "d/", "e", "f.DVI"})
            figure_mime_type(name);
        for (const mailcap_entry &row : mailcap)
            mime_type_matches(row.type, "text/plain");
        for (const mime_map_entry &row : mime_map)
            mime_type_matches("image/*", row.type);
    });
    return 0;
}
