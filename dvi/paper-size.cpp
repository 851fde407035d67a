// The paper size.
#include "dvi/paper-size.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/resources.h"

// Turns a paper text into a width and height in pixels, held in paper_w and paper_h.
// set_paper_type lower-cases the text, swaps a name of the table for its size, splits that at the
// "x" and has dimen_to_pixels convert both parts. The result depends on resource.pixels_per_inch
// at the time of the call and is not recomputed, so the resolution must be set first. The two
// flags are separate state, shared with other code through the header.
bool paper_forced = false;
bool papersize_seen = false;

namespace {

// Name and size pairs; an empty name with size "0" separates groups.
const char *paper_types[] = {
    "us", "8.5x11in",
    "letter", "8.5x11in",
    "ledger", "17x11in",
    "tabloid", "11x17in",
    "usr", "11x8.5in",
    "legal", "8.5x14in",
    "legalr", "14x8.5in",
    "foolscap", "13.5x17.0in",
    "foolscapr", "17.0x13.5in",
    "", "0",
    "a0", "841x1189mm",
    "a1", "594x841mm",
    "a2", "420x594mm",
    "a3", "297x420mm",
    "a4", "210x297mm",
    "a5", "148x210mm",
    "a6", "105x148mm",
    "a7", "74x105mm",
    "a8", "52x74mm",
    "a9", "37x52mm",
    "a10", "26x37mm",
    "", "0",
    "a0r", "1189x841mm",
    "a1r", "841x594mm",
    "a2r", "594x420mm",
    "a3r", "420x297mm",
    "a4r", "297x210mm",
    "a5r", "210x148mm",
    "a6r", "148x105mm",
    "a7r", "105x74mm",
    "a8r", "74x52mm",
    "a9r", "52x37mm",
    "a10r", "37x26mm",
    "", "0",
    "b0", "1000x1414mm",
    "b1", "707x1000mm",
    "b2", "500x707mm",
    "b3", "353x500mm",
    "b4", "250x353mm",
    "b5", "176x250mm",
    "b6", "125x176mm",
    "b7", "88x125mm",
    "b8", "62x88mm",
    "b9", "44x62mm",
    "b10", "31x44mm",
    "", "0",
    "b0r", "1414x1000mm",
    "b1r", "1000x707mm",
    "b2r", "707x500mm",
    "b3r", "500x353mm",
    "b4r", "353x250mm",
    "b5r", "250x176mm",
    "b6r", "176x125mm",
    "b7r", "125x88mm",
    "b8r", "88x62mm",
    "b9r", "62x44mm",
    "b10r", "44x31mm",
    "", "0",
    "c0", "917x1297mm",
    "c1", "648x917mm",
    "c2", "458x648mm",
    "c3", "324x458mm",
    "c4", "229x324mm",
    "c5", "162x229mm",
    "c6", "114x162mm",
    "c7", "81x114mm",
    "c8", "57x81mm",
    "c9", "40x57mm",
    "c10", "28x40mm",
    "", "0",
    "c0r", "1297x917mm",
    "c1r", "917x648mm",
    "c2r", "648x458mm",
    "c3r", "458x324mm",
    "c4r", "324x229mm",
    "c5r", "229x162mm",
    "c6r", "162x114mm",
    "c7r", "114x81mm",
    "c8r", "81x57mm",
    "c9r", "57x40mm",
    "c10r", "40x28mm",
};

// Both stay 0 until a paper text is accepted, and they change only together.
int paper_w = 0, paper_h = 0;

// Longer texts are no paper size (the longest name of the table is far
// shorter, and two dimensions fit easily).
constexpr size_t max_paper_text = 20;

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

// "21cm" carries its own unit; "8.5" in "8.5x11in" takes the height's.
bool has_own_unit(const std::string &dimen) {
    size_t n = dimen.size();
    // A unit needs something in front of it, so "cm" alone does not count.
    return n > 2 && is_lower_letter(dimen[n - 1]) && is_lower_letter(dimen[n - 2]);
}

} // namespace

