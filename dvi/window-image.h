// The client-side image that a drawing pass composes for a window, and its
// way to the X server: shared-memory segments when the display is local and
// offers MIT-SHM, else image requests that each fit the server's maximum
// request size.
#ifndef PEMU_DVI_WINDOW_IMAGE_H
#define PEMU_DVI_WINDOW_IMAGE_H

#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvi/image-target.h"

struct window_image_stats {
    long sends = 0;         // images sent
    long requests = 0;      // image requests among them
    long long bytes = 0;    // image bytes sent through the connection
    long long shm_bytes = 0; // image bytes handed over in shared memory
    long waits = 0;         // passes that waited for the server to let go of a segment
    long changes_only = 0;  // sends that put only what changed since the pass before
};

// What a buffer holds beyond its background: the cells (a few rows high)
// that passes have drawn into since it was last wholly the background, and
// the exact boxes of a few thin objects (the frame's sides). A pass that
// follows on the same buffer restores only those instead of writing every
// pixel: the server has just read the buffer, and each line written takes
// it back from the server's caches.
struct drawn_cells {
    const uint32_t *pixels = nullptr; // the buffer it describes
    int width = 0, height = 0;
    uint32_t background = 0;
    bool known = false;
    static constexpr int band_rows = 4;
    int shift = 5;               // cells are 1 << shift pixels wide, band_rows high
    std::vector<uint64_t> bands; // a bit per cell
    std::vector<redraw_box> thin; // canvas pixels, max exclusive
    uint32_t thin_pixel = 0;      // what they were drawn in

    // The buffer is its background again: from what was drawn where the
    // record tells, else wholly.
    void restore(pixel_canvas &c, uint32_t background);
    void forget(const pixel_canvas &c, uint32_t background); // c was just filled wholly
    void mark(int x0, int y0, int x1, int y1) { // canvas pixels, clipped
        int first = x0 >> shift, last = (x1 - 1) >> shift;
        uint64_t bits = (last >= 63 ? ~uint64_t{0} : (uint64_t{1} << (last + 1)) - 1) & (~uint64_t{0} << first);
        for (int band = y0 / band_rows; band <= (y1 - 1) / band_rows; ++band)
            bands[static_cast<size_t>(band)] |= bits;
    }
    void mark_thin(int x0, int y0, int x1, int y1);
};

class window_image {
public:
    window_image() = default;
    ~window_image();
    window_image(const window_image &) = delete;
    window_image &operator=(const window_image &) = delete;

    // Room for w × h pixels of the display's visual; the canvas of a pass
    // at window position (x, y). False when the memory cannot be had.
    bool reserve(Display *dpy, Visual *visual, unsigned depth, int x, int y, int w, int h);
    pixel_canvas &canvas() { return canvas_; }
    // Every pixel of the canvas becomes background (masked to the planes),
    // writing only what earlier passes drew into the same buffer when it can.
    void start_canvas(uint32_t background);
    // The same, writing every pixel.
    void fill_canvas(uint32_t background);
    // Something is about to be drawn into the canvas in the w × h box at
    // window (x, y); only on its sides, for a thin outline.
    void note_drawn(int x, int y, int w, int h) {
        int x0, y0, x1, y1;
        if (drawn_ != nullptr && drawn_->known && to_canvas(x, y, w, h, &x0, &y0, &x1, &y1))
            drawn_->mark(x0, y0, x1, y1);
    }
    void note_outline(int x, int y, int w, int h);
    // Puts the canvas at its place in win: only what differs from the pass
    // before when the window is known to show that pass and changes_only
    // allows it, else all of it.
    void send(Window win, bool changes_only = false);
    // Something else drew into or cleared win in the w × h box at (x, y),
    // or anywhere: the next pass puts that box, or everything, again.
    void drawn_over(Window win, int x, int y, int w, int h);
    void drawn_over(Window win) {
        if (win == shown_.win)
            shown_.segment = -1;
    }

