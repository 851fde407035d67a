// String comparison, splitting, tokens and formatting.
#include "base/string-utils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"

namespace {

// Compares, splits, quotes and formats strings, returning results as new values and leaving the
// input text unchanged. Unmatched quotes and incomplete numbers cause a warning and a best-effort
// result instead of a failure. format_arg fills in templates, and escape_format_arg prepares
// literal text to pass through it unchanged. Characters go through unsigned char before the ctype
// calls, which are undefined for negative values other than EOF.
unsigned char fold(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim_white(std::string_view s) {
    while (!s.empty() && is_white(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_white(s.back()))
        s.remove_suffix(1);
    return s;
}

// Position of the quote that closes the quote at open, skipping quotes with
// a backslash before them; npos when there is none.
size_t closing_quote(std::string_view text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i)
        if (text[i] == text[open] && text[i - 1] != '\\')
            return i;
    return std::string_view::npos;
}

} // namespace

// Only a is folded, so b must already be lower case: "ABC" against "abc" gives 0, but "abc"
// against "ABC" gives 97 - 65 = 32. There is no stop at a null byte, so both buffers must hold n
// bytes.
int memicmp(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int diff = fold(a[i]) - static_cast<unsigned char>(b[i]);
        if (diff != 0)
            return diff;
    }
    return 0;
}

// Without case_sensitive the prefix must be lower case, because it is passed to memicmp as the
// side that is not folded. str_is_suffix has the same rule. An empty prefix matches every text.
bool str_is_prefix(std::string_view prefix, std::string_view text, bool case_sensitive) {
    if (text.size() < prefix.size())
        return false;
    if (case_sensitive)
        return text.substr(0, prefix.size()) == prefix;
    return memicmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool str_is_suffix(std::string_view suffix, std::string_view text, bool case_sensitive) {
    if (text.size() < suffix.size())
        return false;
    std::string_view tail = text.substr(text.size() - suffix.size());
    if (case_sensitive)
        return tail == suffix;
    return memicmp(tail.data(), suffix.data(), suffix.size()) == 0;
}

const char *strstr_unescaped(const char *text, const char *pattern) {
    const char *p = std::strstr(text, pattern);
    // A match directly after a backslash is rejected and the search resumes one byte later:
    // looking for % in a\%b% finds the last character.
    while (p != nullptr && p > text && p[-1] == '\\')
        p = std::strstr(p + 1, pattern);
    return p;
}

bool is_spaces_only(std::string_view text) {
    for (char c : text)
        if (!is_white(c))
            return false;
    return true;
}

int length_of_int(int n) {
    // The wider type lets the most negative int be negated without overflow. The minus sign counts
    // too, so -120 gives 4.
    long long v = n;
    int len = 1;
    if (v < 0) {
        ++len;
        v = -v;
    }
    while (v >= 10) {
        v /= 10;
        ++len;
    }
    return len;
}

// A run of separators counts as one, so with a comma ",a,,b" gives just a and b; an empty field
// can come only from an empty pair of quotes. Backslashes inside quotes are kept in the field.
std::vector<std::string> get_separated_list(std::string_view text, std::string_view separators,
                                            bool do_quotes) {
    std::vector<std::string> fields;
    auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    size_t i = 0;
    while (i < text.size() && is_separator(text[i]))
        ++i;
    while (i < text.size()) {
        // Still npos after the quote check means that no quoted field was taken. An unmatched
        // quote thus falls through to the plain case and stays in the field as an ordinary
        // character.
        size_t end = std::string_view::npos;
        if (do_quotes && is_quote(text[i])) {
            size_t close = closing_quote(text, i);
            if (close != std::string_view::npos) {
                fields.emplace_back(text.substr(i + 1, close - i - 1));
                end = close + 1;
            } else {
                pemu_warning("Unmatched quote character in string `%s'", std::string(text).c_str());
            }
        }
        if (end == std::string_view::npos) {
            end = i;
            while (end < text.size() && !is_separator(text[end]))
                ++end;
            fields.emplace_back(text.substr(i, end - i));
        }
        // Text directly after a closing quote starts a new field, even without a separator between
        // them.
        i = end;
        while (i < text.size() && is_separator(text[i]))
            ++i;
    }
    return fields;
}

std::vector<std::string> shell_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being non-empty, so that '' or "" still yields an empty word.
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (quote == '"') {
            // Within double quotes a backslash is dropped before another backslash, a double
            // quote, $, a backquote or a newline; before a letter it stays, so "a\b" keeps both
            // characters.
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < text.size() && std::strchr("\\\"$`\n", text[i + 1]) != nullptr)
                word += text[++i];
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            if (in_word)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            word.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '\\' && i + 1 < text.size())
                word += text[++i];
            else
                word += c;
        }
    }
    // An open quote runs to the end of the text, and what it gathered is still returned as the
    // last word.
    if (quote != 0)
        pemu_warning("Unmatched quote character in string `%s'", printable_special(text.data(), text.size()).c_str());
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

