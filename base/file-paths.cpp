// Finding files, home directories, canonical paths and the DVI file's name.
#include "base/util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include <kpathsea/tex-file.h>

#include "base/file-names.h"
#include "base/globals.h"
#include "base/kpse-glue.h"
#include "base/messages.h"

namespace {

// Turns names given by the user or the document into paths, and records the name of the DVI file.
// find_file tries fixed places in order and accepts the first path that stat can reach, leaving
// its data in status. set_dvi_name stores the directory that relative lookups depend on, so it has
// to run before find_file gets a relative name. Failure is an empty optional, not an empty string.
bool exists(const std::string &path, struct stat *status) {
    bool found = stat(path.c_str(), status) == 0;
    debug_line(DBG_SRC, "%s |%s|", found ? "found" : "not found:", path.c_str());
    return found;
}

std::optional<std::string> find_through_kpathsea(const std::string &name, struct stat *status,
                                                 kpse_file_format_type format) {
    // Without a program name kpathsea has no search paths to look in.
    if (kpse_program_name == nullptr)
        return std::nullopt;
    if (format == kpse_program_text_format)
        kpse_add_config_folders();
    debug_line(DBG_SRC, "asking kpathsea for |%s|", name.c_str());
    char *found = kpse_find_file(name.c_str(), format, false);
    if (found == nullptr)
        return std::nullopt;
    std::string path = found;
    // kpathsea returns allocated memory, released once the path has been copied.
    std::free(found);
    // This stat also fills status for the caller, as for the paths found without kpathsea.
    if (!exists(path, status))
        return std::nullopt;
    return path;
}

std::optional<std::string> canonical(const std::string &path) {
    std::optional<std::string> result;
    // With a null buffer realpath allocates its result, so it is freed after the copy.
    if (char *real = realpath(path.c_str(), nullptr)) {
        result = real;
        std::free(real);
    }
    return result;
}

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> current_user_home() {
    const char *home = std::getenv("HOME");
    // An empty HOME counts as unset, and the password database is asked instead.
    if (home != nullptr && *home != '\0')
        return std::string(home);
    // getpwuid may return null without setting errno when there is no entry; clearing it keeps an
    // older error out of the message.
    errno = 0;
    struct passwd *entry = getpwuid(getuid());
    if (entry == nullptr) {
        pemu_error("getpwnam failed: %s", std::strerror(errno));
        return std::nullopt;
    }
    if (entry->pw_dir == nullptr) {
        pemu_error("getpwnam returned NULL for entry->pw_dir: %s", std::strerror(errno));
        return std::nullopt;
    }
    // Copied at once, because the entry lies in static storage that a later password lookup may
    // overwrite.
    return std::string(entry->pw_dir);
}

} // namespace

std::optional<std::string> find_file(const char *name, struct stat *status, kpse_file_format_type format) {
    struct stat scratch;
    // Lets callers that want just the path pass null, while the helpers can fill status
    // unconditionally.
    if (status == nullptr)
        status = &scratch;
    std::string plain = name;
    debug_line(DBG_SRC, "looking for file |%s|", name);
    if (plain.starts_with('/')) {
        // An absolute name is tried as it stands and never goes to kpathsea.
        if (exists(plain, status))
            return plain;
        return std::nullopt;
    }
    pemu_assert(!globals.dvi_file.dirname.empty(),
                "globals.dvi_file.dirname should have been initialized");
    // The DVI file's directory comes before the current one, so a file beside the document wins
    // over one of the same name where the program was started.
    std::string in_dvi_dir = globals.dvi_file.dirname + plain;
    if (exists(in_dvi_dir, status))
        return in_dvi_dir;
    std::string in_cwd = expand_filename(plain, USE_CWD_PATH);
    if (exists(in_cwd, status))
        return in_cwd;
    if (auto found = find_through_kpathsea(plain, status, format))
        return found;
    // The last attempt gives kpathsea the name with the DVI directory in front, after the plain
    // name has failed.
    if (auto found = find_through_kpathsea(in_dvi_dir, status, format))
        return found;
    debug_line(DBG_SRC, "file |%s| not found", name);
    return std::nullopt;
}

std::optional<std::string> expand_homedir(const char *path) {
    if (path == nullptr)
        return std::nullopt;
    if (path[0] != '~')
        return std::string(path);
    std::string_view rest(path + 1);
    // "~" alone and "~/x" mean the current user; the rest keeps its "/", so home "/home/u" gives
    // "/home/u/x".
    if (rest.empty() || rest[0] == '/') {
        std::optional<std::string> home = current_user_home();
        if (!home)
            return std::nullopt;
        return *home + std::string(rest);
    }
    size_t slash = rest.find('/');
    debug_line(DBG_GUI, "separator is: |%s|, len of username: %d",
               slash == std::string_view::npos ? "(null)" : path + 1 + slash,
               static_cast<int>(slash == std::string_view::npos ? rest.size() : slash));
    // A user name without a "/" after it, as in "~tex", is not expanded and gives no result.
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string user(rest.substr(0, slash));
    debug_line(DBG_GUI, "username is: |%s|", user.c_str());
    errno = 0;
    struct passwd *entry = getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr) {
        pemu_error("getpwnam failed: %s", std::strerror(errno));
        return std::nullopt;
    }
    // For "~tex/x" slash is 3 within rest, so "/x" is appended to the home directory of tex.
    return std::string(entry->pw_dir) + std::string(rest.substr(slash));
}

std::optional<std::string> my_realpath(std::string_view path) {
    std::string whole(path);
    if (whole.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    // A directory is resolved as a whole. For other paths just the directory part is resolved, so
    // the last component need not exist, and if it is a symbolic link to a file its own name is
    // kept.
    if (is_directory(whole))
        return canonical(whole);
    size_t slash = whole.rfind('/');
    // "a.dvi" gives ".", "/a.dvi" gives "/" and "/x/a.dvi" gives "/x".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::optional<std::string> real_dir = canonical(dir);
    if (!real_dir)
        return std::nullopt;
    // Reached for a path such as "/x/a.dvi/y", where a.dvi is a file: realpath accepts it, but it
    // cannot contain y.
    if (!is_directory(*real_dir)) {
        errno = ENOTDIR;
        return std::nullopt;
    }
    if (last.empty())
        return real_dir;
    // The root already ends with "/"; other canonical directories do not.
    if (!real_dir->ends_with('/'))
        *real_dir += '/';
    return *real_dir + last;
}

void set_dvi_name_expand(const char *new_filename) {
    pemu_assert(new_filename != nullptr, "new_filename != NULL");
    // Relative to the current directory, because the DVI directory is what this call is about to
    // set.
    set_dvi_name(expand_filename_append_dvi(new_filename, USE_CWD_PATH, true));
}

void set_dvi_name(std::string expanded_name) {
    // Taken before expanded_name is moved from. For "/tmp/a.dvi" dirname becomes "/tmp/" and
    // dirlen 5, counting the final "/" that later joins rely on.
    std::optional<std::string> dir = get_dir_component(expanded_name);
    pemu_assert(dir.has_value(), "dvi_name should be a path with dir component");
    globals.dvi_name = std::move(expanded_name);
    globals.dvi_file.dirname = std::move(*dir);
    globals.dvi_file.dirlen = static_cast<int>(globals.dvi_file.dirname.size());
}
