// Program-wide state of pemu: one record, a few process-wide values beside
// it, and the window records that pages are drawn into.
#ifndef PEMU_BASE_GLOBALS_H
#define PEMU_BASE_GLOBALS_H

#include <X11/Intrinsic.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr const char *PEMU_EDITION = "pemuk";
inline constexpr const char *PEMU_VERSION = "4.12.7 (Motif toolkit)";
inline constexpr const char *PEMU_VERSION_NUMBER = "4.12.7";

// Event flags, in the order of their bits.
enum : unsigned {
    EV_IDLE = 0x1,
    EV_CURSOR = 0x2,
    EV_EXPOSE = 0x4,
    EV_MAG_MOVE = 0x8,
    EV_MAG_GONE = 0x10,
    EV_ACK = 0x20,
    EV_SRC = 0x40,
    EV_ANCHOR = 0x80,
    EV_FIND = 0x100,
    EV_FIND_CANCEL = 0x200,
    EV_FILEHIST_GOTO_PAGE = 0x400,
    EV_PAGEHIST_INSERT = 0x800,
    EV_NEWPAGE = 0x1000,
    EV_PS_TOGGLE = 0x2000,
    EV_RELOAD = 0x4000,
    EV_NEWDOC = 0x8000,
};

// Masks over the event flags.
enum : unsigned {
    EV_NOWAIT = 0xffff,         // every flag: a poll
    EV_GE_IDLE = 0xfffe,        // every flag but EV_IDLE: wait for work
    EV_GE_MAG_GONE = 0xfff0,    // drawing gives the page up
    EV_GE_FIND_CANCEL = 0xfe00, // the text search stops
    EV_GE_NEWPAGE = 0xf000,     // prescan and page redraw stop
};

// Thrown by a drawing primitive when a poll found a flag of the drawing-abort
// mask; caught by the drawing entry points (draw_page, the prescan). Only the
// interpreter's own frames lie between throw and catch: the primitive throws
// after read_events has returned, never from inside a toolkit callback.
struct draw_abort {};

// Cursor-choice bits of globals.cursor_flags.
enum : unsigned {
    CURSOR_LINK = 0x01,
    CURSOR_MAG = 0x02,
    CURSOR_DRAG_V = 0x04,
    CURSOR_DRAG_H = 0x08,
    CURSOR_DRAG_A = 0x10,
    CURSOR_CORRUPTED = 0x20,
};

// expertMode bits.
enum : int {
    XPRT_SHOW_STATUSLINE = 1,
    XPRT_SHOW_SCROLLBARS = 2,
    XPRT_SHOW_PAGELIST = 4,
    XPRT_SHOW_TOOLBAR = 8,
    XPRT_SHOW_MENUBAR = 16,
    XPRT_SHOW_ALL = 31,
};

struct global_gcs {
    GC rule = nullptr;
    GC fore = nullptr;
    GC high = nullptr;
    GC linkcolor = nullptr;
    GC visited_linkcolor = nullptr;
    GC fore2 = nullptr;
    GC fore2_alt1 = nullptr;
    GC fore2_alt2 = nullptr;
    GC copy = nullptr;
    GC ruler = nullptr;
    bool do_copy = false;
};

struct global_cursors {
    Cursor drawing = 0;
    Cursor ready = 0;
    Cursor corrupted = 0;
    Cursor link = 0;
    Cursor rule = 0;
    Cursor mag = 0;
    Cursor drag_h = 0;
    Cursor drag_v = 0;
    Cursor drag_a = 0;
    Cursor pause = 0;
    Cursor text = 0;
};

struct global_widgets {
    Widget top_level = nullptr;
    Widget draw_widget = nullptr;
    Widget clip_widget = nullptr;
    Widget x_bar = nullptr;
    Widget y_bar = nullptr;
    Widget scrolled_win = nullptr;
    Widget main_window = nullptr;
    Widget menu_bar = nullptr;
};

// What tells a rewritten file from the one opened: its size and its
// modification time to the nanosecond. The empty stamp matches no file.
struct file_stamp {
    long long size = -1;
    long long sec = 0;
    long nsec = 0;
    bool operator==(const file_stamp &) const = default;
};

struct global_dvi_file {
    std::string dirname;    // directory of dvi_name, with the final "/"
    int dirlen = 0;
    FILE *bak_fp = nullptr; // what the interpreter reads: the file or its copy
    file_stamp time;        // of the file at open; empty once a change was seen
};

struct redraw_box {
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

struct global_state {
    std::string program_name;
    std::string cwd;
    std::string dvi_name;
    std::string orig_locale;
    uint32_t debug = 0;
    int page_number_offset = 1;
    bool warn_specials = false;
    std::string curr_paper;
    std::string curr_editor;  // empty: unchanged by the preferences dialog
    std::string curr_browser;
    float curr_gamma = 1.0f;
    bool curr_use_color = true;
    struct {
        int fwd_box_page = -1;
        std::string fwd_string; // pending forward search; empty = none
    } src;
    struct {
        unsigned flags = EV_IDLE;
        std::atomic<int> ctr{0}; // the reload signal sets it to 1
        int abort_depth = 0; // drawing entry points armed to catch draw_abort
        // The pending reload is the settings' own: the file did not change,
        // so nothing says that it was reloaded.
        bool quiet_reload = false;
    } ev;
    struct {
        int count = 0;
        std::vector<int> page_counts;
        bool active = false;
    } pause;
    redraw_box redraw_region;
    global_gcs gc;
    global_cursors cursor;
    unsigned cursor_flags = 0;
    global_widgets widgets;
    struct {
        int w = 0, h = 0, unshrunk_w = 0, unshrunk_h = 0;
    } page;
    global_dvi_file dvi_file;
};

extern global_state globals;

// Reads and draws the file again for settings that changed (colours, paper,
// a revert), without telling the user that the file was reloaded.
inline void request_quiet_reload() {
    globals.ev.flags |= EV_RELOAD;
    globals.ev.quiet_reload = true;
}

// A window that pages are drawn into.
struct win_rec {
    Window win = 0;
    int shrinkfactor = 1;
    int base_x = 0, base_y = 0;
    int width = 0, height = 0;
    int min_x = 32767, max_x = 0, min_y = 32767, max_y = 0; // expose box
};

inline bool expose_box_empty(const win_rec &w) { return w.min_x >= 32767; }

extern win_rec page_win;
extern win_rec magnifier_win;
extern win_rec current_win;

extern Display *G_display;
extern Screen *G_screen;
extern XtAppContext G_app_context;
extern Visual *G_visual;
extern unsigned int G_depth;
extern Colormap G_colormap;
extern XImage *G_image;
extern int page_backing_store;
extern void (*home_proc)(bool);

void init_global_state();
void clear_expose_region(win_rec &w);
// Adds the rectangle to the window's region to be redrawn and asks for the
// redraw.
void expose_region_add(win_rec &w, int x, int y, unsigned width, unsigned height);

#endif
