// The ghostscript child. The viewer writes PostScript in batches, each ended
// by a marker line; the child's prologue runs each batch (inside save and
// restore unless it starts with "H") and answers it with three bytes.
#include "services/ghostscript.h"
#include "services/special.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/children.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/private-dir.h"
#include "base/resources.h"
#include "base/timers.h"
#include "base/util.h"
#include "base/watched-fds.h"
#include "dvi/draw-target.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/page-index.h"
#include "dvi/prescan.h"
#include "services/figure-box.h"

extern char **environ;

bool gs_postponed = false;

namespace {

constexpr char ack_bytes[] = "\xE7\xC8\xFE";
constexpr char old_bytes[] = "\xE7\xC8\xFD";
constexpr unsigned normal_mask = EV_NEWPAGE | EV_PS_TOGGLE | EV_RELOAD | EV_NEWDOC;

void gs_died(int status, child_rec *cp);
void read_from_gs(int fd);
void write_to_gs(int fd);
void gs_alarm(timer_rec *);

io_rec gs_io;       // the child's output
io_rec gs_write_io; // its input, watched while the ring holds data
timer_rec gs_timer;
child_rec gs_child;

int gs_in_fd = -1, gs_out_fd = -1;
int gs_device_width = 0, gs_device_height = 0;
bool gs_alpha_at_start = false;
long gs_last_mag = -1;
int gs_last_shrink = -1;
bool gs_page_open = false;
bool gs_page_inked = false; // the open page batch holds PostScript that may draw
bool gs_in_header = false;
bool gs_doc_saved = false;
int gs_pending_acks = 0;
int gs_ack_goal = 0; // EV_ACK once gs_pending_acks is down to this
unsigned gs_after_write_flags = 0;
unsigned gs_death_flags = 0;
unsigned gs_interrupt_mask = normal_mask;
bool gs_timer_armed = false;
bool gs_old = false;
bool ghostview_env_set = false;
std::string ghostview_env; // "GHOSTVIEW=<window>", for the child only
// The child's own temporary folder, its TMPDIR, TMP and TEMP: the only
// place where its safe mode lets it write, delete and rename.
std::string gs_tmpdir;

// At most 256 bytes queued: one slot stays free to tell full from empty.
struct write_ring {
    char data[257];
    size_t put = 0, get = 0;
    size_t used() const { return (put + sizeof data - get) % sizeof data; }
    size_t room() const { return sizeof data - 1 - used(); }
    void clear() { put = get = 0; }
} gs_ring;

// The child's output not yet echoed: at most 80 bytes and a terminator.
struct {
    char data[81];
    size_t fill = 0;
} gs_output;

void debug_ps(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug_ps(const char *fmt, ...) {
    if (!debugging(DBG_PS))
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

void set_flags(unsigned f) { globals.ev.flags |= f; }

// Leaves through the abort point of the drawing in progress; outside one
// the caller returns, the flag that asks for the page again being set.
void leave_to_abort_point() {
    if (globals.ev.abort_depth > 0)
        throw draw_abort{};
}

// An interrupt test: true when the caller must stop (outside a drawing).
bool interrupted() {
    if (!(globals.ev.flags & gs_interrupt_mask))
        return false;
    leave_to_abort_point();
    return true;
}

unsigned wait_events(unsigned mask) {
    if (drawing_loop.poll == nullptr)
        return globals.ev.flags & mask;
    return drawing_loop.poll(mask);
}

void ring_write() {
    if (gs_ring.used() == 0)
        return;
    write_to_gs(gs_in_fd);
}

void watch_writing(bool on) {
    if (on && !io_watched(&gs_write_io))
        set_io(&gs_write_io);
    else if (!on && io_watched(&gs_write_io))
        clear_io(&gs_write_io);
}

void arm_timeout(const char *debug_text) {
    debug_ps("%s", debug_text);
    set_timer(&gs_timer, resource.gs_timeout);
    gs_timer_armed = true;
}

void cancel_timeout() {
    if (gs_timer_armed)
        cancel_timer(&gs_timer);
    gs_timer_armed = false;
}

// Writes as much as the pipe takes at once; the number of bytes written.
size_t write_some(int fd, const char *text, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            perror("pemuk: write_to_gs");
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes the text, waiting for room while the child reads; a child that
// reads nothing within the time-out once the user wants something else is
// taken for hung.
void write_text(const char *text, size_t length) {
    if (gs_child.pid == 0)
        return;
    gs_timer_armed = false;
    bool timed = false;
    const char *end = text + length;
    // Straight into the pipe while it has room: the ring holds the rest.
    if (gs_ring.used() == 0)
        text += write_some(gs_in_fd, text, length);
    for (;;) {
        while (text < end && gs_ring.room() > 0) {
            size_t n = std::min<size_t>(static_cast<size_t>(end - text), gs_ring.room());
            n = std::min(n, sizeof gs_ring.data - gs_ring.put);
            std::memcpy(gs_ring.data + gs_ring.put, text, n);
            gs_ring.put = (gs_ring.put + n) % sizeof gs_ring.data;
            text += n;
        }
        if (!io_watched(&gs_write_io)) {
            size_t before = gs_ring.used();
            watch_writing(true);
            ring_write();
            if (gs_ring.used() < before) {
                if (text == end)
                    break;
                continue;
            }
        }
        if (text == end)
            break;
        size_t before = gs_ring.used();
        gs_after_write_flags = gs_death_flags = EV_ACK;
        wait_events(timed ? EV_ACK | EV_PS_TOGGLE : gs_interrupt_mask | EV_ACK);
        globals.ev.flags &= ~EV_ACK;
        if (gs_child.pid == 0) {
            gs_death_flags = 0;
            return;
        }
        if (gs_ring.used() < before)
            continue;
        if (timed) {
            // The child has read nothing within the time-out: it hangs.
            cancel_timeout();
            destroy_gs();
            break;
        }
        if (globals.ev.flags & gs_interrupt_mask) {
            arm_timeout("Setting timeout in gs_send()\n");
            timed = true;
        }
    }
    cancel_timeout();
    gs_after_write_flags = gs_death_flags = 0;
}

// What an open page batch sends is held until the batch or a part of it
// ends, or until enough has gathered: one write, and one wake-up of the
// child, for many specials.
constexpr size_t hold_limit = 4096;
std::string gs_held;

void release_held() {
    if (gs_held.empty())
        return;
    std::string text;
    text.swap(gs_held);
    write_text(text.data(), text.size());
}

void gs_send(const char *text, size_t length) {
    if (gs_child.pid == 0 || (globals.ev.flags & gs_interrupt_mask))
        return;
    gs_held.append(text, length);
    if (!gs_page_open || gs_in_header || gs_held.size() >= hold_limit)
        release_held();
}

void gs_send(const std::string &s) { gs_send(s.data(), s.size()); }

// Sent whatever the user asks meanwhile: the text ends a batch or a part of
// one that the count of acknowledgements already holds.
void gs_send_unmasked(const char *text, size_t length) {
    // What was held first, as any text: a hung child is still found out.
    release_held();
    unsigned saved = gs_interrupt_mask;
    gs_interrupt_mask = 0;
    write_text(text, length);
    gs_interrupt_mask = saved;
}

void write_to_gs(int fd) {
    while (gs_ring.used() > 0) {
        size_t upto = gs_ring.put > gs_ring.get ? gs_ring.put : sizeof gs_ring.data;
        ssize_t n = write(fd, gs_ring.data + gs_ring.get, upto - gs_ring.get);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                perror("pemuk: write_to_gs");
            break;
        }
        if (n == 0)
            break;
        gs_ring.get = (gs_ring.get + static_cast<size_t>(n)) % sizeof gs_ring.data;
    }
    if (gs_ring.used() == 0)
        watch_writing(false);
    set_flags(gs_after_write_flags);
    gs_after_write_flags = 0;
}

// Waits until no more than goal batches are unanswered (1: the open page
// batch, while a part of it is answered).
void waitack(int goal = 0) {
    release_held();
    if (gs_pending_acks <= goal) {
        globals.ev.flags &= ~EV_ACK;
        return;
    }
    gs_ack_goal = goal;
    gs_death_flags = EV_ACK;
    bool answered = false;
    for (;;) {
        unsigned got = wait_events(EV_GE_IDLE & ~(EV_ACK - 1));
        globals.ev.flags &= ~EV_ACK;
        if (gs_pending_acks <= goal) {
            answered = true;
            break;
        }
        if ((got & ~EV_ACK) != 0)
            break;
    }
    if (!answered) {
        arm_timeout("Setting timeout in waitack()\n");
        wait_events(EV_ACK | EV_PS_TOGGLE);
        globals.ev.flags &= ~EV_ACK;
        cancel_timeout();
    }
    gs_death_flags = 0;
    gs_ack_goal = 0;
    if (gs_pending_acks > goal)
        destroy_gs();
}

void gs_alarm(timer_rec *) {
    debug_ps("GS timeout expired\n");
    set_flags(EV_ACK);
    gs_timer_armed = false;
}

// What a document's PostScript prints must not talk to the terminal.
void echo_line(const char *text, size_t n) {
    std::printf("gs: %s\n", printable_special(text, n).c_str());
    std::fflush(stdout);
}

// Whether the bytes at p (n of them, fewer than 3) could begin a marker.
bool marker_start(const char *p, size_t n) {
    return std::memcmp(p, ack_bytes, n) == 0 || std::memcmp(p, old_bytes, n) == 0;
}

// Echoes the complete lines, handles the markers and keeps the rest.
void scan_output() {
    char *buf = gs_output.data;
    size_t start = 0, i = 0;
    while (i < gs_output.fill) {
        if (buf[i] == '\n') {
            echo_line(buf + start, i - start);
            start = ++i;
            continue;
        }
        if (static_cast<unsigned char>(buf[i]) == 0xE7 && i + 2 < gs_output.fill) {
            bool ack = std::memcmp(buf + i, ack_bytes, 3) == 0;
            bool old = std::memcmp(buf + i, old_bytes, 3) == 0;
            if (ack || old) {
                if (i > start)
                    echo_line(buf + start, i - start);
                if (ack) {
                    // The document may print the bytes too: never below 0.
                    if (gs_pending_acks > 0 && --gs_pending_acks <= gs_ack_goal)
                        set_flags(EV_ACK);
                    debug_ps("Got GS ack; %d pending.\n", gs_pending_acks);
                } else {
                    gs_old = true;
                    debug_ps("Using old GS version.\n");
                }
                std::memmove(buf + i, buf + i + 3, gs_output.fill - i - 3);
                gs_output.fill -= 3;
                start = i;
                continue;
            }
        } else if (static_cast<unsigned char>(buf[i]) == 0xE7 && marker_start(buf + i, gs_output.fill - i)) {
            break; // wait for the marker's other bytes
        }
        ++i;
    }
    std::memmove(buf, buf + start, gs_output.fill - start);
    gs_output.fill -= start;
    if (gs_output.fill == sizeof gs_output.data - 1) {
        size_t keep = 0;
        for (size_t k = 1; k <= 2; ++k)
            if (static_cast<unsigned char>(buf[gs_output.fill - k]) == 0xE7 &&
                marker_start(buf + gs_output.fill - k, k))
                keep = k;
        echo_line(buf, gs_output.fill - keep);
        std::memmove(buf, buf + gs_output.fill - keep, keep);
        gs_output.fill = keep;
    }
}

void read_from_gs(int fd) {
    char block[4096];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                perror("pemuk: read_from_gs");
            return;
        }
        if (n == 0) {
            if (gs_child.pid != 0)
                pemu_warning("Read_from_gs returned 0 bytes");
            // Nothing more will come: stop watching rather than spin.
            if (io_watched(&gs_io))
                clear_io(&gs_io);
            return;
        }
        gs_take_output(block, static_cast<size_t>(n));
    }
}

void flush_partial_output(const char *prefix) {
    if (gs_output.fill > 0) {
        std::printf("%s: %.*s\n", prefix, static_cast<int>(gs_output.fill), gs_output.data);
        std::fflush(stdout);
    }
    gs_output.fill = 0;
}

void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void forget_batches() {
    gs_doc_saved = false;
    gs_page_open = false;
    gs_pending_acks = 0;
    ps_ink_pending = false;
}

void headers_again() { header_scan_page = scanned_page = prescan_start_page; }

// The child's folder goes with the child.
void remove_child_folder() {
    if (!gs_tmpdir.empty() && !remove_private_dir(gs_tmpdir))
        perror(("pemuk: " + gs_tmpdir).c_str());
    gs_tmpdir.clear();
}

void gs_died(int, child_rec *cp) {
    if (debugging(DBG_PS))
        std::fprintf(stderr, "process %s died\n", cp->name.c_str());
    cp->pid = 0;
    if (gs_out_fd >= 0)
        read_from_gs(gs_out_fd);
    flush_partial_output(cp->name.c_str());
    if (io_watched(&gs_io))
        clear_io(&gs_io);
    watch_writing(false);
    close_fd(gs_out_fd);
    close_fd(gs_in_fd);
    gs_ring.clear();
    gs_held.clear();
    remove_child_folder();
    headers_again();
    forget_batches();
    set_flags(gs_death_flags);
}

void gs_stop() {
    static const char stop_text[] = " stop\n%%pemumark\n";
    gs_send_unmasked(stop_text, sizeof stop_text - 1);
    gs_page_open = false;
    ps_ink_pending = false;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int page_shrink() { return page_win.shrinkfactor > 0 ? page_win.shrinkfactor : 1; }

// A state batch, after the interrupt test; false when the caller must stop.
bool send_state_batch(const std::string &text) {
    if (interrupted())
        return false;
    ++gs_pending_acks;
    gs_send(text);
    return true;
}

void gs_check_state(bool in_header) {
    bool larger = globals.page.w > gs_device_width || globals.page.h > gs_device_height;
    if ((gs_old && larger) || static_cast<bool>(resource.gs_alpha) != gs_alpha_at_start)
        destroy_gs();
    // A child that cannot be started again leaves figures as boxes.
    if (gs_child.pid == 0 && !initGS())
        psp = no_ps_procs;
    if (gs_child.pid == 0 || gs_page_open)
        return;
    if (globals.page.w > gs_device_width || globals.page.h > gs_device_height) {
        if (interrupted())
            return;
        ++gs_pending_acks;
        gs_device_width = globals.page.w;
        gs_device_height = globals.page.h;
        gs_send(format("H mark /HWSize [%d %d] /ImagingBBox [0 0 %d %d] currentdevice putdeviceprops pop\n"
                       "initgraphics [0 1 1 0 0 0] concat stop\n%%%%pemumark\n",
                       gs_device_width, gs_device_height, gs_device_height, gs_device_width));
        if (!in_header) {
            set_flags(EV_NEWPAGE);
            leave_to_abort_point();
            return;
        }
    }
    if (static_cast<long>(dvi_mag) != gs_last_mag) {
        gs_last_mag = static_cast<long>(dvi_mag);
        if (!send_state_batch(format("H TeXDict begin /DVImag %ld 1000 div def end stop\n%%%%pemumark\n",
                                     gs_last_mag)))
            return;
    }
    if (page_shrink() != gs_last_shrink) {
        gs_last_shrink = page_shrink();
        send_state_batch(format("H TeXDict begin %d %d div dup /Resolution X /VResolution X end stop\n"
                                "%%%%pemumark\n",
                                resource.pixels_per_inch, gs_last_shrink));
    }
}

void destroy_gs_proc() { destroy_gs(); }

// Out of a header batch: page changes interrupt batches again.
void leave_header() {
    gs_in_header = false;
    gs_interrupt_mask = normal_mask;
}

void interrupt_gs() {
    debug_ps("Running interrupt_gs()\n");
    ps_ink_pending = false;
    if (gs_pending_acks <= 0) {
        globals.ev.flags &= ~EV_ACK;
        return;
    }
    if (gs_page_open)
        gs_stop();
    waitack();
    // An abandoned header batch ends here too.
    leave_header();
}

// A page whose PostScript draws nothing is drawn without waiting for the
// child: its answer is counted when it comes.
void endpage_gs() {
    debug_ps("Running endpage_gs()\n");
    if (gs_page_open) {
        bool inked = gs_page_inked;
        gs_stop();
        if (inked)
            waitack();
        // Even PostScript taken to draw nothing may have drawn.
        window_drawn_over(page_win.win);
    }
}

bool holds(const char *text, const char *word) { return std::strstr(text, word) != nullptr; }

// Before PostScript that may draw: what the viewer drew must be on the
// screen first, under what the child draws.
void before_ink() {
    if (ps_ink_pending || !gs_page_open || gs_in_header)
        return;
    hand_over_page_window();
    if (G_display != nullptr)
        XSync(G_display, False);
    ps_ink_pending = true;
    gs_page_inked = true;
}

void drawbegin_gs(int x, int y, const char *text) {
    gs_check_state(false);
    if (gs_child.pid == 0)
        return;
    if (!gs_page_open) {
        if (interrupted())
            return;
        ++gs_pending_acks;
        gs_page_open = true;
        gs_page_inked = false;
        gs_send(" TeXDict begin\n");
    }
    if (!hyperref_postscript(text))
        before_ink();
    gs_send(format("%d %d moveto\n", x, y));
    debug_ps("drawbegin at %d,%d:  sending `%s'\n", x, y, text);
    if (holds(text, "rotate") || holds(text, "RotBegin"))
        status_notice(5, "Warning: PS code on page %d may contain rotation, which is not supported by pemu",
                      current_page + 1);
    gs_send(text, std::strlen(text));
}

void drawbegin_gs_forward(int x, int y, const char *text) { drawbegin_gs(x, y, text); }

void drawraw_gs(const char *text) {
    if (!gs_page_open)
        return;
    debug_ps("raw ps sent to context: %s\n", text);
    if (!hyperref_postscript(text))
        before_ink();
    gs_send(text, std::strlen(text));
    gs_send("\n", 1);
}

// A PostScript string literal holding the path: its backslashes and
// parentheses escaped, so that no name can end the string early.
std::string ps_string(const std::string &path) {
    std::string out = "(";
    for (char c : path) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out + ")";
}

bool ends_with_pfb(const std::string &path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".pfb") == 0;
}

void drawfile_gs(const char *path, FILE *fp) {
    if (fp != nullptr)
        std::fclose(fp);
    if (!gs_page_open)
        return;
    debug_ps("original path: |%s|\n", path);
    std::string expanded = path;
    if (auto real = my_realpath(path)) {
        expanded = *real;
    } else {
        int err = errno;
        std::fprintf(stderr, "%s: Warning: Couldn't canonicalize path \"%s\": %s. Sending to gs unchanged.\n",
                     globals.program_name.c_str(), printable_special(path).c_str(), std::strerror(err));
    }
    debug_ps("expanded path: |%s|\n", expanded.c_str());
    before_ink();
    // Binary Type 1 fonts are read through their filter: "run" cannot parse them.
    if (ends_with_pfb(expanded))
        gs_send(ps_string(expanded) + " (r) file true /PFBDecode filter cvx exec\n");
    else
        gs_send(ps_string(expanded) + "run\n");
}

void drawend_gs(const char *text) {
    if (!gs_page_open)
        return;
    debug_ps("end ps: %s\n", text);
    gs_send(text, std::strlen(text));
    gs_send("\n", 1);
    save_bbox();
}

void beginheader_gs() {
    debug_ps("Running beginheader_gs()\n");
    gs_check_state(true);
    if (gs_child.pid == 0)
        return;
    if (gs_page_open) {
        if (!gs_in_header)
            pemu_fatal("Internal error in beginheader_gs().");
        return;
    }
    if (interrupted())
        return;
    gs_in_header = true;
    gs_interrupt_mask = normal_mask & ~EV_NEWPAGE;
    ++gs_pending_acks;
    if (gs_doc_saved) {
        gs_send("H");
    } else {
        gs_send("Hsave /pemu$doc exch def\n");
        gs_doc_saved = true;
    }
    gs_page_open = true;
}

void endheader_gs() {
    debug_ps("Running endheader_gs()\n");
    if (gs_page_open) {
        gs_stop();
        waitack();
        leave_header();
    }
}

void newdoc_gs() {
    debug_ps("Running newdoc_gs()\n");
    if (!gs_doc_saved)
        return;
    ++gs_pending_acks;
    gs_send("Hpemu$doc restore stop\n%%pemumark\n");
    gs_last_shrink = -1;
    gs_last_mag = -1;
    gs_doc_saved = false;
    if (!gs_old)
        gs_device_width = gs_device_height = 0;
}

// "<window>" etc. on the page window, in the form the x11 device reads.
void set_window_properties() {
    Atom ghostview = XInternAtom(G_display, "GHOSTVIEW", False);
    Atom colors = XInternAtom(G_display, "GHOSTVIEW_COLORS", False);
    std::string gv = format("%ld %d 0 0 %u %u 72 72", 0L, 90, static_cast<unsigned>(globals.page.h),
                            static_cast<unsigned>(globals.page.w));
    gs_device_width = globals.page.w;
    gs_device_height = globals.page.h;
    XChangeProperty(G_display, page_win.win, ghostview, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(gv.c_str()), static_cast<int>(gv.size()));
    std::string cl = format("%s %ld %ld", resource.gs_palette != nullptr ? resource.gs_palette : "Color",
                            static_cast<long>(resource.fore_Pixel), static_cast<long>(resource.back_Pixel));
    XChangeProperty(G_display, page_win.win, colors, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(cl.c_str()), static_cast<int>(cl.size()));
    if (!ghostview_env_set) {
        ghostview_env = format("GHOSTVIEW=%ld", static_cast<long>(page_win.win));
        ghostview_env_set = true;
    }
    XSync(G_display, False);
}

bool names_variable(const char *entry, const char *name) {
    size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

// The viewer's environment with GHOSTVIEW for the child alone (the viewer's
// other children must not draw into the page window), and the child's own
// temporary folder in place of the user's.
std::vector<std::string> child_environment() {
    static const char *const own[] = {"GHOSTVIEW", "TMPDIR", "TMP", "TEMP"};
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
        if (std::none_of(std::begin(own), std::end(own), [&](const char *n) { return names_variable(*e, n); }))
            env.push_back(*e);
    env.push_back(ghostview_env);
    for (const char *name : {"TMPDIR", "TMP", "TEMP"})
        env.push_back(std::string(name) + "=" + gs_tmpdir);
    return env;
}

std::vector<std::string> gs_arguments() {
    const char *interp = resource.gs_path != nullptr && *resource.gs_path ? resource.gs_path : "gs";
    std::vector<std::string> args = {interp,
                                     resource.gs_alpha ? "-sDEVICE=x11alpha" : "-sDEVICE=x11",
                                     "-dNOPAUSE",
                                     "-q",
                                     format("-dDEVICEWIDTH=%d", gs_device_width),
                                     format("-dDEVICEHEIGHT=%d", gs_device_height),
                                     "-dDEVICEXRESOLUTION=72",
                                     "-dDEVICEYRESOLUTION=72",
                                     // Each object straight into the window: the device's
                                     // buffer would copy back whole rectangles, white
                                     // included, over what the page drew before.
                                     "-dMaxBitmap=0",
                                     "-dNOSAFER",
                                     "-dNOEPS"};
    if (resource.gs_safer)
        args.push_back("-dSAFER");
    // Standard input read as a file, in blocks: "-" reads it a byte at a
    // time, a system call for each byte of every special.
    args.push_back("-_");
    return args;
}

pid_t spawn_gs(int child_in, int child_out) {
    std::vector<std::string> args = gs_arguments();
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = child_environment();
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, child_in, 0);
    posix_spawn_file_actions_adddup2(&fa, child_out, 1);
    posix_spawn_file_actions_adddup2(&fa, child_out, 2);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) {
        errno = err;
        return 0;
    }
    return pid;
}

