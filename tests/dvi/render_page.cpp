// pemu-render: draws one page of a DVI file into a portable bitmap without
// a display. Used by the end-to-end tests to compare pages with reference
// images.
//   pemu-render [-s shrink] [-pause] [-pausecount n] [-hushchars]
//               [-hushchecksums] [-l] [-altfont name] [-debug mask]
//               file.dvi page out.pbm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dvi/offscreen.h"
#include "frame/messages.h"
#include "frame/resources.h"

int main(int argc, char **argv) {
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    int shrink = 1;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        std::string opt = argv[arg];
        auto value = [&]() -> const char * {
            if (arg + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", opt.c_str());
                std::exit(2);
            }
            return argv[++arg];
        };
        if (opt == "-s")
            shrink = std::atoi(value());
        else if (opt == "-pause")
            resource.pause = True;
        else if (opt == "-pausecount")
            globals.pause.count = std::atoi(value());
        else if (opt == "-hushchars")
            resource.hush_chars = True;
        else if (opt == "-hushchecksums")
            resource.hush_chk = True;
        else if (opt == "-l")
            resource.list_fonts = True;
        else if (opt == "-altfont")
            resource.alt_font = const_cast<char *>(value());
        else if (opt == "-debug")
            globals.debug = static_cast<uint32_t>(std::strtoul(value(), nullptr, 0));
        else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    if (argc - arg != 3 || shrink < 1) {
        std::fprintf(stderr, "usage: pemu-render [options] file.dvi page out.pbm\n");
        return 2;
    }
    if (!offscreen_open(argv[arg]))
        return 1;
    int page = std::atoi(argv[arg + 1]);
    page_image img;
    offscreen_draw_page(page, shrink, img);
    std::string pbm = img.to_pbm();
    FILE *out = std::strcmp(argv[arg + 2], "-") == 0 ? stdout : std::fopen(argv[arg + 2], "wb");
    if (out == nullptr || std::fwrite(pbm.data(), 1, pbm.size(), out) != pbm.size()) {
        std::perror(argv[arg + 2]);
        return 1;
    }
    if (out != stdout)
        std::fclose(out);
    return 0;
}
