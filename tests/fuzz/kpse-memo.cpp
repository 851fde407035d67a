// kpathsea leaks a little on every search (its list of results). The viewer
// never minds, but libFuzzer takes the unfreed bytes of each input for
// state kept between inputs and turns leak detection off. The fuzz programs
// therefore search each name once in each working directory and give the
// same answer after: inputs are then balanced, and leaks of ours show.
// (kpathsea's macros would clash with the standard headers elsewhere.)
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include <kpathsea/kpathsea.h>

namespace {

std::string working_directory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

template <typename F> F real(const char *name) {
    void *f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        std::fprintf(stderr, "fuzz: no %s in the libraries\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

char *copy_of(const std::optional<std::string> &path) { return path ? xstrdup(path->c_str()) : nullptr; }

} // namespace

extern "C" char *kpse_find_file(const char *name, kpse_file_format_type format, boolean must_exist) {
    using find_file = char *(*)(const char *, kpse_file_format_type, boolean);
    static const find_file search = real<find_file>("kpse_find_file");
    static auto &found = *new std::map<std::tuple<std::string, std::string, int, int>, std::optional<std::string>>;
    auto key = std::make_tuple(working_directory(), std::string(name), static_cast<int>(format), must_exist);
    auto it = found.find(key);
    if (it == found.end()) {
        char *path = search(name, format, must_exist);
        it = found.emplace(key, path ? std::optional<std::string>(path) : std::nullopt).first;
        std::free(path);
    }
    return copy_of(it->second);
}

extern "C" char *kpse_find_glyph(const char *font_name, unsigned dpi, kpse_file_format_type format,
                                 kpse_glyph_file_type *glyph_file) {
    using find_glyph = char *(*)(const char *, unsigned, kpse_file_format_type, kpse_glyph_file_type *);
    static const find_glyph search = real<find_glyph>("kpse_find_glyph");
    struct answer {
        std::optional<std::string> path;
        std::string name; // the file's font name, which the caller keeps a pointer to
        kpse_glyph_file_type file;
    };
    static auto &found = *new std::map<std::tuple<std::string, std::string, unsigned, int>, answer>;
    auto key = std::make_tuple(working_directory(), std::string(font_name), dpi, static_cast<int>(format));
    auto it = found.find(key);
    if (it == found.end()) {
        kpse_glyph_file_type file = {};
        char *path = search(font_name, dpi, format, &file);
        answer a{path ? std::optional<std::string>(path) : std::nullopt, file.name ? file.name : "", file};
        std::free(path);
        it = found.emplace(key, a).first;
        it->second.file.name = file.name ? it->second.name.c_str() : nullptr;
    }
    if (glyph_file != nullptr)
        *glyph_file = it->second.file;
    return copy_of(it->second.path);
}

