// Unicode conversions and character rules for the page text.
#include "base/unicode.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "base/messages.h"

namespace {

// One rule covers a whole run of capitals. Step 2 serves blocks where capitals and small letters
// alternate: in 0x0100..0x012E with delta 1, 0x0102 gives 0x0103, while 0x0103 lies at an odd
// distance from first and is left alone.
struct case_range {
    uint32_t first, last, step; // code points first..last, every step-th
    int32_t delta;              // lower case = code + delta
};

// Every code point not listed is its own lower case.
constexpr case_range lower_cases[] = {
    {0x0041, 0x005A, 1, 0x20},     {0x00C0, 0x00D6, 1, 0x20},     {0x00D8, 0x00DE, 1, 0x20},
    {0x0100, 0x012E, 2, 1},        {0x0132, 0x0136, 2, 1},        {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1},        {0x0178, 0x0178, 1, 0xFF - 0x178}, {0x0179, 0x017D, 2, 1},
    {0x01A0, 0x01A0, 1, 1},        {0x01AF, 0x01AF, 1, 1},        {0x01E6, 0x01E6, 1, 1},
    {0x01FA, 0x01FE, 2, 1},        {0x0218, 0x0218, 1, 1},        {0x0386, 0x0386, 1, 0x3AC - 0x386},
    {0x0388, 0x038A, 1, 0x25},     {0x038C, 0x038C, 1, 0x3CC - 0x38C}, {0x038E, 0x038F, 1, 0x3F},
    {0x0391, 0x0393, 1, 0x20},     {0x0395, 0x039B, 1, 0x20},     {0x039C, 0x039C, 1, 0xB5 - 0x39C},
    {0x039D, 0x03A1, 1, 0x20},     {0x03A3, 0x03A8, 1, 0x20},     {0x03AA, 0x03AB, 1, 0x20},
    {0x1E80, 0x1E84, 2, 1},        {0x1EF2, 0x1EF2, 1, 1},        {0x2126, 0x2126, 1, 0x3C9 - 0x2126},
    {0x2206, 0x2206, 1, 0x3B4 - 0x2206}, {0xF6BF, 0xF6BF, 1, 1},  {0xF6C9, 0xF6C9, 1, 0xB4 - 0xF6C9},
    {0xF6CA, 0xF6CA, 1, 0x2C7 - 0xF6CA}, {0xF6CB, 0xF6CB, 1, 0xA8 - 0xF6CB}, {0xF6CC, 0xF6CD, 1, 0xF6D7 - 0xF6CC},
    {0xF6CE, 0xF6CE, 1, 0x60 - 0xF6CE}, {0xF6CF, 0xF6CF, 1, 0x2DD - 0xF6CF}, {0xF6D0, 0xF6D0, 1, 0xAF - 0xF6D0},
    {0xF6D1, 0xF6D1, 1, 0xF6D4 - 0xF6D1}, {0xF6D2, 0xF6D3, 1, 0xF6D5 - 0xF6D2},
};

// An accent and the letters it combines with, with their results in order.
struct accent_row {
    // The accent's own code point, as a glyph standing by itself in the text.
    uint32_t accent;
    const char *letters;
    // Parallel to letters: the result for letters[i] is results[i], so both must be edited
    // together. The longest row has 26 letters; unused places are zero, which also means "no
    // combination".
    uint32_t results[27];
};

// The second row must remain the one for 0x00B8, because get_accented_glyph picks it by its index.
// Some accents have two rows with the same results, one for the ASCII character and one for the
// separate accent, such as '^' and 0x02C6.
constexpr accent_row accents_before[] = {
    {'/', "LOlo", {0x0141, 0x00D8, 0x0142, 0x00F8}},
    {0x00B8, "CScs", {0x00C7, 0x015E, 0x00E7, 0x015F}},
    {'^', "AEGHIJOUaeghijou",
     {0x00C2, 0x00CA, 0x011C, 0x0124, 0x00CE, 0x0134, 0x00D4, 0x00DB, 0x00E2, 0x00EA, 0x011D, 0x0125, 0x00EE, 0x0135,
      0x00F4, 0x00FB}},
    {0x02C6, "AEGHIJOUaeghijou",
     {0x00C2, 0x00CA, 0x011C, 0x0124, 0x00CE, 0x0134, 0x00D4, 0x00DB, 0x00E2, 0x00EA, 0x011D, 0x0125, 0x00EE, 0x0135,
      0x00F4, 0x00FB}},
    {'`', "AEIOUWYaeiouwy",
     {0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 0x1E80, 0x1EF2, 0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9, 0x1E81, 0x1EF3}},
    {'~', "AINOUainou", {0x00C3, 0x0128, 0x00D1, 0x00D5, 0x0168, 0x00E3, 0x0129, 0x00F1, 0x00F5, 0x0169}},
    {0x02DC, "AINOUainou", {0x00C3, 0x0128, 0x00D1, 0x00D5, 0x0168, 0x00E3, 0x0129, 0x00F1, 0x00F5, 0x0169}},
    {0x00A8, "AEIOUWaeiouwy",
     {0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 0x1E84, 0x00E4, 0x00EB, 0x00EF, 0x00F6, 0x00FC, 0x1E85, 0x00FF}},
    {0x00AF, "AEIOUaeiou", {0x0100, 0x0112, 0x012A, 0x014C, 0x016A, 0x0101, 0x0113, 0x012B, 0x014D, 0x016B}},
    {0x00B4, "ACEILNORSUWYZaceilnorsuwyz",
     {0x00C1, 0x0106, 0x00C9, 0x00CD, 0x0139, 0x0143, 0x00D3, 0x0154, 0x015A, 0x00DA, 0x1E82, 0x00DD, 0x0179, 0x00E1,
      0x0107, 0x00E9, 0x00ED, 0x013A, 0x0144, 0x00F3, 0x0155, 0x015B, 0x00FA, 0x1E83, 0x00FD, 0x017A}},
    {0x02C7, "CDEGLNRSTZcdeglnrstz",
     {0x010C, 0x010E, 0x011A, 0x01E6, 0x013D, 0x0147, 0x0158, 0x0160, 0x0164, 0x017D, 0x010D, 0x010F, 0x011B, 0x01E7,
      0x013E, 0x0148, 0x0159, 0x0161, 0x0165, 0x017E}},
    {0x02D8, "AEGIOUaegiou",
     {0x0102, 0x0114, 0x011E, 0x012C, 0x014E, 0x016C, 0x0103, 0x0115, 0x011F, 0x012D, 0x014F, 0x016D}},
    {0x02DA, "AUau", {0x00C5, 0x016E, 0x00E5, 0x016F}},
    {0x02DB, "AEIUaeiu", {0x0104, 0x0118, 0x012E, 0x0172, 0x0105, 0x0119, 0x012F, 0x0173}},
    {0x02DD, "OUou", {0x0150, 0x0170, 0x0151, 0x0171}},
};

// The row of each accent, by its code point; -1: none.
constexpr uint32_t accent_codes_end = 0x2DE;
// Built at compile time, so that looking up an accent costs one array access. An accent at or
// above accent_codes_end would index past the array and stop the compilation; raise the bound when
// adding one. Row numbers must fit int8_t.
constexpr auto accent_rows = [] {
    std::array<int8_t, accent_codes_end> rows{};
    rows.fill(-1);
    for (size_t i = std::size(accents_before); i-- > 0;) // the first row of an accent holds
        rows[accents_before[i].accent] = static_cast<int8_t>(i);
    return rows;
}();

// The precomposed character for a letter in this row, or 0 when the two do not combine. With the
// row of '/', the letter 'l' is found at index 2 and gives 0x0142.
uint32_t combine(const accent_row &row, uint32_t letter) {
    // strchr narrows its argument to a char, so a larger code could match by its low byte: 0x0141
    // would be taken for 'A' (0x41).
    if (letter > 0x7F)
        return 0;
    const char *at = std::strchr(row.letters, static_cast<int>(letter));
    // Zero needs its own test because strchr finds the terminating zero of letters, too.
    return letter != 0 && at != nullptr ? row.results[at - row.letters] : 0;
}

struct replacement {
    uint32_t code;
    const char *text;
};

// Besides true ligatures, this holds dashes, quotation marks and angle brackets, spelled with the
// ASCII characters that stand for them: 0x2014 becomes three hyphens.
constexpr replacement ligatures[] = {
    {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},   {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB06, "st"},
    {0x0133, "ij"}, {0x2013, "--"}, {0x2014, "---"},  {0x2039, "<"},   {0x2329, "<"},   {0x203A, ">"},
    {0x232A, ">"},  {0x2018, "`"},  {0x2019, "'"},    {0x201C, "``"},  {0x201D, "''"},  {0x2026, "..."},
    {0x10FF28, "{"}, {0x10FF29, "}"},
};

// The bullet turns into the single Latin-1 byte 0xB7, not into UTF-8, which suits the one-byte
// output of str_utf8_to_ascii.
constexpr replacement searchchars[] = {{0x2212, "-"}, {0x2022, "\xB7"}};

// Linear search, null when the code has no entry. Because of the early return, an ASCII code added
// to a table would never be found.
const char *find_replacement(const replacement *table, size_t n, uint32_t code) {
    if (code < 0x80) // no table replaces an ASCII character
        return nullptr;
    for (size_t i = 0; i < n; ++i)
        if (table[i].code == code)
            return table[i].text;
    return nullptr;
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

} // namespace

uint32_t ucs4_lowercase(uint32_t code) {
    // Most text is ASCII: the table starts with its capitals.
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? code + 0x20 : code;
    // The distance from first, not the code itself, is tested against step, so a range may start
    // at an odd or an even code. The sum is formed in 64 signed bits because delta can be
    // negative, as for 0x0178, which goes down to 0xFF.
    for (const case_range &r : lower_cases)
        if (code >= r.first && code <= r.last && (code - r.first) % r.step == 0)
            return static_cast<uint32_t>(static_cast<int64_t>(code) + r.delta);
    return code;
}

// Writes one to six bytes and no terminating zero, so out needs room for six. The five- and
// six-byte forms carry values up to 0x7FFFFFFF, beyond the Unicode range; utf8_to_ucs4 reads them
// back.
void ucs4_to_utf8(uint32_t code, char *out, size_t *len, bool lower) {
    if (lower)
        code = ucs4_lowercase(code);
    auto *o = reinterpret_cast<unsigned char *>(out);
    size_t n;
    if (code <= 0x7F) {
        o[0] = static_cast<unsigned char>(code);
        *len = 1;
        return;
    }
    unsigned char lead;
    if (code <= 0x7FF)
        n = 2, lead = 0xC0;
    else if (code <= 0xFFFF)
        n = 3, lead = 0xE0;
    else if (code <= 0x1FFFFF)
        n = 4, lead = 0xF0;
    else if (code <= 0x3FFFFFF)
        n = 5, lead = 0xF8;
    else
        n = 6, lead = 0xFC;
    // Filled from the last byte to the front, six bits at a time; what is left of code then fits
    // beside the lead bits. For 0xE9, the last byte is 0x80 | 0x29 = 0xA9, the rest is 3, and the
    // lead becomes 0xC3.
    for (size_t i = n - 1; i > 0; --i) {
        o[i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    o[0] = static_cast<unsigned char>(lead | code);
    *len = n;
}

// Returns the number of bytes read, or -1 for a malformed or cut-off sequence, in which case *code
// is not written. At most avail bytes are looked at, so the text needs no terminating zero.
int utf8_to_ucs4(const char *text, uint32_t *code, size_t avail) {
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    if (avail == 0)
        return -1;
    unsigned char c = t[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    int n;
    uint32_t v;
    // Bytes 0x80 to 0xBF can only continue a sequence, 0xC0 and 0xC1 could only begin an overlong
    // one, and 0xFE and 0xFF begin none.
    if (c < 0xC2 || c > 0xFD)
        return -1;
    if (c < 0xE0)
        n = 2, v = c & 0x1F;
    else if (c < 0xF0)
        n = 3, v = c & 0x0F;
    else if (c < 0xF8)
        n = 4, v = c & 0x07;
    else if (c < 0xFC)
        n = 5, v = c & 0x03;
    else
        n = 6, v = c & 0x01;
    // Must come before the checks below, which read t[1] and the bytes after it.
    if (avail < static_cast<size_t>(n))
        return -1;
    // Overlong forms: the shortest form of the value would be shorter.
    static const unsigned char least_second[] = {0, 0, 0x80, 0xA0, 0x90, 0x88, 0x84};
    // Only these leads can start an overlong form of three or more bytes. E0 9F BF would give
    // 0x7FF, which fits in two bytes, so after E0 the second byte must be at least 0xA0.
    if ((c == 0xE0 || c == 0xF0 || c == 0xF8 || c == 0xFC) && t[1] < least_second[n])
        return -1;
    for (int i = 1; i < n; ++i) {
        if (!continuation(t[i]))
            return -1;
        // Each further byte adds six bits: E2 88 92 goes from 2 to 0x88 to 0x2212.
        v = (v << 6) | (t[i] & 0x3F);
    }
    *code = v;
    return n;
}

// Works on a separate string because a character's length can change: 0x2126 takes three bytes,
// its lower case 0x3C9 only two. The text is replaced after the last character has been converted,
// so on an error it keeps its old content.
bool utf8_lowercase(std::string &text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t code = 0;
        int n = utf8_to_ucs4(text.data() + i, &code, text.size() - i);
        if (n < 0) {
            pemu_error("Error in utf8_lowercase: Illegal UTF-8 sequence");
            return false;
        }
        char buf[6];
        size_t len = 0;
        ucs4_to_utf8(code, buf, &len, true);
        out.append(buf, len);
        i += static_cast<size_t>(n);
    }
    text = std::move(out);
    return true;
}

// Latin-1 codes equal the first 256 Unicode code points, so the byte is encoded directly, giving
// one byte below 0x80 and two from there on.
void latin1_to_utf8_char(unsigned char c, char *out, size_t *len) { ucs4_to_utf8(c, out, len, false); }

// Returns the bytes written with the terminating zero counted, or -1 when capacity is too small.
// After -1, out may hold the start of the text without a terminator. A single 0xE9 needs a
// capacity of 3 and returns 3.
int str_latin1_to_utf8(const char *in, char *out, size_t capacity) {
    size_t pos = 0;
    for (const char *p = in; *p != '\0'; ++p) {
        char buf[6];
        size_t len = 0;
        latin1_to_utf8_char(static_cast<unsigned char>(*p), buf, &len);
        if (pos + len + 1 > capacity)
            return -1;
        std::memcpy(out + pos, buf, len);
        pos += len;
    }
    // Reached with too little room only for an empty text and a capacity of 0, as the loop keeps
    // one byte spare after each character.
    if (pos + 1 > capacity)
        return -1;
    out[pos] = '\0';
    return static_cast<int>(pos + 1);
}

// The result is one byte per character where possible, and may hold Latin-1 bytes above 0x7F
// despite the name. Codes beyond 0xFF are written as a backslash and at least four hexadecimal
// digits, so 0x3B1 becomes \03B1.
std::string str_utf8_to_ascii(const char *text) {
    std::string out;
    size_t avail = std::strlen(text);
    out.reserve(4 * avail + 1);
    const char *p = text;
    while (avail > 0) {
        uint32_t code = 0;
        int n = utf8_to_ucs4(p, &code, avail);
        if (n < 0) // not UTF-8: the byte as it is
            code = static_cast<unsigned char>(*p), n = 1;
        p += n;
        avail -= static_cast<size_t>(n);
        // Asked first, so that a minus sign or a bullet gets its one-byte substitute rather than
        // the hexadecimal form.
        if (const char *r = expand_searchchars(code)) {
            out += r;
        } else if (code <= 0xFF) {
            out += static_cast<char>(code);
        } else {
            // Enough for the backslash, the eight digits of the largest 32-bit code and the
            // terminating zero.
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\%.4lX", static_cast<unsigned long>(code));
            out += buf;
        }
    }
    return out;
}

// The two codes are given in the order in which they are set, and 0 means that they form no
// accented character. With 0x00B4 and 'e', the accent's row is found through accent_rows and gives
// 0xE9.
uint32_t get_accented_glyph(uint32_t first, uint32_t second) {
    // Called for every pair of overlapping glyphs: the trace's place is
    // found only when it is asked for.
    if (debugging(DBG_FIND))
        debug_line(DBG_FIND, "get_accented_glyph: %lu, %lu", static_cast<unsigned long>(first),
                   static_cast<unsigned long>(second));
    // A cedilla is set after its letter, every other accent before it.
    if ((first == 'C' || first == 'S' || first == 'c' || first == 's') && second == 0x00B8)
        return combine(accents_before[1], first);
    // The range test must come first, since accent_rows has no entries from accent_codes_end on. A
    // cedilla that precedes its letter finds its row this way as well.
    if (first >= accent_codes_end || accent_rows[first] < 0)
        return 0;
    return combine(accents_before[accent_rows[first]], second);
}

// Null means that the character has no spelling in the table and the caller keeps it as it is. The
// string belongs to the table and must not be freed.
const char *expand_ligature(uint32_t code) {
    const char *r = find_replacement(ligatures, sizeof ligatures / sizeof ligatures[0], code);
    if (r != nullptr)
        debug_line(DBG_FIND, "expand_ligature: 0x%X --> `%s'", code, r);
    return r;
}

const char *expand_searchchars(uint32_t code) {
    const char *r = find_replacement(searchchars, sizeof searchchars / sizeof searchchars[0], code);
    if (r != nullptr)
        debug_line(DBG_FIND, "expand_searchchars: 0x%X --> `%s'", code, r);
    return r;
}

// Accepts the ASCII hyphen and the soft hyphen; the minus sign 0x2212 is not one, though
// expand_searchchars turns it into "-".
bool is_hyphen(uint32_t code) { return code == 0x2D || code == 0xAD; }

bool is_ideograph(uint32_t code) {
    if (code < 0x3000) // most text
        return false;
    // Takes in some East Asian punctuation, such as the ideographic space and full stop at 0x3000
    // and 0x3002, along with the ideographs. Kana and Hangul syllables lie outside these ranges.
    return (code >= 0x3000 && code <= 0x3002) || code == 0xFF61 || code == 0xFF64 ||
           (code >= 0x3006 && code <= 0x3007) || (code >= 0x3021 && code <= 0x3029) ||
           (code >= 0x3038 && code <= 0x303A) || (code >= 0x3400 && code <= 0x4DB5) ||
           (code >= 0x4E00 && code <= 0x9FA5) || (code >= 0xF900 && code <= 0xFA2D) ||
           (code >= 0x20000 && code <= 0x2A6D6) || (code >= 0x2F800 && code <= 0x2FA1D);
}
