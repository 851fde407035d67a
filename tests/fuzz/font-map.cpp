// A dvips font map as read_map_file reads it, and the PostScript
// instructions of its lines.
#include <cstdio>

#include "dvi/font-map.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    const std::string &path = fuzz::as_file(data, size, ".map");
    fuzz::surviving_fatal_errors([&] {
        if (FILE *fp = std::fopen(path.c_str(), "r")) {
            read_map_lines(fp, path.c_str());
            std::fclose(fp);
        }
    });
    clear_font_maps();
    return 0;
}
