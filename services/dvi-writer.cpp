// The DVI writer for selected pages. Each page is read twice: a first pass
// over its specials (for every page, written or not) keeps track of the
// headers, the paper size and the colours and anchors open; a written page
// then gets a second pass for the figure files it names and is copied
// command by command, with the fonts defined where a written page first
// needs them.
#include "services/dvi-writer.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "dvi/dvi-buffer.h"
#include "dvi/dvi-draw.h"
#include "dvi/dvi-init.h"
#include "dvi/dvi-reader.h"
#include "dvi/geom-scan.h"
#include "dvi/page-index.h"

namespace {

constexpr unsigned SET1 = 128, SET_RULE = 132, PUT1 = 133, PUT_RULE = 137, BOP = 139, EOP = 140;
constexpr unsigned FNT_NUM_0 = 171, FNT1 = 235, XXX1 = 239, XXX4 = 242, FNT_DEF1 = 243, FNT_DEF4 = 246;
constexpr unsigned POST = 248;
constexpr unsigned TRAILER = 223;
constexpr long BOP_COUNTS_LEN = 41; // bop and \count0 to \count9
constexpr long POST_FIXED_LEN = 29; // post to the page count

// A font definition of the input's postamble.
struct sel_font_def {
    uint32_t number = 0;
    std::array<uint8_t, 14> fixed{}; // checksum, scaled size, design size, a, l
    std::string name;                // a + l bytes
    bool used = false;
};

std::vector<sel_font_def> sel_font_defs;
std::vector<std::string> sel_headers;
string_stack sel_color_stack, sel_anchor_stack;
string_stack sel_saved_color_stack, sel_saved_anchor_stack;
std::optional<std::string> sel_papersize;

// The new file, with its own count of the bytes written. The first failed
// write is kept; later writes are dropped.
class dvi_output {
public:
    explicit dvi_output(FILE *fp) : fp_(fp) {}

