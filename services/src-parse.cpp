// The text of source specials and the editor command they start.
#include <climits>
#include <cstring>

#include "services/source-special.h"

namespace {

// Reads the line, column and file out of a source special, and builds the argument list that opens
// an editor there. src_parse updates a src_spec that the caller keeps from one special to the
// next, so omitted parts carry over. src_expand_editor_command asks plain_in_word before it puts a
// path inside a larger word.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from *p, saturating at INT_MAX.
int read_number(const char *&p, const char *end) {
    long long value = 0;
    for (; p < end && is_digit(*p); ++p)
        value = value >= INT_MAX ? INT_MAX : value * 10 + (*p - '0');
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

void src_parse(const char *text, size_t length, src_spec &spec) {
    const char *p = text, *end = text + length;
    if (p < end && is_digit(*p))
        spec.line = read_number(p, end);
    spec.col = 0;
    if (p < end && *p == ':') {
        ++p;
        spec.col = read_number(p, end);
    }
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end)
        spec.file.assign(p, static_cast<size_t>(end - p));
}

bool plain_in_word(const std::string &path) {
    // unsigned char keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and
    // failing the first test.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || std::strchr("'\"\\$`();", c) != nullptr)
            return false;
    return true;
}

std::optional<std::vector<std::string>> src_expand_editor_command(const std::vector<std::string> &words,
                                                                  const std::string &path, int line, int column) {
    std::vector<std::string> out;
    bool have_line = false, have_path = false;
    for (const std::string &word : words) {
        if (word == "%f") {
            out.push_back(path);
            have_path = true;
            continue;
        }
        std::string expanded;
        bool column_dropped = false;
        for (size_t i = 0; i < word.size(); ++i) {
            char next = i + 1 < word.size() ? word[i + 1] : '\0';
            if (word[i] != '%' || next == '\0') {
                expanded += word[i];
                continue;
            }
            // Steps over the pair's second character, so "%%f" stays as it is and its "f" is not
            // taken for a path.
            ++i;
            if (next == 'f') {
                if (!plain_in_word(path))
                    return std::nullopt;
                expanded += path;
                have_path = true;
            } else if (next == 'l') {
                expanded += std::to_string(line);
                have_line = true;
            } else if (next == 'c') {
                if (column != 0)
                    expanded += std::to_string(column);
                else
                    column_dropped = true;
            } else {
                // "%%" and unknown pairs stay as written.
                expanded += '%';
                expanded += next;
            }
        }
        // A lone "%c" with column 0 vanishes instead of becoming an empty argument; "-c%c" still
        // leaves "-c".
        if (!(expanded.empty() && column_dropped))
            out.push_back(expanded);
    }
    if (!have_line)
        out.push_back("+" + std::to_string(line));
    if (!have_path)
        out.push_back(path);
    return out;
}
