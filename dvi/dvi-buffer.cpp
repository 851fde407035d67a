// The buffered DVI reader and the format-error report.
#include "dvi/dvi-buffer.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/string-utils.h"

draw_state currinf;
draw_state *active_draw_state = nullptr;
uint8_t dvi_buffer[DVI_BUFFER_LEN];

namespace {

// The file offset of the byte behind the buffer. Reading with pread leaves
// the descriptor's own offset alone, so that the stream the file is opened
// as never finds its position moved behind its back.
off_t file_pos = 0;

// What the buffer holds of which file: bytes from buffer_start up to
// file_pos of descriptor buffer_fd, or nothing (buffer_fd -1). A seek into
// them reads nothing anew, so the pages of a prescan come in large blocks.
off_t buffer_start = 0;
int buffer_fd = -1;

// The first read after a seek elsewhere is short: drawing one page needs a
// few kilobytes. Reads that follow on from it take the whole buffer.
constexpr size_t first_read = 8 * 1024;
size_t next_read = first_read;

// EOP bytes handed out past the end of the running macro (see
// macro_ended_cleanly in the interpreter).
size_t macro_overrun = 0;

std::vector<char> special_buffer;

int page_error_depth = 0; // armed page_error_points

long file_bytes_left(FILE *fp) {
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < file_pos)
        return 0;
    return static_cast<long>(st.st_size - file_pos);
}

void empty_buffer() { currinf.buf_pos = currinf.buf_end = dvi_buffer; }

} // namespace

size_t dvi_macro_overrun() { return macro_overrun; }
void dvi_set_macro_overrun(size_t n) { macro_overrun = n; }

unsigned dvi_refill_byte(FILE *fp) {
    if (currinf.virtual_font != nullptr) {
        // Running off the end of a macro ends it.
        ++macro_overrun;
        return DVI_EOP;
    }
    ssize_t n;
    do {
        n = pread(fileno(fp), dvi_buffer, next_read, file_pos);
    } while (n < 0 && errno == EINTR);
    next_read = DVI_BUFFER_LEN;
    if (n <= 0) {
        // An unknown opcode, so that a page cut short ends in an error.
        empty_buffer();
        buffer_fd = -1;
        return 255;
    }
    buffer_fd = fileno(fp);
    buffer_start = file_pos;
    file_pos += n;
    currinf.buf_pos = dvi_buffer + 1;
    currinf.buf_end = dvi_buffer + n;
    return dvi_buffer[0];
}

uint32_t dvi_read_unsigned(FILE *fp, int n) {
    uint32_t v = 0;
    while (n-- > 0)
        v = (v << 8) | dvi_read_byte(fp);
    return v;
}

int32_t dvi_read_signed(FILE *fp, int n) {
    uint32_t v = dvi_read_byte(fp);
    if (v & 0x80)
        v |= 0xffffff00u;
    while (--n > 0)
        v = (v << 8) | dvi_read_byte(fp);
    return static_cast<int32_t>(v);
}

void dvi_skip(FILE *, size_t n) {
    size_t in_hand = static_cast<size_t>(currinf.buf_end - currinf.buf_pos);
    if (n <= in_hand) {
        currinf.buf_pos += n;
        return;
    }
    currinf.buf_pos = currinf.buf_end;
    if (currinf.virtual_font != nullptr) {
        macro_overrun += n - in_hand;
    } else {
        file_pos += static_cast<off_t>(n - in_hand);
        buffer_fd = -1;
    }
}

void dvi_seek(FILE *fp, long offset) {
    off_t in_buffer = static_cast<off_t>(offset) - buffer_start;
    if (fp != nullptr && buffer_fd == fileno(fp) && in_buffer >= 0 && offset < file_pos) {
        currinf.buf_pos = dvi_buffer + in_buffer;
        currinf.buf_end = dvi_buffer + (file_pos - buffer_start);
        return;
    }
    file_pos = offset;
    empty_buffer();
    buffer_fd = -1;
    next_read = first_read;
}

void dvi_forget_buffer() {
    buffer_fd = -1;
    empty_buffer();
}

long dvi_offset(FILE *) {
    return static_cast<long>(file_pos) - static_cast<long>(currinf.buf_end - currinf.buf_pos) - 1;
}

void dvi_skip_font_def(FILE *fp, unsigned op) {
    dvi_skip(fp, op - 230);
    size_t a = dvi_read_byte(fp);
    size_t l = dvi_read_byte(fp);
    dvi_skip(fp, a + l);
}

long dvi_logical_position(const draw_state &s) {
    return static_cast<long>(file_pos) - static_cast<long>(s.buf_end - s.buf_pos);
}

void dvi_resume_at(draw_state &s, long offset) {
    file_pos = offset;
    s.buf_pos = s.buf_end = dvi_buffer;
    buffer_fd = -1; // what the buffer holds is of another place
    next_read = first_read;
}

