// dvi-select-driver: writes selected pages of a DVI file as a new one with
// the viewer's DVI writer, as a print or save job does.
//   dvi-select-driver [-marked 0,2,5] [-range from to] [-noomega] [-scan-while-drawing]
//                     [-break-trailer] in.dvi out.dvi
// Pages are indices from 0. Prints "referenced NAME" for each figure file
// the written pages name, then "error CODE TEXT" (0 when all went well).
// -scan-while-drawing fills the interpreter's buffer first and checks that
// the writer leaves it as it was. -break-trailer overwrites the input's
// trailing 223s once the postamble was found, as a file rewritten meanwhile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/resources.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-init.h"
#include "dvi/offscreen.h"
#include "dvi/page-index.h"
#include "services/dvi-writer.h"
#include "tests/services/break-trailer.h"

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: dvi-select-driver [-marked list] [-range from to] [-noomega] in.dvi out.dvi\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    offscreen_init(argv[0]);
    print_info job;
    std::string marked;
    bool mid_drawing = false, break_trailer = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        std::string opt = argv[arg];
        if (opt == "-marked" && arg + 1 < argc) {
            marked = argv[++arg];
            job.selector = page_is_marked;
        } else if (opt == "-range" && arg + 2 < argc) {
            job.from = std::atoi(argv[++arg]);
            job.to = std::atoi(argv[++arg]);
            job.selector = page_in_range;
        } else if (opt == "-noomega") {
            resource.omega = False;
        } else if (opt == "-break-trailer") {
            break_trailer = true;
        } else if (opt == "-scan-while-drawing") {
            mid_drawing = true;
        } else {
            usage();
        }
    }
    if (argc - arg != 2)
        usage();
    set_paper_type(resource.paper);
    globals.dvi_name = argv[arg];
    dvi_error_code err = DVI_OK;
    if (!internal_open_dvi(argv[arg], &err, false)) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[arg], get_dvi_error(err));
        return 1;
    }
    std::istringstream pages(marked);
    for (std::string n; std::getline(pages, n, ',');)
        if (!n.empty())
            pageinfo_set_marked(std::atoi(n.c_str()), true);

    file_info files;
    job.finfo = &files;
    files.dvi_in.fp = std::fopen(argv[arg], "rb");
    files.dvi_tmp.fp = std::fopen(argv[arg + 1], "wb");
    if (files.dvi_in.fp == nullptr || files.dvi_tmp.fp == nullptr) {
        std::perror("dvi-select-driver");
        return 1;
    }
    dvi_header h;
    if (!find_postamble(files.dvi_in.fp, h, &err)) {
        std::fprintf(stderr, "no postamble: %s\n", get_dvi_error(err));
        return 1;
    }

    if (break_trailer) {
        break_dvi_trailer(argv[arg]);
        std::fflush(files.dvi_in.fp); // what the stream holds of the old tail goes
    }

    long offset_before = 0;
    unsigned next_byte = 0;
    if (mid_drawing) {
        // As drawing leaves it halfway through page 0: bytes in hand.
        active_draw_state = &currinf;
        dvi_seek(globals.dvi_file.bak_fp, pageinfo_get_offset(0));
        for (int i = 0; i < 3; ++i)
            dvi_read_byte(globals.dvi_file.bak_fp);
        offset_before = dvi_offset(globals.dvi_file.bak_fp);
    }
    select_pages(job);
    if (mid_drawing) {
        long offset_after = dvi_offset(globals.dvi_file.bak_fp);
        next_byte = dvi_read_byte(globals.dvi_file.bak_fp);
        std::printf("reading state %s\n", offset_after == offset_before ? "kept" : "moved");
        std::printf("next byte %u\n", next_byte);
    }
    for (const std::string &name : job.referenced_files.stack)
        std::printf("referenced %s\n", name.c_str());
    std::printf("error %d %s\n", job.dvi_error, job.dvi_error != 0 ? dvi_writer_error_text(job).c_str() : "");
    std::fclose(files.dvi_in.fp);
    return std::fclose(files.dvi_tmp.fp) == 0 ? 0 : 1;
}
