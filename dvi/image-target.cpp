// An in-memory page image.
#include "dvi/image-target.h"

#include <X11/X.h>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dvi/color-change.h"
#include "dvi/line-pixels.h"

namespace {

// Above this many pixels a fill goes straight to memory: an image larger
// than the caches would otherwise be read back a line at a time before
// each line is written, moving twice the bytes.
constexpr size_t streamed_pixels = (8u << 20) / sizeof(uint32_t);

// Stores straight to memory past the caches, for what will not be read
// soon; store_fence orders them before what follows.
void stream_fill(uint32_t *p, size_t n, uint32_t v) {
#if defined(__SSE2__)
    for (; n > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0; --n)
        *p++ = v;
    const __m128i four = _mm_set1_epi32(static_cast<int>(v));
    auto *q = reinterpret_cast<__m128i *>(p);
    size_t units = n / 4;
    for (size_t i = 0; i < units; ++i)
        _mm_stream_si128(q + i, four);
    p += units * 4;
    n -= units * 4;
#endif
    std::fill_n(p, n, v);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void stream_copy_avx2(uint32_t *__restrict dst, const uint32_t *__restrict src,
                                                      size_t n) {
    for (; n > 0 && (reinterpret_cast<uintptr_t>(dst) & 63) != 0; --n)
        *dst++ = *src++;
    auto *q = reinterpret_cast<__m256i *>(dst);
    const auto *r = reinterpret_cast<const __m256i *>(src);
    size_t lines = n / 16;
    for (size_t i = 0; i < lines; ++i) {
        __m256i a = _mm256_loadu_si256(r + 2 * i), b = _mm256_loadu_si256(r + 2 * i + 1);
        _mm256_stream_si256(q + 2 * i, a);
        _mm256_stream_si256(q + 2 * i + 1, b);
    }
    dst += lines * 16;
    src += lines * 16;
    n -= lines * 16;
    std::copy_n(src, n, dst);
}
#endif

void stream_copy(uint32_t *__restrict dst, const uint32_t *__restrict src, size_t n) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        stream_copy_avx2(dst, src, n);
        return;
    }
#endif
#if defined(__SSE2__)
    for (; n > 0 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0; --n)
        *dst++ = *src++;
    auto *q = reinterpret_cast<__m128i *>(dst);
    const auto *r = reinterpret_cast<const __m128i *>(src);
    size_t units = n / 4;
    for (size_t i = 0; i < units; ++i)
        _mm_stream_si128(q + i, _mm_loadu_si128(r + i));
    dst += units * 4;
    src += units * 4;
    n -= units * 4;
#endif
    std::copy_n(src, n, dst);
}

void store_fence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

__attribute__((target_clones("avx2", "default"))) void fill_pixels_cloned(uint32_t *p, size_t n, uint32_t v) {
    if (n < streamed_pixels) {
        std::fill_n(p, n, v);
        return;
    }
    stream_fill(p, n, v);
    store_fence();
}

} // namespace

// Not cloned itself: clang makes a cloned function's resolver visible only
// in its own file, so callers elsewhere would not link.
void fill_pixels(uint32_t *p, size_t n, uint32_t v) { fill_pixels_cloned(p, n, v); }

void pixel_canvas::fill(uint32_t v) {
    if (stride == static_cast<size_t>(width)) {
        fill_pixels(pixels, stride * static_cast<size_t>(height), v);
        return;
    }
    for (int y = 0; y < height; ++y)
        fill_pixels(row(y), static_cast<size_t>(width), v);
}

void page_image::resize(int w, int h) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // (a vector resized from a different size would copy the old pixels)
    if (pixels.size() != n) {
        pixels.clear();
        pixels.resize(n);
    }
}

void page_image::reset(int w, int h) {
    resize(w, h);
    fill_pixels(pixels.data(), pixels.size(), background);
}

pixel_canvas page_image::canvas() {
    pixel_canvas c;
    c.pixels = pixels.data();
    c.width = width;
    c.height = height;
    c.stride = static_cast<size_t>(width);
    c.plane_mask = plane_mask;
    c.highlight = highlight;
    return c;
}

uint32_t page_image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return background;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool page_image::ink(int x, int y) const {
    uint32_t p = at(x, y);
    return p != background && p != highlight;
}

long page_image::ink_count() const {
    long n = 0;
    for (uint32_t p : pixels)
        n += p != background && p != highlight;
    return n;
}

