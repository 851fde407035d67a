// Link targets as documents write them: attribute values of "<a" tags, the
// local part of a file or remote address, and a DVI file name with an anchor.
#ifndef PEMU_SERVICES_LINK_TARGETS_H
#define PEMU_SERVICES_LINK_TARGETS_H

#include <cstddef>
#include <optional>
#include <string>

// The value of href= or name= from the text after the attribute name: blanks
// and "=" before it, blanks and ">" after it and one pair of double quotes
// around it are dropped.
std::string attribute_value(const char *text, size_t length);

// The file a target names, with a "file:" prefix (and "//localhost") taken
// off; none for an address with a remote scheme; any other name as it is.
std::optional<std::string> url_local_part(const char *name);

// A target "file.dvi#anchor" split in two; none when the name is no DVI
// file name with an anchor.
struct dvi_target {
    std::string file;
    std::string anchor;
};
std::optional<dvi_target> check_relative_name(const char *name);

#endif
