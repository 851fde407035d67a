// The client-side image that a drawing pass composes for a window, and its
// way to the X server: a shared-memory segment when the display is local
// and offers MIT-SHM, else image requests that each fit the server's
// maximum request size.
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
    // Puts rectangles of the canvas (canvas pixels, max exclusive) at their
    // place in win, all pixels copied.
    void send(Window win, const std::vector<redraw_box> &parts);

    // Never shared memory from here on, and again when the display offers
    // it (for tests and benchmarks).
    void forbid_shm();
    void allow_shm();
    bool uses_shm() const { return shm_state_ == shm_on; }
    // The segment in use, or -1.
    int shm_id() const { return shm_id_; }
    const window_image_stats &stats() const { return stats_; }

private:
    enum shm_state { shm_untried, shm_on, shm_off };
    bool try_shm(size_t bytes);
    void release_shm();
    void pack(char *out, size_t bytes_per_line, const redraw_box &part) const;
    void put_bands(Window win, XImage *header, const redraw_box &part);

    Display *dpy_ = nullptr;
    Visual *visual_ = nullptr;
    unsigned depth_ = 0;
    int bits_per_pixel_ = 32;
    bool msb_first_ = false;
    GC gc_ = nullptr;
    pixel_canvas canvas_;
    std::vector<uint32_t> heap_;  // the canvas
    std::vector<char> packed_;    // pixels in the server's format when it is not the canvas's
    shm_state shm_state_ = shm_untried;
    int shm_id_ = -1;
    char *shm_addr_ = nullptr;
    size_t shm_size_ = 0;
    void *shm_info_ = nullptr; // XShmSegmentInfo
    bool shm_busy_ = false;    // the server may still be reading the segment
    unsigned long shm_put_serial_ = 0; // the request that put it
    window_image_stats stats_;
};

// The image bytes one request may carry: the server's maximum request size
// less the request's own header.
size_t max_image_request_bytes(Display *dpy);
// Rows of bytes_per_line bytes that one image request may carry (at least 1).
int rows_per_request(size_t max_bytes, size_t bytes_per_line);

#endif
