// dvips font map lines.
#include "dvi/map-line.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Words of a map line end at any byte from 1 to 32.
bool word_end(unsigned char c) { return c <= 32; }

// kpathsea's idea of a suffix: what follows the last dot of the last
// path component.
const char *suffix_of(const std::string &name) {
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "fonts.d/cmr10" has no suffix.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    // The result points into name, so it is valid only while that string lives unchanged.
    return name.c_str() + dot + 1;
}

// A single-precision number as "%f" reads it; false for none, and for one
// that is not finite.
bool read_float(const std::string &word, float *out) {
    const char *start = word.c_str();
    char *end = nullptr;
    float v = std::strtof(start, &end);
    // Text after the number is ignored, so "0.5x" reads as 0.5; a number too large for a float
    // comes back infinite and is refused.
    if (end == start || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool fits_int(double v) {
    // Callers pass whole numbers, so the open bounds -2147483649 and 2147483648, both exact in a
    // double, admit just the range of int.
    return v > static_cast<double>(std::numeric_limits<int>::min()) - 1 &&
           v < static_cast<double>(std::numeric_limits<int>::max()) + 1;
}

} // namespace

bool map_comment_line(const char *line) {
    unsigned char c = static_cast<unsigned char>(line[0]);
    // The terminating zero is below 32 too, which covers the empty line; a leading blank (32) does
    // not make a comment.
    return c < 32 || c == '*' || c == '#' || c == ';' || c == '%';
}

// One pass over the line: what a word starts with decides its field, and the parts may come in any
// order. The fields found are filled in even when the result is false for want of a name.
bool parse_map_line(const char *line, map_line *out) {
    *out = map_line{};
    if (map_comment_line(line))
        return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    bool have_ps = false;
    while (*p != '\0') {
        if (word_end(*p)) {
            ++p;
            continue;
        }
        if (*p == '"') {
            const unsigned char *start = ++p;
            // Without a closing quote the part runs to the end of the line, and p must stay on the
            // terminator.
            while (*p != '\0' && *p != '"')
                ++p;
            std::string part(reinterpret_cast<const char *>(start), static_cast<size_t>(p - start));
            if (*p == '"')
                ++p;
            // An empty quoted part counts as well: "" followed by "x" gives a blank and x.
            if (have_ps)
                out->ps_text += ' ';
            out->ps_text += part;
            have_ps = true;
            if (out->ps_text.size() > MAP_PS_TEXT_MAX)
                out->ps_text.resize(MAP_PS_TEXT_MAX);
            continue;
        }
        if (*p == '<') {
            ++p;
            bool encoding = false;
            if (*p == '<')
                ++p;
            else if (*p == '[') {
                encoding = true;
                ++p;
            }
            while (*p == ' ' || *p == '\t')
                ++p;
            const unsigned char *start = p;
            // The terminating zero is a word end, so this stops at the end of the line.
            while (!word_end(*p))
                ++p;
            std::string name(reinterpret_cast<const char *>(start), static_cast<size_t>(p - start));
            if (name.empty())
                continue;
            const char *suffix = suffix_of(name);
            // "<[" marks an encoding whatever the suffix; the suffix test is case-sensitive. A
            // later file of the same kind replaces an earlier one.
            if (encoding || (suffix != nullptr && std::strcmp(suffix, "enc") == 0))
                out->enc_file = name;
            else
                out->font_file = name;
            continue;
        }
        const unsigned char *start = p;
        while (!word_end(*p))
            ++p;
        // Only the first bare word names the TeX font; later ones are passed over.
        if (out->tex_name.empty())
            out->tex_name.assign(reinterpret_cast<const char *>(start), static_cast<size_t>(p - start));
    }
    return !out->tex_name.empty();
}

void map_extend_slant(const std::string &ps_text, int *extend, int *slant) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < ps_text.size()) {
        if (ps_text[i] == ' ' || ps_text[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = ps_text.find_first_of(" \t", i);
        if (end == std::string::npos)
            end = ps_text.size();
        words.push_back(ps_text.substr(i, end - i));
        i = end;
    }
    // Starts at 1 because an instruction takes the word before it.
    for (size_t k = 1; k < words.size(); ++k) {
        bool is_extend = words[k] == "ExtendFont", is_slant = words[k] == "SlantFont";
        // Extensions below 10 are factors, others already thousandths: 0.85 and 850 both give 850.
        // Truncation shows the float's error: a slant of 0.167 is held slightly low and gives
        // 1669.
        float v;
        if ((!is_extend && !is_slant) || !read_float(words[k - 1], &v))
            continue;
        // The product is formed from the single-precision value as read.
        double product = is_slant ? std::trunc(static_cast<double>(v) * 10000.0)
                         : v < 10 ? std::trunc(static_cast<double>(v) * 1000.0)
                                  : std::trunc(static_cast<double>(v));
        // Converting a double outside int's range is undefined, so such a value leaves the earlier
        // result standing.
        if (!fits_int(product))
            continue;
        *(is_slant ? slant : extend) = static_cast<int>(product);
    }
}
