// The paper size.
#include "dvi/paper-size.h"

#include <cstring>
#include <string>

#include "frame/resources.h"

bool paper_forced = false;
bool papersize_seen = false;

namespace {

int paper_w = 0, paper_h = 0;

// Longer texts are no paper size (the longest name of the table is far
// shorter, and two dimensions fit easily).
constexpr size_t max_paper_text = 20;

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

// "21cm" carries its own unit; "8.5" in "8.5x11in" takes the height's.
bool has_own_unit(const std::string &dimen) {
    size_t n = dimen.size();
    return n > 2 && is_lower_letter(dimen[n - 1]) && is_lower_letter(dimen[n - 2]);
}

} // namespace

bool set_paper_type(const char *text) {
    if (text == nullptr)
        return false;
    if (*text == '+') {
        ++text;
        paper_forced = true;
    }
    if (std::strlen(text) > max_paper_text)
        return false;
    std::string size;
    for (const char *p = text; *p != '\0'; ++p)
        size += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    const char **table = get_paper_types();
    for (size_t i = 0; i + 1 < get_paper_types_count(); i += 2) {
        if (table[i][0] != '\0' && size == table[i]) {
            size = table[i + 1];
            break;
        }
    }
    size_t x = size.find('x');
    if (x == std::string::npos)
        return false;
    std::string width = size.substr(0, x);
    int w = dimen_to_pixels(has_own_unit(width) ? width.c_str() : size.c_str(), false);
    int h = dimen_to_pixels(size.c_str() + x + 1, false);
    if (w <= 0 || h <= 0)
        return false;
    paper_w = w;
    paper_h = h;
    return true;
}

int paper_width() { return paper_w; }
int paper_height() { return paper_h; }

void reset_papersize_special() { papersize_seen = false; }
bool have_papersize_special() { return papersize_seen; }
