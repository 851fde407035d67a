// File-name manipulation.
#include "base/file-names.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/util.h"

namespace {

// Works on path text: it splits names at "/", puts a directory before relative ones, adds or
// replaces extensions and compares two names for the same source file. Expansion takes its base
// from the current directory or from globals.dvi_file.dirname, which must be set before
// USE_DVI_PATH is used. The file system is consulted just for the current directory and, on
// request, for the canonical path; the rest is done on the characters alone.
constexpr std::string_view file_scheme = "file:";
constexpr std::string_view tex_suffix = ".tex";

std::string current_directory() {
    std::string dir;
    // With a null buffer getcwd allocates the result, which is freed here. When it fails, for
    // example because the directory was removed, the stored globals.cwd serves instead.
    if (char *cwd = getcwd(nullptr, 0)) {
        dir = cwd;
        std::free(cwd);
    } else {
        dir = globals.cwd;
    }
    return dir;
}

// A path that ends in "/" has an empty base name.
std::string_view base_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view without_tex_suffix(std::string_view name) {
    if (name.size() >= tex_suffix.size() && name.substr(name.size() - tex_suffix.size()) == tex_suffix)
        name.remove_suffix(tex_suffix.size());
    return name;
}

// The components of path without empty and "." ones, each ".." taken out
// together with the component before it. The ".." that have nothing before
// them are counted in unresolved (an absolute path drops them: the root's
// parent is the root).
std::vector<std::string_view> resolve_components(std::string_view path, int &unresolved) {
    // The parts are views into path, so its characters must outlive them. "a/../../b" gives the
    // one part "b" with unresolved 1: the first ".." takes out "a", the second finds nothing.
    std::vector<std::string_view> parts;
    unresolved = 0;
    size_t i = 0;
    // i may equal the size, after a final "/" or for an empty path; the part is then empty and
    // gets skipped.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            else
                ++unresolved;
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    return parts;
}

std::string join_components(const std::vector<std::string_view> &parts, bool absolute) {
    // Without parts the result is "/" for an absolute path and empty for a relative one.
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

// dir (with its final "/") less its last count components.
std::string_view parent_directory(std::string_view dir, int count) {
    // "/home/u/doc/" with count 1 loses its final "/" and is then cut after the one before "doc",
    // giving "/home/u/". The root stays "/", while a relative directory that runs out of
    // components gives an empty view.
    for (int i = 0; i < count; ++i) {
        if (dir.size() > 1 && dir.back() == '/')
            dir.remove_suffix(1);
        size_t slash = dir.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        dir = dir.substr(0, slash + 1);
    }
    return dir;
}

} // namespace

std::optional<std::string> get_dir_component(std::string_view path) {
    std::optional<std::string> dir;
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos)
        dir = std::string(path.substr(0, slash + 1));
    debug_line(DBG_CLIENT, "get_dir_component of |%s| is |%s|", std::string(path).c_str(),
               dir ? dir->c_str() : "(null)");
    return dir;
}

std::string expand_filename(std::string_view name, expand_relative_to relative_to) {
    std::string name_copy(name);
    if (!name.empty() && name[0] == '/')
        return name_copy;
    if (relative_to == USE_CWD_PATH) {
        std::string expanded = current_directory() + "/" + name_copy;
        debug_line(DBG_HTEX, "Expanding filename |%s| with CWD gives |%s|", name_copy.c_str(),
                   expanded.c_str());
        return expanded;
    }
    pemu_assert(!globals.dvi_file.dirname.empty(),
                "globals.dvi_file.dirname should have been initialized before");
    // Joined without a separator, because dirname ends with its own "/".
    std::string expanded = globals.dvi_file.dirname + name_copy;
    debug_line(DBG_HTEX, "Expanding filename |%s| with globals.dvi_file.dirname |%s| gives |%s|",
               name_copy.c_str(), globals.dvi_file.dirname.c_str(), expanded.c_str());
    return expanded;
}