void init_records() {
    gs_io.read_proc = read_from_gs;
    gs_io.xio_events = IO_READ;
    gs_write_io.write_proc = write_to_gs;
    gs_write_io.xio_events = IO_WRITE;
    gs_timer.proc = gs_alarm;
    gs_child.killable = true;
    gs_child.name = "gs";
    gs_child.io = &gs_io;
    gs_child.proc = gs_died;
}

} // namespace

std::string gs_prologue() {
    std::string p;
    p += "/pemu$run {$error /newerror false put {currentfile cvx exec} stopped pop} def ";
    p += std::string("/pemu$ack (") + ack_bytes + ") def ";
    p += "/pemu$dslen countdictstack def ";
    // The input closed or at its end while a batch is skipped (a document's
    // "currentfile closefile"): the child ends rather than loop for ever.
    p += "{currentfile read pop 72 eq {pemu$run} {/pemu$sav save def pemu$run clear countdictstack pemu$dslen "
         "sub {end} repeat pemu$sav restore} ifelse {(%%pemumark) currentfile =string {readline} stopped "
         "{clear currentfile status not {quit} if} {not {quit} if eq {exit} if} ifelse }loop flushpage pemu$ack "
         "print flush }loop\n";
    p += "H";
    return p;
}

std::string gs_texdict_header() {
    // The TeX prologue's first definitions, the figure procedures of the
    // special prologue, and the viewer's closing ones. A showpage outside a
    // figure would make the device wait for the next page: it does nothing.
    return
           "/TeXDict 250 dict def TeXDict begin /N{def}def /B{bind def}N /S{exch}N\n"
           "/X{S N}B /TR{translate}N /vsize 11 72 mul N /showpage{}N end\n"
           "TeXDict begin/SDict 200 dict N SDict begin/@SpecialDefaults{/hs 612 N\n"
           "/vs 792 N/ho 0 N/vo 0 N/hsc 1 N/vsc 1 N/ang 0 N/CLIP 0 N/rwiSeen false N\n"
           "/rhiSeen false N/letter{}N/note{}N/a4{}N/legal{}N}B/@scaleunit 100 N\n"
           "/@hscale{@scaleunit div/hsc X}B/@vscale{@scaleunit div/vsc X}B/@hsize{\n"
           "/hs X/CLIP 1 N}B/@vsize{/vs X/CLIP 1 N}B/@clip{/CLIP 2 N}B/@hoffset{/ho\n"
           "X}B/@voffset{/vo X}B/@angle{/ang X}B/@rwi{10 div/rwi X/rwiSeen true N}B\n"
           "/@rhi{10 div/rhi X/rhiSeen true N}B/@llx{/llx X}B/@lly{/lly X}B/@urx{\n"
           "/urx X}B/@ury{/ury X}B/magscale true def end/@MacSetUp{userdict/md known\n"
           "{userdict/md get type/dicttype eq{userdict begin md length 10 add md\n"
           "maxlength ge{/md md dup length 20 add dict copy def}if end md begin\n"
           "/letter{}N/note{}N/legal{}N/od{txpose 1 0 mtx defaultmatrix dtransform S\n"
           "atan/pa X newpath clippath mark{transform{itransform moveto}}{transform{\n"
           "itransform lineto}}{6 -2 roll transform 6 -2 roll transform 6 -2 roll\n"
           "transform{itransform 6 2 roll itransform 6 2 roll itransform 6 2 roll\n"
           "curveto}}{{closepath}}pathforall newpath counttomark array astore/gc xdf\n"
           "pop ct 39 0 put 10 fz 0 fs 2 F/|______Courier fnt invertflag{PaintBlack}\n"
           "if}N/txpose{pxs pys scale ppr aload pop por{noflips{pop S neg S TR pop 1\n"
           "-1 scale}if xflip yflip and{pop S neg S TR 180 rotate 1 -1 scale ppr 3\n"
           "get ppr 1 get neg sub neg ppr 2 get ppr 0 get neg sub neg TR}if xflip\n"
           "yflip not and{pop S neg S TR pop 180 rotate ppr 3 get ppr 1 get neg sub\n"
           "neg 0 TR}if yflip xflip not and{ppr 1 get neg ppr 0 get neg TR}if}{\n"
           "noflips{TR pop pop 270 rotate 1 -1 scale}if xflip yflip and{TR pop pop\n"
           "90 rotate 1 -1 scale ppr 3 get ppr 1 get neg sub neg ppr 2 get ppr 0 get\n"
           "neg sub neg TR}if xflip yflip not and{TR pop pop 90 rotate ppr 3 get ppr\n"
           "1 get neg sub neg 0 TR}if yflip xflip not and{TR pop pop 270 rotate ppr\n"
           "2 get ppr 0 get neg sub neg 0 S TR}if}ifelse scaleby96{ppr aload pop 4\n"
           "-1 roll add 2 div 3 1 roll add 2 div 2 copy TR .96 dup scale neg S neg S\n"
           "TR}if}N/cp{pop pop showpage pm restore}N end}if}if}N/normalscale{\n"
           "Resolution 72 div VResolution 72 div neg scale magscale{DVImag dup scale\n"
           "}if 0 setgray}N/@beginspecial{SDict begin/SpecialSave save N gsave\n"
           "normalscale currentpoint TR @SpecialDefaults count/ocount X/dcount\n"
           "countdictstack N}N/@setspecial{CLIP 1 eq{newpath 0 0 moveto hs 0 rlineto\n"
           "0 vs rlineto hs neg 0 rlineto closepath clip}if ho vo TR hsc vsc scale\n"
           "ang rotate rwiSeen{rwi urx llx sub div rhiSeen{rhi ury lly sub div}{dup}\n"
           "ifelse scale llx neg lly neg TR}{rhiSeen{rhi ury lly sub div dup scale\n"
           "llx neg lly neg TR}if}ifelse CLIP 2 eq{newpath llx lly moveto urx lly\n"
           "lineto urx ury lineto llx ury lineto closepath clip}if/showpage{}N\n"
           "/erasepage{}N/setpagedevice{pop}N/copypage{}N newpath}N/@endspecial{\n"
           "count ocount sub{pop}repeat countdictstack dcount sub{end}repeat\n"
           "grestore SpecialSave restore end}N/@defspecial{SDict begin}N\n"
           "/@fedspecial{end}B/li{lineto}B/rl{rlineto}B/rc{rcurveto}B/np{/SaveX\n"
           "currentpoint/SaveY X N 1 setlinecap newpath}N/st{stroke SaveX SaveY\n"
           "moveto}N/fil{fill SaveX SaveY moveto}N/ellipse{/endangle X/startangle X\n"
           "/yrad X/xrad X/savematrix matrix currentmatrix N TR xrad yrad scale 0 0\n"
           "1 startangle endangle arc savematrix setmatrix}N end\n"
           "TeXDict begin/psfts{S 65781.76 div N}N/startTexFig{/psf$SavedState save N\n"
           "userdict maxlength dict begin/magscale true def normalscale currentpoint TR\n"
           "/psf$ury psfts/psf$urx psfts/psf$lly psfts/psf$llx psfts/psf$y psfts\n"
           "/psf$x psfts currentpoint/psf$cy X/psf$cx X/psf$sx psf$x psf$urx psf$llx\n"
           "sub div N/psf$sy psf$y psf$ury psf$lly sub div N psf$sx psf$sy scale\n"
           "psf$cx psf$sx div psf$llx sub psf$cy psf$sy div psf$ury sub TR/showpage{}N\n"
           "/erasepage{}N/setpagedevice{pop}N/copypage{}N/p 3 def @MacSetUp}N/doclip{\n"
           "psf$llx psf$lly psf$urx psf$ury currentpoint 6 2 roll newpath 4 copy 4 2\n"
           "roll moveto 6 -1 roll S lineto S lineto S lineto closepath clip newpath\n"
           "moveto}N/endTexFig{end psf$SavedState restore}N\n"
           "/@pemusavestate{userdict /pemu$sav save put}N /@defspecial\n"
           "{SDict begin}N /@fedspecial{end @pemusavestate}B end\n";
}

