// DVI file names: completing what the user typed, and following links to
// DVI files.
#include <cstring>
#include <string>

#include "base/string-utils.h"
#include "base/file-names.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/util.h"
#include "dvi/dvi-file-state.h"
#include "dvi/dvi-init.h"

// Turns a name from the command line or a link into the path of a DVI file, or passes it on to
// another program. resolve_dvi_name is the entry point: command-line names go through
// find_dvi_file and are only looked up, whereas link targets are reduced to a local name, checked
// by is_dvi_file and then opened through open_dvi_file. An empty result tells the caller that this
// window has nothing new to show.
dvi_link_services link_services;

namespace {

// Whether the file could be opened as a DVI file (the test of file_exists_p,
// without touching the document shown).
bool openable(const std::string &path, dvi_error_code *err) {
    struct stat st;
    FILE *fp = open_dvi_candidate(path.c_str(), err, &st);
    if (fp == nullptr)
        return false;
    std::fclose(fp);
    return true;
}

// The name must be longer than the extension, so a bare ".dvi" does not count as having one.
bool ends_with_dvi(const std::string &name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".dvi") == 0;
}

} // namespace

std::optional<std::string> link_local_part(const char *target) {
    if (link_services.url_local_part != nullptr)
        return link_services.url_local_part(target);
    // Without a table entry, a colon anywhere marks the target as remote: "doc.dvi" is returned
    // unchanged, "a:doc.dvi" gives none.
    if (std::strchr(target, ':') == nullptr)
        return std::string(target);
    return std::nullopt;
}

std::optional<std::string> is_dvi_file(const char *name) {
    struct stat st;
    std::optional<std::string> found = find_file(name, &st, kpse_program_text_format);
    if (!found)
        return std::nullopt;
    std::string path = normalize_path(*found);
    FILE *fp = fopen_regular_file(path.c_str(), "rb");
    if (fp == nullptr)
        return std::nullopt;
    // Only the preamble is checked, into a scratch header, so the document shown is untouched; a
    // damaged postamble comes to light when the file is opened.
    dvi_header scratch;
    dvi_error_code err = DVI_OK;
    bool good = process_preamble(fp, scratch, &err);
    std::fclose(fp);
    if (!good)
        return std::nullopt;
    return path;
}

std::string find_dvi_file(const char *filename, bool *tried_dvi_ext, bool errors_not_fatal) {
    pemu_assert(filename != nullptr, "Filename argument in find_dvi_file() musn't be NULL");
    std::string name = filename;
    dvi_error_code err = DVI_OK;
    if (!ends_with_dvi(name)) {
        *tried_dvi_ext = true;
        // The completed name is tried first: for "paper", an existing "paper.dvi" wins over a file
        // called "paper".
        std::string with_ext = name + ".dvi";
        if (openable(with_ext, &err))
            return expand_filename(with_ext, USE_CWD_PATH);
    }
    // This attempt overwrites err, so the messages below give the reason for the name as typed,
    // not for the completed one.
    if (openable(name, &err))
        return expand_filename(name, USE_CWD_PATH);
    if (*tried_dvi_ext) {
        if (errors_not_fatal) {
            popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open \"%s\": %s.\n",
                         printable_special(filename).c_str(), dvi_error_text(err));
            return {};
        }
        pemu_fatal("%s: %s, and %s.dvi doesn't exist either.", filename, dvi_error_text(err), filename);
    }
    if (errors_not_fatal)
        return {};
    pemu_fatal("%s: %s.", filename, dvi_error_text(err));
}

std::string resolve_dvi_name(const char *name, bool from_command_line, bool new_instance, bool *tried_dvi_ext,
                             bool errors_not_fatal, const char *anchor) {
    if (from_command_line) {
        std::string path = find_dvi_file(name, tried_dvi_ext, errors_not_fatal);
        if (path.empty())
            return {};
        // If the canonical path cannot be had, the path found is used as it is.
        return my_realpath(path).value_or(path);
    }
    std::optional<std::string> local = link_local_part(name);
    if (!local) {
        if (link_services.launch_browser != nullptr)
            link_services.launch_browser(name);
        return {};
    }
    std::optional<std::string> path = is_dvi_file(local->c_str());
    if (!path) {
        // The program is handed the target as the link gave it, not the local part worked out
        // above.
        if (link_services.launch_program != nullptr)
            link_services.launch_program(name);
        return {};
    }
    // The file found is the one shown, whether its name ends in ".dvi" or not.
    if (open_dvi_file(path->c_str(), new_instance, anchor) && !new_instance)
        return expand_filename(*path, USE_CWD_PATH);
    // Reached when a new instance took the file and when opening failed, which open_dvi_file has
    // already reported.
    return {};
}

// For a new instance, true means only that the request was passed on; whether the file can be
// opened is not known here.
bool open_dvi_file(const char *path, bool new_instance, const char *anchor) {
    if (new_instance) {
        if (link_services.launch_pemu != nullptr)
            link_services.launch_pemu(path, anchor);
        return true;
    }
    dvi_error_code err = DVI_OK;
    // The stream of the present document is closed before the new path is tried, so a failure
    // leaves no DVI file open.
    if (!internal_open_dvi(path, &err, true)) {
        report_dvi_open_error("Cannot open DVI file", path, err);
        return false;
    }
    return true;
}

void report_dvi_open_error(const char *text, const char *name, dvi_error_code code) {
    // Codes other than the three below, such as DVI_CORRUPTED, are reported with the text for an
    // unknown error.
    const char *reason = get_dvi_error(DVI_UNKNOWN_ERROR);
    if (code == DVI_EMPTY_FILE || code == DVI_NO_SUCH_FILE || code == DVI_IS_DIRECTORY)
        reason = dvi_error_text(code);
    pemu_error("%s: %s: %s", text, printable_special(name).c_str(), reason);
}
