// The extension table and the MIME type of a name.
#include "services/mime-types.h"

#include <cstring>
#include <iterator>

#include "base/string-utils.h"
#include "base/messages.h"
#include "base/resources.h"
#include "services/mailcap.h"
#include "services/mime-files.h"

// figure_mime_type returns pointers into the strings held here, so clearing the vector or adding
// rows to it can leave an earlier result dangling.
std::vector<mime_map_entry> mime_map;

namespace {

// Set before the files are read and reset only by forget_mime_tables, so a table that comes out
// empty is not read again at each lookup.
bool mime_map_ready = false;

// Used only when no table file could be opened. The lookup takes the first row that matches and
// compares case exactly, which is why "dvi Dvi DVI" lists three spellings.
const mime_map_entry builtin_mime_map[] = {
    {"application/postscript", "ai eps epsf ps"},
    {"application/octet-stream", "bin"},
    {"application/oda", "oda"},
    {"application/pdf", "pdf"},
    {"application/rtf", "rtf"},
    {"application/x-mif", "mif"},
    {"application/x-csh", "csh"},
    {"application/x-dvi", "dvi Dvi DVI"},
    {"application/x-hdf", "hdf"},
    {"application/x-latex", "latex"},
    {"application/x-netcdf", "nc cdf"},
    {"application/x-sh", "sh"},
    {"application/x-tcl", "tcl"},
    {"application/x-tex", "tex"},
    {"application/x-texinfo", "texinfo texi"},
    {"application/x-troff", "t tr roff"},
    {"application/x-troff-man", "man"},
    {"application/x-troff-me", "me"},
    {"application/x-troff-ms", "ms"},
    {"application/x-wais-source", "src"},
    {"application/zip", "zip"},
    {"application/x-bcpio", "bcpio"},
    {"application/x-cpio", "cpio"},
    {"application/x-gtar", "gtar"},
    {"application/x-shar", "shar"},
    {"application/x-sv4cpio", "sv4cpio"},
    {"application/x-sv4crc", "sv4crc"},
    {"application/x-tar", "tar"},
    {"application/x-ustar", "ustar"},
    {"audio/basic", "au snd"},
    {"audio/x-aiff", "aif aiff aifc"},
    {"audio/x-wav", "wav"},
    {"image/gif", "gif"},
    {"image/ief", "ief"},
    {"image/jpeg", "jpeg jpg jpe"},
    {"image/tiff", "tiff tif"},
    {"image/x-cmu-raster", "ras"},
    {"image/x-portable-anymap", "pnm"},
    {"image/x-portable-bitmap", "pbm"},
    {"image/x-portable-graymap", "pgm"},
    {"image/x-portable-pixmap", "ppm"},
    {"image/x-rgb", "rgb"},
    {"image/x-xbitmap", "xbm"},
    {"image/x-xpixmap", "xpm"},
    {"image/x-xwindowdump", "xwd"},
    {"text/html", "html htm sht shtml"},
    {"text/plain", "txt"},
    {"text/richtext", "rtx"},
    {"text/tab-separated-values", "tsv"},
    {"text/x-setext", "etx"},
    {"video/mpeg", "mpeg mpg mpe"},
    {"video/quicktime", "qt mov"},
    {"video/x-msvideo", "avi"},
    {"video/x-sgi-movie", "movie"},
    {"application/gzip", "gz"},
    {"application/compress", "Z"},
    {"application/bzip", "bz"},
    {"application/bzip2", "bz2"},
};
// Pins the number of rows: adding or removing one means changing this number too.
static_assert(std::size(builtin_mime_map) == 58);

bool is_white(char c) { return c == ' ' || c == '\t'; }

// Whether list holds word as a whole word (between blanks or the ends).
bool has_word(const std::string &list, const std::string &word) {
    // A hit inside a longer word is rejected and the search resumes one character on. For "ps" in
    // "ai eps epsf ps" the hits at 4 and 8 follow an "e" and fail; the one at 12 follows a blank
    // and ends the list, so it counts.
    for (size_t at = list.find(word); at != std::string::npos; at = list.find(word, at + 1)) {
        bool starts = at == 0 || list[at - 1] == ' ';
        size_t end = at + word.size();
        bool ends = end == list.size() || list[end] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

const char *unknown_type() {
    return resource.unknown_mime_suffix != nullptr ? resource.unknown_mime_suffix : "application/x-unknown";
}

const char *no_suffix_type() {
    return resource.no_mime_suffix != nullptr ? resource.no_mime_suffix : "application/x-unknown";
}

} // namespace

void read_mime_types_file(FILE *fp, const char *name) {
    debug_line(DBG_HTEX, "reading mime file \"%s\"", name);
    std::string line;
    int line_no = 0;
    size_t start = 0;
    while (read_table_line(name, fp, line, line_no, start)) {
        // A tab anywhere behind the start takes precedence as the end of the type; a space is
        // tried only on a line without one. "text/html", a tab and "html htm" gives end 9 and rest
        // 10.
        size_t end = line.find('\t', start);
        if (end == std::string::npos)
            end = line.find(' ', start);
        // A type with nothing behind it names no extensions and adds no row.
        if (end == std::string::npos)
            continue;
        size_t rest = end;
        while (rest < line.size() && is_white(line[rest]))
            ++rest;
        if (rest == line.size())
            continue;
        // Rows are appended, so for an extension listed twice the file read earlier wins.
        mime_map.push_back({line.substr(start, end - start), line.substr(rest)});
    }
}

// The built-in rows replace the files rather than add to them: one opened file is enough to keep
// them out, even if it yields no row.
void init_mime_map() {
    if (mime_map_ready)
        return;
    mime_map_ready = true;
    mime_map.clear();
    if (!read_path_list("EXTENSIONMAPS",
                        "$HOME/.mime.types:/etc/mime.types:/usr/etc/mime.types:/usr/local/etc/mimetypes",
                        read_mime_types_file))
        mime_map.assign(std::begin(builtin_mime_map), std::end(builtin_mime_map));
}

void forget_mime_tables() {
    mime_map_ready = false;
    mime_map.clear();
    forget_mailcap();
}

// The name must not be null, as strlen reads it at once. The order of the tests decides the
// result: directory, no dot, empty extension, then the table.
const char *figure_mime_type(const char *name) {
    init_mime_map();
    init_mailcap();
    debug_line(DBG_HTEX, "figure_mime_type: Called to find type of %s", name);
    size_t length = std::strlen(name);
    // Tested before the dot is looked for, since "a.b/" would otherwise be taken to have the
    // extension "b/".
    if (length > 0 && name[length - 1] == '/') {
        debug_line(DBG_HTEX, "It's a directory, returning unknownExtensionMimeType: %s", unknown_type());
        return unknown_type();
    }
    // Only the text behind the last dot counts: "a.tar.gz" is looked up as "gz", which the
    // built-in rows give as application/gzip.
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        debug_line(DBG_HTEX, "No extension, defaulting to noExtensionMimeType: %s", no_suffix_type());
        return no_suffix_type();
    }
    std::string extension = dot + 1;
    // A name such as "file." ends here, with a warning and the type of a name without an
    // extension.
    if (extension.empty()) {
        pemu_warning("Empty extension for file name or URL `%s'\n", printable_special(name).c_str());
        return no_suffix_type();
    }
    for (const mime_map_entry &row : mime_map) {
        if (has_word(row.extensions, extension)) {
            debug_line(DBG_HTEX, "Found mime type: %s", row.type.c_str());
            return row.type.c_str();
        }
    }
    debug_line(DBG_HTEX, "Unknown extension, defaulting to unknownExtensionMimeType: %s", unknown_type());
    return unknown_type();
}
