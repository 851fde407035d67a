// Start-up of pemu: picking the file and page, building and realising the
// main window, and the texts of the options that exit at once.
#include "frame/pemu.h"

#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/DrawingA.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/Xmu/Editres.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dvi/color-x.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "frame/actions.h"
#include "frame/client.h"
#include "frame/events.h"
#include "frame/kpse-glue.h"
#include "frame/messages.h"
#include "frame/resources.h"
#include "frame/signals.h"
#include "frame/x_util.h"
#include "gui/message-window.h"
#include "gui/statusline.h"

std::string link_color_special;
std::string visited_link_color_special;

namespace {

// ---------------------------------------------------------------- texts

const char licence_summary[] =
    "This program is free software, distributed under the terms of the MIT licence;\n"
    "type `pemu -license' for the full text. There is NO WARRANTY, to the extent\n"
    "permitted by law.\n\n";

const char bug_report_text[] =
    "Please report bugs to the pemu developers at <pemu-bugs@lists.pemu.example.org>.\n\n";

const char licence_text[] =
    "Copyright (c) the pemu developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in\n"
    "all copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

// One hint per option that takes an argument, in table order. " " leaves the
// option out, "x" replaces it by the next replacement, "^name" adds the
// following hint as an entry of its own behind option name.
const char *const usage_hints[] = {
    " ",              // -geometry
    " ",              // -font
    " ",              // -fn
    "shrink",         // -s
    "density",        // -S
    " ",              // -density
    "float",          // -gamma
    "color",          // -rulecolor
    "pixels",         // -p
    "dimen",          // -margins
    "dimen",          // -sidemargin
    "dimen",          // -topmargin
    "dimen",          // -offsets
    "dimen",          // -xoffset
    "dimen",          // -yoffset
    "papertype",      // -paper
    "font",           // -altfont
    "mode-def",       // -mfmode
    "editor",         // -editor
    "linenumber[ ]*filename", // -sourceposition
    "string",         // -findstring
    "charset",        // -text-encoding
    "^-l", "-rv",
    "secs",           // -watchfile
    "flag",           // -expertmode
    "x",              // -mgs
    " ", " ", " ", " ", " ", // -mgs1 .. -mgs5
    "color",          // -fg
    " ",              // -foreground
    "color",          // -bg
    " ",              // -background
    "color",          // -hl
    "color",          // -cr
    "^-cr", "-display <host:display>",
    "^-cr", "-geometry <geometry>",
    "geometry",       // -icongeometry
    "^-icongeometry", "-iconic",
    "^-icongeometry", "-font <font>",
    "string",         // -pausespecial
    "pixels",         // -wheelunit
    "0|1|2",          // -mousemode
    "0|1|2",          // -postscript
    "path",           // -interpreter
    "monochrome|grayscale|color", // -gspalette
    "path",           // -dvipspath
    "path",           // -ps2pdfpath
    "bitmask|string[,string ...]", // -debug
    "0|1|2|3",        // -linkstyle
    "color",          // -linkcolor
    "color",          // -visitedlinkcolor
    "WWWbrowser",     // -browser
    "anchor",         // -anchorposition
    nullptr,
};
const char *const usage_replacements[] = {"-mgs[n] <size>"};

bool usage_less(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string bracketed(const char *text) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "[%.80s]", text);
    return buf;
}

std::vector<std::string> usage_entries() {
    std::vector<std::string> entries;
    const char *const *hint = usage_hints;
    size_t replacement = 0;
    for (Cardinal i = 0; i < options_count; ++i) {
        const XrmOptionDescRec &opt = options[i];
        if (opt.option[0] != '-')
            continue;
        if (opt.argKind == XrmoptionSepArg) {
            pemu_assert(*hint != nullptr, "Too few elements in usageptr[]");
            const char *h = *hint++;
            if (std::strcmp(h, "x") == 0) {
                entries.push_back(bracketed(usage_replacements[replacement++]));
            } else if (std::strcmp(h, " ") != 0) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "[%.80s <%.80s>]", opt.option, h);
                entries.push_back(buf);
            }
        } else {
            entries.push_back(bracketed(opt.option));
        }
        while (*hint != nullptr && (*hint)[0] == '^' && std::strcmp(*hint + 1, opt.option) == 0) {
            entries.push_back(bracketed(hint[1]));
            hint += 2;
        }
    }
    pemu_assert(*hint == nullptr, "Too many elements in usageptr[]");
    pemu_assert(entries.size() <= 113, "Too many usage entries");
    std::stable_sort(entries.begin(), entries.end(), usage_less);
    return entries;
}

// The compiled-in version without its what(1) marker.
const char *motif_version_string() {
    const char *v = XmVERSION_STRING;
    return std::strncmp(v, "@(#)", 4) == 0 ? v + 4 : v;
}

void print_version() {
    std::printf("%s version %s ", PEMU_EDITION, PEMU_VERSION_NUMBER);
    std::printf("(%s, runtime version %d.%d)\n", motif_version_string(), xmUseVersion / 1000, xmUseVersion % 1000);
    std::printf("Libraries: %s, T1lib version %s\n", kpse_version(), "5.0.1");
}

// ---------------------------------------------------------------- file

std::string canonical_name(const std::string &located) {
    if (char *real = realpath(located.c_str(), nullptr)) {
        std::string name = real;
        std::free(real);
        return name;
    }
    return located;
}

