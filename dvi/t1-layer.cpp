// Type 1 fonts through FreeType.
#include "dvi/t1-layer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/util.h"
#include "dvi/bitmap.h"

int T1_errno = 0;

namespace {

// Encoding files larger than this hold no vector of 256 names.
constexpr long MAX_ENCODING_FILE = 1 << 20;
// Glyphs of larger fonts would not fit a glyph record, and their rasters
// would take gigabytes.
constexpr double MAX_EM_PIXELS = 65535;
// Type 1 glyphs are rendered while the glyph rasters of all fonts hold less
// than this: all printable characters of Times at 500 pt and 600 dpi, and
// two hundred times what the fonts of a real book take there.
constexpr size_t max_type1_raster_bytes = size_t{64} << 20;

struct font_file {
    std::string path;
    FT_Face face = nullptr;
    FT_CharMap own_encoding = nullptr; // the font's built-in one (Adobe platform)
};

struct font_instance {
    size_t file = 0;
    const T1_Encoding *encoding = nullptr;
    double extend = 1, slant = 0;
};

struct library {
    FT_Library ft = nullptr;
    int pad = 32;
    int log_level = T1LOG_WARNING;
    FILE *log = nullptr;
    float x_dpi = 72, y_dpi = 72;
    std::vector<font_file> files;
    std::vector<font_instance> fonts; // indexed by font id
    // Each file's vector, read once.
    std::map<std::string, std::unique_ptr<T1_Encoding>> encodings;
    GLYPH glyph;
    std::vector<uint8_t> raster;
    std::string name;
};

library lib;

void log_line(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void log_line(int level, const char *fmt, ...) {
    if (lib.log == nullptr || level > lib.log_level)
        return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(lib.log, fmt, args);
    va_end(args);
    std::fputc('\n', lib.log);
    std::fflush(lib.log);
}

int fail(int error) {
    T1_errno = error;
    log_line(T1LOG_ERROR, "Error: %s", T1_StrError(error));
    return -1;
}

font_instance *instance(int id) {
    if (lib.ft == nullptr || id < 0 || static_cast<size_t>(id) >= lib.fonts.size()) {
        T1_errno = T1ERR_INVALID_FONTID;
        return nullptr;
    }
    return &lib.fonts[static_cast<size_t>(id)];
}

font_instance *loaded_instance(int id) {
    font_instance *fi = instance(id);
    if (fi != nullptr && lib.files[fi->file].face == nullptr) {
        T1_errno = T1ERR_OP_NOT_PERMITTED;
        return nullptr;
    }
    return fi;
}

FT_CharMap adobe_charmap(FT_Face face) {
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == 7)
            return face->charmaps[i];
    return nullptr;
}

// The glyph index of code: by name through the instance's encoding, else
// through the font's own encoding. Never the Unicode map FreeType builds from
// the glyph names: a font's codes are what its encoding says.
FT_UInt glyph_index(const font_instance &fi, unsigned char code) {
    const font_file &ff = lib.files[fi.file];
    if (fi.encoding != nullptr)
        return FT_Get_Name_Index(ff.face, const_cast<char *>(fi.encoding->names[code].c_str()));
    if (ff.own_encoding == nullptr || FT_Set_Charmap(ff.face, ff.own_encoding) != 0)
        return 0;
    return FT_Get_Char_Index(ff.face, code);
}

int set_transform(int id, double font_instance::*part, double value) {
    font_instance *fi = loaded_instance(id);
    if (fi == nullptr)
        return fail(T1_errno);
    if (!std::isfinite(value))
        return fail(T1ERR_INVALID_PARAMETER);
    fi->*part = value;
    return 0;
}

FT_Fixed to_fixed(double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); }

// The bits of each byte of v in the opposite order.
uint64_t reverse_bits_of_bytes(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555u) | ((v & 0x5555555555555555u) << 1);
    v = ((v >> 2) & 0x3333333333333333u) | ((v & 0x3333333333333333u) << 2);
    return ((v >> 4) & 0x0f0f0f0f0f0f0f0fu) | ((v & 0x0f0f0f0f0f0f0f0fu) << 4);
}

