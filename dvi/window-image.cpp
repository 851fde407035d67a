// Composed pass images and how they reach the X server.
#include "dvi/window-image.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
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

XShmSegmentInfo *segment_info(void *info) { return static_cast<XShmSegmentInfo *>(info); }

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

void drawn_cells::forget(const pixel_canvas &c, uint32_t bg) {
    pixels = c.pixels;
    width = c.width;
    height = c.height;
    background = bg;
    known = true;
    shift = 5;
    // At most 64 cells a band, however wide the canvas.
    while ((static_cast<long>(width) + (1L << shift) - 1) >> shift > 64)
        ++shift;
    bands.assign(static_cast<size_t>((height + band_rows - 1) / band_rows), 0);
    thin.clear();
}

void drawn_cells::restore(pixel_canvas &c, uint32_t bg) {
    if (!known || pixels != c.pixels || width != c.width || height != c.height || background != bg ||
        c.stride != static_cast<size_t>(c.width)) {
        c.fill(bg);
        forget(c, bg);
        return;
    }
    for (size_t band = 0; band < bands.size(); ++band) {
        uint64_t bits = bands[band];
        if (bits == 0)
            continue;
        bands[band] = 0;
        int y0 = static_cast<int>(band) * band_rows, y1 = std::min(y0 + band_rows, height);
        while (bits != 0) {
            int first = std::countr_zero(bits);
            int end = first + std::countr_one(bits >> first);
            int x0 = first << shift, x1 = std::min(end << shift, width);
            for (int y = y0; y < y1; ++y)
                fill_pixels(c.row(y) + x0, static_cast<size_t>(x1 - x0), bg);
            bits = end >= 64 ? 0 : bits & (~uint64_t{0} << end);
        }
    }
    for (const redraw_box &b : thin)
        for (int y = b.min_y; y < b.max_y; ++y)
            fill_pixels(c.row(y) + b.min_x, static_cast<size_t>(b.max_x - b.min_x), bg);
    thin.clear();
}

void drawn_cells::mark_thin(int x0, int y0, int x1, int y1) {
    if (!known)
        return;
    if (thin.size() < 8)
        thin.push_back({x0, x1, y0, y1});
    else
        mark(x0, y0, x1, y1);
}

window_image::~window_image() {
    // The display may be gone by now: the server drops its attachments with
    // the connection, and the segments were marked for removal long ago.
    for (segment &s : segments_) {
        if (s.addr != nullptr)
            shmdt(s.addr);
        delete segment_info(s.info);
    }
}

void window_image::release(segment &s) {
    if (s.info != nullptr) {
        XShmDetach(dpy_, segment_info(s.info));
        XSync(dpy_, False);
        delete segment_info(s.info);
    }
    if (s.addr != nullptr)
        shmdt(s.addr);
    if (shown_.segment >= 0 && &s == &segments_[shown_.segment])
        shown_.segment = -1;
    s = segment{};
}

void window_image::release_all() {
    for (segment &s : segments_) {
        wait_until_read(s);
        release(s);
    }
    in_segment_ = false;
}

// A new connection: the old one's attachments went with it.
void window_image::forget_connection() {
    for (segment &s : segments_) {
        if (s.addr != nullptr)
            shmdt(s.addr);
        delete segment_info(s.info);
        s = segment{};
    }
    gc_ = nullptr;
    in_segment_ = false;
    shown_.segment = -1;
    completion_type_ = -1;
    if (shm_state_ == shm_on)
        shm_state_ = shm_untried;
}

void window_image::forbid_shm() {
    if (shm_state_ == shm_on)
        release_all();
    shm_state_ = shm_off;
}

void window_image::allow_shm() {
    if (shm_state_ == shm_off)
        shm_state_ = shm_untried;
}

bool window_image::attach(segment &s, size_t bytes) {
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
    completion_type_ = XShmGetEventBase(dpy_) + ShmCompletion;
    s.id = id;
    s.addr = static_cast<char *>(addr);
    s.size = bytes;
    s.info = info;
    return true;
}

// The server tells when it has read a segment; until it has, the segment
// is not written. Reading any later event or reply tells as much.
void window_image::wait_until_read(segment &s) {
    if (!s.busy)
        return;
    XEvent ev;
    auto drain = [&] {
        while (XCheckTypedEvent(dpy_, completion_type_, &ev)) {
        }
    };
    drain();
    if (LastKnownRequestProcessed(dpy_) >= s.serial) {
        s.busy = false;
        return;
    }
    // Waiting for this segment's completion alone lets the server go on
    // with the later pass while this one is composed. It may never come (a
    // window destroyed meanwhile): after a while a round trip tells for
    // certain.
    ++stats_.waits;
    pollfd fd = {ConnectionNumber(dpy_), POLLIN, 0};
    for (int tries = 0; tries < 20 && LastKnownRequestProcessed(dpy_) < s.serial; ++tries) {
        poll(&fd, 1, 5);
        drain();
    }
    if (LastKnownRequestProcessed(dpy_) < s.serial) {
        XSync(dpy_, False);
        drain();
    }
    s.busy = false;
}