// ---------------------------------------------------------------- loading popup

XtIntervalId loading_timer = 0;
bool loading_timer_pending = false;
Widget loading_popup = nullptr;

void exit_from_loading_popup(XtPointer) { pemu_exit(0); }

void show_loading_popup(XtPointer data, XtIntervalId *) {
    if (!loading_timer_pending)
        return;
    long delay = reinterpret_cast<long>(data);
    if (delay > 0) {
        loading_timer = XtAppAddTimeOut(G_app_context, static_cast<unsigned long>(delay), show_loading_popup,
                                        reinterpret_cast<XtPointer>(0L));
        return;
    }
    loading_popup = show_choice(globals.widgets.top_level, MSG_INFO, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, "Exit Pemu", exit_from_loading_popup, nullptr,
                                "Loading %s\n(may take some time creating fonts ...)", globals.dvi_name.c_str());
}

// ---------------------------------------------------------------- widgets

Widget page_list = nullptr;
Widget statusline_widget = nullptr;

Dimension widget_height(Widget w) {
    Dimension h = 0;
    if (w != nullptr)
        XtVaGetValues(w, XmNheight, &h, nullptr);
    return h;
}

void override_translations(Widget w, const char *table) {
    if (w == nullptr || table == nullptr || *table == '\0')
        return;
    XtOverrideTranslations(w, XtParseTranslationTable(table));
}

