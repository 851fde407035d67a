// The state of the DVI interpreter: registers, current font, font-number
// table in use and the bytes in hand, and the DVI stack.
#ifndef PEMU_DVI_DRAW_STATE_H
#define PEMU_DVI_DRAW_STATE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "dvi/fonts.h"

// Registers hold units of 1/65536 pixel at shrink factor 1.
struct dvi_position {
    int32_t dvi_h = 0, dvi_v = 0, w = 0, x = 0, y = 0, z = 0;
    int pixel_v = 0; // pixel row of dvi_v at the current shrink factor
};

struct draw_state {
    dvi_position pos;
    struct font *font = nullptr;
    set_char_proc set_char_p = nullptr;
    size_t fnum_table_len = 0;
    struct font **fnum_table = nullptr;
    font_num_node **fnum_list = nullptr;
    const uint8_t *buf_pos = nullptr; // in dvi_buffer, or in a macro's bytes
    const uint8_t *buf_end = nullptr;
    struct font *virtual_font = nullptr; // whose macro runs; none at DVI level
};

struct dvi_frame {
    dvi_position pos;
    dvi_frame *next = nullptr;
    dvi_frame *prev = nullptr;
};

// The DVI file is read in large blocks: the prescan and the special scanner
// walk through many pages in one go.
inline constexpr size_t DVI_BUFFER_LEN = 64 * 1024;

extern draw_state currinf;
extern draw_state *active_draw_state; // the DVI-level state while a page is drawn
extern uint8_t dvi_buffer[DVI_BUFFER_LEN];
extern dvi_frame *dvi_stack_top;

// A DVI length in register units; values beyond the register range stick at
// its ends instead of wrapping.
inline int32_t dvi_scaled(int32_t n, double conv) {
    double v = std::trunc(static_cast<double>(n) * conv);
    if (!(v > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Registers wrap around like the 32-bit words TeX writes.
inline int32_t reg_wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Register value to pixel at shrink factor s.
inline int reg_to_pixel(int32_t v, int s) { return (v / s) >> 16; }

#endif