std::string page_image::to_pbm() const {
    std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::string row(row_bytes, '\0');
        for (int x = 0; x < width; ++x)
            if (ink(x, y))
                row[static_cast<size_t>(x) / 8] = static_cast<char>(row[static_cast<size_t>(x) / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

std::string page_image::to_ppm() const {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + pixels.size() * 3);
    for (uint32_t p : pixels) {
        out += static_cast<char>((p >> 16) & 0xff);
        out += static_cast<char>((p >> 8) & 0xff);
        out += static_cast<char>(p & 0xff);
    }
    return out;
}

uint32_t raster_op(int function, uint32_t src, uint32_t dst) {
    uint32_t r = 0;
    if (function & 1)
        r |= src & dst;
    if (function & 2)
        r |= src & ~dst;
    if (function & 4)
        r |= ~src & dst;
    if (function & 8)
        r |= ~src & ~dst;
    return r;
}

namespace {

// Rows of glyph images read as whole pixels where they lie in the host's
// order.
typedef uint32_t __attribute__((may_alias, aligned(1))) unaligned_pixel;

// The raster functions glyphs and rules use, on the planes of mask; any
// other function goes through raster_op.
struct copy_op {
    uint32_t m;
    uint32_t operator()(uint32_t v, uint32_t) const { return v & m; } // no pixel has bits beyond m
};
struct or_op {
    uint32_t m;
    uint32_t operator()(uint32_t v, uint32_t d) const { return d | (v & m); }
};
struct and_inverted_op {
    uint32_t m;
    uint32_t operator()(uint32_t v, uint32_t d) const { return d & ~(v & m); }
};
struct any_op {
    int function;
    uint32_t m;
    uint32_t operator()(uint32_t v, uint32_t d) const { return (raster_op(function, v, d) & m) | (d & ~m); }
};

// Calls f with the operation of a raster function on the planes of mask.
template <typename F> void with_op(int function, uint32_t mask, F f) {
    switch (function) {
    case GXcopy:
        f(copy_op{mask});
        break;
    case GXor:
        f(or_op{mask});
        break;
    case GXandInverted:
        f(and_inverted_op{mask});
        break;
    default:
        f(any_op{function, mask});
    }
}

// True when putting v with the function leaves every pixel as it is: the
// clear bits of a glyph under OR and AND-NOT with a background of 0.
// One row of n pixels combined with a source row, or with one value; the
// loops the compiler turns into vector instructions.
template <typename Source, typename Op>
void combine_row(uint32_t *__restrict dst, const Source *__restrict src, int n, Op op) {
    for (int i = 0; i < n; ++i)
        dst[i] = op(src[i], dst[i]);
}
template <typename Op> void combine_value(uint32_t *__restrict dst, uint32_t v, int n, Op op) {
    for (int i = 0; i < n; ++i)
        dst[i] = op(v, dst[i]);
}

// True when putting v with the function gives every pixel the same value,
// whatever it was: OR of all planes, AND-NOT of all planes (no pixel has
// bits beyond the mask).
bool same_whatever_was_there(int function, uint32_t v, uint32_t mask, uint32_t *value) {
    if ((function != GXor && function != GXandInverted) || (v & mask) != mask)
        return false;
    *value = function == GXor ? mask : 0;
    return true;
}

bool leaves_alone(int function, uint32_t v, uint32_t mask) {
    if (function == GXnoop)
        return true;
    return (function == GXor || function == GXandInverted) && (v & mask) == 0;
}

#if defined(__x86_64__)
// Stores v at the pixels of row (glyph column 0 at row[0]) whose bits are
// set in the glyph row bits, from glyph column first to last (exclusive):
// eight pixels at a time where all eight lie between them, which spares
// the branches of runs of every length.
__attribute__((target("avx2"))) void store_at_set_bits_avx2(uint32_t *row, const uint32_t *bits, unsigned first,
                                                            unsigned last, uint32_t v) {
    const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i eight = _mm256_set1_epi32(static_cast<int>(v));
    for (unsigned u = first / 32; u * 32 < last; ++u) {
        uint32_t unit = bits[u];
        for (unsigned g = 0; unit != 0 && g < 32; g += 8, unit >>= 8) {
            unsigned byte = unit & 0xff, start = u * 32 + g;
            if (byte == 0)
                continue;
            if (start < first || start + 8 > last) {
                for (unsigned i = 0; i < 8; ++i)
                    if ((byte >> i) & 1u && start + i >= first && start + i < last)
                        row[start + i] = v;
                continue;
            }
            auto *p = reinterpret_cast<__m256i *>(row + start);
            if (byte == 0xff) {
                _mm256_storeu_si256(p, eight);
                continue;
            }
            __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(byte)), lane_bits);
            __m256i mask = _mm256_cmpeq_epi32(set, lane_bits);
            _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), eight, mask));
        }
    }
}
#endif

} // namespace

