// Opening, checking and indexing DVI files.
#include "dvi/dvi-init.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "dvi/fonts.h"
#include "dvi/page-index.h"
#include "services/special.h"
#include "frame/globals.h"
#include "frame/messages.h"
#include "frame/resources.h"

double dimconv = 0;
double tpic_conv = 0;
uint32_t dvi_mag = 1000;

namespace {

const char *const dvi_err_list[] = {
    "No Error",
    "Wrong version of DVI output for this program",
    "DVI file corrupted",
    "Not a DVI file",
    "Postamble doesn't begin with POST",
    "Postamble doesn't match preamble",
    "Non-fntdef command found in postamble",
    "Not all pixel files were found",
    "Page description doesn't begin with BOP",
    "File has zero size",
    "No such file",
    "Is a directory",
    "An unknown error occurred",
};

FILE *m_dvi_fp = nullptr;
uint32_t pre_num = 0, pre_den = 0, pre_mag = 0;
long last_page_offset = 0;
int paper_w = 0, paper_h = 0;
int doc_w = 0, doc_h = 0;
std::string dvi_property;

bool read_uint(FILE *fp, int n, uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        int c = std::getc(fp);
        if (c == EOF)
            return false;
        v = (v << 8) | static_cast<uint32_t>(c);
    }
    *out = v;
    return true;
}

bool read_int(FILE *fp, int n, int32_t *out) {
    uint32_t v = 0;
    if (!read_uint(fp, n, &v))
        return false;
    if (n < 4 && (v & (1u << (8 * n - 1))))
        v |= ~((1u << (8 * n)) - 1);
    *out = static_cast<int32_t>(v);
    return true;
}

bool skip(FILE *fp, long n) { return std::fseek(fp, n, SEEK_CUR) == 0; }

} // namespace

const char *get_dvi_error(int code) {
    pemu_assert(code >= 0 && code < static_cast<int>(sizeof dvi_err_list / sizeof dvi_err_list[0]),
                "Flag out of range");
    return dvi_err_list[code];
}

bool process_preamble(FILE *fp, dvi_error_code *err) {
    uint32_t op = 0, id = 0, k = 0;
    if (!read_uint(fp, 1, &op) || op != 247) {
        *err = DVI_NOT_A_DVI;
        return false;
    }
    if (!read_uint(fp, 1, &id) || id != 2) {
        *err = DVI_WRONG_VERSION;
        return false;
    }
    if (!read_uint(fp, 4, &pre_num) || !read_uint(fp, 4, &pre_den) || !read_uint(fp, 4, &pre_mag) ||
        !read_uint(fp, 1, &k) || !skip(fp, k)) {
        *err = DVI_CORRUPTED;
        return false;
    }
    if (pre_num == 0 || pre_den == 0 || pre_mag == 0) {
        *err = DVI_CORRUPTED;
        return false;
    }
    dvi_mag = pre_mag;
    dimconv = pre_num * (pre_mag / (pre_den * 1000.0)) * (resource.pixels_per_inch * 65536.0) / 254000.0;
    tpic_conv = resource.pixels_per_inch * pre_mag / 1000000.0;
    return true;
}

bool find_postamble(FILE *fp, dvi_error_code *err) {
    if (std::fseek(fp, 0, SEEK_END) != 0) {
        *err = DVI_CORRUPTED;
        return false;
    }
    long pos = std::ftell(fp);
    int trailing = 0;
    int c = 0;
    while (pos > 0) {
        std::fseek(fp, --pos, SEEK_SET);
        c = std::getc(fp);
        if (c != 223)
            break;
        ++trailing;
    }
    if (trailing < 4 || c != 2 || pos < 5) {
        *err = DVI_CORRUPTED;
        return false;
    }
    uint32_t post = 0;
    std::fseek(fp, pos - 4, SEEK_SET);
    if (!read_uint(fp, 4, &post) || std::fseek(fp, static_cast<long>(post), SEEK_SET) != 0) {
        *err = DVI_CORRUPTED;
        return false;
    }
    return true;
}

