// pemu-render: draws one page of a DVI file into a portable bitmap without
// a display. Used by the end-to-end tests to compare pages with reference
// images.
//   pemu-render [-s shrink] [-offset pixels] [-crop w h] [-pause]
//               [-pausecount n] [-hushchars] [-hushchecksums] [-l]
//               [-altfont name] [-noaltfont] [-debug mask] [-reopen]
//               [-allpages] [-nogrey] [-density percent] [-gamma g]
//               [-fg rrggbb] [-bg rrggbb] [-copy] [-thorough] [-ppm]
//               [-noomega] [-not1lib] [-nocolor] [-noscan]
//               file.dvi page out.pbm
// -reopen opens the file a second time before drawing, as a reload does;
// -allpages draws every page (the one written is the page given); -crop
// draws only the top left w × h pixels; -ppm writes the colours (P6)
// instead of ink and no ink (P4); -not1lib draws every font from its pixel
// version. Greyscaling and Type 1 fonts are on, as in the viewer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/util.h"
#include "dvi/color-device.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/special.h"

namespace {

// "rrggbb" as a colour of 16-bit channels.
bool parse_hex_color(const char *text, color_value *c) {
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (std::strlen(text) != 6 || *end != '\0')
        return false;
    *c = {static_cast<uint16_t>(((v >> 16) & 0xff) * 257), static_cast<uint16_t>(((v >> 8) & 0xff) * 257),
          static_cast<uint16_t>((v & 0xff) * 257)};
    return true;
}

} // namespace

int main(int argc, char **argv) {
    install_special_handlers();
    globals.program_name = "pemu";
    offscreen_init(argv[0]);
    int shrink = 1, crop_w = 0, crop_h = 0;
    bool reopen = false, all_pages = false, ppm = false;
    color_value fg{0, 0, 0}, bg{65535, 65535, 65535};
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
        else if (opt == "-offset")
            resource.xoffset_int = resource.yoffset_int = std::atoi(value());
        else if (opt == "-crop") {
            crop_w = std::atoi(value());
            crop_h = std::atoi(value());
        } else if (opt == "-noaltfont")
            resource.alt_font = nullptr;
        else if (opt == "-reopen")
            reopen = true;
        else if (opt == "-allpages")
            all_pages = true;
        else if (opt == "-nogrey")
            resource.use_grey = False;
        else if (opt == "-density")
            resource.density = std::atoi(value());
        else if (opt == "-gamma")
            resource.gamma = std::strtof(value(), nullptr);
        else if (opt == "-copy")
            resource.copy = True;
        else if (opt == "-thorough")
            resource.thorough = True;
        else if (opt == "-ppm")
            ppm = true;
        else if (opt == "-noomega")
            resource.omega = False;
        else if (opt == "-not1lib")
            resource.t1lib = False;
        else if (opt == "-nocolor")
            resource.use_color = False;
        else if (opt == "-noscan")
            resource.prescan = False;
        else if (opt == "-fg" || opt == "-bg") {
            if (!parse_hex_color(value(), opt == "-fg" ? &fg : &bg)) {
                std::fprintf(stderr, "%s needs a colour rrggbb\n", opt.c_str());
                return 2;
            }
        } else if (opt == "-debug")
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
    offscreen_set_colors(fg, bg);
    if (!offscreen_open(argv[arg]) || (reopen && !offscreen_open(argv[arg])))
        return 1;
    int page = std::atoi(argv[arg + 1]);
    page_image img;
    if (all_pages)
        for (int p = 0; p < total_pages; ++p)
            offscreen_draw_page(p, shrink, img, crop_w, crop_h);
    offscreen_draw_page(page, shrink, img, crop_w, crop_h);
    if (crop_w > 0 && crop_h > 0 && (img.width != crop_w || img.height != crop_h)) {
        page_image part = img; // the page is smaller than the crop: pad it
        part.reset(crop_w, crop_h);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                part.pixels[static_cast<size_t>(y) * crop_w + x] = img.at(x, y);
        img = part;
    }
    std::string pbm = ppm ? img.to_ppm() : img.to_pbm();
    FILE *out = std::strcmp(argv[arg + 2], "-") == 0 ? stdout : try_fopen(argv[arg + 2], "wb");
    if (out == nullptr || std::fwrite(pbm.data(), 1, pbm.size(), out) != pbm.size()) {
        std::perror(argv[arg + 2]);
        return 1;
    }
    if (out != stdout)
        std::fclose(out);
    return 0;
}
