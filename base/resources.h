// Application resources: the record the toolkit fills and the values derived
// from it, read by every layer.
#ifndef PEMU_BASE_RESOURCES_H
#define PEMU_BASE_RESOURCES_H

#include <X11/Intrinsic.h>

#include <string>

// Bool3: 0 false, 1 true, 2 maybe.
enum : char { BOOL3_FALSE = 0, BOOL3_TRUE = 1, BOOL3_MAYBE = 2 };
inline constexpr const char *XtRBool3 = "Bool3";

// The shrink factor a user sees first; programs without the resource tables
// (the benchmark) start from it too.
inline constexpr int SHRINK_FACTOR_DEFAULT = 8;

// One field per resource row, in table order. Strings belong to the
// toolkit's resource database (or to the code that replaced them) and may be
// null.
struct resource_rec {
    Boolean no_init_file;
    Boolean regression;
    char *geometry;
    char *window_size;
    Boolean remember_window_size;
    int app_defaults_file_version;
    int shrink_factor;
    Boolean delay_rulers;
    Boolean use_tex_pages;
    int density;
    Boolean omega;
    char *main_translations;
    char *wheel_translations;
    int wheel_unit;
    int mouse_mode;
    float gamma;
    int pixels_per_inch;
    char *sidemargin;
    int tick_length;
    char *tick_units;
    char *topmargin;
    char *xoffset;
    char *yoffset;
    Boolean use_current_offset;
    char *paper;
    Boolean paper_landscape;
    char *alt_font;
    Boolean make_pk;
    char *mfmode;
    char *editor;
    Boolean t1lib;
    char *src_pos;
    char *find_string;
    char *text_encoding;
    Boolean src_fork;
    Boolean no_file_arg_use_history;
    char *file_history;
    int file_history_size;
    Boolean unique;
    Boolean list_fonts;
    Boolean reverse_video;
    Boolean warn_spec;
    Boolean hush_chars;
    Boolean hush_chk;
    Boolean hush_stdout;
    Boolean safer;
    char *icon_geometry;
    Boolean keep_flag;
    int postscript;
    Boolean allow_shell;
    Boolean use_gs;
    Boolean gs_safer;
    Boolean gs_alpha;
    char *gs_path;
    char *gs_palette;
    int gs_timeout;
    Boolean prescan;
    Boolean use_temp_fp;
    Boolean copy;
    Boolean thorough;
    Boolean fullscreen;
    Boolean pause;
    char *pause_special;
    char *debug_arg;
    char *menu_translations;
    float watch_file;
    Boolean expert;
    int expert_mode;
    Boolean statusline;
    char *toolbar_translations;
    char *toolbar_pixmap_file;
    Boolean toolbar_buttons_raised;
    Boolean tooltips_in_statusline;
    Boolean show_tooltips;
    Boolean pagelist_highlight_current;
    Dimension pagelist_width;
    char *mg_arg[5];
    Boolean use_color;
    char *dvips_path;
    char *ps2pdf_path;
    int dvips_hang;
    int dvips_fail_hang;
    char *dvips_printer_str;
    char *dvips_options_str;
    int default_saving_format;
    int default_printing_target;
    Boolean use_grey;
    char install;
    Boolean match_inverted;
    Pixel rule_pixel;
    char *rule_color;
    int link_style;
    char *link_color;
    char *visited_link_color;
    char *browser;
    char *prefs_browser_list;
    char *prefs_editor_list;
    char *unknown_mime_suffix;
    char *no_mime_suffix;
    char *anchor_pos;
    int search_window_defaults;
    char *help_general;
    char *help_hypertex;
    char *help_othercommands;
    char *help_marking;
    char *help_pagemotion;
    char *help_mousebuttons;
    char *help_modes;
    char *help_search;
    char *help_sourcespecials;
    int page_history_size;
    // the four colour rows, read once the visual is chosen
    Pixel fore_Pixel;
    Pixel back_Pixel;
    Pixel hl_Pixel;
    Pixel cr_Pixel;

    // derived by check_resource_values
    int sidemargin_int;
    int topmargin_int;
    int xoffset_int;
    int yoffset_int;
    Boolean toolbar_unusable;
    int tooltips_wait_period;
    int tooltips_wait_period_bak;
};

extern resource_rec resource;

#endif
