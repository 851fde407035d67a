// The readers of font files: PK and GF, and what they share.
#ifndef PEMU_DVI_FONT_READERS_H
#define PEMU_DVI_FONT_READERS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "dvi/fonts.h"

// Big-endian numbers from an open font file; the end of the file anywhere
// is a fatal error that names the file.
class font_input {
public:
    font_input(FILE *fp, const std::string &file_name) : fp_(fp), name_(file_name) {}
    unsigned byte();
    uint32_t get_unsigned(int n);
    int32_t get_signed(int n);
    void skip(uint64_t n);
    void seek(long offset);
    long tell();
    long size();
    const std::string &file_name() const { return name_; }

private:
    [[noreturn]] void cut_short();
    FILE *fp_;
    const std::string &name_;
};

// The checksum rule: a mismatch of two non-zero checksums is a warning
// (format is "pk", "gf" or "vf").
void check_font_checksum(const font *f, uint32_t file_checksum, const char *format, bool hush);

void read_pk_index(font *f, bool hush);
void load_pk_char(font *f, uint32_t code);
void read_gf_index(font *f, bool hush);
// With the omega resource the highest code read, else 0.
uint32_t read_VF_index(font *f, bool hush);
void load_gf_char(font *f, uint32_t code);

// Glyph sizes and hot spots must fit the glyph record.
void check_glyph_size(uint32_t code, long w, long h, const font *f);
void check_hot_spot(uint32_t code, long x, long y, const font *f);

#endif