// FreeType's monochrome rows (most significant bit leftmost, pitch bytes
// apart) in the layout of the bitmap pad: least significant bit leftmost,
// within bytes or within native 32-bit units. Eight bytes at a time, since a
// title font's glyph has millions of pixels.
void copy_raster(const FT_Bitmap &src, size_t row_bytes) {
    const size_t in_bytes = (src.width + 7) / 8;
    const unsigned tail_bits = src.width % 8;
    const uint8_t tail_mask = tail_bits == 0 ? 0xff : static_cast<uint8_t>(0xff00u >> tail_bits);
    lib.raster.assign(row_bytes * src.rows, 0);
    for (unsigned y = 0; y < src.rows && in_bytes > 0; ++y) {
        const uint8_t *in = src.buffer + static_cast<ptrdiff_t>(y) * src.pitch;
        uint8_t *out = lib.raster.data() + y * row_bytes;
        size_t i = 0;
        for (; i + 8 <= in_bytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, in + i, 8);
            v = reverse_bits_of_bytes(v);
            std::memcpy(out + i, &v, 8);
        }
        for (; i < in_bytes; ++i)
            out[i] = static_cast<uint8_t>(reverse_bits_of_bytes(in[i]));
        out[in_bytes - 1] = static_cast<uint8_t>(reverse_bits_of_bytes(in[in_bytes - 1] & tail_mask));
        // A 32-bit unit's bytes lie in memory in the order of its bits only
        // on a little-endian machine.
        if constexpr (std::endian::native == std::endian::big)
            if (lib.pad == 32)
                for (size_t k = 0; k + 3 < row_bytes; k += 4)
                    std::reverse(out + k, out + k + 4);
    }
}

} // namespace

int T1_SetBitmapPad(int pad) {
    if (lib.ft != nullptr)
        return fail(T1ERR_OP_NOT_PERMITTED);
    if (pad != 8 && pad != 16 && pad != 32)
        return fail(T1ERR_INVALID_PARAMETER);
    lib.pad = pad;
    return 0;
}

void *T1_InitLib(int flags) {
    T1_errno = 0;
    if (lib.ft != nullptr)
        return &lib;
    if (FT_Init_FreeType(&lib.ft) != 0) {
        lib.ft = nullptr;
        T1_errno = T1ERR_UNSPECIFIED;
        return nullptr;
    }
    if ((flags & LOGFILE) && lib.log == nullptr)
        lib.log = std::fopen("t1lib.log", "w");
    log_line(T1LOG_STATISTIC, "Type 1 rendering started (FreeType)");
    return &lib;
}

int T1_SetLogLevel(int level) {
    if (level < T1LOG_ERROR || level > T1LOG_DEBUG)
        return fail(T1ERR_INVALID_PARAMETER);
    lib.log_level = level;
    return 0;
}

int T1_SetDeviceResolutions(float x_dpi, float y_dpi) {
    if (!(x_dpi > 0) || !(y_dpi > 0) || !std::isfinite(x_dpi) || !std::isfinite(y_dpi))
        return fail(T1ERR_INVALID_PARAMETER);
    lib.x_dpi = x_dpi;
    lib.y_dpi = y_dpi;
    return 0;
}

int T1_AddFont(const char *path) {
    if (lib.ft == nullptr)
        return fail(T1ERR_OP_NOT_PERMITTED);
    if (path == nullptr || *path == '\0')
        return fail(T1ERR_INVALID_PARAMETER);
    lib.files.push_back(font_file{path, nullptr, nullptr});
    lib.fonts.push_back(font_instance{lib.files.size() - 1});
    log_line(T1LOG_DEBUG, "Font %zu: %s", lib.fonts.size() - 1, path);
    return static_cast<int>(lib.fonts.size() - 1);
}

int T1_LoadFont(int id) {
    font_instance *fi = instance(id);
    if (fi == nullptr)
        return fail(T1ERR_INVALID_FONTID);
    font_file &ff = lib.files[fi->file];
    if (ff.face != nullptr)
        return 0;
    // FreeType opens the file itself: a pipe in its place must not hold it.
    int probe = open_regular_file(ff.path.c_str(), O_RDONLY);
    if (probe < 0)
        return fail(T1ERR_FILE_OPEN_ERR);
    close(probe);
    FT_Face face = nullptr;
    FT_Error err = FT_New_Face(lib.ft, ff.path.c_str(), 0, &face);
    if (err != 0) {
        log_line(T1LOG_ERROR, "%s: FreeType error 0x%x", ff.path.c_str(), static_cast<unsigned>(err));
        return fail(err == FT_Err_Cannot_Open_Resource ? T1ERR_FILE_OPEN_ERR : T1ERR_SCAN_FONT_FORMAT);
    }
    const char *format = FT_Get_Font_Format(face);
    if (format == nullptr || std::strcmp(format, "Type 1") != 0 || !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return fail(T1ERR_SCAN_FONT_FORMAT);
    }
    ff.face = face;
    ff.own_encoding = adobe_charmap(face);
    return 0;
}

