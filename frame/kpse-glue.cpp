// The calls pemu makes into kpathsea.
#include "frame/kpse-glue.h"

#include <kpathsea/kpathsea.h>

#include <cstdlib>

// Wraps kpathsea's start-up, debug mask, font generation and variable expansion in plain
// functions; kpse_start has to run before lookups.
const char *kpse_version() { return kpathsea_version_string; }

void kpse_start(const char *argv0, int dpi, const char *mfmode, const char *alt_font) {
    // The program name comes first, because kpathsea finds its configuration through it.
    kpse_set_program_name(argv0, "pemu");
    kpse_init_prog("PEMU", static_cast<unsigned>(dpi), mfmode, alt_font);
}

void kpse_set_debug_mask(unsigned mask) { kpathsea_debug = mask; }
unsigned kpse_get_debug_mask() { return kpathsea_debug; }

void kpse_enable_generation(bool glyphs) {
    kpse_set_program_enabled(kpse_tfm_format, 1, kpse_src_compile);
    kpse_set_program_enabled(kpse_any_glyph_format, glyphs ? 1 : 0, kpse_src_compile);
}

std::string kpse_expand(const char *text) {
    char *expanded = kpse_var_expand(text);
    // The result is copied before kpathsea's buffer is freed; null becomes an empty string.
    std::string result = expanded ? expanded : "";
    std::free(expanded);
    return result;
}
