// Opening, checking and indexing DVI files; the temporary copy, change
// detection and reloading; paper sizes.
#ifndef PEMU_DVI_DVI_INIT_H
#define PEMU_DVI_DVI_INIT_H

#include <cstdint>
#include <cstdio>
#include <string>

enum dvi_error_code : int {
    DVI_OK = 0,
    DVI_WRONG_VERSION = 1,
    DVI_CORRUPTED = 2,
    DVI_NOT_A_DVI = 3,
    DVI_POSTAMBLE_NO_POST = 4,
    DVI_POSTAMBLE_NO_MATCH = 5,
    DVI_POSTAMBLE_NON_FNTDEF = 6,
    DVI_NOT_ALL_PIXEL_FILES = 7,
    DVI_PAGE_NO_BOP = 8,
    DVI_EMPTY_FILE = 9,
    DVI_NO_SUCH_FILE = 10,
    DVI_IS_DIRECTORY = 11,
    DVI_UNKNOWN_ERROR = 12,
};

extern double dimconv;
extern double tpic_conv;
extern uint32_t dvi_mag;

const char *get_dvi_error(int code);

bool process_preamble(FILE *fp, dvi_error_code *err);
bool find_postamble(FILE *fp, dvi_error_code *err);
bool read_postamble(FILE *fp, dvi_error_code *err, bool load_fonts);
bool prepare_pages(dvi_error_code *err);
bool internal_init_dvi(dvi_error_code *err, bool load_fonts);
bool internal_open_dvi(const char *path, dvi_error_code *err, bool load_fonts);
bool load_dvi_file(bool load_fonts, dvi_error_code *err);
bool dvi_file_changed();
bool file_exists_p(const char *path, dvi_error_code *err);
// Full path of the DVI file a user named (".dvi" completed), or empty.
std::string find_dvi_file(const char *filename, bool *tried_dvi_ext, bool errors_not_fatal);
bool set_paper_type(const char *arg);
void init_page();
void set_dvi_property();
const std::string &get_dvi_property();
void close_dvi_file();
const char *get_temp_dvi_name();
void remove_temp_dvi();

#endif