void create_main_widgets(Widget toolbar, Widget form, int *add_w, int *add_h) {
    Arg args[16];
    int n = 0;
    XtSetArg(args[n], XmNlistSizePolicy, XmVARIABLE); n++;
    XtSetArg(args[n], XmNwidth, resource.pagelist_width); n++;
    XtSetArg(args[n], XmNheight, static_cast<Dimension>(globals.page.h)); n++;
    page_list = XmCreateScrolledList(form, const_cast<char *>("PageList"), args, static_cast<Cardinal>(n));
    Widget list_sw = XtParent(page_list);
    XtVaSetValues(list_sw, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 2, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 2, XmNrightAttachment,
                  XmATTACH_OPPOSITE_FORM, XmNrightOffset, -static_cast<int>(resource.pagelist_width),
                  XmNresizable, True, nullptr);
    XtManageChild(page_list);
    if (resource.expert_mode != 0 && (resource.expert_mode & XPRT_SHOW_PAGELIST))
        XtManageChild(list_sw);

    globals.widgets.scrolled_win = XtVaCreateWidget(
        "mainWindow", xmScrolledWindowWidgetClass, form, XmNscrollingPolicy, XmAUTOMATIC, XmNleftAttachment,
        (resource.expert_mode & XPRT_SHOW_PAGELIST) ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, list_sw,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
        XmNresizable, True, XmNallowResize, True, XmNborderWidth, 0, nullptr);
    XtManageChild(globals.widgets.scrolled_win);
    XtManageChild(form);
    globals.widgets.x_bar = XtNameToWidget(globals.widgets.scrolled_win, "HorScrollBar");
    globals.widgets.y_bar = XtNameToWidget(globals.widgets.scrolled_win, "VertScrollBar");

    globals.widgets.draw_widget = XtVaCreateWidget(
        "drawing", xmDrawingAreaWidgetClass, globals.widgets.scrolled_win, XmNwidth,
        static_cast<Dimension>(globals.page.w), XmNheight, static_cast<Dimension>(globals.page.h),
        XmNhighlightThickness, 0, XmNresizePolicy, XmRESIZE_NONE, XmNbackground, resource.back_Pixel,
        XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    pemu_assert(XtParent(globals.widgets.draw_widget) != nullptr, "XtParent(globals.widgets.draw_widget) != NULL");
    XtVaGetValues(globals.widgets.scrolled_win, XmNclipWindow, &globals.widgets.clip_widget, nullptr);
    if (globals.widgets.clip_widget != nullptr)
        XtVaSetValues(globals.widgets.clip_widget, XmNbackground, resource.back_Pixel, nullptr);

    XmMainWindowSetAreas(globals.widgets.main_window, globals.widgets.menu_bar, toolbar, nullptr, nullptr, form);
    XtVaSetValues(globals.widgets.scrolled_win, XmNworkWindow, globals.widgets.draw_widget, nullptr);
    XtManageChild(globals.widgets.draw_widget);

    statusline_widget = create_statusline(globals.widgets.main_window);
    XtVaSetValues(globals.widgets.main_window, XmNmessageWindow, statusline_widget, nullptr);
    toggle_statusline();
    XtManageChild(globals.widgets.main_window);

    if ((resource.expert_mode & XPRT_SHOW_MENUBAR) && globals.widgets.menu_bar != nullptr)
        XtManageChild(globals.widgets.menu_bar);
    XmAddTabGroup(globals.widgets.draw_widget);

    for (Widget w : {globals.widgets.main_window, toolbar, page_list, globals.widgets.scrolled_win,
                     globals.widgets.draw_widget, globals.widgets.clip_widget}) {
        override_translations(w, key_table);
        override_translations(w, digit_table);
    }
    for (Widget w : {globals.widgets.draw_widget, globals.widgets.clip_widget}) {
        override_translations(w, mouse_table);
        override_translations(w, release_translation);
        if (resource.main_translations != nullptr)
            override_translations(w, resource.main_translations);
    }
    if (resource.wheel_translations != nullptr && resource.wheel_unit != 0)
        for (Widget w : {globals.widgets.main_window, toolbar, globals.widgets.scrolled_win,
                         globals.widgets.draw_widget})
            override_translations(w, resource.wheel_translations);

    *add_w = (resource.expert_mode & XPRT_SHOW_PAGELIST) ? resource.pagelist_width : 0;
    *add_h = 0;
    if (resource.expert_mode & XPRT_SHOW_MENUBAR)
        *add_h += widget_height(globals.widgets.menu_bar);
    if (resource.expert_mode & XPRT_SHOW_TOOLBAR)
        *add_h += widget_height(toolbar);
    if (resource.expert_mode & XPRT_SHOW_STATUSLINE)
        *add_h += widget_height(statusline_widget);
}

// The size of the top-level shell: the page, cut to the screen.
void compute_initial_geometry(int *width, int *height, int add_w, int add_h, bool size_given) {
    Widget top = globals.widgets.top_level;
    if (resource.fullscreen) {
        *width = WidthOfScreen(G_screen);
        *height = HeightOfScreen(G_screen);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, 0, nullptr);
        XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                      nullptr);
        return;
    }
    if (size_given) {
        XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                      nullptr);
        return;
    }
    Dimension bwidth = 0;
    XtVaGetValues(top, XmNborderWidth, &bwidth, nullptr);
    int screen_w = WidthOfScreen(G_screen) - 2 * bwidth - add_w;
    int screen_h = HeightOfScreen(G_screen) - 2 * bwidth - widget_height(statusline_widget) - 6;
    const char *geometry = (resource.remember_window_size && resource.window_size != nullptr)
                               ? resource.window_size
                               : resource.geometry;
    debug_line(DBG_GUI, "geometry: |%s|; remember: %d, windowsize: %s",
               resource.geometry ? resource.geometry : "<NULL>", resource.remember_window_size,
               resource.window_size ? resource.window_size : "<NULL>");

    // The fitted size: the page, each dimension cut to the usable area.
    int w = globals.page.w;
    int h = globals.page.h + widget_height(statusline_widget);
    bool cut_w = false, cut_h = false;
    if (w > screen_w) {
        w = screen_w;
        cut_w = true;
    }
    if (h > screen_h - add_h) {
        h = screen_h - add_h;
        cut_h = true;
    }
    if (cut_w != cut_h) {
        XtWidgetGeometry constraint = {}, reply = {};
        constraint.request_mode = cut_w ? CWWidth : CWHeight;
        constraint.width = static_cast<Dimension>(w);
        constraint.height = static_cast<Dimension>(h);
        XtQueryGeometry(globals.widgets.scrolled_win, &constraint, &reply);
        if (cut_w && (reply.request_mode & CWHeight))
            h = reply.height;
        if (cut_h && (reply.request_mode & CWWidth))
            w = reply.width;
        w = std::min(w, screen_w);
        h = std::min(h, screen_h);
    }
    if (geometry != nullptr) {
        int gx = 0, gy = 0;
        unsigned gw = 0, gh = 0;
        int flags = XParseGeometry(geometry, &gx, &gy, &gw, &gh);
        if (flags & WidthValue) {
            if (static_cast<int>(gw) > add_w + 2 * bwidth) {
                debug_line(DBG_FILES, "width: %u, bwidth: %hu, add_w: %d", gw, bwidth, add_w);
                gw -= static_cast<unsigned>(add_w + 2 * bwidth);
            }
            w = static_cast<int>(gw);
        }
        if (flags & HeightValue) {
            if (static_cast<int>(gh) > add_h + 2 * bwidth) {
                debug_line(DBG_FILES, "height: %u, bwidth: %hu, add_h: %d", gh, bwidth, add_h);
                gh -= static_cast<unsigned>(add_h + 2 * bwidth);
            }
            h = static_cast<int>(gh);
        }
        debug_line(DBG_FILES, "setting geometry: %dx%d", w, h);
    }
    *width = w + add_w;
    *height = h + add_h;
    if (geometry == nullptr) {
        *width += 4;
        *height -= 4;
    }
    XtVaSetValues(top, XmNwidth, static_cast<Dimension>(*width), XmNheight, static_cast<Dimension>(*height),
                  nullptr);
    debug_line(DBG_FILES, "returning: w=%d, h=%d", *width, *height);
}

void realize_main_window(int width, int height, int add_w) {
    XtAddEventHandler(globals.widgets.clip_widget, StructureNotifyMask, False, set_resize_pending, nullptr);
    XtAddEventHandler(globals.widgets.draw_widget, ExposureMask, False, expose_event_handler, &page_win);
    XtRealizeWidget(globals.widgets.top_level);
    Atom wm_delete = XmInternAtom(G_display, const_cast<char *>("WM_DELETE_WINDOW"), False);
    pemu_assert(globals.widgets.x_bar != nullptr, "globals.widgets.x_bar != NULL");
    pemu_assert(globals.widgets.y_bar != nullptr, "globals.widgets.y_bar != NULL");
    XtAddEventHandler(globals.widgets.x_bar, ButtonPressMask | ButtonReleaseMask, False, save_x_scroll_position,
                      nullptr);
    XtAddEventHandler(globals.widgets.y_bar, ButtonPressMask | ButtonReleaseMask, False, save_y_scroll_position,
                      nullptr);
    XmAddWMProtocolCallback(globals.widgets.top_level, wm_delete, wm_delete_window_cb, nullptr);
    if (resource.fullscreen)
        toggle_fullscreen_mode(true, width + add_w, height, false);
    XmProcessTraversal(globals.widgets.draw_widget, XmTRAVERSE_CURRENT);
    debug_line(DBG_GUI, "toplevel: %p", static_cast<void *>(globals.widgets.top_level));
    page_win.win = current_win.win = XtWindow(globals.widgets.draw_widget);
    XWindowAttributes attrs;
    XGetWindowAttributes(G_display, page_win.win, &attrs);
    page_backing_store = attrs.backing_store;
    XtAddEventHandler(globals.widgets.top_level, 0, True, _XEditResCheckMessages, nullptr);
}