bool window_image::host_format() const {
    return bits_per_pixel_ == 32 && msb_first_ == (std::endian::native == std::endian::big);
}

// The segment for this pass, the other one than the last pass's, so that
// composing overlaps the server's copy of the last pass.
bool window_image::reserve_segment(size_t bytes) {
    current_ = (last_sent_ + 1) % segment_count;
    segment &s = segments_[current_];
    wait_until_read(s);
    if (s.size >= bytes)
        return true;
    if (s.addr != nullptr)
        release(s);
    // Some room to grow, so that a slightly larger exposure keeps the segment.
    return attach(s, std::max<size_t>(bytes + bytes / 4, 1 << 20));
}

bool window_image::reserve_heap(size_t pixels) {
    try {
        if (heap_.size() < pixels)
            heap_.resize(pixels);
    } catch (const std::bad_alloc &) {
        return false;
    }
    canvas_.pixels = heap_.data();
    return true;
}

bool window_image::reserve(Display *dpy, Visual *visual, unsigned depth, int x, int y, int w, int h) {
    if (dpy != dpy_ || visual != visual_ || depth != depth_) {
        if (dpy_ != nullptr && dpy != dpy_)
            forget_connection();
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
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    size_t image_bytes = padded_bytes_per_line(w, bits_per_pixel_) * static_cast<size_t>(h);
    if (shm_state_ != shm_off) {
        if (reserve_segment(image_bytes)) {
            shm_state_ = shm_on;
        } else {
            if (shm_state_ == shm_on)
                release_all();
            shm_state_ = shm_off;
        }
    }
    canvas_ = pixel_canvas{};
    // Where the segment has the canvas's own pixel format, the pass composes
    // straight into it; else into memory of its own, packed when sent.
    in_segment_ = shm_state_ == shm_on && host_format();
    if (in_segment_)
        canvas_.pixels = reinterpret_cast<uint32_t *>(segments_[current_].addr);
    else if (!reserve_heap(pixels))
        return false;
    canvas_.x0 = x;
    canvas_.y0 = y;
    canvas_.width = w;
    canvas_.height = h;
    canvas_.stride = static_cast<size_t>(w);
    canvas_.plane_mask = depth >= 32 ? ~0u : (1u << depth) - 1;
    drawn_ = in_segment_ ? &segments_[current_].drawn : &heap_drawn_;
    return true;
}

void window_image::start_canvas(uint32_t background) {
    drawn_->restore(canvas_, background & canvas_.plane_mask);
}

void window_image::fill_canvas(uint32_t background) {
    uint32_t bg = background & canvas_.plane_mask;
    canvas_.fill(bg);
    drawn_->forget(canvas_, bg);
}

void window_image::note_outline(int x, int y, int w, int h) {
    if (drawn_ == nullptr || w <= 0 || h <= 0)
        return;
    note_drawn(x, y, w, 1);
    note_drawn(x, y + h - 1, w, 1);
    int x0, y0, x1, y1;
    drawn_->thin_pixel = canvas_.highlight;
    for (int side : {x, x + w - 1})
        if (to_canvas(side, y, 1, h, &x0, &y0, &x1, &y1))
            drawn_->mark_thin(x0, y0, x1, y1);
}

void window_image::pack(char *out, size_t bytes_per_line) const {
    int n = bits_per_pixel_ / 8;
    for (int y = 0; y < canvas_.height; ++y) {
        const uint32_t *src = canvas_.pixels + static_cast<size_t>(y) * canvas_.stride;
        auto *dst = reinterpret_cast<uint8_t *>(out + static_cast<size_t>(y) * bytes_per_line);
        if (n == 4 && msb_first_ == (std::endian::native == std::endian::big)) {
            std::memcpy(dst, src, 4 * static_cast<size_t>(canvas_.width));
            continue;
        }
        if (n == 1) {
            for (int x = 0; x < canvas_.width; ++x)
                dst[x] = static_cast<uint8_t>(src[x]);
            continue;
        }
        for (int x = 0; x < canvas_.width; ++x)
            for (int i = 0; i < n; ++i)
                dst[x * n + (msb_first_ ? n - 1 - i : i)] = static_cast<uint8_t>(src[x] >> (8 * i));
    }
}

// The one place where image requests are made: none carries more than the
// server takes in one request.
void window_image::put_bands(Window win, XImage *header) {
    size_t max_bytes = max_image_request_bytes(dpy_);
    int w = canvas_.width;
    // A row wider than a request goes in pieces of whole 32-bit units.
    int cols = w;
    size_t row_bytes = padded_bytes_per_line(w, bits_per_pixel_);
    if (row_bytes > max_bytes) {
        cols = static_cast<int>(max_bytes / 4 * 32 / static_cast<size_t>(bits_per_pixel_));
        cols = std::max(cols, 1);
        row_bytes = padded_bytes_per_line(cols, bits_per_pixel_);
    }
    int rows = rows_per_request(max_bytes, row_bytes);
    for (int y = 0; y < canvas_.height; y += rows)
        for (int x = 0; x < w; x += cols) {
            int bw = std::min(cols, w - x), bh = std::min(rows, canvas_.height - y);
            XPutImage(dpy_, win, gc_, header, x, y, canvas_.x0 + x, canvas_.y0 + y, static_cast<unsigned>(bw),
                      static_cast<unsigned>(bh));
            ++stats_.requests;
            stats_.bytes += static_cast<long long>(padded_bytes_per_line(bw, bits_per_pixel_)) * bh;
        }
}

namespace {

// Rows where cells changed; rows with gaps of a few bands between them go
// in one run.
void add_changed_rows(const drawn_cells &now, const drawn_cells &before, std::vector<redraw_box> &rows) {
    constexpr size_t largest_gap = 3;
    size_t open_end = 0; // bands past the open run
    bool open = false;
    for (size_t band = 0; band < now.bands.size(); ++band) {
        if ((now.bands[band] | before.bands[band]) == 0)
            continue;
        int y1 = std::min(static_cast<int>(band + 1) * drawn_cells::band_rows, now.height);
        if (open && band - open_end <= largest_gap)
            rows.back().max_y = y1;
        else
            rows.push_back({0, now.width, static_cast<int>(band) * drawn_cells::band_rows, y1});
        open = true;
        open_end = band + 1;
    }
}

bool same_boxes(const std::vector<redraw_box> &a, const std::vector<redraw_box> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const redraw_box &p, const redraw_box &q) {
               return p.min_x == q.min_x && p.max_x == q.max_x && p.min_y == q.min_y && p.max_y == q.max_y;
           });
}

