// The colour syntax of colour specials and the named colours.
#include "services/color-parse.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/str-int-hash.h"
#include "base/string-utils.h"
#include "services/special.h"

// The named colours of dvips' colour header, turned from CMYK into RGB by
// the rule parse_color uses.
const named_color named_colors[68] = {
    {"Red", 65535, 0, 0},
    {"Tan", 56360, 38010, 28835},
    {"Blue", 0, 0, 65535},
    {"Cyan", 0, 65535, 65535},
    {"Gray", 32768, 32768, 32768},
    {"Plum", 32768, 0, 65535},
    {"Black", 0, 0, 0},
    {"Brown", 26214, 0, 0},
    {"Green", 0, 65535, 0},
    {"Melon", 65535, 35389, 32768},
    {"Peach", 65535, 32768, 19661},
    {"Sepia", 19661, 0, 0},
    {"White", 65535, 65535, 65535},
    {"Maroon", 44564, 0, 0},
    {"Orange", 65535, 25559, 8520},
    {"Orchid", 44564, 23593, 65535},
    {"Purple", 36044, 9175, 65535},
    {"Salmon", 65535, 30801, 40632},
    {"Violet", 13762, 7864, 65535},
    {"Yellow", 65535, 65535, 0},
    {"Apricot", 65535, 44564, 31457},
    {"Emerald", 0, 65535, 32768},
    {"Fuchsia", 29491, 655, 60292},
    {"Magenta", 65535, 0, 65535},
    {"SkyBlue", 24903, 65535, 57671},
    {"Thistle", 57671, 26869, 65535},
    {"BrickRed", 47185, 0, 0},
    {"Cerulean", 3932, 58326, 65535},
    {"Lavender", 65535, 34078, 65535},
    {"Mahogany", 42598, 0, 0},
    {"Mulberry", 41942, 5243, 64224},
    {"NavyBlue", 3932, 30146, 65535},
    {"SeaGreen", 20316, 65535, 32768},
    {"TealBlue", 7864, 64224, 41942},
    {"BlueGreen", 9830, 65535, 43908},
    {"CadetBlue", 24903, 28180, 50462},
    {"Dandelion", 65535, 46530, 10486},
    {"Goldenrod", 65535, 58982, 10486},
    {"LimeGreen", 32768, 65535, 0},
    {"OrangeRed", 65535, 0, 32768},
    {"PineGreen", 0, 49151, 10486},
    {"RawSienna", 36044, 0, 0},
    {"RedOrange", 65535, 15073, 8520},
    {"RedViolet", 38666, 0, 43253},
    {"Rhodamine", 65535, 11796, 65535},
    {"RoyalBlue", 0, 32768, 65535},
    {"RubineRed", 65535, 0, 57015},
    {"Turquoise", 9830, 65535, 52428},
    {"VioletRed", 65535, 12452, 65535},
    {"Aquamarine", 11796, 65535, 45875},
    {"BlueViolet", 6554, 3277, 62914},
    {"DarkOrchid", 39321, 13107, 52428},
    {"OliveGreen", 0, 39321, 0},
    {"Periwinkle", 28180, 29491, 65535},
    {"Bittersweet", 49807, 655, 0},
    {"BurntOrange", 65535, 32112, 0},
    {"ForestGreen", 0, 57671, 0},
    {"GreenYellow", 55705, 65535, 20316},
    {"JungleGreen", 655, 65535, 31457},
    {"ProcessBlue", 2621, 65535, 65535},
    {"RoyalPurple", 16384, 6553, 65535},
    {"SpringGreen", 48496, 65535, 15728},
    {"YellowGreen", 36700, 65535, 17039},
    {"MidnightBlue", 0, 28835, 37355},
    {"YellowOrange", 65535, 38010, 0},
    {"CarnationPink", 65535, 24248, 65535},
    {"CornflowerBlue", 22937, 57015, 65535},
    {"WildStrawberry", 65535, 2621, 39976},
};

