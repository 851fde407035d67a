// File names as the command line, links and source specials give them: two
// names (the input split at its first NUL byte), the first also as a
// directory prefix.
#include "base/file-names.h"
#include "base/globals.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t nul = all.find('\0');
    std::string first = all.substr(0, nul);
    std::string second = nul == std::string::npos ? "" : fuzz::text(data + nul + 1, size - nul - 1);
    globals.dvi_file.dirname = "/documents/"; // as when a file is open
    fuzz::surviving_fatal_errors([&] {
        get_dir_component(first);
        filename_append_dvi(first);
        expand_filename(first, USE_DVI_PATH);
        expand_filename_append_dvi(first, USE_CWD_PATH, false);
        normalize_path("/" + first);
        replace_extension(first, ".tex");
        src_compare_filenames(first.c_str(), static_cast<int>(first.size()), second.c_str(), first.c_str(),
                              static_cast<int>(first.size()));
    });
    return 0;
}
