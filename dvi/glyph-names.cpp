// Glyph names to code points.
#include "dvi/glyph-names.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/messages.h"

namespace {

// Finds a code point for a glyph name by trying, in this order, the cjkXXYY form, the sorted
// table, the part before the first dot and the uniXXXX form; 0 means that none fits. cjk2unicode
// handles the first form with one iconv converter, opened when first needed and kept in
// cjk_converter. A failed open is remembered in cjk_open_failed, so it is reported once and not
// tried again. cjk_iconv_close is hooked into exit_procs only after a successful open.
uint32_t table_lookup(const char *name) {
    size_t lo = 0, hi = glyph_name_table_size;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = std::strcmp(glyph_name_table[mid].name, name);
        if (c == 0)
            return glyph_name_table[mid].code;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of exactly four hexadecimal digits, or -1.
long four_hex(const char *s) {
    // The closing zero byte is no hex digit, so a shorter string ends the loop before anything
    // past it is read.
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hex_digit(s[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return s[4] == '\0' ? v : -1;
}

iconv_t cjk_converter = reinterpret_cast<iconv_t>(-1);
bool cjk_open_failed = false;

} // namespace

uint32_t glyph_name_to_unicode(const char *name) {
    if (std::strncmp(name, "cjk", 3) == 0) {
        long v = four_hex(name + 3);
        if (v >= 0)
            return cjk2unicode(static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xff));
    }
    if (uint32_t code = table_lookup(name))
        return code;
    // The glyph list's rules for names it does not hold: a variant suffix
    // after the first "." (quotedblleft.cm), and uniXXXX.
    const char *dot = std::strchr(name, '.');
    // A leading dot is kept, so .notdef is not cut down to an empty name. The base has no dot
    // left, so the recursion goes one level deep.
    if (dot != nullptr && dot != name) {
        std::string base(name, static_cast<size_t>(dot - name));
        return glyph_name_to_unicode(base.c_str());
    }
    if (std::strncmp(name, "uni", 3) == 0) {
        long v = four_hex(name + 3);
        // Surrogates name no character.
        if (v >= 0 && (v < 0xD800 || v > 0xDFFF))
            return static_cast<uint32_t>(v);
    }
    return 0;
}

uint32_t cjk2unicode(unsigned char first, unsigned char second) {
    if (cjk_open_failed)
        return 0;
    if (cjk_converter == reinterpret_cast<iconv_t>(-1)) {
        cjk_converter = iconv_open("UCS-4LE", "GB18030");
        if (cjk_converter == reinterpret_cast<iconv_t>(-1)) {
            cjk_open_failed = true;
            pemu_error("cjk2unicode: iconv_open() failed: %s", std::strerror(errno));
            return 0;
        }
        exit_procs.close_cjk_converter = cjk_iconv_close;
    }
    char in[2] = {static_cast<char>(first), static_cast<char>(second)};
    unsigned char out[4] = {};
    char *in_p = in, *out_p = reinterpret_cast<char *>(out);
    size_t in_left = sizeof in, out_left = sizeof out;
    // Puts the converter back in its initial state, whatever the call before left behind.
    iconv(cjk_converter, nullptr, nullptr, nullptr, nullptr);
    // Exactly one character must come out: the bytes 41 42 are two, the second finds out full, and
    // the result is 0.
    if (iconv(cjk_converter, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || out_left != 0) {
        pemu_error("cjk2unicode: can't convert GBK to unicode: %s", std::strerror(errno));
        return 0;
    }
    // UCS-4LE fixes the byte order whatever the host's is: 2D 4E 00 00 gives 0x4E2D.
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
           static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

void cjk_iconv_close() {
    if (cjk_converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(cjk_converter);
    cjk_converter = reinterpret_cast<iconv_t>(-1);
}
