// The calls pemu makes into kpathsea.
#include "base/kpse-glue.h"

#include <kpathsea/kpathsea.h>

#include <cstdlib>

const char *kpse_version() { return kpathsea_version_string; }

namespace {
bool kpse_started = false;

// Where pemu.cfg ships: beside an installed program (its prefix's
// share/texmf/pemu, wherever it was installed), and in the source tree for
// a program run from its build tree. They follow kpathsea's own default
// (the leading colon); PEMUINPUTS in texmf.cnf or in the environment
// replaces the whole, as it does for any kpathsea path.
constexpr const char config_path[] = ":$SELFAUTODIR/share/texmf/pemu:" PEMU_SOURCE_CONFIG_DIR;
} // namespace

void kpse_add_config_folders() {
    static bool done = false;
    if (done || !kpse_started)
        return;
    done = true;
    if (kpse_cnf_get("PEMUINPUTS") == nullptr)
        kpse_format_info[kpse_program_text_format].client_path = config_path;
}

void kpse_start(const char *argv0, int dpi, const char *mfmode, const char *alt_font) {
    kpse_started = true;
    kpse_set_program_name(argv0, "pemu");
    kpse_init_prog("PEMU", static_cast<unsigned>(dpi), mfmode, alt_font);
}

std::string kpse_program_path() {
    if (!kpse_started || kpse_def->invocation_name == nullptr)
        return "";
    return kpse_def->invocation_name;
}

void kpse_set_debug_mask(unsigned mask) { kpathsea_debug = mask; }
unsigned kpse_get_debug_mask() { return kpathsea_debug; }

void kpse_enable_generation(bool glyphs) {
    kpse_set_program_enabled(kpse_tfm_format, 1, kpse_src_compile);
    kpse_set_program_enabled(kpse_any_glyph_format, glyphs ? 1 : 0, kpse_src_compile);
}

std::string kpse_expand(const char *text) {
    char *expanded = kpse_var_expand(text);
    std::string result = expanded ? expanded : "";
    std::free(expanded);
    return result;
}

namespace {
std::string take_path(char *found) {
    std::string path = found ? found : "";
    std::free(found);
    return path;
}
} // namespace

std::string kpse_find_vf_file(const char *name, bool omega) {
    if (!kpse_started)
        return "";
    if (omega) {
        std::string path = take_path(kpse_find_file(name, kpse_ovf_format, false));
        if (!path.empty())
            return path;
    }
    return take_path(kpse_find_file(name, kpse_vf_format, false));
}

std::string kpse_find_tfm_file(const char *name) {
    if (!kpse_started)
        return "";
    return take_path(kpse_find_file(name, kpse_tfm_format, true));
}

std::string kpse_find_pixel_font(const char *name, int dpi, int *found_dpi, std::string *found_name) {
    // Without the file search (a program that never started it) no font is found.
    if (!kpse_started)
        return "";
    kpse_glyph_file_type info = {};
    std::string path = take_path(kpse_find_glyph(name, static_cast<unsigned>(dpi), kpse_any_glyph_format, &info));
    if (!path.empty()) {
        *found_dpi = static_cast<int>(info.dpi);
        *found_name = info.name ? info.name : name;
    }
    return path;
}

bool kpse_bitmap_size_ok(int found_dpi, int requested_dpi) {
    return kpse_bitmap_tolerance(static_cast<double>(found_dpi), static_cast<double>(requested_dpi));
}

std::string kpse_find_named(const char *name, kpse_kind kind) {
    if (!kpse_started)
        return "";
    // In the order of kpse_kind.
    static const kpse_file_format_type formats[] = {kpse_program_text_format, kpse_fontmap_format,
                                                    kpse_type1_format, kpse_enc_format, kpse_tex_ps_header_format};
    kpse_file_format_type format = formats[static_cast<int>(kind)];
    if (format == kpse_program_text_format)
        kpse_add_config_folders();
    return take_path(kpse_find_file(name, format, true));
}
