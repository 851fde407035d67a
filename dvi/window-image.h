// The client-side image that a drawing pass composes for a window, and its
// way to the X server: shared-memory segments when the display is local and
// offers MIT-SHM, else image requests that each fit the server's maximum
// request size.
#ifndef PEMU_DVI_WINDOW_IMAGE_H
#define PEMU_DVI_WINDOW_IMAGE_H

#include <X11/Xlib.h>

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
    // Puts the whole canvas at its place in win.
    void send(Window win);

    // Never shared memory from here on, and again when the display offers
    // it (for tests and benchmarks).
    void forbid_shm();
    void allow_shm();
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
    void send_shm(Window win);
    void send_requests(Window win);
    bool host_format() const;

    Display *dpy_ = nullptr;
    Visual *visual_ = nullptr;
    unsigned depth_ = 0;
    int bits_per_pixel_ = 32;
    bool msb_first_ = false;
    int completion_type_ = -1;
    GC gc_ = nullptr;
    pixel_canvas canvas_;
    std::vector<uint32_t> heap_;  // the canvas unless it is a segment
    std::vector<char> packed_;    // pixels in the server's format when it is not the canvas's
    shm_state shm_state_ = shm_untried;
    static constexpr int segment_count = 2;
    segment segments_[segment_count];
    int current_ = 0;   // the segment of the pass being composed
    int last_sent_ = 0;
    bool in_segment_ = false;
    window_image_stats stats_;
};

// The image bytes one request may carry: the server's maximum request size
// less the request's own header.
size_t max_image_request_bytes(Display *dpy);
// Rows of bytes_per_line bytes that one image request may carry (at least 1).
int rows_per_request(size_t max_bytes, size_t bytes_per_line);

#endif
