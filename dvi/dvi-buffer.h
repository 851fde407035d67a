// The buffered reader of DVI bytes, shared by drawing, the prescan, the
// special scanner and the page scans. It reads the bytes in hand
// (currinf.buf_pos to buf_end): the DVI buffer, refilled from the file's
// descriptor, or a virtual-font macro, whose end reads as EOP.
#ifndef PEMU_DVI_DVI_BUFFER_H
#define PEMU_DVI_DVI_BUFFER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "dvi/draw-state.h"

inline constexpr unsigned DVI_EOP = 140;

unsigned dvi_refill_byte(FILE *fp);
inline unsigned dvi_read_byte(FILE *fp) {
    return currinf.buf_pos < currinf.buf_end ? *currinf.buf_pos++ : dvi_refill_byte(fp);
}
uint32_t dvi_read_unsigned(FILE *fp, int n);
int32_t dvi_read_signed(FILE *fp, int n);
void dvi_skip(FILE *fp, size_t n);

// Positions the reader at a file offset, at DVI level. Bytes of the file
// still in the buffer are kept.
void dvi_seek(FILE *fp, long offset);
// The file has been opened anew or rewritten: nothing in the buffer is of it.
void dvi_forget_buffer();
// Offset of the byte read last.
long dvi_offset(FILE *fp);
// The file offset of the next byte that a DVI-level state (one reading the
// DVI buffer) would read: the reader's position less the bytes in hand.
long dvi_logical_position(const draw_state &s);
// Makes a DVI-level state read on from a file offset, with nothing in hand.
void dvi_resume_at(draw_state &s, long offset);

// EOP bytes the reader supplied past the end of the running macro (and
// bytes skipped there); a macro that ends cleanly used exactly one.
size_t dvi_macro_overrun();
void dvi_set_macro_overrun(size_t n);

// Skips a font definition whose opcode (243-246) has just been read.
void dvi_skip_font_def(FILE *fp, unsigned op);

// Reads a special of n bytes into the special buffer and returns it,
// NUL-terminated. A special that the file (or the macro) does not hold in
// full is a format error, so a stated length is never trusted further than
// the bytes that are there.
char *read_special(FILE *fp, size_t n);

// A malformed-DVI error: the message with the place (the virtual font, or
// the offset in the file), then the exit with status 1; while a
// page_error_point is armed it is thrown as a dvi_page_error instead.
[[noreturn]] void dvi_fmt_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A format error of the page being read: only that page is given up.
struct dvi_page_error {
    std::string message; // with the place, without the program name
};

// Armed around the walk of one page whose faults should not end the program.
class page_error_point {
public:
    explicit page_error_point(bool arm);
    ~page_error_point();
    page_error_point(const page_error_point &) = delete;
    page_error_point &operator=(const page_error_point &) = delete;

private:
    bool armed_;
};
bool page_errors_caught();

// Per opcode: the number of parameter bytes, or one of the classes below.
enum : uint8_t {
    DVI_PARAM_SHOULDNT = 251, // PRE, POST, POST_POST
    DVI_PARAM_UNKNOWN = 252,
    DVI_PARAM_FNTDEF = 253,
    DVI_PARAM_XXX = 254,
    DVI_PARAM_EOP = 255,
};
extern const std::array<uint8_t, 256> dvi_opcode_param_table;
// Name of an opcode from 128 on, or none.
const char *dvi_opcode_name(unsigned op);

#endif