const ps_procs gs_procs = {toggle_gs,    destroy_gs_proc, interrupt_gs,   endpage_gs,
                           drawbegin_gs, drawraw_gs,      drawfile_gs,    drawend_gs,
                           beginheader_gs, endheader_gs,  newdoc_gs};

int gs_pid() { return gs_child.pid; }

void gs_take_output(const char *data, size_t n) {
    while (n > 0) {
        size_t k = std::min(n, sizeof gs_output.data - 1 - gs_output.fill);
        std::memcpy(gs_output.data + gs_output.fill, data, k);
        gs_output.fill += k;
        data += k;
        n -= k;
        scan_output();
    }
}

// The page is about to draw more: the child draws what it has before that
// and says so. The acknowledgement comes inside the open page batch, so the
// page's PostScript keeps its state; should the child have stopped at an
// error, it skips to the marker line, answers there, and runs what follows
// as a batch of its own (its first byte is not "H").
void settle_gs() {
    if (!ps_ink_pending || current_win.win != page_win.win)
        return;
    ps_ink_pending = false;
    if (!gs_page_open || gs_child.pid == 0 || interrupted())
        return;
    debug_ps("Running settle_gs()\n");
    static const char settle_text[] = "\nflushpage (\\347\\310\\376) print flush\n%%pemumark\n ";
    ++gs_pending_acks;
    gs_send_unmasked(settle_text, sizeof settle_text - 1);
    waitack(1);
}

