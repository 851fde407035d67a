// pemu.cfg as read_config_file reads it (the maps it names are looked up).
#include <cstdio>

#include "dvi/font-map.h"
#include "dvi/pemu-cfg.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    const std::string &path = fuzz::as_file(data, size, ".cfg");
    fuzz::surviving_fatal_errors([&] {
        if (FILE *fp = std::fopen(path.c_str(), "r")) {
            (void)read_config_lines(fp, path.c_str());
            std::fclose(fp);
        }
    });
    clear_font_maps();
    return 0;
}