bool canvas_target::clip_rect(int x, int y, int w, int h, int *x0, int *y0, int *x1, int *y1) const {
    int64_t l = x, t = y, r = static_cast<int64_t>(x) + w, b = static_cast<int64_t>(y) + h;
    if (clipped_) {
        l = std::max<int64_t>(l, clip_.min_x);
        t = std::max<int64_t>(t, clip_.min_y);
        r = std::min<int64_t>(r, clip_.max_x);
        b = std::min<int64_t>(b, clip_.max_y);
    }
    l = std::max<int64_t>(l, c_.x0);
    t = std::max<int64_t>(t, c_.y0);
    r = std::min<int64_t>(r, static_cast<int64_t>(c_.x0) + c_.width);
    b = std::min<int64_t>(b, static_cast<int64_t>(c_.y0) + c_.height);
    if (l >= r || t >= b)
        return false;
    *x0 = static_cast<int>(l - c_.x0);
    *y0 = static_cast<int>(t - c_.y0);
    *x1 = static_cast<int>(r - c_.x0);
    *y1 = static_cast<int>(b - c_.y0);
    return true;
}

void canvas_target::fill_rule(int x, int y, int w, int h) { fill_rect(x, y, w, h, glyph_gcs.rule); }

void canvas_target::fill_rect(int x, int y, int w, int h, const gc_setting &gc) {
    int x0, y0, x1, y1;
    if (!clip_rect(x, y, w, h, &x0, &y0, &x1, &y1))
        return;
    uint32_t fg = static_cast<uint32_t>(gc.foreground);
    if (gc.function == GXcopy) {
        for (int j = y0; j < y1; ++j)
            fill_pixels(c_.row(j) + x0, static_cast<size_t>(x1 - x0), fg & c_.plane_mask);
        return;
    }
    with_op(gc.function, c_.plane_mask, [&](auto op) {
        for (int j = y0; j < y1; ++j)
            combine_value(c_.row(j) + x0, fg, x1 - x0, op);
    });
}

void canvas_target::put_bits(const raster_view &bm, int x, int y, const gc_setting &gc) {
    int x0, y0, x1, y1;
    if (!clip_rect(x, y, bm.w, bm.h, &x0, &y0, &x1, &y1))
        return;
    uint32_t fg = static_cast<uint32_t>(gc.foreground), bg = static_cast<uint32_t>(gc.background);
    // Glyph columns of canvas columns x0 and x1.
    int dx = c_.x0 - x, dy = c_.y0 - y;
    unsigned first = static_cast<unsigned>(x0 + dx), last = static_cast<unsigned>(x1 + dx);
    if (leaves_alone(gc.function, bg, c_.plane_mask)) {
        // Only the set bits change anything: visit those alone, in runs,
        // which full-size glyphs are made of.
        auto each_run = [&](auto put_run) {
            for (int j = y0; j < y1; ++j) {
                const uint32_t *src = bm.row(j + dy);
                uint32_t *row = c_.row(j) - dx;
                for (unsigned u = first / 32; u * 32 < last; ++u) {
                    uint32_t bits = src[u];
                    if (u * 32 < first)
                        bits &= ~0u << (first % 32);
                    if (last - u * 32 < 32)
                        bits &= (1u << (last - u * 32)) - 1;
                    while (bits != 0) {
                        unsigned start = static_cast<unsigned>(std::countr_zero(bits));
                        unsigned len = static_cast<unsigned>(std::countr_zero(~(bits >> start)));
                        put_run(row + u * 32 + start, static_cast<int>(len));
                        bits = start + len >= 32 ? 0 : bits & (~0u << (start + len));
                    }
                }
            }
        };
        uint32_t value = 0;
        if (same_whatever_was_there(gc.function, fg, c_.plane_mask, &value)) {
#if defined(__x86_64__)
            static const bool avx2 = __builtin_cpu_supports("avx2");
            if (avx2) {
                for (int j = y0; j < y1; ++j)
                    store_at_set_bits_avx2(c_.row(j) - dx, bm.row(j + dy), first, last, value);
                return;
            }
#endif
            // Stores, which need not wait for the rows to come from memory.
            each_run([&](uint32_t *p, int n) { std::fill_n(p, n, value); });
            return;
        }
        with_op(gc.function, c_.plane_mask, [&](auto op) {
            each_run([&](uint32_t *p, int n) { combine_value(p, fg, n, op); });
        });
        return;
    }
    with_op(gc.function, c_.plane_mask, [&](auto op) {
        for (int j = y0; j < y1; ++j) {
            const uint32_t *src = bm.row(j + dy);
            uint32_t *row = c_.row(j) - dx;
            for (unsigned i = first; i < last; ++i)
                row[i] = op((src[i / 32] >> (i % 32)) & 1u ? fg : bg, row[i]);
        }
    });
}