void toggle_gs(int mode) {
    debug_ps("Toggling GS to %d\n", mode);
    switch (mode) {
    case 0: psp.drawbegin = drawbegin_bbox_only; break;
    case 1: psp.drawbegin = drawbegin_gs; break;
    default: psp.drawbegin = drawbegin_gs_forward; break;
    }
}

bool initGS() {
    init_records();
    if (page_win.win == 0 || G_display == nullptr) {
        debug_ps("Hit PS header in early prescan; postponing.\n");
        psp = no_ps_procs;
        gs_postponed = true;
        return true;
    }
    debug_ps("Running initGS ...\n");
    set_window_properties();
    int in_pipe[2], out_pipe[2];
    if (xpipe(in_pipe) != 0) {
        perror("[pemuk] pipe");
        return false;
    }
    if (xpipe(out_pipe) != 0) {
        perror("[pemuk] pipe");
        close(in_pipe[0]);
        close(in_pipe[1]);
        return false;
    }
    std::fflush(stderr);
    gs_alpha_at_start = resource.gs_alpha;
    gs_tmpdir = make_private_dir("pemu-gs-");
    if (gs_tmpdir.empty())
        perror("[pemuk] temporary folder for gs");
    else
        gs_child.pid = spawn_gs(in_pipe[0], out_pipe[1]);
    close(in_pipe[0]);
    close(out_pipe[1]);
    gs_in_fd = in_pipe[1];
    gs_out_fd = out_pipe[0];
    if (gs_child.pid == 0) {
        if (!gs_tmpdir.empty())
            perror("[pemuk] vfork");
        remove_child_folder();
        close_fd(gs_in_fd);
        close_fd(gs_out_fd);
        return false;
    }
    prep_fd(gs_in_fd, true);
    prep_fd(gs_out_fd, true);
    register_child(&gs_child);
    psp = gs_procs;
    gs_page_open = false;
    gs_in_header = true;
    gs_pending_acks = 1;
    gs_last_shrink = -1;
    gs_last_mag = -1;
    gs_io.fd = gs_out_fd;
    gs_write_io.fd = gs_in_fd;
    gs_ring.clear();
    gs_held.clear();
    gs_output.fill = 0;
    gs_after_write_flags = 0;
    set_io(&gs_io);
    gs_interrupt_mask = EV_PS_TOGGLE;
    std::signal(SIGPIPE, SIG_IGN);

    // The safe-mode line locks the interpreter before anything of the
    // document reaches it: it must be the very first bytes.
    if (resource.gs_safer)
        gs_send("{ << /PermitFileReading [ (*) ] /PermitFileWriting [ ] /PermitFileControl [ ] >> setuserparams "
                ".locksafe } stopped pop\n");
    gs_send(gs_prologue());
    gs_send(gs_texdict_header());
    gs_send(std::string("[0 1 1 0 0 0] concat\nrevision 300 lt{(") + old_bytes + ") print flush}if\nstop\n%%pemumark\n");
    waitack();
    gs_in_header = false;
    gs_interrupt_mask = normal_mask;

    if (gs_child.pid == 0) {
        destroy_gs();
        return false;
    }
    if (resource.postscript == 0) {
        toggle_gs(0);
        return true;
    }
    // The child erased the window when it started: draw the page again, and
    // let the prescan send the document's headers to it.
    headers_again();
    set_flags(EV_NEWPAGE);
    leave_to_abort_point();
    return true;
}