int T1_CopyFont(int id) {
    font_instance *fi = loaded_instance(id);
    if (fi == nullptr)
        return fail(T1_errno);
    font_instance copy = *fi;
    lib.fonts.push_back(copy);
    return static_cast<int>(lib.fonts.size() - 1);
}

T1_Encoding *T1_LoadEncoding(const char *path) {
    if (path != nullptr)
        if (auto known = lib.encodings.find(path); known != lib.encodings.end())
            return known->second.get();
    FILE *fp = path != nullptr ? fopen_regular_file(path, "rb") : nullptr;
    if (fp == nullptr) {
        fail(T1ERR_FILE_OPEN_ERR);
        return nullptr;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0 && text.size() < MAX_ENCODING_FILE)
        text.append(buf, n);
    std::fclose(fp);
    auto enc = std::make_unique<T1_Encoding>();
    if (!parse_encoding_file(text, enc.get())) {
        fail(T1ERR_SCAN_ENCODING);
        return nullptr;
    }
    return lib.encodings.emplace(path, std::move(enc)).first->second.get();
}

int T1_ReencodeFont(int id, T1_Encoding *encoding) {
    font_instance *fi = loaded_instance(id);
    if (fi == nullptr)
        return fail(T1_errno);
    fi->encoding = encoding;
    return 0;
}

int T1_ExtendFont(int id, double extend) { return set_transform(id, &font_instance::extend, extend); }

int T1_SlantFont(int id, double slant) { return set_transform(id, &font_instance::slant, slant); }

GLYPH *T1_SetChar(int id, unsigned char code, float size, const T1_TMATRIX *transform) {
    T1_errno = 0;
    font_instance *fi = loaded_instance(id);
    if (fi == nullptr) {
        fail(T1_errno);
        return nullptr;
    }
    if (!(size > 0) || !std::isfinite(size) || size / 72.0 * std::max(lib.x_dpi, lib.y_dpi) > MAX_EM_PIXELS) {
        fail(T1ERR_INVALID_PARAMETER);
        return nullptr;
    }
    FT_Face face = lib.files[fi->file].face;
    FT_UInt index = glyph_index(*fi, code);
    // A code without a glyph, or mapped to .notdef (glyph 0, whatever its
    // outline), has nothing to draw.
    lib.glyph = GLYPH{};
    if (index == 0)
        return &lib.glyph;
    // FreeType takes sizes in 1/64 point: the rest of the size goes into the
    // transformation, so that the glyph has the exact size asked for.
    FT_F26Dot6 nominal = std::max<FT_F26Dot6>(1, std::lround(size * 64.0));
    double rest = size * 64.0 / static_cast<double>(nominal);
    FT_Matrix m;
    double xx = fi->extend, xy = fi->slant, yx = 0, yy = 1;
    if (transform != nullptr) {
        double a = transform->cxx * xx + transform->cxy * yx, b = transform->cxx * xy + transform->cxy * yy;
        double c = transform->cyx * xx + transform->cyy * yx, d = transform->cyx * xy + transform->cyy * yy;
        xx = a, xy = b, yx = c, yy = d;
    }
    m.xx = to_fixed(xx * rest);
    m.xy = to_fixed(xy * rest);
    m.yx = to_fixed(yx * rest);
    m.yy = to_fixed(yy * rest);
    if (FT_Set_Char_Size(face, 0, nominal, static_cast<FT_UInt>(std::lround(lib.x_dpi)),
                         static_cast<FT_UInt>(std::lround(lib.y_dpi))) != 0) {
        fail(T1ERR_INVALID_PARAMETER);
        return nullptr;
    }
    FT_Set_Transform(face, &m, nullptr);
    FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Set_Transform(face, nullptr, nullptr);
    if (err != 0) {
        fail(T1ERR_UNSPECIFIED);
        return nullptr;
    }
    FT_GlyphSlot slot = face->glyph;
    lib.glyph.metrics.advanceX = static_cast<int>(std::lround(slot->advance.x / 64.0));
    lib.glyph.metrics.advanceY = static_cast<int>(std::lround(slot->advance.y / 64.0));
    // An empty outline (a space, .notdef) has nothing to draw; FreeType
    // would render it as one blank pixel.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return &lib.glyph;
    // Sized from the outline, before FreeType allocates a raster of a size
    // that the document chose.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const long box_w = (((box.xMax + 63) & -64) - (box.xMin & -64)) / 64;
    const long box_h = (((box.yMax + 63) & -64) - (box.yMin & -64)) / 64;
    if (box_w > max_drawable_side || box_h > max_drawable_side) {
        fail(T1ERR_GLYPH_TOO_LARGE);
        return nullptr;
    }
    const size_t glyph_bytes = static_cast<size_t>(box_w + 31) / 32 * 4 * static_cast<size_t>(box_h);
    if (glyph_bytes > max_type1_raster_bytes || glyph_raster_bytes > max_type1_raster_bytes - glyph_bytes) {
        fail(T1ERR_RASTERS_FULL);
        return nullptr;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        fail(T1ERR_UNSPECIFIED);
        return nullptr;
    }
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_MONO)
        return &lib.glyph;
    size_t pad_bits = static_cast<size_t>(lib.pad);
    size_t row_bytes = (bm.width + pad_bits - 1) / pad_bits * (pad_bits / 8);
    copy_raster(bm, row_bytes);
    lib.glyph.bits = lib.raster.data();
    lib.glyph.metrics.leftSideBearing = slot->bitmap_left;
    lib.glyph.metrics.rightSideBearing = slot->bitmap_left + static_cast<int>(bm.width);
    lib.glyph.metrics.ascent = slot->bitmap_top;
    lib.glyph.metrics.descent = slot->bitmap_top - static_cast<int>(bm.rows);
    return &lib.glyph;
}