namespace {

// Values are row numbers of named_colors. The table is filled once, by the first lookup_name call,
// and kept from then on.
hash_table_type names_table;
bool names_hashed = false;

// Writes *out only when the name is found, so a miss leaves the caller's colour as it was.
bool lookup_name(const std::string &name, color_value *out) {
    if (!names_hashed) {
        names_table = hash_create(79);
        // The bound repeats the declared size of named_colors. When the array grows, it must grow
        // too, or the rows past it are never found.
        for (int i = 0; i < 68; ++i)
            put_str_int_hash(&names_table, named_colors[i].name, i);
        names_hashed = true;
    }
    int row = 0;
    if (!find_str_int_hash(&names_table, name.c_str(), &row))
        return false;
    *out = {named_colors[row].red, named_colors[row].green, named_colors[row].blue};
    return true;
}

// NaN and infinities fail the test too.
bool is_component(double v) { return v >= 0.0 && v <= 1.0; }

// Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 32767.5 + 0.5 = 32768, and
// 1.0 becomes 65535.5, cut to 65535. The argument must lie within 0 to 1, since a larger one would
// not fit 16 bits.
uint16_t channel(double v) { return static_cast<uint16_t>(v * 65535 + 0.5); }

color_value rgb(double r, double g, double b) { return {channel(r), channel(g), channel(b)}; }

color_value from_cmyk(double c, double m, double y, double k) {
    auto part = [k](double v) { return std::max(0.0, 1.0 - v - k); };
    return rgb(part(c), part(m), part(y));
}

// The hue circle is cut into six sectors: i is the sector and f the position within it. One
// channel has the full brightness b, one the lowest value p, and the third falls (q) or rises (t)
// with f. Hue 0.25 with s and b at 1 gives 6 * h = 1.5, so i = 1, f = 0.5, p = 0 and q = 0.5; case
// 1 then yields 32768, 65535, 0.
color_value from_hsb(double h, double s, double b) {
    int i = static_cast<int>(6 * h);
    double f = 6 * h - i;
    double p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    switch (i) {
    case 0: return rgb(b, t, p);
    case 1: return rgb(q, b, p);
    case 2: return rgb(p, b, t);
    case 3: return rgb(p, q, b);
    case 4: return rgb(t, p, b);
    case 5: return rgb(b, p, q);
    // With h at most 1, i gets here only as 6, where f is 0. The result equals case 0 with f = 0,
    // so both ends of the hue circle are the same colour.
    default: return rgb(b, p, p); // hue 1
    }
}

// Reads v[0] to v[n - 1], so callers first make sure that sscanf has filled that many.
bool all_components(const double *v, int n) {
    for (int i = 0; i < n; ++i)
        if (!is_component(v[i]))
            return false;
    return true;
}

// The operator is checked with %n: sscanf alone would take "0 1 1 0.5
// setcmykcolor" for three numbers of setrgbcolor. Text after the operator
// makes one conversion more, which refuses the form.
bool parse_postscript_color(const char *text, color_value *out) {
    double v[4];
    // Room for the seven characters %7s may store and the closing NUL.
    char rest[8];
    // %n does not count as a conversion, so end tells whether the operator itself matched: it
    // stays -1 when scanning stops before it. "1 0 0 setrgbcolor" returns 3 with end 17, while the
    // same text followed by "x" returns 4 and is refused.
    int end = -1;
    if (std::sscanf(text, "%lf %lf %lf setrgbcolor%n %7s", &v[0], &v[1], &v[2], &end, rest) == 3 && end > 0 &&
        all_components(v, 3)) {
        *out = rgb(v[0], v[1], v[2]);
        return true;
    }
    end = -1;
    if (std::sscanf(text, "%lf %lf %lf %lf setcmykcolor%n %7s", &v[0], &v[1], &v[2], &v[3], &end, rest) == 4 &&
        end > 0 && all_components(v, 4)) {
        *out = from_cmyk(v[0], v[1], v[2], v[3]);
        return true;
    }
    // An earlier form may have set end and still been refused. After "1 0 0 setrgbcolor x" it
    // holds 17, and as the three numbers convert here too, the stale value would let the text pass
    // as an HSB colour.
    end = -1;
    if (std::sscanf(text, "%lf %lf %lf sethsbcolor%n %7s", &v[0], &v[1], &v[2], &end, rest) == 3 && end > 0 &&
        all_components(v, 3)) {
        *out = from_hsb(v[0], v[1], v[2]);
        return true;
    }
    // Reset for the same reason: a single leading number is enough for a count of 1.
    end = -1;
    if (std::sscanf(text, "%lf setgray%n %7s", &v[0], &end, rest) == 1 && end > 0 && all_components(v, 1)) {
        *out = rgb(v[0], v[0], v[0]);
        return true;
    }
    return false;
}

// n components after the keyword's letters; text after them is ignored.
bool components(const char *text, int n, double *v) {
    // Up to four numbers are stored whatever n is, so v needs room for four even for gray. The
    // count is tested first, which keeps all_components away from entries that were not filled.
    int got = std::sscanf(text, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
    return got >= n && all_components(v, n);
}

// A keyword decides the form for good: when its numbers are bad the text fails and is not tried as
// a name. The blank belongs to the keyword, so a text that is just "Gray" goes on to the named
// colours.
bool parse_special_color(const char *text, color_value *out) {
    double v[4];
    if (memicmp(text, "rgb ", 4) == 0) {
        if (!components(text + 3, 3, v))
            return false;
        *out = rgb(v[0], v[1], v[2]);
    } else if (memicmp(text, "gray ", 5) == 0) {
        if (!components(text + 4, 1, v))
            return false;
        *out = rgb(v[0], v[0], v[0]);
    } else if (memicmp(text, "cmyk ", 5) == 0) {
        if (!components(text + 4, 4, v))
            return false;
        *out = from_cmyk(v[0], v[1], v[2], v[3]);
    } else if (memicmp(text, "hsb ", 4) == 0) {
        if (!components(text + 3, 3, v))
            return false;
        *out = from_hsb(v[0], v[1], v[2]);
    } else {
        // The name ends at the first character that is not a letter, so "Red!50" looks up "Red".
        std::string name;
        for (const char *p = text; std::isalpha(static_cast<unsigned char>(*p)); ++p)
            name += *p;
        return lookup_name(name, out);
    }
    return true;
}

} // namespace

// Callers may preload *out with a fallback and ignore the result, as the push specials do. This
// works because the parsers assign it only after a form has passed all its checks.
bool parse_color(const char *special, const char *text, color_value *out, bool postscript_mode) {
    // The keywords are compared from the first character, so leading spaces have to go first.
    while (*text == ' ')
        ++text;
    if (postscript_mode)
        return parse_postscript_color(text, out);
    if (parse_special_color(text, out))
        return true;
    pemu_warning("Ignoring invalid color name in special `%s'",
                 special != nullptr ? printable_special(special).c_str() : "<NULL>");
    return false;
}