void canvas_target::put_bitmap(const bitmap &bm, int x, int y) {
    put_bits(view_of(bm), x, y, glyph_gcs.fore);
    if (glyph_gcs.second != second_gc::none)
        put_bits(view_of(bm), x, y, glyph_gcs.fore2);
}

void canvas_target::put_grey(const grey_image &img, const std::vector<uint8_t> &data, int x, int y,
                             const gc_setting &gc) {
    int x0, y0, x1, y1;
    if (!clip_rect(x, y, img.w, img.h, &x0, &y0, &x1, &y1))
        return;
    int dx = c_.x0 - x, dy = c_.y0 - y;
    bool host_order = img.msb_first == (std::endian::native == std::endian::big);
    with_op(gc.function, c_.plane_mask, [&](auto op) {
        for (int j = y0; j < y1; ++j) {
            uint32_t *row = c_.row(j);
            unsigned sy = static_cast<unsigned>(j + dy);
            if (img.bits_per_pixel == 32 && host_order) {
                const unaligned_pixel *src = reinterpret_cast<const unaligned_pixel *>(
                                                 data.data() + static_cast<size_t>(sy) * img.bytes_per_line) +
                                             dx;
                combine_row(row + x0, src + x0, x1 - x0, op);
                continue;
            }
            if (img.bits_per_pixel == 8) { // colour-mapped displays
                const uint8_t *src = data.data() + static_cast<size_t>(sy) * img.bytes_per_line + dx;
                combine_row(row + x0, src + x0, x1 - x0, op);
                continue;
            }
            for (int i = x0; i < x1; ++i)
                row[i] = op(static_cast<uint32_t>(img.pixel(data, static_cast<unsigned>(i + dx), sy)), row[i]);
        }
    });
}

void canvas_target::put_grey_image(const grey_image &img, int x, int y) {
    if (!img.exists())
        return;
    put_grey(img, img.grey_pixels, x, y, glyph_gcs.fore);
    if (glyph_gcs.second != second_gc::none && img.grey_pixels2.size() == img.grey_pixels.size())
        put_grey(img, img.grey_pixels2, x, y, glyph_gcs.fore2);
}

void canvas_target::span(int x, int y, int w, int h) {
    int x0, y0, x1, y1;
    if (!clip_rect(x, y, w, h, &x0, &y0, &x1, &y1))
        return;
    for (int j = y0; j < y1; ++j)
        std::fill(c_.row(j) + x0, c_.row(j) + x1, c_.highlight);
}

void canvas_target::draw_border(int x, int y, int w, int h, border_kind) {
    if (w <= 0 || h <= 0)
        return;
    span(x, y, w, 1);
    span(x, y + h - 1, w, 1);
    span(x, y, 1, h);
    span(x + w - 1, y, 1, h);
}

redraw_box canvas_target::drawable() const {
    redraw_box b = {c_.x0, c_.x0 + c_.width, c_.y0, c_.y0 + c_.height};
    if (clipped_)
        b = {std::max(b.min_x, clip_.min_x), std::min(b.max_x, clip_.max_x), std::max(b.min_y, clip_.min_y),
             std::min(b.max_y, clip_.max_y)};
    return b;
}

