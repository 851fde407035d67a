// PostScript encoding files.
#include "dvi/enc-file.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

// Characters that end a PostScript name.
bool ends_name(char c) {
    return is_space(c) || c == '/' || c == '[' || c == ']' || c == '%' || c == '(' || c == ')' || c == '<' ||
           c == '>' || c == '{' || c == '}';
}

// The text with its comments blanked, so that a "[" or a name inside one
// is never seen.
std::string without_comments(std::string_view text) {
    std::string out(text);
    bool comment = false;
    for (char &c : out) {
        if (c == '\n' || c == '\r')
            comment = false;
        else if (c == '%')
            comment = true;
        if (comment)
            c = ' ';
    }
    return out;
}

} // namespace

bool parse_encoding_file(std::string_view text, encoding_vector *out) {
    std::string t = without_comments(text);
    size_t open = t.find('[');
    if (open == std::string::npos)
        return false;
    size_t close = t.find(']', open);
    if (close == std::string::npos)
        return false;
    encoding_vector v;
    v.names.fill(".notdef");
    // The vector's name is the last name before the bracket.
    size_t slash = t.rfind('/', open);
    if (slash != std::string::npos) {
        size_t end = slash + 1;
        while (end < open && !ends_name(t[end]))
            ++end;
        v.name = t.substr(slash + 1, end - slash - 1);
    }
    size_t code = 0;
    for (size_t i = open + 1; i < close;) {
        if (t[i] != '/') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < close && !ends_name(t[end]))
            ++end;
        if (code < v.names.size() && end > i + 1)
            v.names[code] = t.substr(i + 1, end - i - 1);
        if (end > i + 1)
            ++code;
        i = end;
    }
    *out = std::move(v);
    return true;
}