// Adds no quoting, so a word containing spaces would be split again by shell_words.
std::string join_words(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &w : words) {
        if (!text.empty())
            text += ' ';
        text += w;
    }
    return text;
}

// start and end are both inclusive, and end is clipped to the last character. A backslash before a
// separator is replaced by it: with a comma, a\,b,c gives "a,b" and "c". At least one field is
// returned, empty for an empty line.
std::vector<std::string> split_line(std::string_view line, char separator, size_t start, size_t end) {
    std::vector<std::string> fields;
    std::string field;
    if (end >= line.size())
        end = line.empty() ? 0 : line.size() - 1;
    for (size_t i = start; i <= end && i < line.size(); ++i) {
        char c = line[i];
        if (c == separator) {
            if (!field.empty() && field.back() == '\\') {
                field.back() = c;
                continue;
            }
            fields.emplace_back(trim_white(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.emplace_back(trim_white(field));
    return fields;
}

// The first character of text serves as the quote, whatever it is. consumed is the index of the
// last character used, one less than where the next token starts: for "ab" c, the quote closes at
// 3, the blank is skipped, and consumed is 4.
std::string get_quoted_token(std::string_view text, const char *argument, bool &did_format,
                             size_t &consumed) {
    std::string_view token;
    size_t close = text.empty() ? std::string_view::npos : text.find(text[0], 1);
    if (close == std::string_view::npos) {
        pemu_warning("Ignoring lonesome quote in string %s", std::string(text).c_str());
        token = text.empty() ? text : text.substr(1);
        consumed = token.size();
    } else {
        token = text.substr(1, close - 1);
        size_t next = close + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        consumed = next - 1;
    }
    return format_arg(token, argument, did_format);
}

// did_format is set but never cleared, so one flag can gather the result of several calls; %%
// alone also sets it. "%s-100%%" with "a" gives "a-100%", while other sequences such as %d are
// copied as they are. The inserted argument is not scanned again.
std::string format_arg(std::string_view templ, const char *argument, bool &did_format) {
    if (templ.find('%') == std::string_view::npos)
        return std::string(templ);
    did_format = true;
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            out += argument != nullptr ? argument : "";
            ++i;
        } else if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

std::string escape_format_arg(std::string_view arg) {
    std::string out;
    out.reserve(arg.size());
    for (char c : arg) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Nothing can be escaped inside single quotes, so each one closes the string, adds \' and reopens
// it: it's becomes 'it'\''s'. Empty text gives '', which is still one shell word.
std::string shell_escape_string(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string xvasprintf(const char *fmt, va_list args) {
    va_list again;
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed));
        // The extra byte is for the terminating null, which lands on the one the string already
        // keeps after its data. A formatting error or an empty result skips this and returns "".
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    return out;
}

std::string xasprintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = xvasprintf(fmt, args);
    va_end(args);
    return out;
}

// Trailing text only causes a warning: "12pt" still returns 12. An empty string returns 0 without
// one.
double my_atof(const char *text) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != '\0')
        pemu_warning("strtod: incomplete conversion of %s to %f", text, value);
    return value;
}

std::string printable_special(const char *text) { return printable_special(text, std::strlen(text)); }

std::string printable_special(const char *text, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            // Holds a backslash, three octal digits and the null; a byte is at most 377 octal, so
            // it fits. A newline becomes \012, while a backslash in the text is not doubled.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out;
}