bool set_paper_type(const char *text) {
    if (text == nullptr)
        return false;
    // The plus is taken off before the length is measured, and the flag stays set even when the
    // rest of the text is refused.
    if (*text == '+') {
        ++text;
        paper_forced = true;
    }
    if (std::strlen(text) > max_paper_text)
        return false;
    std::string size;
    // Names, units and the "x" are all compared in lower case, so "A4" finds "a4" and "8.5X11IN"
    // reads as "8.5x11in".
    for (const char *p = text; *p != '\0'; ++p)
        size += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    const char **table = get_paper_types();
    // Text that matches no name is left as it is and tried as a pair of dimensions. The test for
    // an empty name keeps the group separators from matching an empty text.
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
    // For "8.5x11in" the whole text is passed: the number stops at the "x" and the unit comes from
    // the end, giving 5100 pixels at 600 per inch. For "21cmx29.7cm" only "21cm" is passed.
    int w = dimen_to_pixels(has_own_unit(width) ? width.c_str() : size.c_str(), false);
    int h = dimen_to_pixels(size.c_str() + x + 1, false);
    // Zero is also what dimen_to_pixels returns for text it can't use. Nothing is stored before
    // both values have passed, so a refused text keeps the old size.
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

const char **get_paper_types() { return paper_types; }
// Counts strings, not papers: each name and each size is one entry, so loops over the table step
// by 2.
size_t get_paper_types_count() { return sizeof paper_types / sizeof paper_types[0]; }

// Takes the number from the front and the unit from the last two characters, ignoring what lies
// between; set_paper_type relies on this for a width without a unit.
int dimen_to_pixels(const char *text, bool allow_negative) {
    if (text == nullptr)
        return 0;
    const char *p = text;
    std::string number;
    if (allow_negative && *p == '-')
        number += *p++;
    while ((*p >= '0' && *p <= '9') || *p == '.')
        number += *p++;
    // The limit counts the sign and the point as well as the digits.
    if (number.size() > 10)
        return 0;
    // Centimetres are the default, so "cm" needs no branch below, and an unknown unit is read as
    // centimetres too.
    double inches_per_unit = 1.0 / 2.54;
    size_t len = std::strlen(text);
    if (len > 2) {
        std::string unit(text + len - 2);
        if (unit == "in")
            inches_per_unit = 1.0;
        else if (unit == "mm")
            inches_per_unit = 1.0 / 25.4;
        else if (unit == "pt")
            inches_per_unit = 1.0 / 72.27;
        else if (unit == "pc")
            inches_per_unit = 12.0 / 72.27;
        else if (unit == "bp")
            inches_per_unit = 1.0 / 72.0;
        else if (unit == "dd")
            inches_per_unit = 1238.0 / 1157.0 / 72.27;
        else if (unit == "cc")
            inches_per_unit = 12.0 * 1238.0 / 1157.0 / 72.27;
        else if (unit == "sp")
            inches_per_unit = 1.0 / (65536.0 * 72.27);
    }
    // Adding a half before the cast rounds positive values to the nearest pixel: 210mm at 600 per
    // inch is 4960.63, which becomes 4961.
    double pixels = std::strtod(number.c_str(), nullptr) * inches_per_unit * resource.pixels_per_inch + 0.5;
    // Ten digits of inches overflow an int; such a dimension means nothing.
    if (!(pixels > INT_MIN && pixels < INT_MAX))
        return 0;
    return static_cast<int>(pixels);
}

std::string paper_types_list() {
    std::string list = "Possible paper types are:\n    ";
    for (size_t i = 0; i < get_paper_types_count(); i += 2) {
        // A separator starts a new indented line, so each group of names gets its own.
        if (*paper_types[i] == '\0')
            list += "\n    ";
        else
            list += std::string(paper_types[i]) + " ";
    }
    list += "\n(the names ending with `r' are `rotated' or `landscape' variants).\n";
    return list;
}