const char *T1_GetCharName(int id, unsigned char code) {
    font_instance *fi = loaded_instance(id);
    if (fi == nullptr)
        return ".notdef";
    if (fi->encoding != nullptr)
        return fi->encoding->names[code].c_str();
    FT_Face face = lib.files[fi->file].face;
    FT_UInt index = glyph_index(*fi, code);
    char buf[256];
    if (index == 0 || !FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, index, buf, sizeof buf) != 0 ||
        buf[0] == '\0')
        return ".notdef";
    lib.name = buf;
    return lib.name.c_str();
}

const char *T1_StrError(int error) {
    switch (error) {
    case T1ERR_NONE:
        return "No error";
    case T1ERR_SCAN_FONT_FORMAT:
        return "Font file is not in Type 1 format, or damaged";
    case T1ERR_SCAN_FILE_OPEN_ERR:
    case T1ERR_FILE_OPEN_ERR:
        return "Could not open file";
    case T1ERR_INVALID_FONTID:
        return "Invalid font ID";
    case T1ERR_INVALID_PARAMETER:
        return "Invalid argument";
    case T1ERR_OP_NOT_PERMITTED:
        return "Operation not permitted";
    case T1ERR_ALLOC_MEM:
        return "Out of memory";
    case T1ERR_SCAN_ENCODING:
        return "No encoding vector found in file";
    case T1ERR_GLYPH_TOO_LARGE: {
        static const std::string text = "Glyph larger than " + std::to_string(max_drawable_side) + " x " +
                                        std::to_string(max_drawable_side) + " pixels";
        return text.c_str();
    }
    case T1ERR_RASTERS_FULL: {
        static const std::string text =
            "Glyphs would take more than " + std::to_string(max_type1_raster_bytes >> 20) + " MB of memory";
        return text.c_str();
    }
    default:
        return "Unspecified error";
    }
}

int T1_CloseLib() {
    for (font_file &ff : lib.files)
        if (ff.face != nullptr)
            FT_Done_Face(ff.face);
    if (lib.ft != nullptr)
        FT_Done_FreeType(lib.ft);
    if (lib.log != nullptr)
        std::fclose(lib.log);
    // Encoding vectors outlive the library: the font map keeps them.
    auto encodings = std::move(lib.encodings);
    lib = library{};
    lib.encodings = std::move(encodings);
    T1_errno = 0;
    return 0;
}