    void bytes(const void *data, size_t n) {
        offset_ += static_cast<long>(n);
        if (error_ != 0 || n == 0)
            return;
        if (std::fwrite(data, 1, n, fp_) != n)
            error_ = errno != 0 ? errno : EIO;
    }
    void byte(unsigned b) {
        uint8_t c = static_cast<uint8_t>(b);
        bytes(&c, 1);
    }
    void number(uint32_t v, int n) {
        uint8_t buf[4];
        for (int i = 0; i < n; ++i)
            buf[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
        bytes(buf, static_cast<size_t>(n));
    }
    void flush() {
        if (std::fflush(fp_) != 0 && error_ == 0)
            error_ = errno != 0 ? errno : EIO;
    }
    long offset() const { return offset_; }
    int error() const { return error_; }

private:
    FILE *fp_;
    long offset_ = 0;
    int error_ = 0;
};

bool read_bytes(dvi_reader &in, uint8_t *out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned b = 0;
        if (!in.byte(b))
            return false;
        out[i] = static_cast<uint8_t>(b);
    }
    return true;
}

// Copies n bytes when the input holds them all; nothing otherwise.
bool copy_bytes(dvi_reader &in, dvi_output &out, long n) {
    if (n < 0 || n > in.size() - in.tell())
        return false;
    uint8_t block[4096];
    while (n > 0) {
        size_t chunk = n < static_cast<long>(sizeof block) ? static_cast<size_t>(n) : sizeof block;
        if (!read_bytes(in, block, chunk))
            return false;
        out.bytes(block, chunk);
        n -= static_cast<long>(chunk);
    }
    return true;
}

// Puts back the reading state of a drawing that the scan interrupts.
class reading_state_guard {
public:
    explicit reading_state_guard(FILE *fp) : fp_(fp), saved_(save_dvi_reading_state(fp)) {}
    ~reading_state_guard() { restore_dvi_reading_state(fp_, saved_); }
    reading_state_guard(const reading_state_guard &) = delete;
    reading_state_guard &operator=(const reading_state_guard &) = delete;

private:
    FILE *fp_;
    dvi_reading_state saved_;
};

void save_stack(const string_stack &from, string_stack &to) {
    string_stack_clear(to);
    for (const std::string &entry : from.stack) {
        debug_line(DBG_GUI, "saving stack: |%s|", entry.c_str());
        string_stack_push(to, entry);
    }
}

// Hands every special of the page to cb; a malformed page ends its scan
// where the fault lies.
void scan_page_specials(FILE *in, int page, bool save_stacks, special_callback cb, void *data) {
    debug_line(DBG_GUI, "parsing page: %d", page);
    if (save_stacks) {
        save_stack(sel_color_stack, sel_saved_color_stack);
        save_stack(sel_anchor_stack, sel_saved_anchor_stack);
    }
    reading_state_guard keep(in);
    currinf = draw_state{};
    currinf.fnum_table = dvi_fnum_table;
    currinf.fnum_table_len = DVI_FNUM_TABLE_LEN;
    currinf.fnum_list = &dvi_fnum_list;
    dvi_seek(in, pageinfo_get_offset(page));
    try {
        page_error_point faults_end_the_scan(true);
        spcl_scan(cb, data, false, in);
    } catch (const dvi_page_error &) {
        // The writer copies the page anyway; what was seen of it counts.
    }
}

std::string_view without_leading_space(const char *text, size_t length) {
    std::string_view s(text, length);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return s;
}

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

bool starts_with_any_case(std::string_view text, std::string_view lower_prefix) {
    return str_is_prefix(lower_prefix, text, false);
}

// A pop on an empty stack is a document's fault, not the writer's: ignored.
void pop_if_open(string_stack &s) {
    if (s.stack_len > 0)
        string_stack_pop(s);
}

bool page_special_callback(char *text, size_t length, void *) {
    std::string_view special = without_leading_space(text, length);
    if (starts_with_any_case(special, "color ")) {
        std::string_view rest = without_blanks(special.substr(6));
        if (starts_with_any_case(rest, "push "))
            string_stack_push(sel_color_stack, special);
        else if (starts_with_any_case(rest, "pop"))
            pop_if_open(sel_color_stack);
    } else if (starts_with_any_case(special, "html:")) {
        std::string_view rest = special.substr(5);
        if (starts_with_any_case(rest, "<a href=") || starts_with_any_case(rest, "<a name="))
            string_stack_push(sel_anchor_stack, special);
        else if (starts_with_any_case(rest, "</a>"))
            pop_if_open(sel_anchor_stack);
    } else if (starts_with_any_case(special, "papersize")) {
        sel_papersize = std::string(special);
    } else if (special.starts_with("!") || special.starts_with("header")) {
        sel_headers.emplace_back(special);
        if (debugging(DBG_GUI))
            std::fprintf(stderr, "(literal) header %lu: |%s|\n", static_cast<unsigned long>(sel_headers.size() - 1),
                         sel_headers.back().c_str());
    }
    return true;
}

bool psfile_callback(char *text, size_t length, void *data) {
    auto *job = static_cast<print_info *>(data);
    std::string_view s = without_blanks(std::string_view(text, length));
    if (!starts_with_any_case(s, "psfile="))
        return true;
    s.remove_prefix(7);
    while (!s.empty() && s.front() == '"')
        s.remove_prefix(1);
    size_t end = s.find('"');
    if (end == std::string_view::npos)
        return true;
    std::string_view name = s.substr(0, end);
    if (!string_stack_contains(job->referenced_files, name))
        string_stack_push(job->referenced_files, name);
    return true;
}

void write_special(dvi_output &out, std::string_view text) {
    if (text.size() <= 255) {
        out.byte(XXX1);
        out.number(static_cast<uint32_t>(text.size()), 1);
    } else {
        out.byte(XXX4);
        out.number(static_cast<uint32_t>(text.size()), 4);
    }
    out.bytes(text.data(), text.size());
}

int number_size(uint32_t n) { return n <= 0xff ? 1 : n <= 0xffff ? 2 : n <= 0xffffff ? 3 : 4; }

void write_fntdef(dvi_output &out, const sel_font_def &f) {
    int size = number_size(f.number);
    out.byte(FNT_DEF1 + static_cast<unsigned>(size) - 1);
    out.number(f.number, size);
    out.bytes(f.fixed.data(), f.fixed.size());
    out.bytes(f.name.data(), f.name.size());
}

// The headers of the pages since the last written one; the current page's
// own (from first_own on) are copied with it.
void write_headers(dvi_output &out, size_t first_own) {
    for (size_t i = 0; i < first_own && i < sel_headers.size(); ++i)
        write_special(out, sel_headers[i]);
    sel_headers.clear();
}

void dump_open_stacks(dvi_output &out) {
    debug_line(DBG_GUI, "length of stacks: %lu, %lu", static_cast<unsigned long>(sel_saved_color_stack.stack_len),
               static_cast<unsigned long>(sel_saved_anchor_stack.stack_len));
    for (const string_stack *s : {&sel_saved_color_stack, &sel_saved_anchor_stack}) {
        for (const std::string &entry : s->stack) {
            debug_line(DBG_GUI, "dumping: |%s|", entry.c_str());
            write_special(out, entry);
        }
    }
    if (sel_papersize)
        write_special(out, *sel_papersize);
    debug_line(DBG_GUI, "end of dumping open\n");
}

void close_open_stacks(dvi_output &out) {
    for (size_t i = 0; i < sel_color_stack.stack_len; ++i) {
        debug_line(DBG_GUI, "===== color pop");
        write_special(out, "color pop");
    }
    for (size_t i = 0; i < sel_anchor_stack.stack_len; ++i) {
        debug_line(DBG_GUI, "===== html:</a>");
        write_special(out, "html:</a>");
    }
}

sel_font_def *find_font_def(uint32_t number) {
    for (sel_font_def &f : sel_font_defs)
        if (f.number == number)
            return &f;
    return nullptr;
}

void define_on_first_use(dvi_output &out, uint32_t number) {
    sel_font_def *f = find_font_def(number);
    if (f != nullptr && !f->used) {
        f->used = true;
        write_fntdef(out, *f);
    }
}

// A font definition after its opcode and number: the fixed part and the name.
bool read_font_def_body(dvi_reader &in, sel_font_def &f) {
    if (!read_bytes(in, f.fixed.data(), f.fixed.size()))
        return false;
    size_t name_len = static_cast<size_t>(f.fixed[12]) + f.fixed[13];
    f.name.resize(name_len);
    return read_bytes(in, reinterpret_cast<uint8_t *>(f.name.data()), name_len);
}

// The bytes of operands an opcode carries when it is copied as it stands.
int plain_operand_bytes(unsigned op) {
    if (op >= SET1 && op <= SET1 + 3)
        return static_cast<int>(op - SET1 + 1);
    if (op >= PUT1 && op <= PUT1 + 3)
        return static_cast<int>(op - PUT1 + 1);
    if (op == SET_RULE || op == PUT_RULE)
        return 8;
    // right, w, x, down, y, z: the parameterless form first, then 1-4 bytes
    for (unsigned first : {143u, 148u, 153u, 157u, 162u, 167u})
        if (op >= first && op <= first + 3)
            return static_cast<int>(op - first + 1);
    return 0;
}

// Copies one command (its opcode already read); false when the input ended
// inside it, and then nothing of it is written.
bool copy_dvi_op(dvi_reader &in, dvi_output &out, unsigned op) {
    if (op >= FNT_NUM_0 && op < FNT1) {
        define_on_first_use(out, op - FNT_NUM_0);
        out.byte(op);
        return true;
    }
    if (op >= FNT1 && op < XXX1) {
        int n = static_cast<int>(op - FNT1 + 1);
        uint32_t number = 0;
        if (!in.unsigned_n(n, number))
            return false;
        define_on_first_use(out, number);
        out.byte(op);
        out.number(number, n);
        return true;
    }
    if (op >= XXX1 && op <= XXX4) {
        int n = static_cast<int>(op - XXX1 + 1);
        uint32_t length = 0;
        if (!in.unsigned_n(n, length) || static_cast<long>(length) > in.size() - in.tell())
            return false;
        out.byte(op);
        out.number(length, n);
        return copy_bytes(in, out, static_cast<long>(length));
    }
    if (op >= FNT_DEF1 && op <= FNT_DEF4) {
        int n = static_cast<int>(op - FNT_DEF1 + 1);
        sel_font_def def;
        if (!in.unsigned_n(n, def.number) || !read_font_def_body(in, def))
            return false;
        if (find_font_def(def.number) != nullptr) {
            define_on_first_use(out, def.number);
            return true;
        }
        // Without a postamble definition to repeat, the page's own is the
        // only one the written page will have.
        out.byte(op);
        out.number(def.number, n);
        out.bytes(def.fixed.data(), def.fixed.size());
        out.bytes(def.name.data(), def.name.size());
        return true;
    }
    if ((op == SET1 + 1 || op == PUT1 + 1) && !resource.omega)
        dvi_fmt_error("%s:%d: WriteDVI: op-code %d only works with the \"-omega\" option", "dvi-writer", __LINE__,
                      op);
    int n = plain_operand_bytes(op);
    uint8_t operands[8];
    if (!read_bytes(in, operands, static_cast<size_t>(n)))
        return false;
    out.byte(op);
    out.bytes(operands, static_cast<size_t>(n));
    return true;
}

void copy_page(dvi_reader &in, dvi_output &out) {
    for (;;) {
        unsigned op = 0;
        if (!in.byte(op))
            return;
        if (op < SET1) {
            out.byte(op);
        } else if (op == EOP) {
            close_open_stacks(out);
            out.byte(op);
            return;
        } else if (!copy_dvi_op(in, out, op)) {
            return;
        }
    }
}

// The font definitions of the postamble (the reader at its post opcode).
bool read_postamble_fonts(dvi_reader &in) {
    if (!in.skip(POST_FIXED_LEN))
        return false;
    for (;;) {
        long at = in.tell();
        unsigned op = 0;
        if (!in.byte(op))
            return false;
        if (op < FNT_DEF1 || op > FNT_DEF4)
            return in.seek(at);
        sel_font_def def;
        if (!in.unsigned_n(static_cast<int>(op - FNT_DEF1 + 1), def.number) || !read_font_def_body(in, def))
            return false;
        sel_font_defs.push_back(std::move(def));
    }
}

void reset_writer_state(print_info &job) {
    sel_font_defs.clear();
    sel_headers.clear();
    sel_papersize.reset();
    for (string_stack *s : {&sel_color_stack, &sel_anchor_stack, &sel_saved_color_stack, &sel_saved_anchor_stack,
                            &job.referenced_files})
        string_stack_clear(*s);
}

// Copies the bop and its counts and links it to the previous written page.
bool write_bop(dvi_reader &in, dvi_output &out, long &previous_bop) {
    unsigned op = 0;
    long bop_at = out.offset();
    if (!in.byte(op) || op != BOP || !in.seek(in.tell() - 1) || !copy_bytes(in, out, BOP_COUNTS_LEN) ||
        !in.skip(4))
        return false;
    out.number(static_cast<uint32_t>(static_cast<int32_t>(previous_bop)), 4);
    previous_bop = bop_at;
    return true;
}

// The new postamble from the input's, which the reader stands at.
bool write_postamble(dvi_reader &in, dvi_output &out, long last_bop, int pages_written) {
    unsigned op = 0;
    if (!in.byte(op) || op != POST || !in.skip(4))
        return false;
    long new_post = out.offset();
    out.byte(POST);
    out.number(static_cast<uint32_t>(static_cast<int32_t>(last_bop)), 4);
    if (!copy_bytes(in, out, 22) || !in.skip(2))
        return false;
    out.number(static_cast<uint32_t>(pages_written), 2);
    for (;;) {
        if (!in.byte(op))
            return false;
        if (op < FNT_DEF1 || op > FNT_DEF4)
            break;
        sel_font_def def;
        if (!in.unsigned_n(static_cast<int>(op - FNT_DEF1 + 1), def.number) || !read_font_def_body(in, def))
            return false;
        sel_font_def *f = find_font_def(def.number);
        if (f != nullptr && f->used) {
            write_fntdef(out, *f);
            f->used = false; // listed once even where the input repeats it
        }
    }
    out.byte(op);
    if (!in.skip(4))
        return false;
    out.number(static_cast<uint32_t>(new_post), 4);
    if (!copy_bytes(in, out, 5))
        return false;
    while (out.offset() % 4 != 0)
        out.byte(TRAILER);
    return true;
}

void fail(print_info &job, int code) {
    if (job.dvi_error == 0)
        job.dvi_error = code;
}

} // namespace