bool read_postamble(FILE *fp, dvi_error_code *err, bool load_fonts) {
    forget_document_fonts();
    uint32_t op = 0, num = 0, den = 0, mag = 0, l = 0, u = 0, pages = 0, ptr = 0, stack = 0;
    if (!read_uint(fp, 1, &op) || op != 248) {
        *err = DVI_POSTAMBLE_NO_POST;
        return false;
    }
    if (!read_uint(fp, 4, &ptr) || !read_uint(fp, 4, &num) || !read_uint(fp, 4, &den) || !read_uint(fp, 4, &mag) ||
        !read_uint(fp, 4, &l) || !read_uint(fp, 4, &u) || !read_uint(fp, 2, &stack) || !read_uint(fp, 2, &pages)) {
        *err = DVI_CORRUPTED;
        return false;
    }
    if (num != pre_num || den != pre_den || mag != pre_mag) {
        *err = DVI_POSTAMBLE_NO_MATCH;
        return false;
    }
    last_page_offset = static_cast<long>(ptr);
    total_pages = static_cast<int>(pages);
    doc_w = static_cast<int>(u * dimconv / 65536.0) + 2 * resource.pixels_per_inch;
    doc_h = static_cast<int>(l * dimconv / 65536.0) + 2 * resource.pixels_per_inch;
    for (;;) {
        uint32_t cmd = 0;
        if (!read_uint(fp, 1, &cmd)) {
            *err = DVI_CORRUPTED;
            return false;
        }
        if (cmd == 249)
            break;
        if (cmd == 138)
            continue;
        if (cmd < 243 || cmd > 246) {
            *err = DVI_POSTAMBLE_NON_FNTDEF;
            return false;
        }
        bool not_found = false;
        font *f = define_font(load_fonts, fp, cmd, nullptr, dvi_fnum_table, DVI_FNUM_TABLE_LEN, &dvi_fnum_list,
                              &not_found);
        if (!load_fonts)
            return !std::feof(fp);
        if (f == nullptr) {
            *err = std::feof(fp) ? DVI_CORRUPTED : DVI_UNKNOWN_ERROR;
            return false;
        }
    }
    delete_unused_fonts();
    return true;
}

bool prepare_pages(dvi_error_code *err) {
    FILE *fp = globals.dvi_file.bak_fp;
    if (total_pages <= 0) {
        *err = DVI_CORRUPTED;
        return false;
    }
    pageinfo_allocate(total_pages + 1);
    int w = doc_w > paper_w ? doc_w : paper_w;
    int h = doc_h > paper_h ? doc_h : paper_h;
    for (int i = 0; i <= total_pages; ++i) {
        pageinfo_set_page_width(i, paper_w);
        pageinfo_set_page_height(i, paper_h);
        pageinfo_set_window_width(i, w);
        pageinfo_set_window_height(i, h);
    }
    long offset = last_page_offset;
    for (int i = total_pages - 1; i >= 0; --i) {
        uint32_t op = 0;
        int32_t count0 = 0, prev = 0;
        if (offset < 0 || std::fseek(fp, offset, SEEK_SET) != 0 || !read_uint(fp, 1, &op) || op != 139) {
            *err = DVI_PAGE_NO_BOP;
            return false;
        }
        if (!read_int(fp, 4, &count0) || !skip(fp, 36) || !read_int(fp, 4, &prev)) {
            *err = DVI_CORRUPTED;
            return false;
        }
        pageinfo_set_offset(i, offset);
        pageinfo_set_number(i, count0);
        offset = prev;
    }
    return true;
}

