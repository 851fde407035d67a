// Opening, checking and indexing DVI files; the temporary copy, change
// detection and reloading; DVI file names from the command line and links.
#ifndef PEMU_DVI_DVI_INIT_H
#define PEMU_DVI_DVI_INIT_H

#include <X11/Intrinsic.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dvi/page-index.h"
#include "dvi/paper-size.h"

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
    DVI_NO_PAGES = 13,
};

// The largest page or document extent in pixels that a page may have: room
// is left above it for the page arithmetic.
inline constexpr long long max_page_extent = INT_MAX / 2;

// A source special was drawn since the file was opened.
extern bool src_specials_seen;

// The unit factors of the document shown: DVI units to 1/65536 pixel at
// shrink factor 1, and milli-inches (tpic) to pixels; its magnification.
extern double dimconv;
extern double tpic_conv;
extern uint32_t dvi_mag;

// One font definition of a postamble, as read.
struct dvi_font_def {
    int opcode = 0; // 243-246
    uint32_t number = 0;
    uint32_t checksum = 0;
    uint32_t scale = 0;
    uint32_t design_size = 0;
    std::string name; // area and name, as one text
};

// What the preamble and postamble of one file say. Checks read into a
// record of their own, so that looking at a changed file disturbs nothing
// of the document shown; the loader takes a record over only when the whole
// file is good.
struct dvi_header {
    uint32_t num = 0, den = 0, mag = 0;
    double dimconv = 0;
    double tpic_conv = 0;
    long post_offset = 0;      // where the postamble begins
    long last_page_offset = 0; // the last page's bop
    int total_pages = 0;
    int doc_w = 0, doc_h = 0;  // document extent, never below the paper (unshrunk pixels)
    std::vector<dvi_font_def> fonts;
};

// The text of an error code; a code outside the table is a failed
// consistency check.
const char *get_dvi_error(int code);
// As get_dvi_error, but a file that could not be opened is reported with the
// system's reason (permission, a loop of links, ...) instead of "No such file".
const char *dvi_error_text(dvi_error_code code);

// The three checks, each at the file's current position except
// find_postamble; they fill h and leave everything else alone.
bool process_preamble(FILE *fp, dvi_header &h, dvi_error_code *err);
bool find_postamble(FILE *fp, dvi_header &h, dvi_error_code *err);
bool read_postamble(FILE *fp, dvi_header &h, dvi_error_code *err);
// The three from the start of the file.
bool check_dvi_file(FILE *fp, dvi_header &h, dvi_error_code *err);
// The page index of a checked file, following the bop chain backwards from
// the last page: total_pages + 1 entries, the last one the default sizes.
bool prepare_pages(FILE *fp, const dvi_header &h, std::vector<page_index_entry> &index, dvi_error_code *err);

bool internal_init_dvi(dvi_error_code *err, bool load_fonts);
bool internal_open_dvi(const char *path, dvi_error_code *err, bool load_fonts);
bool load_dvi_file(bool load_fonts, dvi_error_code *err);
// True when the file changed since it was opened (nothing is drawn then);
// schedules the reload (EV_RELOAD) once the new file is whole.
bool dvi_file_changed();
bool file_exists_p(const char *path, dvi_error_code *err);
void close_dvi_file();

// The full path of a file with a good preamble, found like other files the
// document names; none otherwise.
std::optional<std::string> is_dvi_file(const char *name);
// Full path of the DVI file a user named (".dvi" completed), or empty.
// tried_dvi_ext is only ever set, never cleared.
std::string find_dvi_file(const char *filename, bool *tried_dvi_ext, bool errors_not_fatal);
// A command-line name (its canonical path) or a link target (opened here,
// handed to a new instance, a browser or another program); empty when
// nothing is to be shown in this window.
// anchor is what a new instance is to go to.
std::string resolve_dvi_name(const char *name, bool from_command_line, bool new_instance, bool *tried_dvi_ext,
                             bool errors_not_fatal, const char *anchor = nullptr);
bool open_dvi_file(const char *path, bool new_instance, const char *anchor = nullptr);
void report_dvi_open_error(const char *text, const char *name, dvi_error_code code);

// What following a link needs from the hyperlink and viewer-launch code,
// which fills the table; unset entries do nothing (and a name without a
// scheme is its own local part).
struct dvi_link_services {
    // The local file a target names; none for a remote address.
    std::optional<std::string> (*url_local_part)(const char *target) = nullptr;
    void (*launch_browser)(const char *target) = nullptr;
    void (*launch_program)(const char *target) = nullptr;
    // A new instance on a DVI file, at the anchor the link named.
    void (*launch_pemu)(const char *path, const char *anchor) = nullptr;
};
extern dvi_link_services link_services;
// The local part of a link target, through the table.
std::optional<std::string> link_local_part(const char *target);

// What opening and reloading a file need of the main window and the instance
// protocol above; filled in at start-up, unset entries are skipped.
struct dvi_window_procedures {
    // Tells the other instances the DVI_NAME property of the main window w.
    void (*publish_name)(Window w, const std::string &name) = nullptr;
    // Gives the drawing area the page size that changed with the file.
    void (*resize_drawing_area)() = nullptr;
    // Names the file (and its page count) in the window and icon titles.
    void (*show_titles)(const std::string &dvi_name) = nullptr;
    // The page list follows the new pages (and the marks they lost).
    void (*pages_changed)() = nullptr;
    // A file has been indexed: what was found in the one before is gone.
    void (*forget_matches)() = nullptr;
};
extern dvi_window_procedures dvi_window_procs;

// The time-out procedure of the watchFile resource; start-up calls it once.
void watch_file_timer(XtPointer closure, XtIntervalId *id);

// The main window's page size in pixels from globals.page.unshrunk_w and _h.
void init_page();
// The DVI_NAME property's copy of globals.dvi_name.
void set_dvi_property();
const std::string &get_dvi_property();

// The temporary copy that the pages are read from while TeX rewrites the
// file; null while there is none.
const char *get_temp_dvi_name();
void remove_temp_dvi();

#endif
