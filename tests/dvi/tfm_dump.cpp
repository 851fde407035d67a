// pemu-tfm: prints what tfmload reads for each font named, for the metric
// tests:  design D / fontdimen2 F / fallback N / widths w0 ... w255.
//   pemu-tfm [-debug mask] name...
// Status 1 when tfmload fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "dvi/offscreen.h"
#include "dvi/tfm.h"

int main(int argc, char **argv) {
    offscreen_init(argv[0]);
    int arg = 1;
    if (arg + 1 < argc && std::string(argv[arg]) == "-debug") {
        globals.debug = static_cast<uint32_t>(std::strtoul(argv[arg + 1], nullptr, 0));
        arg += 2;
    }
    for (; arg < argc; ++arg) {
        long design = 0, widths[256], fontdimen2 = 0;
        if (!tfmload(argv[arg], &design, widths, &fontdimen2)) {
            std::printf("%s: failed\n", argv[arg]);
            return 1;
        }
        std::printf("%s\ndesign %ld\nfontdimen2 %ld\nfallback %d\nwidths", argv[arg], design, fontdimen2,
                    tfm_fallback_flag);
        for (long w : widths)
            std::printf(" %ld", w);
        std::printf("\n");
    }
    return 0;
}