long box_area(const redraw_box &b) { return static_cast<long>(b.max_x - b.min_x) * (b.max_y - b.min_y); }

} // namespace

// Where the window shows the other segment's pass, this pass differs from
// it only where either pass drew, or something else drew since: only those
// parts are put, unless they are nearly all of it. Whole rows go as images
// of their own (the server copies them as it copies a whole image); the
// rest as parts of the segment.
bool window_image::send_changes(Window win, XImage *header) {
    const shown_pass &sh = shown_;
    if (!in_segment_ || sh.segment < 0 || sh.segment == current_ || sh.win != win || sh.x0 != canvas_.x0 ||
        sh.y0 != canvas_.y0 || sh.width != canvas_.width || sh.height != canvas_.height)
        return false;
    const drawn_cells &now = segments_[current_].drawn, &before = segments_[sh.segment].drawn;
    if (!now.known || !before.known || now.pixels != canvas_.pixels ||
        before.pixels != reinterpret_cast<const uint32_t *>(segments_[sh.segment].addr) ||
        now.background != before.background || now.width != canvas_.width || now.height != canvas_.height ||
        before.width != now.width || before.height != now.height || before.bands.size() != now.bands.size())
        return false;
    changed_rows_.clear();
    changed_parts_.clear();
    add_changed_rows(now, before, changed_rows_);
    // A frame drawn alike in both passes shows already.
    if (now.thin_pixel != before.thin_pixel || !same_boxes(now.thin, before.thin)) {
        changed_parts_.insert(changed_parts_.end(), now.thin.begin(), now.thin.end());
        changed_parts_.insert(changed_parts_.end(), before.thin.begin(), before.thin.end());
    }
    changed_parts_.insert(changed_parts_.end(), sh.drawn_over.begin(), sh.drawn_over.end());
    long area = 0;
    for (const auto *boxes : {&changed_rows_, &changed_parts_})
        for (const redraw_box &b : *boxes)
            area += box_area(b);
    constexpr size_t most_boxes = 64;
    if (changed_rows_.size() + changed_parts_.size() > most_boxes ||
        area >= static_cast<long>(canvas_.width) * canvas_.height / 10 * 9)
        return false;
    segment &s = segments_[current_];
    ++stats_.changes_only;
    size_t requests = changed_rows_.size() + changed_parts_.size();
    auto count = [&](const redraw_box &b) {
        ++stats_.requests;
        stats_.shm_bytes += box_area(b) * 4;
        return --requests == 0; // the last one tells when the segment is read
    };
    char *data = header->data;
    int height = header->height;
    for (const redraw_box &b : changed_rows_) {
        header->data = data + static_cast<size_t>(b.min_y) * static_cast<size_t>(header->bytes_per_line);
        header->height = b.max_y - b.min_y;
        bool last = count(b);
        XShmPutImage(dpy_, win, gc_, header, 0, 0, canvas_.x0, canvas_.y0 + b.min_y, static_cast<unsigned>(b.max_x),
                     static_cast<unsigned>(header->height), last);
    }
    header->data = data;
    header->height = height;
    for (const redraw_box &b : changed_parts_) {
        bool last = count(b);
        XShmPutImage(dpy_, win, gc_, header, b.min_x, b.min_y, canvas_.x0 + b.min_x, canvas_.y0 + b.min_y,
                     static_cast<unsigned>(b.max_x - b.min_x), static_cast<unsigned>(b.max_y - b.min_y), last);
    }
    if (changed_rows_.empty() && changed_parts_.empty()) // nothing changed; the segment is free at once
        return true;
    s.busy = true;
    s.serial = NextRequest(dpy_) - 1;
    return true;
}