void canvas_target::draw_rule_line(int x1, int y1, int x2, int y2) { rule_line(x1, y1, x2, y2, glyph_gcs.rule); }

void canvas_target::rule_line(int x1, int y1, int x2, int y2, const gc_setting &gc) {
    uint32_t fg = static_cast<uint32_t>(gc.foreground);
    with_op(gc.function, c_.plane_mask, [&](auto op) {
        for_each_line_pixel(x1, y1, x2, y2, drawable(), [&](int x, int y) {
            uint32_t &p = c_.row(y - c_.y0)[x - c_.x0];
            p = op(fg, p);
        });
    });
}

void canvas_target::draw_rule_point(int x, int y) { draw_rule_line(x, y, x, y); }

void canvas_target::set_clip(const redraw_box &box) {
    clipped_ = true;
    clip_ = box;
}

void canvas_target::clear_clip() { clipped_ = false; }

namespace {


} // namespace

namespace {

constexpr size_t band_bytes = 1u << 20;

} // namespace

image_target::image_target(page_image &img, background b)
    : canvas_target(img.canvas()), whole_(img.canvas()), background_(img.background),
      banded_(img.pixels.size() >= streamed_pixels), to_fill_(b == background::to_fill), b_(std::move(spare_)) {
    clip_now_ = {whole_.x0, whole_.x0 + whole_.width, whole_.y0, whole_.y0 + whole_.height};
    if (to_fill_ && !banded_) {
        whole_.fill(background_);
        to_fill_ = false;
    }
}

image_target::buffers image_target::spare_;

image_target::~image_target() {
    compose();
    spare_ = std::move(b_);
}

void image_target::keep(kept k) {
    if (!clip_rect(k.x, k.y, k.w, k.h, &k.left, &k.top, &k.right, &k.bottom))
        return;
    k.clipped = clipped_now_;
    k.clip = clip_now_;
    b_.calls.push_back(k);
}

void image_target::put_bitmap(const bitmap &bm, int x, int y) {
    if (!banded_) {
        canvas_target::put_bitmap(bm, x, y);
        return;
    }
    kept k{};
    k.what = kind::bits;
    k.raster = view_of(bm);
    k.x = x;
    k.y = y;
    k.w = bm.w;
    k.h = bm.h;
    k.gc = glyph_gcs.fore;
    k.gc2 = glyph_gcs.fore2;
    k.second = glyph_gcs.second != second_gc::none;
    keep(k);
}

void image_target::fill_rule(int x, int y, int w, int h) {
    if (!banded_) {
        canvas_target::fill_rule(x, y, w, h);
        return;
    }
    kept k{};
    k.what = kind::rule;
    k.x = x;
    k.y = y;
    k.w = w;
    k.h = h;
    k.gc = glyph_gcs.rule;
    keep(k);
}

// Kept as its four sides: the frame of a page reaches only the tiles at
// its edges.
void image_target::draw_border(int x, int y, int w, int h, border_kind b) {
    if (!banded_ || w <= 0 || h <= 0) {
        canvas_target::draw_border(x, y, w, h, b);
        return;
    }
    kept k{};
    k.what = kind::border;
    k.border = b;
    const int sides[4][4] = {{x, y, w, 1}, {x, y + h - 1, w, 1}, {x, y, 1, h}, {x + w - 1, y, 1, h}};
    for (const auto &side : sides) {
        k.x = side[0];
        k.y = side[1];
        k.w = side[2];
        k.h = side[3];
        keep(k);
    }
}

// A line is drawn at once, over what is kept: kept, it would be stepped
// through whole in every band it crosses and its whole box put back after
// each, which costs a page of tpic lines many times its drawing.
void image_target::draw_rule_line(int x1, int y1, int x2, int y2) {
    compose();
    canvas_target::draw_rule_line(x1, y1, x2, y2);
}

// A greyscale image may be remade for another colour before the pass ends:
// it is put at once, over what is kept.
void image_target::put_grey_image(const grey_image &img, int x, int y) {
    compose();
    canvas_target::put_grey_image(img, x, y);
}

void image_target::set_clip(const redraw_box &box) {
    canvas_target::set_clip(box);
    clipped_now_ = true;
    clip_now_ = box;
}

void image_target::clear_clip() {
    canvas_target::clear_clip();
    clipped_now_ = false;
    clip_now_ = {whole_.x0, whole_.x0 + whole_.width, whole_.y0, whole_.y0 + whole_.height};
}

