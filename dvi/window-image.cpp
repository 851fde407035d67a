// Composed pass images and how they reach the X server.
#include "dvi/window-image.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

bool attach_failed = false;
int note_attach_error(Display *, XErrorEvent *) {
    attach_failed = true;
    return 0;
}

// Shared memory is only for a server on this machine: an id means a
// different segment, or none, anywhere else.
bool display_is_local(Display *dpy) {
    sockaddr_storage addr = {};
    socklen_t len = sizeof addr;
    if (getsockname(ConnectionNumber(dpy), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return false;
    return addr.ss_family == AF_UNIX;
}

size_t padded_bytes_per_line(int w, int bits_per_pixel) {
    return (static_cast<size_t>(w) * static_cast<size_t>(bits_per_pixel) + 31) / 32 * 4;
}

XShmSegmentInfo *segment(void *info) { return static_cast<XShmSegmentInfo *>(info); }

} // namespace

size_t max_image_request_bytes(Display *dpy) {
    long units = XExtendedMaxRequestSize(dpy);
    if (units <= 0)
        units = XMaxRequestSize(dpy);
    // The request's own header: 24 bytes, 28 with the big-requests length.
    long bytes = units * 4 - 32;
    return bytes > 4 ? static_cast<size_t>(bytes) : 4;
}

int rows_per_request(size_t max_bytes, size_t bytes_per_line) {
    if (bytes_per_line == 0)
        return 1;
    size_t rows = max_bytes / bytes_per_line;
    if (rows > 32767)
        rows = 32767;
    return rows > 0 ? static_cast<int>(rows) : 1;
}

window_image::~window_image() {
    // The display may be gone by now: the server drops its attachment with
    // the connection, and the segment was marked for removal long ago.
    if (shm_addr_ != nullptr)
        shmdt(shm_addr_);
    delete segment(shm_info_);
}

void window_image::release_shm() {
    if (shm_info_ != nullptr) {
        XShmDetach(dpy_, segment(shm_info_));
        XSync(dpy_, False);
        delete segment(shm_info_);
        shm_info_ = nullptr;
    }
    if (shm_addr_ != nullptr)
        shmdt(shm_addr_);
    shm_addr_ = nullptr;
    shm_id_ = -1;
    shm_size_ = 0;
}

void window_image::forbid_shm() {
    if (shm_state_ == shm_on) {
        if (shm_busy_)
            XSync(dpy_, False);
        shm_busy_ = false;
        release_shm();
    }
    shm_state_ = shm_off;
}

void window_image::allow_shm() {
    if (shm_state_ == shm_off)
        shm_state_ = shm_untried;
}

bool window_image::try_shm(size_t bytes) {
    if (!display_is_local(dpy_) || !XShmQueryExtension(dpy_))
        return false;
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    auto *info = new XShmSegmentInfo{};
    info->shmid = id;
    info->shmaddr = static_cast<char *>(addr);
    info->readOnly = True;
    XSync(dpy_, False);
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_error);
    Status attached = XShmAttach(dpy_, info);
    XSync(dpy_, False);
    XSetErrorHandler(previous);
    // Once both sides are attached the segment lives only as long as they
    // do, however the process ends.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached || attach_failed) {
        shmdt(addr);
        delete info;
        return false;
    }
    shm_id_ = id;
    shm_addr_ = static_cast<char *>(addr);
    shm_size_ = bytes;
    shm_info_ = info;
    return true;
}

bool window_image::reserve(Display *dpy, Visual *visual, unsigned depth, int x, int y, int w, int h) {
    if (dpy != dpy_ || visual != visual_ || depth != depth_) {
        if (dpy_ != nullptr && dpy != dpy_) {
            shm_info_ = nullptr; // went with the old connection
            if (shm_addr_ != nullptr)
                shmdt(shm_addr_);
            shm_addr_ = nullptr;
            shm_size_ = 0;
            shm_id_ = -1;
            gc_ = nullptr;
            if (shm_state_ == shm_on)
                shm_state_ = shm_untried;
        }
        dpy_ = dpy;
        visual_ = visual;
        depth_ = depth;
        XImage *probe = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, 1, 1, 32, 0);
        if (probe == nullptr)
            return false;
        bits_per_pixel_ = probe->bits_per_pixel;
        msb_first_ = probe->byte_order == MSBFirst;
        XDestroyImage(probe);
    }
    if (w <= 0 || h <= 0)
        return false;
    if (shm_busy_) {
        // The server is done with the segment once it has answered a later
        // request; else ask it.
        if (LastKnownRequestProcessed(dpy_) < shm_put_serial_)
            XSync(dpy_, False);
        shm_busy_ = false;
    }
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    size_t image_bytes = padded_bytes_per_line(w, bits_per_pixel_) * static_cast<size_t>(h);
    if (shm_state_ != shm_off && shm_size_ < image_bytes) {
        if (shm_state_ == shm_on)
            release_shm();
        // Some room to grow, so that a slightly larger exposure keeps the segment.
        size_t want = std::max<size_t>(image_bytes + image_bytes / 4, 1 << 20);
        shm_state_ = try_shm(want) ? shm_on : shm_off;
    }
    // The canvas is the process's own memory, which stays in its caches:
    // the server reads the shared segment, which gets only what is sent.
    canvas_ = pixel_canvas{};
    try {
        if (heap_.size() < pixels)
            heap_.resize(pixels);
    } catch (const std::bad_alloc &) {
        return false;
    }
    canvas_.pixels = heap_.data();
    canvas_.x0 = x;
    canvas_.y0 = y;
    canvas_.width = w;
    canvas_.height = h;
    canvas_.stride = static_cast<size_t>(w);
    canvas_.plane_mask = depth >= 32 ? ~0u : (1u << depth) - 1;
    return true;
}