bool internal_init_dvi(dvi_error_code *err, bool load_fonts) {
    FILE *fp = globals.dvi_file.bak_fp;
    std::rewind(fp);
    if (!process_preamble(fp, err) || !find_postamble(fp, err) || !read_postamble(fp, err, load_fonts) ||
        !prepare_pages(err))
        return false;
    if (current_page >= total_pages)
        current_page = total_pages - 1;
    if (current_page < 0)
        current_page = 0;
    init_prescan();
    return true;
}

bool file_exists_p(const char *path, dvi_error_code *err) {
    struct stat st;
    if (stat(path, &st) != 0) {
        *err = DVI_NO_SUCH_FILE;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *err = DVI_IS_DIRECTORY;
        return false;
    }
    if (st.st_size == 0) {
        *err = DVI_EMPTY_FILE;
        return false;
    }
    close_dvi_file();
    m_dvi_fp = std::fopen(path, "rb");
    if (m_dvi_fp == nullptr) {
        *err = DVI_UNKNOWN_ERROR;
        return false;
    }
    globals.dvi_file.time = static_cast<long>(st.st_mtime);
    return true;
}

bool internal_open_dvi(const char *path, dvi_error_code *err, bool load_fonts) {
    if (!file_exists_p(path, err))
        return false;
    globals.dvi_file.bak_fp = m_dvi_fp;
    if (!internal_init_dvi(err, load_fonts)) {
        globals.dvi_file.bak_fp = nullptr;
        return false;
    }
    return true;
}

bool load_dvi_file(bool load_fonts, dvi_error_code *err) {
    return internal_open_dvi(globals.dvi_name.c_str(), err, load_fonts);
}

bool dvi_file_changed() {
    struct stat st;
    if (globals.dvi_file.bak_fp == nullptr)
        return false;
    if (stat(globals.dvi_name.c_str(), &st) != 0 || static_cast<long>(st.st_mtime) != globals.dvi_file.time) {
        globals.ev.flags |= EV_RELOAD;
        return true;
    }
    return false;
}

std::string find_dvi_file(const char *filename, bool *tried_dvi_ext, bool) {
    *tried_dvi_ext = false;
    std::string name = filename;
    struct stat st;
    if (stat(name.c_str(), &st) == 0)
        return name;
    size_t len = name.size();
    if (len < 4 || name.compare(len - 4, 4, ".dvi") != 0) {
        *tried_dvi_ext = true;
        std::string with_ext = name + ".dvi";
        if (stat(with_ext.c_str(), &st) == 0)
            return with_ext;
    }
    pemu_fatal("Could not open `%s': %s.", filename, std::strerror(ENOENT));
}

bool set_paper_type(const char *arg) {
    if (arg == nullptr)
        return false;
    if (*arg == '+')
        ++arg;
    if (std::strlen(arg) > 20)
        return false;
    std::string text = arg;
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const char **types = get_paper_types();
    for (size_t i = 0; i + 1 < get_paper_types_count(); i += 2)
        if (*types[i] != '\0' && text == types[i]) {
            text = types[i + 1];
            break;
        }
    size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    // The unit at the end serves both numbers: the width is read from the
    // whole text, whose number ends at the "x".
    paper_w = dimen_to_pixels(text.c_str(), false);
    paper_h = dimen_to_pixels(text.c_str() + x + 1, false);
    return paper_w != 0 && paper_h != 0;
}

void init_page() {
    int s = current_win.shrinkfactor;
    globals.page.w = (globals.page.unshrunk_w + s - 1) / s + 2;
    globals.page.h = (globals.page.unshrunk_h + s - 1) / s + 2;
}

void set_dvi_property() { dvi_property = globals.dvi_name; }
const std::string &get_dvi_property() { return dvi_property; }

void close_dvi_file() {
    if (m_dvi_fp != nullptr) {
        std::fclose(m_dvi_fp);
        if (globals.dvi_file.bak_fp == m_dvi_fp)
            globals.dvi_file.bak_fp = nullptr;
        m_dvi_fp = nullptr;
    }
}

const char *get_temp_dvi_name() { return nullptr; }
void remove_temp_dvi() {}