void gs_resume_prescan() {
    if (!gs_postponed)
        return;
    gs_postponed = false;
    debug_ps("Resuming prescan\n");
    if (!initGS())
        psp = no_ps_procs;
}

void destroy_gs() {
    debug_ps("Destroying GS process\n");
    if (gs_child.pid != 0) {
        if (kill(gs_child.pid, SIGKILL) < 0 && errno != ESRCH)
            perror("pemuk: destroy_gs");
        // Gone before its folder is: nothing more is written into it.
        while (waitpid(gs_child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        remove_child_folder();
        gs_child.pid = 0;
        unregister_child(&gs_child);
        if (gs_out_fd >= 0)
            read_from_gs(gs_out_fd);
        flush_partial_output("gs");
        if (io_watched(&gs_io))
            clear_io(&gs_io);
        watch_writing(false);
        close_fd(gs_in_fd);
        close_fd(gs_out_fd);
        gs_ring.clear();
        gs_held.clear();
        headers_again();
    }
    forget_batches();
}

void erasepage_gs() {
    if (!resource.gs_alpha || gs_child.pid == 0 || gs_page_open)
        return;
    debug_ps("erasing page!\n");
    beginheader_gs();
    drawraw_gs("erasepage");
    endheader_gs();
}

bool gs_client_message(const XEvent &event) {
    if (event.type != ClientMessage || G_display == nullptr)
        return false;
    static Atom page = XInternAtom(G_display, "PAGE", False);
    if (event.xclient.message_type != page)
        return false;
    // The device waits for NEXT at its own window before it goes on.
    static Atom next = XInternAtom(G_display, "NEXT", False);
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = G_display;
    reply.xclient.window = static_cast<Window>(event.xclient.data.l[0]);
    reply.xclient.message_type = next;
    reply.xclient.format = 32;
    XSendEvent(G_display, reply.xclient.window, False, 0, &reply);
    XFlush(G_display);
    return true;
}
