// File-name manipulation: directory parts, expansion to absolute names,
// "file:" addresses, canonical forms and extensions.
#ifndef PEMU_BASE_FILE_NAMES_H
#define PEMU_BASE_FILE_NAMES_H

#include <optional>
#include <string>
#include <string_view>

// The path up to and including its last "/"; none without a "/".
std::optional<std::string> get_dir_component(std::string_view path);

// What a relative name is taken relative to.
enum expand_relative_to { USE_DVI_PATH = 0, USE_CWD_PATH = 1 };

// An absolute name stays; a relative one gets the current working directory
// (read now) or the DVI file's directory put before it.
std::string expand_filename(std::string_view name, expand_relative_to relative_to);

// The name with a leading "file:" address prefix (and its host part)
// dropped, and ".dvi" appended when its last component has no ".".
std::string filename_append_dvi(std::string_view name);

// filename_append_dvi, then expand_filename, then, with canonical, the
// canonical path (kept as it was when that cannot be found).
std::string expand_filename_append_dvi(std::string_view name, expand_relative_to relative_to,
                                       bool canonical);

// An absolute path without empty and "." components, each ".." removed with
// the component before it; ".." at the root stays at the root.
std::string normalize_path(std::string_view path);

// The name with the extension of its last component (from its last ".")
// replaced by extension, which brings its own dot; none when the last
// component has no ".".
std::optional<std::string> replace_extension(std::string_view name, std::string_view extension);

// Whether the file name of a source special (name1, of length1 bytes; a
// relative name counts from prefix, the directory with its final "/") and
// the name of a forward-search request (name2) denote the same file. A
// final ".tex" is ignored on both; when either has no "/", only the base
// names are compared.
bool src_compare_filenames(const char *name1, int length1, const char *name2, const char *prefix,
                           int prefix_length);

#endif