std::string filename_append_dvi(std::string_view name) {
    std::string_view path = name;
    if (path.substr(0, file_scheme.size()) == file_scheme) {
        path.remove_prefix(file_scheme.size());
        if (path.substr(0, 2) == "//") {
            size_t host_end = path.find('/', 2);
            if (host_end == std::string_view::npos) {
                pemu_warning("Malformed hostname part in filename `%s'; not expanding file name",
                             std::string(name).c_str());
            } else {
                // Of several slashes after the host, the last one is kept as the root.
                while (host_end + 1 < path.size() && path[host_end + 1] == '/')
                    ++host_end;
                path = path.substr(host_end);
            }
        }
    }
    std::string result(path);
    // Looks at the last component alone: "v1.2/paper" becomes "v1.2/paper.dvi", while "paper.v2"
    // stays.
    if (base_name(path).find('.') == std::string_view::npos) {
        debug_line(DBG_HTEX, "appending .dvi extension to filename |%s|", result.c_str());
        result += ".dvi";
    }
    return result;
}

std::string expand_filename_append_dvi(std::string_view name, expand_relative_to relative_to,
                                       bool canonical) {
    // The "file:" prefix has to go before the expansion, which would otherwise take "file:/tmp/a"
    // for a relative name.
    std::string expanded = expand_filename(filename_append_dvi(name), relative_to);
    if (canonical) {
        if (std::optional<std::string> real = my_realpath(expanded))
            return *real;
    }
    return expanded;
}

std::string normalize_path(std::string_view path) {
    pemu_assert(!path.empty() && path[0] == '/', "normalize_path needs an absolute path");
    int unresolved = 0;
    // Purely textual, so symbolic links are not followed: "/a/b/../c" gives "/a/c" even where b is
    // a link to elsewhere.
    return join_components(resolve_components(path, unresolved), true);
}

std::optional<std::string> replace_extension(std::string_view name, std::string_view extension) {
    size_t base = name.rfind('/');
    base = base == std::string_view::npos ? 0 : base + 1;
    size_t dot = name.rfind('.');
    // A "." in a directory part does not count: "a.b/c" has no extension. With ".dvi", "x.tar.gz"
    // becomes "x.tar.dvi".
    if (dot == std::string_view::npos || dot < base)
        return std::nullopt;
    std::string result(name.substr(0, dot));
    result += extension;
    return result;
}

bool src_compare_filenames(const char *name1, int length1, const char *name2, const char *prefix,
                           int prefix_length) {
    // name1 is bounded by its length and needs no terminating null; a length of zero or less
    // counts as an empty name.
    std::string_view n1 = without_tex_suffix(std::string_view(name1, length1 > 0 ? length1 : 0));
    std::string_view n2 = without_tex_suffix(name2);
    if (n1.find('/') == std::string_view::npos || n2.find('/') == std::string_view::npos)
        return base_name(n1) == base_name(n2);

    bool absolute = n1[0] == '/';
    int unresolved = 0;
    // Of the two names just name1 is normalized; name2 is compared as it stands.
    std::string s1 = join_components(resolve_components(n1, unresolved), absolute);
    if (absolute || n2 == s1)
        return n2 == s1;
    if (prefix == nullptr || prefix_length <= 0 || n2.size() < s1.size() ||
        n2.substr(n2.size() - s1.size()) != s1)
        return false;
    // With prefix "/home/u/doc/" and name1 "../src/ch1", s1 is "src/ch1" and unresolved is 1, so
    // dir is "/home/u/" and name2 must be "/home/u/src/ch1". An empty dir means that the ".." led
    // above a relative prefix, which is no match.
    std::string_view dir = parent_directory(std::string_view(prefix, prefix_length), unresolved);
    return !dir.empty() && n2.substr(0, n2.size() - s1.size()) == dir;
}
