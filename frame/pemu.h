// Start-up of pemu: picking the file and page, building and realising the
// main window.
#ifndef PEMU_FRAME_PEMU_H
#define PEMU_FRAME_PEMU_H

#include <X11/Intrinsic.h>

#include <string>

struct startup_args {
    bool has_page_arg = false;
    std::string page_arg; // text behind "+"; empty means the last page
};

// Connects the layers below to the windows, the event loop and the special
// handlers above them; the first thing start-up does.
void install_layer_hooks();
// What the preferences dialog reaches in the frame.
void install_prefs_procs();
[[noreturn]] void start_viewer_for_file(const char *filename, startup_args *args);
// Canonical name of an openable DVI file, or empty.
std::string open_dvi_file_checked(const char *filename, bool from_history);
std::string file_from_history(int *page);
void scan_early_options(int argc, char **argv);
[[noreturn]] void show_usage_and_exit(int status);
void warn_unstable_version();
// The Motif version string compiled in, without its what(1) marker.
const char *motif_version_string();
void fork_to_background();
void schedule_loading_popup();
void cancel_loading_popup();
void goto_source_position(const char *text);
void select_visual_and_colormap();
// Builds page list, scrolled window, drawing area and status line in form;
// returns the width and height they add around the page.
void create_main_widgets(Widget toolbar, Widget form, int *add_w, int *add_h);
void compute_initial_geometry(int *width, int *height, int add_w, int add_h, bool size_given);
void realize_main_window(int width, int height, int add_w);
void toggle_fullscreen_mode(bool on, int width, int height, bool save_position);
void request_netwm_fullscreen(bool on);
void create_main_gcs();
void create_cursors();
void build_window_titles(const std::string &name, std::string *icon_name, std::string *title);
void set_window_titles(const std::string &icon_name, const std::string &title);
int x_protocol_error_handler(Display *dpy, XErrorEvent *ev);
void install_base_translations();

#endif
