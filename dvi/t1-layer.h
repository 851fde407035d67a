// Type 1 outline fonts rendered through FreeType, behind the small set of
// calls the font code uses: fonts are added by file and loaded, copied into
// instances with their own encoding and transformation, and rendered one
// character at a time into monochrome bitmaps at the device resolution.
#ifndef PEMU_DVI_T1_LAYER_H
#define PEMU_DVI_T1_LAYER_H

#include <cstdint>

#include "dvi/enc-file.h"

// T1_InitLib flags.
enum : int {
    LOGFILE = 0x1,             // write "t1lib.log" in the current directory
    IGNORE_FONTDATABASE = 0x2, // fonts come only through T1_AddFont
    IGNORE_CONFIGFILE = 0x4,
    T1_NO_AFM = 0x10,
};

// T1_SetLogLevel levels.
enum : int { T1LOG_ERROR = 1, T1LOG_WARNING = 2, T1LOG_STATISTIC = 3, T1LOG_DEBUG = 4 };

// Error numbers in T1_errno.
enum : int {
    T1ERR_NONE = 0,
    T1ERR_SCAN_FONT_FORMAT = -5,
    T1ERR_SCAN_FILE_OPEN_ERR = -4,
    T1ERR_INVALID_FONTID = 10,
    T1ERR_INVALID_PARAMETER = 11,
    T1ERR_OP_NOT_PERMITTED = 12,
    T1ERR_ALLOC_MEM = 13,
    T1ERR_FILE_OPEN_ERR = 14,
    T1ERR_UNSPECIFIED = 15,
    T1ERR_SCAN_ENCODING = 19,
    // Of this layer's own: what a glyph record or the rasters' budget
    // cannot hold.
    T1ERR_GLYPH_TOO_LARGE = 100,
    T1ERR_RASTERS_FULL = 101,
};

struct T1_TMATRIX {
    double cxx, cyx, cxy, cyy;
};

// Pixel extents of a rendered glyph: x grows to the right, y upwards from
// the baseline; the raster spans leftSideBearing .. rightSideBearing and
// descent .. ascent.
struct METRICSINFO {
    int ascent = 0, descent = 0;
    int leftSideBearing = 0, rightSideBearing = 0;
    int advanceX = 0, advanceY = 0;
};

struct GLYPH {
    // Rows from the top, each padded to the bitmap pad: with pad 32 in 32-bit
    // units of the machine's byte order, else byte by byte; the lowest bit is
    // the leftmost pixel, a set bit ink. None for a glyph without outline.
    const uint8_t *bits = nullptr;
    METRICSINFO metrics;
    unsigned long bpp = 1;
};

using T1_Encoding = encoding_vector;

extern int T1_errno;

// 8, 16 or 32; only before T1_InitLib.
int T1_SetBitmapPad(int pad);
// Non-null once the library is ready.
void *T1_InitLib(int flags);
int T1_SetLogLevel(int level);
int T1_SetDeviceResolutions(float x_dpi, float y_dpi);
// Registers the font file; returns its font id or -1.
int T1_AddFont(const char *path);
// Reads the font of the id (a file FreeType does not take as Type 1 fails).
int T1_LoadFont(int id);
// A new id for the loaded font, with its own encoding and transformation.
int T1_CopyFont(int id);
// Reads a PostScript encoding file, once; none when it holds no vector. The
// vector lives as long as the process.
T1_Encoding *T1_LoadEncoding(const char *path);
// None: back to the font's own encoding.
int T1_ReencodeFont(int id, T1_Encoding *encoding);
int T1_ExtendFont(int id, double extend);
int T1_SlantFont(int id, double slant);
// Renders code at size (in big points, fractions kept) through the id's
// encoding, else the font's own. The glyph stays valid until the next call.
// None on failure (T1_errno tells why).
GLYPH *T1_SetChar(int id, unsigned char code, float size, const T1_TMATRIX *transform);
// The glyph name at code; ".notdef" when there is none.
const char *T1_GetCharName(int id, unsigned char code);
const char *T1_StrError(int error);
// Frees every font and ends the library (tests start it again).
int T1_CloseLib();

#endif
