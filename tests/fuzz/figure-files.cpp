// A figure or header file that a special names, as its way to the renderer
// begins: found beside the document, its first bytes and its name's ending
// sniffed for compression, a compressed one decompressed into the figure
// cache, and the file the renderer gets read as ghostscript would be given it.
//   input: the name's ending, the kind of file, the file's bytes
#include <cstdio>
#include <string>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/ps-procs.h"
#include "services/figure-files.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

void read_whole(const char *, FILE *fp) {
    if (fp == nullptr)
        return;
    char block[4096];
    while (std::fread(block, 1, sizeof block, fp) > 0) {
    }
    std::fclose(fp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    if (size < 2)
        return 0;
    static const char *const endings[] = {".eps", ".eps.gz", ".eps.Z", ".eps.bz2", ".gz", ".ps.Z", "", ".bz2"};
    static const figure_kind kinds[] = {KIND_FIGURE, KIND_HEADER, KIND_TYPE1, KIND_ENCODING};
    std::string name = std::string("figure") + endings[data[0] % 8];
    figure_kind kind = kinds[data[1] % 4];
    fuzz::write_file(fuzz::own_directory() + "/" + name, data + 2, size - 2);
    globals.dvi_file.dirname = fuzz::own_directory() + "/";
    resource.postscript = 1;
    psp.drawfile = read_whole;
    fuzz::surviving_fatal_errors([&] { draw_file(name.c_str(), kind); });
    psp.drawfile = nullptr;
    clear_figure_cache();
    return 0;
}