// ---------------------------------------------------------------- colours

void lookup_one_link_color(const char *name, const char *fallback, const char *which, std::string *special,
                           Pixel *pixel) {
    XColor exact, screen;
    if (name == nullptr || !XLookupColor(G_display, G_colormap, name, &exact, &screen)) {
        pemu_warning("XLookupColor failed for resource.%s \"%s\"\n- using fallback color \"%s\".", which,
                     name ? name : "", fallback);
        XLookupColor(G_display, G_colormap, fallback, &exact, &screen);
        name = fallback;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "push rgb %.2f %.2f %.2f", exact.red / 65535.0, exact.green / 65535.0,
                  exact.blue / 65535.0);
    *special = buf;
    XrmValue from, to;
    from.addr = const_cast<char *>(name);
    from.size = static_cast<unsigned>(std::strlen(name) + 1);
    to.addr = reinterpret_cast<XPointer>(pixel);
    to.size = sizeof(Pixel);
    if (!XtConvertAndStore(globals.widgets.top_level, XtRString, &from, XtRPixel, &to)) {
        pemu_warning("String to pixel conversion failed for resource.%s \"%s\"\n- using fallback color \"%s\".",
                     which, name, fallback);
        from.addr = const_cast<char *>(fallback);
        from.size = static_cast<unsigned>(std::strlen(fallback) + 1);
        to.size = sizeof(Pixel);
        if (!XtConvertAndStore(globals.widgets.top_level, XtRString, &from, XtRPixel, &to))
            *pixel = resource.fore_Pixel;
    }
}

void lookup_link_colors(Pixel *link_pix, Pixel *visited_pix) {
    lookup_one_link_color(resource.link_color, "BLUE2", "link_color", &link_color_special, link_pix);
    lookup_one_link_color(resource.visited_link_color, "Purple4", "visited_link_color",
                          &visited_link_color_special, visited_pix);
}

// ---------------------------------------------------------------- cursors

// Cursor shapes as pictures: '#' ink, '.' mask only, ' ' transparent.
const char *const drawing_shape[] = {
    " ############## ", " #............# ", "  #..........#  ", "  #..######..#  ",
    "   #..####..#   ", "    #..##..#    ", "     #....#     ", "      #..#      ",
    "      #..#      ", "     #....#     ", "    #..##..#    ", "   #..####..#   ",
    "  #.########.#  ", "  #..........#  ", " #............# ", " ############## ",
};
const char *const ready_shape[] = {
    "     ######         ", "   ##......##       ", "  #..........#      ", " #............#     ",
    " #............#     ", "#..............#    ", "#..............#    ", "#..............#    ",
    "#..............#    ", " #............#     ", " #............#     ", "  #..........##     ",
    "   ##......#####    ", "     ######..###    ", "            #..##   ", "             #..##  ",
    "              #..## ", "               #..##", "                #..#", "                 ###",
};
const char *const drag_h_shape[] = {
    "  #           #  ", " ##           ## ", "#################", "#################",
    " ##           ## ", "  #           #  ", "                 ",
};
const char *const drag_v_shape[] = {
    "  #    ", " ###   ", "#####  ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ",
    "  ##   ", "  ##   ", "  ##   ", "  ##   ", "  ##   ", "#####  ", " ###   ", "  #    ",
};
const char *const drag_a_shape[] = {
    "        #        ", "       ###       ", "      #####      ", "        #        ",
    "        #        ", "        #        ", "  #     #     #  ", " ##     #     ## ",
    "#################", " ##     #     ## ", "  #     #     #  ", "        #        ",
    "        #        ", "        #        ", "      #####      ", "       ###       ",
    "        #        ",
};

// An XBM-style bitmap (rows padded to bytes, lowest bit leftmost).
Pixmap shape_bitmap(const char *const *rows, int w, int h, bool mask) {
    int stride = (w + 7) / 8;
    std::vector<char> bits(static_cast<size_t>(stride * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char c = rows[y][x];
            if (c == '#' || (mask && c == '.'))
                bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(1 << (x % 8));
        }
    return XCreateBitmapFromData(G_display, RootWindowOfScreen(G_screen), bits.data(), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h));
}

Cursor shape_cursor(const char *const *rows, int w, int h, int hx, int hy, XColor *fg, XColor *bg) {
    Pixmap source = shape_bitmap(rows, w, h, false);
    Pixmap mask = shape_bitmap(rows, w, h, true);
    Cursor c = XCreatePixmapCursor(G_display, source, mask, fg, bg, static_cast<unsigned>(hx),
                                   static_cast<unsigned>(hy));
    XFreePixmap(G_display, source);
    XFreePixmap(G_display, mask);
    return c;
}

} // namespace