char *read_special(FILE *fp, size_t n) {
    size_t in_hand = static_cast<size_t>(currinf.buf_end - currinf.buf_pos);
    if (n > in_hand) {
        if (currinf.virtual_font != nullptr)
            dvi_fmt_error("read_special: special of %zu bytes cut short by the end of the macro", n);
        if (n - in_hand > static_cast<size_t>(file_bytes_left(fp)))
            dvi_fmt_error("read_special: special of %zu bytes cut short by the end of the file", n);
    }
    if (special_buffer.size() < n + 1)
        special_buffer.resize(n + 1);
    char *out = special_buffer.data();
    size_t taken = 0;
    while (taken < n) {
        if (currinf.buf_pos >= currinf.buf_end) {
            unsigned c = dvi_refill_byte(fp);
            if (currinf.buf_end == dvi_buffer) // the file shrank meanwhile
                dvi_fmt_error("read_special: special of %zu bytes cut short by the end of the file", n);
            out[taken++] = static_cast<char>(c);
            continue;
        }
        size_t chunk = static_cast<size_t>(currinf.buf_end - currinf.buf_pos);
        if (chunk > n - taken)
            chunk = n - taken;
        for (size_t i = 0; i < chunk; ++i)
            out[taken + i] = static_cast<char>(currinf.buf_pos[i]);
        currinf.buf_pos += chunk;
        taken += chunk;
    }
    out[n] = '\0';
    return out;
}

page_error_point::page_error_point(bool arm) : armed_(arm) {
    if (armed_)
        ++page_error_depth;
}
page_error_point::~page_error_point() {
    if (armed_)
        --page_error_depth;
}
bool page_errors_caught() { return page_error_depth > 0; }

void dvi_fmt_error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string message = xvasprintf(fmt, args);
    va_end(args);
    if (currinf.virtual_font != nullptr)
        message += " in virtual font " + currinf.virtual_font->name;
    else
        message += ", offset " + std::to_string(dvi_offset(globals.dvi_file.bak_fp));
    if (page_errors_caught())
        throw dvi_page_error{message};
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", globals.program_name.c_str(), message.c_str());
    end_fatally(message);
}

namespace {

constexpr uint8_t param_entry(unsigned op) {
    if (op <= 127)
        return 0;
    switch (op) {
    case 128: case 133: return 1;
    case 129: case 134: return 2;
    case 130: case 131: case 135: case 136: return DVI_PARAM_UNKNOWN;
    case 132: case 137: return 8;
    case 138: return 0;
    case 139: return 44;
    case 140: return DVI_PARAM_EOP;
    case 141: case 142: return 0;
    case 147: case 152: case 161: case 166: return 0;
    case 247: case 248: case 249: return DVI_PARAM_SHOULDNT;
    case 250: case 251: return 0;
    default: break;
    }
    if (op >= 143 && op <= 170) {
        // right, w, x, down, y, z: 1-4 bytes after the 0-byte form
        constexpr unsigned firsts[] = {143, 148, 153, 157, 162, 167};
        for (unsigned first : firsts)
            if (op >= first && op < first + 4)
                return static_cast<uint8_t>(op - first + 1);
    }
    if (op >= 171 && op <= 234)
        return 0;
    if (op >= 235 && op <= 238)
        return static_cast<uint8_t>(op - 234);
    if (op >= 239 && op <= 242)
        return DVI_PARAM_XXX;
    if (op >= 243 && op <= 246)
        return DVI_PARAM_FNTDEF;
    return DVI_PARAM_UNKNOWN;
}

constexpr std::array<uint8_t, 256> make_param_table() {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = param_entry(i);
    return t;
}

const char *const names_128[] = {
    "SET1", "SET2", nullptr, nullptr, "SETRULE", "PUT1", "PUT2", nullptr, nullptr, "PUTRULE", "NOP", "BOP",
    "EOP", "PUSH", "POP", "RIGHT1", "RIGHT2", "RIGHT3", "RIGHT4", "W0", "W1", "W2", "W3", "W4", "X0", "X1",
    "X2", "X3", "X4", "DOWN1", "DOWN2", "DOWN3", "DOWN4", "Y0", "Y1", "Y2", "Y3", "Y4", "Z0", "Z1", "Z2",
    "Z3", "Z4",
};
const char *const names_235[] = {
    "FNT1", "FNT2", "FNT3", "FNT4", "XXX1", "XXX2", "XXX3", "XXX4", "FNTDEF1", "FNTDEF2", "FNTDEF3",
    "FNTDEF4", "PRE", "POST", "POSTPOST", "SREFL", "EREFL", nullptr, nullptr, nullptr, nullptr,
};

} // namespace

const std::array<uint8_t, 256> dvi_opcode_param_table = make_param_table();

const char *dvi_opcode_name(unsigned op) {
    if (op >= 128 && op <= 170)
        return names_128[op - 128];
    if (op >= 235 && op <= 255)
        return names_235[op - 235];
    return nullptr;
}