    // Never shared memory from here on, and again when the display offers
    // it (for tests and benchmarks).
    void forbid_shm();
    void allow_shm();
    // Every pass put whole, changed or not (for benchmarks).
    void put_whole_passes(bool on) { whole_passes_ = on; }
    bool uses_shm() const { return shm_state_ == shm_on; }
    // True when the canvas is the shared segment itself.
    bool composes_in_shm() const { return in_segment_; }
    // The segment sent last, or -1.
    int shm_id() const { return segments_[last_sent_].id; }
    const window_image_stats &stats() const { return stats_; }

private:
    enum shm_state { shm_untried, shm_on, shm_off };
    // A segment that the server reads from while the next pass composes
    // into the other one.
    struct segment {
        int id = -1;
        char *addr = nullptr;
        size_t size = 0;
        void *info = nullptr; // XShmSegmentInfo
        bool busy = false;     // the server may still be reading it
        unsigned long serial = 0; // the request that put it
        drawn_cells drawn;
    };
    bool attach(segment &s, size_t bytes);
    void release(segment &s);
    void release_all();
    void forget_connection();
    void wait_until_read(segment &s);
    bool reserve_segment(size_t bytes);
    bool reserve_heap(size_t pixels);
    void pack(char *out, size_t bytes_per_line) const;
    void put_bands(Window win, XImage *header);
    void send_shm(Window win, bool changes_only);
    bool send_changes(Window win, XImage *header);
    void send_requests(Window win);
    bool host_format() const;
    // Window box (x, y, w, h) in canvas pixels, clipped; false when empty.
    bool to_canvas(int x, int y, int w, int h, int *x0, int *y0, int *x1, int *y1) const {
        long left = std::max<long>(x - canvas_.x0, 0), top = std::max<long>(y - canvas_.y0, 0);
        long right = std::min<long>(static_cast<long>(x) + w - canvas_.x0, canvas_.width);
        long bottom = std::min<long>(static_cast<long>(y) + h - canvas_.y0, canvas_.height);
        if (right <= left || bottom <= top)
            return false;
        *x0 = static_cast<int>(left);
        *y0 = static_cast<int>(top);
        *x1 = static_cast<int>(right);
        *y1 = static_cast<int>(bottom);
        return true;
    }

    Display *dpy_ = nullptr;
    Visual *visual_ = nullptr;
    unsigned depth_ = 0;
    int bits_per_pixel_ = 32;
    bool msb_first_ = false;
    int completion_type_ = -1;
    GC gc_ = nullptr;
    pixel_canvas canvas_;
    std::vector<uint32_t> heap_;  // the canvas unless it is a segment
    drawn_cells heap_drawn_;
    drawn_cells *drawn_ = nullptr; // the record of the canvas's buffer
    std::vector<char> packed_;    // pixels in the server's format when it is not the canvas's
    shm_state shm_state_ = shm_untried;
    static constexpr int segment_count = 2;
    segment segments_[segment_count];
    int current_ = 0;   // the segment of the pass being composed
    int last_sent_ = 0;
    bool in_segment_ = false;
    bool whole_passes_ = false;
    // What the window is known to show: the pass last put from a segment,
    // but for the boxes that something else drew into since.
    struct shown_pass {
        Window win = 0;
        int segment = -1; // none known
        int x0 = 0, y0 = 0, width = 0, height = 0;
        std::vector<redraw_box> drawn_over; // canvas pixels, max exclusive
    };
    shown_pass shown_;
    std::vector<redraw_box> changed_rows_, changed_parts_; // what a pass puts
    window_image_stats stats_;
};

// The image bytes one request may carry: the server's maximum request size
// less the request's own header.
size_t max_image_request_bytes(Display *dpy);
// Rows of bytes_per_line bytes that one image request may carry (at least 1).
int rows_per_request(size_t max_bytes, size_t bytes_per_line);

#endif
