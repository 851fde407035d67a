// Application resources: the record the toolkit fills, the option table, and
// the checks and derived values computed after they are read.
#ifndef PEMU_FRAME_RESOURCES_H
#define PEMU_FRAME_RESOURCES_H

#include <X11/Intrinsic.h>

#include <string>

// Bool3: 0 false, 1 true, 2 maybe.
enum : char { BOOL3_FALSE = 0, BOOL3_TRUE = 1, BOOL3_MAYBE = 2 };
inline constexpr const char *XtRBool3 = "Bool3";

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

// Toolkit tables, in the order the usage text and the readers rely on.
extern XtResource no_init_file_resource[];
extern Cardinal no_init_file_resource_count;
extern XtResource application_resources[];
extern Cardinal application_resources_count;
extern XtResource color_resources[];
extern Cardinal color_resources_count;
extern XrmOptionDescRec options[];
extern Cardinal options_count;

// Built-in defaults of the two long resources whose texts belong to the menu
// and tool bar code.
extern const char *default_menu_config;
extern const char *default_toolbar_translations;

Boolean cvt_string_to_bool3(Display *dpy, XrmValuePtr args, Cardinal *num_args,
                            XrmValuePtr from, XrmValuePtr to, XtPointer *data);
Boolean cvt_string_to_visual_pixel(Display *dpy, XrmValuePtr args, Cardinal *num_args,
                                   XrmValuePtr from, XrmValuePtr to, XtPointer *data);
// Splits a "mode:dpi" mfMode into the mode and pixelsPerInch. Runs before
// kpathsea is started, so that it gets the mode and resolution in force.
void split_mfmode();
void check_resource_values();
void reload_application_resources();
// expert = False when all five parts of expertMode are shown, True when
// none is, unchanged otherwise.
void update_expert_mode_flag();
// A TeX dimension ("1.5in", "-3mm", ...; no unit means cm) in pixels at
// resource pixelsPerInch.
int dimen_to_pixels(const char *text, bool allow_negative);

// With -safer the shell escapes stay off and ghostscript stays safe for the
// whole run, whatever a reload or a dialog later puts into the record:
// readers of allowShell and gsSafer ask these.
bool allow_shell_in_force();
bool gs_safer_in_force();

// "Possible paper types are:" and the paper names, as warnings show them.
std::string paper_types_list();

int get_magglass_items();
int get_magglass_width(int i);
int get_magglass_height(int i);
const char **get_paper_types();
size_t get_paper_types_count();

#endif