bool page_in_range(const print_info *job, int page) { return job->from <= page && page <= job->to; }

bool page_is_marked(const print_info *, int page) { return pageinfo_is_marked(page); }

std::string dvi_writer_error_text(const print_info &job) {
    if (job.dvi_errno != 0)
        return std::strerror(job.dvi_errno);
    return get_dvi_error(job.dvi_error);
}

void select_pages(print_info &job) {
    FILE *in_fp = job.finfo != nullptr ? job.finfo->dvi_in.fp : nullptr;
    FILE *out_fp = job.finfo != nullptr ? job.finfo->dvi_tmp.fp : nullptr;
    pemu_assert(in_fp != NULL, "input file mustn't be NULL in select_pages()!");
    pemu_assert(out_fp != NULL, "output file mustn't be NULL in select_pages()!");
    job.dvi_error = 0;
    job.dvi_errno = 0;
    reset_writer_state(job);

    dvi_reader in(in_fp);
    dvi_output out(out_fp);
    long first_page = total_pages > 0 ? pageinfo_get_offset(0) : in.tell();
    if (!read_postamble_fonts(in) || !in.seek(0) || !copy_bytes(in, out, first_page)) {
        fail(job, DVI_CORRUPTED);
        sel_font_defs.clear();
        return;
    }

    long previous_bop = -1;
    int pages_written = 0;
    for (int i = 0; i < total_pages; ++i) {
        size_t headers_before = sel_headers.size();
        scan_page_specials(in_fp, i, true, page_special_callback, nullptr);
        if (job.selector != nullptr && !job.selector(&job, i))
            continue;
        scan_page_specials(in_fp, i, false, psfile_callback, &job);
        if (!in.seek(pageinfo_get_offset(i)) || !write_bop(in, out, previous_bop)) {
            fail(job, DVI_PAGE_NO_BOP);
            break;
        }
        write_headers(out, headers_before);
        dump_open_stacks(out);
        copy_page(in, out);
        ++pages_written;
    }

    dvi_header h;
    dvi_error_code err = DVI_OK;
    if (job.dvi_error == 0 && !find_postamble(in_fp, h, &err))
        fail(job, err);
    if (job.dvi_error == 0) {
        dvi_reader post(in_fp);
        if (!write_postamble(post, out, previous_bop, pages_written))
            fail(job, DVI_CORRUPTED);
        else
            out.flush();
    }
    sel_font_defs.clear();
    if (out.error() != 0) {
        job.dvi_errno = out.error();
        fail(job, DVI_UNKNOWN_ERROR);
    }
}