void window_image::pack(char *out, size_t bytes_per_line, const redraw_box &part) const {
    int n = bits_per_pixel_ / 8;
    for (int y = part.min_y; y < part.max_y; ++y) {
        const uint32_t *src = canvas_.pixels + static_cast<size_t>(y) * canvas_.stride;
        auto *dst = reinterpret_cast<uint8_t *>(out + static_cast<size_t>(y) * bytes_per_line);
        if (n == 4 && msb_first_ == (std::endian::native == std::endian::big)) {
            std::memcpy(dst + 4 * part.min_x, src + part.min_x, 4 * static_cast<size_t>(part.max_x - part.min_x));
            continue;
        }
        if (n == 1) {
            for (int x = part.min_x; x < part.max_x; ++x)
                dst[x] = static_cast<uint8_t>(src[x]);
            continue;
        }
        for (int x = part.min_x; x < part.max_x; ++x)
            for (int i = 0; i < n; ++i)
                dst[x * n + (msb_first_ ? n - 1 - i : i)] = static_cast<uint8_t>(src[x] >> (8 * i));
    }
}

// The one place where image requests are made: none carries more than the
// server takes in one request.
void window_image::put_bands(Window win, XImage *header, const redraw_box &part) {
    size_t max_bytes = max_image_request_bytes(dpy_);
    int w = part.max_x - part.min_x;
    // A row wider than a request goes in pieces of whole 32-bit units.
    int cols = w;
    size_t row_bytes = padded_bytes_per_line(w, bits_per_pixel_);
    if (row_bytes > max_bytes) {
        cols = static_cast<int>(max_bytes / 4 * 32 / static_cast<size_t>(bits_per_pixel_));
        cols = std::max(cols, 1);
        row_bytes = padded_bytes_per_line(cols, bits_per_pixel_);
    }
    int rows = rows_per_request(max_bytes, row_bytes);
    for (int y = part.min_y; y < part.max_y; y += rows)
        for (int x = part.min_x; x < part.max_x; x += cols) {
            int bw = std::min(cols, part.max_x - x), bh = std::min(rows, part.max_y - y);
            XPutImage(dpy_, win, gc_, header, x, y, canvas_.x0 + x, canvas_.y0 + y, static_cast<unsigned>(bw),
                      static_cast<unsigned>(bh));
            ++stats_.requests;
            stats_.bytes += static_cast<long long>(padded_bytes_per_line(bw, bits_per_pixel_)) * bh;
        }
}

void window_image::send(Window win, const std::vector<redraw_box> &parts) {
    if (dpy_ == nullptr || win == 0 || canvas_.pixels == nullptr || parts.empty())
        return;
    if (gc_ == nullptr)
        gc_ = XCreateGC(dpy_, win, 0, nullptr); // plain copy of every plane
    unsigned w = static_cast<unsigned>(canvas_.width), h = static_cast<unsigned>(canvas_.height);
    ++stats_.sends;
    if (shm_state_ == shm_on) {
        XImage *header = XShmCreateImage(dpy_, visual_, depth_, ZPixmap, shm_addr_, segment(shm_info_), w, h);
        if (header != nullptr) {
            for (const redraw_box &p : parts) {
                pack(shm_addr_, static_cast<size_t>(header->bytes_per_line), p);
                unsigned pw = static_cast<unsigned>(p.max_x - p.min_x), ph = static_cast<unsigned>(p.max_y - p.min_y);
                XShmPutImage(dpy_, win, gc_, header, p.min_x, p.min_y, canvas_.x0 + p.min_x, canvas_.y0 + p.min_y, pw,
                             ph, False);
                ++stats_.requests;
                stats_.shm_bytes += static_cast<long long>(padded_bytes_per_line(static_cast<int>(pw),
                                                                                  bits_per_pixel_)) * ph;
            }
            shm_busy_ = true;
            shm_put_serial_ = NextRequest(dpy_) - 1;
            header->data = nullptr;
            XDestroyImage(header);
            XFlush(dpy_);
            return;
        }
    }
    size_t bytes_per_line = padded_bytes_per_line(canvas_.width, bits_per_pixel_);
    char *data;
    if (bits_per_pixel_ == 32 && msb_first_ == (std::endian::native == std::endian::big)) {
        data = reinterpret_cast<char *>(canvas_.pixels);
    } else {
        packed_.resize(bytes_per_line * h);
        for (const redraw_box &p : parts)
            pack(packed_.data(), bytes_per_line, p);
        data = packed_.data();
    }
    XImage *header = XCreateImage(dpy_, visual_, depth_, ZPixmap, 0, data, w, h, 32,
                                  static_cast<int>(bytes_per_line));
    if (header == nullptr)
        return;
    for (const redraw_box &p : parts)
        put_bands(win, header, p);
    header->data = nullptr;
    XDestroyImage(header);
}
