// The font map and encoding tables, and the reading of map files.
#include "dvi/font-map.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "base/kpse-glue.h"
#include "base/messages.h"
#include "base/util.h"
#include "dvi/map-line.h"

// Builds the table that leads from a TeX font name to its font file, encoding, extension and
// slant. read_map_file() finds and opens a map, read_map_lines() parses it, and add_T1_mapentry()
// stores the encoding first, since the font entry holds its index. Entries are replaced in place
// or appended, so indexes stay valid until clear_font_maps() empties both vectors and the hash
// together.
std::vector<fontmap_entry> fontmaps;
std::vector<encoding_entry> encodings;

namespace {

// Values are indexes into fontmaps, so they survive the vector's reallocation; add to and clear
// both together.
std::unordered_map<std::string, int> fontmap_hash;

// Lines of a map file are read in pieces of at most this many bytes.
constexpr int MAP_LINE_BUFFER = 2048;
constexpr size_t FONTMAP_GROWTH = 1024;
constexpr size_t ENCODING_GROWTH = 16;

const char *or_none(const char *s) { return s != nullptr ? s : "<none>"; }

} // namespace

int find_texfont(const char *texname) {
    auto it = fontmap_hash.find(texname);
    return it == fontmap_hash.end() ? -1 : it->second;
}

// Returns the index of a match or of a new entry, -1 without a file. With a name, the name alone
// decides, and an entry already there keeps its file; without one, the first entry with the same
// file is shared.
int add_encoding(const char *name, const char *file) {
    if (file == nullptr)
        return -1;
    for (size_t i = 0; i < encodings.size(); ++i) {
        const encoding_entry &e = encodings[i];
        if (name == nullptr ? e.file == file : e.name && *e.name == name)
            return static_cast<int>(i);
    }
    if (encodings.size() == encodings.capacity())
        encodings.reserve(encodings.size() + ENCODING_GROWTH);
    encoding_entry e;
    if (name != nullptr)
        e.name = name;
    e.file = file;
    encodings.push_back(std::move(e));
    debug_line(DBG_T1, "New encoding #%lu: '%s' -> '%s'", static_cast<unsigned long>(encodings.size() - 1),
               name != nullptr ? name : "<NULL>", file);
    return static_cast<int>(encodings.size() - 1);
}

int add_fontmap_entry(const char *map_path, int line, const char *texname, const char *font_file,
                      const char *path, int enc, int extend, int slant) {
    int index = find_texfont(texname);
    pemu_assert(index >= -1 && index < static_cast<int>(fontmaps.size()), "Result of find_texfont() out of range");
    if (index >= 0) {
        // Without a map path an existing entry wins; a line from a map file replaces it.
        if (map_path == nullptr)
            return index;
        std::fflush(stderr);
        std::printf("%s: Info: %s: Entry for font \"%s\" on line %d overrides previous entry.\n",
                    globals.program_name.c_str(), map_path, texname, line);
        std::fflush(stdout);
    } else {
        // Growth may move the entries, so the reference e is taken only after this block.
        if (fontmaps.size() == fontmaps.capacity())
            fontmaps.reserve(fontmaps.size() + FONTMAP_GROWTH);
        index = static_cast<int>(fontmaps.size());
        fontmaps.emplace_back();
        fontmap_hash.emplace(texname, index);
    }
    fontmap_entry &e = fontmaps[static_cast<size_t>(index)];
    // Clears what an overridden entry held, such as a path, which is set below only if one is
    // given.
    e = fontmap_entry{};
    e.texname = texname;
    e.enc = enc;
    e.extend = extend;
    e.slant = slant;
    // A map line without a font file stands for a file named like the TeX font.
    e.file_name = font_file != nullptr ? font_file : texname;
    if (path != nullptr)
        e.path = path;
    debug_line(DBG_T1, "fontmaps[%lu]: \"%s\", enc=%d, ext=%d, sl=%d, alias \"%s\"", static_cast<unsigned long>(index),
               texname, enc, extend, slant, e.file_name.c_str());
    return index;
}

void add_T1_mapentry(int line, const char *map_path, const char *texname, const char *enc_file,
                     const char *font_file, const char *ps_text) {
    debug_line(DBG_T1_VERBOSE, "%s:%d: %s -> %s Enc: %s Spec: %s", map_path, line, texname, or_none(font_file),
               or_none(enc_file), or_none(ps_text));
    int extend = 0, slant = 0;
    if (ps_text != nullptr)
        map_extend_slant(ps_text, &extend, &slant);
    add_fontmap_entry(map_path, line, texname, font_file, nullptr, add_encoding(nullptr, enc_file), extend, slant);
}

void read_map_lines(FILE *fp, const char *map_path) {
    char buf[MAP_LINE_BUFFER];
    int line = 0;
    while (std::fgets(buf, sizeof buf, fp) != nullptr) {
        ++line;
        map_line m;
        if (!parse_map_line(buf, &m))
            continue;
        // Turns an empty field into null, which the calls below take as absent: no encoding file
        // gives enc -1. The pointers stay valid because m outlives the call.
        auto opt = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
        add_T1_mapentry(line, map_path, m.tex_name.c_str(), opt(m.enc_file), opt(m.font_file), opt(m.ps_text));
    }
}

bool read_map_file(const char *name) {
    std::string path = kpse_find_named(name, kpse_kind::other_text);
    // The font map search is tried only when the first one finds nothing.
    if (path.empty())
        path = kpse_find_named(name, kpse_kind::font_map);
    if (path.empty()) {
        pemu_warning("Could not find map file \"%s\".", name);
        return false;
    }
    FILE *fp = fopen_regular_file(path.c_str(), "r");
    if (fp == nullptr) {
        std::fprintf(stderr, "Could not open map file \"%s\": %s.\n\n", path.c_str(), file_error_text(errno));
        return false;
    }
    read_map_lines(fp, path.c_str());
    std::fclose(fp);
    return true;
}

void clear_font_maps() {
    fontmaps.clear();
    encodings.clear();
    fontmap_hash.clear();
}