void window_image::send_shm(Window win, bool changes_only) {
    segment &s = segments_[current_];
    unsigned w = static_cast<unsigned>(canvas_.width), h = static_cast<unsigned>(canvas_.height);
    XImage *header = XShmCreateImage(dpy_, visual_, depth_, ZPixmap, s.addr, segment_info(s.info), w, h);
    if (header == nullptr)
        return;
    if (!in_segment_)
        pack(s.addr, static_cast<size_t>(header->bytes_per_line));
    if (!changes_only || whole_passes_ || !send_changes(win, header)) {
        // One request for the whole pass; its completion frees the segment.
        XShmPutImage(dpy_, win, gc_, header, 0, 0, canvas_.x0, canvas_.y0, w, h, True);
        ++stats_.requests;
        stats_.shm_bytes += static_cast<long long>(header->bytes_per_line) * h;
        s.busy = true;
        s.serial = NextRequest(dpy_) - 1;
    }
    last_sent_ = current_;
    shown_.drawn_over.clear();
    shown_.win = win;
    shown_.segment = in_segment_ ? current_ : -1;
    shown_.x0 = canvas_.x0;
    shown_.y0 = canvas_.y0;
    shown_.width = canvas_.width;
    shown_.height = canvas_.height;
    header->data = nullptr;
    XDestroyImage(header);
    XFlush(dpy_);
}

void window_image::drawn_over(Window win, int x, int y, int w, int h) {
    shown_pass &sh = shown_;
    if (sh.segment < 0 || win != sh.win)
        return;
    long left = std::max<long>(static_cast<long>(x) - sh.x0, 0), top = std::max<long>(static_cast<long>(y) - sh.y0, 0);
    long right = std::min<long>(static_cast<long>(x) + w - sh.x0, sh.width);
    long bottom = std::min<long>(static_cast<long>(y) + h - sh.y0, sh.height);
    if (w <= 0 || h <= 0 || right <= left || bottom <= top)
        return;
    constexpr size_t most_boxes = 16;
    if (sh.drawn_over.size() >= most_boxes) {
        sh.segment = -1;
        return;
    }
    sh.drawn_over.push_back({static_cast<int>(left), static_cast<int>(right), static_cast<int>(top), static_cast<int>(bottom)});
}

void window_image::send_requests(Window win) {
    unsigned w = static_cast<unsigned>(canvas_.width), h = static_cast<unsigned>(canvas_.height);
    size_t bytes_per_line = padded_bytes_per_line(canvas_.width, bits_per_pixel_);
    char *data;
    if (host_format()) {
        data = reinterpret_cast<char *>(canvas_.pixels);
    } else {
        packed_.resize(bytes_per_line * h);
        pack(packed_.data(), bytes_per_line);
        data = packed_.data();
    }
    XImage *header = XCreateImage(dpy_, visual_, depth_, ZPixmap, 0, data, w, h, 32,
                                  static_cast<int>(bytes_per_line));
    if (header == nullptr)
        return;
    put_bands(win, header);
    header->data = nullptr;
    XDestroyImage(header);
}

void window_image::send(Window win, bool changes_only) {
    if (dpy_ == nullptr || win == 0 || canvas_.pixels == nullptr)
        return;
    if (gc_ == nullptr)
        gc_ = XCreateGC(dpy_, win, 0, nullptr); // plain copy of every plane
    ++stats_.sends;
    if (shm_state_ == shm_on) {
        send_shm(win, changes_only);
    } else {
        shown_.segment = -1;
        send_requests(win);
    }
}