// ---------------------------------------------------------------- start-up texts

void show_usage_and_exit(int status) {
    std::vector<std::string> entries = usage_entries();
    std::string head = "Usage: pemu [+[<page>]]";
    std::fputs(head.c_str(), stdout);
    size_t col = head.size();
    for (const std::string &e : entries) {
        if (col + 1 + e.size() > 79) {
            std::printf("\n\t%s", e.c_str());
            col = 7 + e.size();
        } else {
            std::printf(" %s", e.c_str());
            col += 1 + e.size();
        }
    }
    std::printf("\n\t[dvi_file]\n");
    std::fflush(stdout);
    pemu_exit(status);
    std::exit(status);
}

void scan_early_options(int argc, char **argv) {
    bool default_handler = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "-help") || !std::strcmp(a, "-h") || !std::strcmp(a, "+help") ||
            !std::strcmp(a, "--help")) {
            std::printf("%s version %s\n", PEMU_EDITION, PEMU_VERSION);
            std::printf("A DVI file previewer for the X window system.\n\n");
            std::fputs(licence_summary, stdout);
            std::fputs(bug_report_text, stdout);
            show_usage_and_exit(0);
        } else if (!std::strcmp(a, "-license")) {
            std::fputs(licence_text, stdout);
            pemu_exit(0);
        } else if (!std::strcmp(a, "--version") || !std::strcmp(a, "-version") || !std::strcmp(a, "-v")) {
            print_version();
            pemu_exit(0);
        } else if (!std::strcmp(a, "--default-xerr-handler")) {
            default_handler = true;
        }
    }
    if (!default_handler)
        XSetErrorHandler(x_protocol_error_handler);
}

void warn_unstable_version() {
    const char *kind = nullptr;
    if (std::strstr(PEMU_VERSION, "-cvs"))
        kind = "an unstable development";
    else if (std::strstr(PEMU_VERSION, "-beta"))
        kind = "a beta testing";
    if (kind == nullptr)
        return;
    std::printf("**********************************************************************\n");
    std::printf("%s version %s,\n%s version.\n\n", PEMU_EDITION, PEMU_VERSION, kind);
    std::printf("Stable versions are released by the pemu developers; please report bugs\n"
                "to <pemu-bugs@lists.pemu.example.org>.\n");
    std::printf("**********************************************************************\n");
}