void image_target::replay(const kept &k) {
    if (k.clipped)
        canvas_target::set_clip(k.clip);
    else
        canvas_target::clear_clip();
    switch (k.what) {
    case kind::bits:
        put_bits(k.raster, k.x, k.y, k.gc);
        if (k.second)
            put_bits(k.raster, k.x, k.y, k.gc2);
        break;
    case kind::rule:
        fill_rect(k.x, k.y, k.w, k.h, k.gc);
        break;
    case kind::border:
        canvas_target::draw_border(k.x, k.y, k.w, k.h, k.border);
        break;
    }
}

void image_target::restore(const kept &k) {
    if (k.clipped)
        canvas_target::set_clip(k.clip);
    else
        canvas_target::clear_clip();
    int x0, y0, x1, y1;
    if (!clip_rect(k.x, k.y, k.w, k.h, &x0, &y0, &x1, &y1))
        return;
    pixel_canvas c = canvas();
    for (int j = y0; j < y1; ++j)
        std::fill(c.row(j) + x0, c.row(j) + x1, background_);
}

void image_target::compose_band(int y, int h, const std::vector<uint32_t> &items) {
    size_t width = static_cast<size_t>(whole_.width);
    // Rows that follow each other in memory are written as one: a row
    // that ends within a cache line would otherwise reach memory in parts.
    bool contiguous = whole_.stride == width;
    if (to_fill_ && items.empty()) {
        if (contiguous)
            stream_fill(whole_.row(y), width * static_cast<size_t>(h), background_);
        else
            for (int j = 0; j < h; ++j)
                stream_fill(whole_.row(y + j), width, background_);
        return;
    }
    pixel_canvas band = whole_;
    band.y0 = whole_.y0 + y;
    band.height = h;
    if (to_fill_) {
        band.pixels = b_.scratch.data();
        band.stride = width;
    } else {
        band.pixels = whole_.row(y);
    }
    set_canvas(band);
    for (uint32_t i : items)
        replay(b_.calls[i]);
    if (!to_fill_)
        return;
    if (contiguous)
        stream_copy(whole_.row(y), band.pixels, width * static_cast<size_t>(h));
    else
        for (int j = 0; j < h; ++j)
            stream_copy(whole_.row(y + j), band.row(j), width);
    for (uint32_t i : items)
        restore(b_.calls[i]);
}

void image_target::compose() {
    if (!banded_ || (b_.calls.empty() && !to_fill_))
        return;
    // A band of a megabyte and the glyphs drawn into it stay in the caches
    // while it is drawn; few glyphs reach more than two bands.
    int rows = static_cast<int>(std::clamp<size_t>(band_bytes / sizeof(uint32_t) / static_cast<size_t>(whole_.width), 1,
                                                   static_cast<size_t>(whole_.height)));
    if (to_fill_)
        b_.scratch.assign(static_cast<size_t>(whole_.width) * static_cast<size_t>(rows), background_);
    // Within a band in the order they came: later ones go over earlier.
    std::vector<uint32_t> &by_top = b_.by_top, &active = b_.active;
    by_top.resize(b_.calls.size());
    for (uint32_t i = 0; i < by_top.size(); ++i)
        by_top[i] = i;
    std::stable_sort(by_top.begin(), by_top.end(), [&](uint32_t a, uint32_t b) { return b_.calls[a].top < b_.calls[b].top; });
    active.clear();
    size_t next = 0;
    for (int top = 0; top < whole_.height; top += rows) {
        int h = std::min(rows, whole_.height - top);
        size_t old = active.size();
        while (next < by_top.size() && b_.calls[by_top[next]].top < top + h)
            active.push_back(by_top[next++]);
        std::sort(active.begin() + static_cast<ptrdiff_t>(old), active.end());
        std::inplace_merge(active.begin(), active.begin() + static_cast<ptrdiff_t>(old), active.end());
        if (to_fill_ || !active.empty())
            compose_band(top, h, active);
        std::erase_if(active, [&](uint32_t i) { return b_.calls[i].bottom <= top + h; });
    }
    if (to_fill_)
        store_fence();
    b_.calls.clear();
    to_fill_ = false;
    set_canvas(whole_);
    if (clipped_now_)
        canvas_target::set_clip(clip_now_);
    else
        canvas_target::clear_clip();
}