int x_protocol_error_handler(Display *dpy, XErrorEvent *ev) {
    char request[64] = "";
    char number[16];
    if (ev->request_code < 128) {
        std::snprintf(number, sizeof number, "%d", ev->request_code);
        XGetErrorDatabaseText(dpy, "XRequest", number, "", request, sizeof request);
    }
    char text[256];
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    switch (ev->error_code) {
    case BadValue:
    case BadWindow:
    case BadPixmap:
    case BadAtom:
    case BadCursor:
    case BadFont:
    case BadDrawable:
    case BadColor:
    case BadGC:
    case BadIDChoice:
        pemu_warning("X protocol error: %s\n    X Request %d (%s), Value=0x%x.", text, ev->request_code, request,
                     static_cast<unsigned>(ev->resourceid));
        break;
    default:
        pemu_warning("X protocol error: %s\n    X Request %d (%s).", text, ev->request_code, request);
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- choosing the file

std::string open_dvi_file_checked(const char *filename, bool from_history) {
    bool tried_ext = false;
    std::string located = find_dvi_file(filename, &tried_ext, from_history);
    if (located.empty())
        return {};
    std::string canonical = canonical_name(located);
    FILE *fp = std::fopen(canonical.c_str(), "rb");
    if (fp == nullptr) {
        if (!from_history)
            pemu_fatal("Could not open `%s': %s.", filename, std::strerror(errno));
        return {};
    }
    debug_line(DBG_EVENT, "watching: new file opened successfully.");
    dvi_error_code err = DVI_OK;
    dvi_header header;
    bool ok = check_dvi_file(fp, header, &err);
    std::fclose(fp);
    if (ok)
        return canonical;
    if (!from_history)
        pemu_fatal("%s: %s.", filename, get_dvi_error(err));
    return {};
}

std::string file_from_history(int *page) {
    *page = 0;
    return {};
}

void fork_to_background() {
    debug_line(DBG_CLIENT, "no other instance of pemu found, forking ...");
    std::fflush(stdout);
    std::fflush(stderr);
    if (G_display)
        XFlush(G_display);
    pid_t pid = fork();
    if (pid > 0)
        _exit(0);
}

void schedule_loading_popup() {
    loading_timer_pending = true;
    loading_timer =
        XtAppAddTimeOut(G_app_context, 700, show_loading_popup, reinterpret_cast<XtPointer>(50L));
}

void cancel_loading_popup() {
    if (!loading_timer_pending)
        return;
    loading_timer_pending = false;
    if (loading_popup != nullptr) {
        kill_message_window(loading_popup);
        loading_popup = nullptr;
    } else {
        XtRemoveTimeOut(loading_timer);
    }
}

void goto_source_position(const char *text) {
    if (text == nullptr)
        return;
    // Forward search arrives with the source-special code; keep the request.
    globals.src.fwd_string = text;
    globals.ev.flags |= EV_SRC;
}

// ---------------------------------------------------------------- visual

void select_visual_and_colormap() {
    bool progress = globals.debug != 0 && globals.debug != DBG_BATCH;
    G_depth = static_cast<unsigned>(DefaultDepthOfScreen(G_screen));
    G_visual = DefaultVisualOfScreen(G_screen);
    G_colormap = DefaultColormapOfScreen(G_screen);
    if (progress)
        std::printf("--- G_depth: %d\n", G_depth);
    if (resource.install != BOOL3_FALSE && G_visual->c_class == PseudoColor) {
        if (progress)
            std::printf("--- looking for a better TrueColor visual\n");
        XVisualInfo templ = {};
        templ.screen = XScreenNumberOfScreen(G_screen);
        templ.c_class = TrueColor;
        int count = 0;
        XVisualInfo *list = XGetVisualInfo(G_display, VisualScreenMask | VisualClassMask, &templ, &count);
        XVisualInfo *best = nullptr;
        for (int i = 0; i < count; ++i) {
            if (progress)
                std::printf("--- checking %d\n", list[i].depth);
            int d = list[i].depth;
            bool allowed = d == 1 || d == 2 || d == 4 || d == 8 || d == 15 || d == 16 || d == 24 || d == 32;
            if (allowed && d > static_cast<int>(G_depth) && (best == nullptr || d > best->depth))
                best = &list[i];
        }
        if (best != nullptr) {
            if (progress)
                std::printf("--- best depth: %d\n", best->depth);
            G_depth = static_cast<unsigned>(best->depth);
            G_visual = best->visual;
            G_colormap = XCreateColormap(G_display, RootWindowOfScreen(G_screen), G_visual, AllocNone);
            XInstallColormap(G_display, G_colormap);
            XtVaSetValues(globals.widgets.top_level, XtNdepth, G_depth, XtNvisual, G_visual, XtNcolormap,
                          G_colormap, nullptr);
            static XtConvertArgRec const visual_args[] = {
                {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.screen)),
                 sizeof(Screen *)},
                {XtImmediate, nullptr, sizeof(Colormap)},
            };
            XtConvertArgRec args[2] = {visual_args[0], visual_args[1]};
            args[1].address_id = reinterpret_cast<XtPointer>(G_colormap);
            XtSetTypeConverter(XtRString, XtRPixel, cvt_string_to_visual_pixel, args, 2, XtCacheByDisplay,
                               nullptr);
            XrmDatabase db = XtScreenDatabase(G_screen);
            XrmPutStringResource(&db, "Pemu*visual", "TrueColor");
            char cmap_text[32];
            std::snprintf(cmap_text, sizeof cmap_text, "0x%lx", static_cast<unsigned long>(G_colormap));
            XrmPutStringResource(&db, "Pemu*colormap", cmap_text);
        }
        if (list)
            XFree(list);
    }
    if (debugging(DBG_GUI))
        std::printf("Compiled with %s, runtime version %d.%d\n", motif_version_string(), xmUseVersion / 1000,
                    xmUseVersion % 1000);
    if (resource.install == BOOL3_TRUE && G_visual->c_class == PseudoColor) {
        if (progress)
            std::printf("--- PseudoColor, trying to install colormap\n");
        XColor black = {}, white = {};
        black.red = black.green = black.blue = 0;
        white.red = white.green = white.blue = 65535;
        XAllocColor(G_display, G_colormap, &black);
        XAllocColor(G_display, G_colormap, &white);
        G_colormap = XCopyColormapAndFree(G_display, G_colormap);
        XtVaSetValues(globals.widgets.top_level, XtNcolormap, G_colormap, nullptr);
    }
    XtGetApplicationResources(globals.widgets.top_level, &resource, color_resources, color_resources_count,
                              nullptr, 0);
    globals.gc.do_copy = resource.copy;
    if (G_depth == 1) {
        if (progress)
            std::printf("--- using depth 1\n");
        resource.use_grey = False;
    }
    init_x_colors(progress);
}

// ---------------------------------------------------------------- full screen

namespace {
Position saved_x = 0, saved_y = 0;
int saved_decorations = -1;
Dimension saved_shadow = 2;
} // namespace

void request_netwm_fullscreen(bool on) {
    Atom fs = XInternAtom(G_display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fs == None) {
        std::fflush(stdout);
        std::printf("%s: Info: _NET_WM_STATE_FULLSCREEN not supported by this window manager.\n",
                    globals.program_name.c_str());
        std::fflush(stdout);
        return;
    }
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(globals.widgets.top_level);
    ev.xclient.message_type = XInternAtom(G_display, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(fs);
    ev.xclient.data.l[2] = 0;
    XSendEvent(G_display, RootWindowOfScreen(G_screen), False, SubstructureNotifyMask, &ev);
}

void toggle_fullscreen_mode(bool on, int width, int height, bool save_position) {
    Widget top = globals.widgets.top_level;
    Position x = 0, y = 0;
    if (on) {
        if (save_position) {
            Window child;
            int rx = 0, ry = 0;
            XTranslateCoordinates(G_display, XtWindow(top), RootWindowOfScreen(G_screen), 0, 0, &rx, &ry, &child);
            saved_x = static_cast<Position>(rx);
            saved_y = static_cast<Position>(ry);
        }
        XtVaGetValues(top, XmNmwmDecorations, &saved_decorations, nullptr);
        XtVaSetValues(top, XmNmwmDecorations, 0, XmNgeometry, "+0+0", nullptr);
        XtVaGetValues(globals.widgets.scrolled_win, XmNshadowThickness, &saved_shadow, nullptr);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, 0, nullptr);
        request_netwm_fullscreen(true);
    } else {
        XtVaSetValues(top, XmNx, saved_x, XmNy, saved_y, XmNmwmDecorations, saved_decorations, nullptr);
        XtVaSetValues(globals.widgets.scrolled_win, XmNshadowThickness, saved_shadow, nullptr);
        request_netwm_fullscreen(false);
        x = saved_x;
        y = saved_y;
    }
    Window win = XtWindow(top);
    XWithdrawWindow(G_display, win, XScreenNumberOfScreen(G_screen));
    XSetWindowBorderWidth(G_display, win, 0);
    XResizeWindow(G_display, win, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XMapRaised(G_display, win);
    XMoveWindow(G_display, win, x, y);
    globals.ev.flags |= EV_NEWPAGE;
    XFlush(G_display);
}

// ---------------------------------------------------------------- GCs, cursors, titles

void create_main_gcs() {
    if (resource.gamma == 0)
        resource.gamma = 1;
    if (resource.rule_color == nullptr)
        resource.rule_pixel = resource.fore_Pixel;
    Pixel link_pix = resource.fore_Pixel, visited_pix = resource.fore_Pixel;
    lookup_link_colors(&link_pix, &visited_pix);
    globals.gc.linkcolor = set_or_create_gc(nullptr, GXcopy, link_pix, resource.back_Pixel);
    globals.gc.visited_linkcolor = set_or_create_gc(nullptr, GXcopy, visited_pix, resource.back_Pixel);
    globals.gc.copy = set_or_create_gc(nullptr, GXcopy, resource.fore_Pixel, resource.back_Pixel);
    globals.gc.high = set_or_create_gc(nullptr, GXcopy, resource.hl_Pixel, resource.back_Pixel);
    globals.gc.ruler = set_or_create_gc(nullptr, GXcopy, resource.rule_pixel, resource.fore_Pixel);
    create_glyph_gcs();
}

void create_cursors() {
    XColor fg = {}, bg = {}, exact;
    if (resource.cr_Pixel != static_cast<Pixel>(-1)) {
        fg.pixel = resource.cr_Pixel;
        XQueryColor(G_display, G_colormap, &fg);
    } else if (!XParseColor(G_display, G_colormap, "black", &fg)) {
        fg.pixel = BlackPixelOfScreen(G_screen);
        XQueryColor(G_display, G_colormap, &fg);
    }
    if (!XParseColor(G_display, G_colormap, "white", &bg)) {
        bg.pixel = WhitePixelOfScreen(G_screen);
        XQueryColor(G_display, G_colormap, &bg);
    }
    (void)exact;
    globals.cursor.drawing = shape_cursor(drawing_shape, 16, 16, 8, 8, &fg, &bg);
    globals.cursor.ready = shape_cursor(ready_shape, 20, 20, 7, 7, &fg, &bg);
    globals.cursor.drag_v = shape_cursor(drag_v_shape, 7, 17, 3, 8, &fg, &bg);
    globals.cursor.drag_h = shape_cursor(drag_h_shape, 17, 7, 8, 3, &fg, &bg);
    globals.cursor.drag_a = shape_cursor(drag_a_shape, 17, 17, 8, 8, &fg, &bg);
    globals.cursor.corrupted = XCreateFontCursor(G_display, 150);
    globals.cursor.pause = XCreateFontCursor(G_display, 150);
    globals.cursor.link = XCreateFontCursor(G_display, 60);
    globals.cursor.rule = XCreateFontCursor(G_display, 34);
    globals.cursor.mag = XCreateFontCursor(G_display, 34);
    globals.cursor.text = XCreateFontCursor(G_display, 30);
    XRecolorCursor(G_display, globals.cursor.mag, &fg, &bg);
}

void build_window_titles(const std::string &name, std::string *icon_name, std::string *title) {
    std::string base = name;
    size_t slash = base.rfind('/');
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    if (base.compare(0, 5, "file:") == 0)
        base = base.substr(5);
    size_t ext = base.find(".dvi");
    if (ext != std::string::npos)
        base.erase(ext);
    *icon_name = base;
    char buf[64];
    std::snprintf(buf, sizeof buf, "   (%d page%s)", total_pages, total_pages < 2 ? "" : "s");
    *title = std::string(PEMU_EDITION) + ":  " + base + buf;
}

void set_window_titles(const std::string &icon_name, const std::string &title) {
    Widget top = globals.widgets.top_level;
    if (top == nullptr || !XtIsRealized(top))
        return;
    XtVaSetValues(top, XtNtitle, title.c_str(), XtNiconName, icon_name.c_str(), nullptr);
    XSetStandardProperties(G_display, XtWindow(top), title.c_str(), icon_name.c_str(), None, nullptr, 0, nullptr);
}

void install_base_translations() {
    pemu_assert(globals.widgets.clip_widget != nullptr, "globals.widgets.clip_widget must have been initialized");
    pemu_assert(globals.widgets.draw_widget != nullptr, "globals.widgets.draw_widget must have been initialized");
    static XtTranslations osf = nullptr;
    if (osf == nullptr)
        osf = XtParseTranslationTable(osf_key_table);
    XtOverrideTranslations(globals.widgets.clip_widget, osf);
}

// ---------------------------------------------------------------- per-file start-up

namespace {

// "+N": a plain decimal number that fits an int, else a fatal error.
int parse_page_argument(const std::string &text) {
    long long value = 0;
    bool valid = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9' || value > (INT_MAX - (c - '0')) / 10) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!valid)
        pemu_fatal("Invalid page number: `%s'.", text.c_str());
    return static_cast<int>(value);
}

} // namespace

void start_viewer_for_file(const char *filename, startup_args *args) {
    pemu_assert(filename != nullptr, "filename must have been initialized here!");
    globals.dvi_name = filename;
    debug_line(DBG_FILES, "globals.dvi_name is: |%s| %p\n", globals.dvi_name.c_str(),
               static_cast<const void *>(globals.dvi_name.c_str()));
    size_t slash = globals.dvi_name.rfind('/');
    pemu_assert(slash != std::string::npos, "dvi_name must contain a dir component");
    globals.dvi_file.dirname = globals.dvi_name.substr(0, slash + 1);
    globals.dvi_file.dirlen = static_cast<int>(globals.dvi_file.dirname.size());
    set_dvi_property();

    setenv("DISPLAY", DisplayString(G_display), 1);
    if (globals.debug != 0) {
        std::fprintf(stderr, "%s %s, kpathsea: %s\n", PEMU_EDITION, PEMU_VERSION, kpse_version());
        std::fprintf(stderr, "configured with: ppi=%d shrink=%d mfmode=%s alt_font=%s paper=%s\n",
                     resource.pixels_per_inch, resource.shrink_factor,
                     resource.mfmode ? resource.mfmode : "<NONE>", resource.alt_font ? resource.alt_font : "",
                     resource.paper ? resource.paper : "");
    }
    kpse_enable_generation(resource.make_pk);

    print_xserver_info();
    select_visual_and_colormap();
    globals.widgets.main_window =
        XtVaCreateWidget("main", xmMainWindowWidgetClass, globals.widgets.top_level, nullptr);
    globals.widgets.menu_bar = XmCreateMenuBar(globals.widgets.main_window, const_cast<char *>("menubar"), nullptr, 0);
    XtVaSetValues(globals.widgets.top_level, XmNkeyboardFocusPolicy, XmPOINTER, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, globals.widgets.main_window, XmNshadowThickness, 0,
                                   nullptr);
    if (G_visual->c_class != TrueColor)
        resource.match_inverted = False;

    setup_signal_handlers();
    schedule_loading_popup();

    dvi_error_code err = DVI_OK;
    if (!internal_open_dvi(globals.dvi_name.c_str(), &err, true)) {
        pemu_error("Could not open %s: %s.", globals.dvi_name.c_str(), get_dvi_error(err));
        pemu_exit(1);
    }
    cancel_loading_popup();

    if (args->has_page_arg) {
        if (args->page_arg.empty())
            current_page = total_pages - 1;
        else
            current_page = check_goto_page(parse_page_argument(args->page_arg) - 1);
    }

    pemu_assert(globals.dvi_file.bak_fp != nullptr, "Backup file pointer must have been initialized here");
    if (resource.prescan)
        prescan(globals.dvi_file.bak_fp);

    globals.page.unshrunk_w = pageinfo_get_window_width(current_page);
    globals.page.unshrunk_h = pageinfo_get_window_height(current_page);
    debug_line(DBG_FILES, "globals.page.unshrunk_w: %d, h: %d; window: %d, %d", globals.page.unshrunk_w,
               globals.page.unshrunk_h, pageinfo_get_page_width(current_page),
               pageinfo_get_page_height(current_page));
    init_page();

    if (resource.statusline) {
        pemu_warning("The option/X resource `statusline' is obsolete; use `-expertmode <flag>' instead, e.g. "
                     "`-expertmode 1'\nto switch on the status line, or `-expertmode 6'\nto switch it off. See "
                     "the pemu man page for details.");
        resource.expert_mode |= 1;
    }

    Widget toolbar = nullptr;
    int add_w = 0, add_h = 0;
    create_main_widgets(toolbar, form, &add_w, &add_h);
    int width = 0, height = 0;
    compute_initial_geometry(&width, &height, add_w, add_h, false);
    realize_main_window(width, height, add_w);

    std::string icon_name, title;
    build_window_titles(globals.dvi_name, &icon_name, &title);
    set_window_titles(icon_name, title);

    G_image = XCreateImage(G_display, G_visual, 1, XYBitmap, 0, nullptr, 0, 0, 32, 0);
    G_image->bitmap_unit = 32;
    G_image->bitmap_pad = 32;
    G_image->bitmap_bit_order = LSBFirst;
    G_image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;

    Window top_win = XtWindow(globals.widgets.top_level);
    prepend_instance_window(top_win);
    publish_dvi_name(top_win, get_dvi_property());

    create_main_gcs();
    create_cursors();

    goto_source_position(resource.src_pos);
    if (resource.find_string != nullptr)
        globals.ev.flags |= EV_FIND;

    if (resource.watch_file > 0)
        watch_file_timer(nullptr, nullptr);

    raise_message_windows();
    globals.ev.flags |= EV_PAGEHIST_INSERT;
    do_pages();
}
