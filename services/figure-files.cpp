// Figure and header files on their way to the PostScript renderer.
#include "services/figure-files.h"

#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <csignal>
#include <unistd.h>
#include <vector>

#include "base/fork-process.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "dvi/page-index.h"
#include "dvi/ps-procs.h"
#include "services/figure-box.h"

shell_special_procedures shell_special_procs;

static_assert(int{KIND_FIGURE} == int{kpse_pict_format} && int{KIND_HEADER} == int{kpse_tex_ps_header_format} &&
              int{KIND_TYPE1} == int{kpse_type1_format} && int{KIND_ENCODING} == int{kpse_enc_format});

namespace {

// Most recently used first. Records whose command still ran when the cache
// was cleared wait in the second list for their exit procedure.
std::list<figure_rec> figure_cache;
std::list<figure_rec> dropped_records;

std::string shell_enabled_for; // the document whose shell specials the user enabled
std::string shell_asked_for;   // the document the question was put for

constexpr const char *shell_help =
    "To enable shell specials, use the \"-allowshell\" command line option.\n\n"
    "WARNING: You should NOT use shell specials like\n"
    "`gunzip -c file.eps.gz\n"
    "(e.g. via \\DeclareGraphicsRule{...}) to uncompress .eps.gz files, even though some obsolete LaTeX "
    "documentation might suggest it. Current versions of pemu and dvips will handle .eps.gz files just fine "
    "without this trick.\n";

void remove_temp(const figure_rec &r) {
    if (!r.temp_name.empty() && unlink(r.temp_name.c_str()) != 0 && errno != ENOENT)
        perror(r.temp_name.c_str());
}

std::list<figure_rec>::iterator position_of(std::list<figure_rec> &list, const figure_rec *r) {
    auto it = list.begin();
    while (it != list.end() && &*it != r)
        ++it;
    return it;
}

// Deletes the record's file and the record, from whichever list holds it.
void free_record(figure_rec *r) {
    remove_temp(*r);
    for (std::list<figure_rec> *list : {&figure_cache, &dropped_records}) {
        auto it = position_of(*list, r);
        if (it != list->end()) {
            list->erase(it);
            return;
        }
    }
}

// Puts a record for a new temporary file at the front: the least recently
// used one of another page once three exist, else a new one.
figure_rec *take_record() {
    if (figure_cache.size() > 2) {
        for (auto it = figure_cache.rbegin(); it != figure_cache.rend(); ++it) {
            if (it->page != current_page && !it->running) {
                auto pos = std::next(it).base();
                remove_temp(*pos);
                figure_cache.splice(figure_cache.begin(), figure_cache, pos);
                figure_cache.front() = figure_rec{};
                return &figure_cache.front();
            }
        }
    }
    figure_cache.emplace_front();
    return &figure_cache.front();
}

struct decompressor {
    const char *suffix;
    const char *magic;
    size_t magic_len;
    const char *program;
};
constexpr decompressor decompressors[] = {
    {".Z", "\x1f\x9d", 2, "uncompress"},
    {".gz", "\x1f\x8b", 2, "gunzip"},
    {".bz2", "BZh", 3, "bunzip2"},
};

bool ends_with(const std::string &s, const char *suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The decompressor that the name's ending and the file's first bytes call
// for; null when the file is to be read as it is (rewound).
const decompressor *compression_of(const char *name, FILE *fp) {
    std::string n = name;
    for (const decompressor &d : decompressors) {
        if (!ends_with(n, d.suffix))
            continue;
        char head[3] = {};
        size_t got = std::fread(head, 1, d.magic_len, fp);
        std::rewind(fp);
        if (got == d.magic_len && std::memcmp(head, d.magic, d.magic_len) == 0)
            return &d;
        return nullptr;
    }
    return nullptr;
}

void run_file(const char *path, FILE *fp) { psp.drawfile(path, fp); }

void run_cached(figure_rec *r, FILE *fp) { run_file(r->temp_name.c_str(), fp); }

// A figure that decompresses to more than this is cut off there: a small
// file must not fill the temporary folder.
constexpr off_t max_decompressed_size = off_t{64} << 20;

void figure_failed(figure_rec *r) {
    remove_temp(*r);
    r->failed = true;
}

void decompressor_exited(int status, child_rec *child) {
    auto *r = static_cast<figure_rec *>(child->data);
    r->running = false;
    if (r->dropped) {
        free_record(r);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        pemu_warning("Graphics file \"%s\" is larger than %lld MB when decompressed: not shown",
                     printable_special(r->name).c_str(), static_cast<long long>(max_decompressed_size >> 20));
        figure_failed(r);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figure_failed(r);
        handle_child_exit(status, child); // shows what the decompressor said
        globals.ev.flags |= EV_NEWPAGE;
        return;
    }
    globals.ev.flags |= EV_NEWPAGE;
    close_child_error(child->io);
    child->io = nullptr;
    delete child;
}

// Starts the decompressor on the open figure (in), its output into the
// record's temporary file (fd); both descriptors are closed here. The page
// is drawn again once it is done: the viewer never waits for it.
void decompress(const decompressor &d, figure_rec *r, int in, int fd) {
    child_files files;
    files.stdin_fd = in;
    files.stdout_fd = fd;
    files.max_file_size = max_decompressed_size;
    r->running = true;
    bool started = fork_process_with(files, d.program, false, "", decompressor_exited, r, {d.program, "-c"});
    close(in);
    close(fd);
    if (started)
        child_recs->killable = true; // no use to anybody once the viewer is gone
    if (!started) {
        perror(d.program);
        r->running = false;
        free_record(r);
    }
}

void missing_figure(const char *name) {
    std::string shown = printable_special(name);
    pemu_warning("Could not find graphics file \"%s\"", shown.c_str());
    status_notice(10, "Warning: Could not find graphics file \"%s\"", shown.c_str());
    draw_bbox_here();
}

// Found, but it cannot be read (no permission, not a regular file): said
// as it is, and only once for the name.
void unreadable_figure(const std::string &path, int error) {
    std::string shown = printable_special(path);
    if (error != not_regular_errno)
        pemu_warning("Could not read graphics file \"%s\": %s", shown.c_str(), std::strerror(error));
    status_notice(10, "Warning: Could not read graphics file \"%s\": %s", shown.c_str(), file_error_text(error));
    draw_bbox_here();
}

// A figure made before is run from the cache at once (null then, as on
// failure); else the new record comes back with its file open as *fd.
figure_rec *record_to_fill(const std::string &name, int kind, int *fd) {
    FILE *fp = nullptr;
    figure_rec *r = figure_cache_lookup(name, kind, &fp, fd);
    if (r != nullptr && r->failed) {
        draw_bbox_here();
        return nullptr;
    }
    if (r != nullptr && fp != nullptr) {
        run_cached(r, fp);
        return nullptr;
    }
    return r;
}

void draw_compressed(const decompressor &d, const std::string &path, int kind, FILE *in) {
    int fd = -1;
    figure_rec *r = record_to_fill(path, kind, &fd);
    if (r == nullptr) {
        std::fclose(in);
        return;
    }
    int in_fd = fcntl(fileno(in), F_DUPFD_CLOEXEC, 0);
    std::fclose(in);
    if (in_fd < 0) {
        perror(path.c_str());
        close(fd);
        free_record(r);
        return;
    }
    decompress(d, r, in_fd, fd);
}

void enable_shell_specials() {
    shell_enabled_for = globals.dvi_name;
    status_notice(10, "Shell specials enabled for this session.");
    // Drawn again rather than drawn here: the question is answered outside
    // any page drawing.
    globals.ev.flags |= EV_NEWPAGE;
}

void shell_special_exited(int status, child_rec *child) {
    auto *r = static_cast<figure_rec *>(child->data);
    r->running = false;
    if (r->dropped) {
        free_record(r);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (FILE *fp = try_fopen(r->temp_name.c_str(), "rb"))
            std::fclose(fp);
        else
            perror(r->temp_name.c_str());
        globals.ev.flags |= EV_NEWPAGE;
    } else if (WIFEXITED(status)) {
        // The default handling shows the command's error output; a failed
        // command leaves no figure to reuse.
        free_record(r);
        handle_child_exit(status, child);
        return;
    } else if (WIFSTOPPED(status)) {
        popup_notice(globals.widgets.top_level, MSG_WARNING, nullptr, "Process `%s' stopped by signal %d.",
                     child->name.c_str(), WSTOPSIG(status));
    } else if (WIFSIGNALED(status)) {
        popup_notice(globals.widgets.top_level, MSG_WARNING, nullptr,
                     "Process `%s' terminated abnormally with signal %d.", child->name.c_str(), WTERMSIG(status));
    }
    close_child_error(child->io);
    child->io = nullptr;
    delete child;
}

void shell_disabled(const char *command_name) {
    bool ask = !resource.safer && shell_asked_for != globals.dvi_name && shell_special_procs.ask != nullptr;
    if (ask) {
        shell_asked_for = globals.dvi_name;
        char text[4096];
        std::snprintf(text, sizeof text,
                      "This page contains a shell special \"%s\", but execution of shell specials is disabled.\n\n"
                      "You can now click \"Enable\" to enable shell specials for this session only, \"Cancel\" "
                      "to leave the specials disabled, or \"Help\" for more help on this topic.\n\n"
                      "Please note that shell specials are a security risk, since they allow execution of "
                      "arbitrary shell commands from the TeX file. You should enable them only for DVI files "
                      "that you created yourself.",
                      command_name);
        shell_special_procs.ask(text, shell_help, enable_shell_specials);
    } else {
        status_notice(10, "Info: Shell special \"%s\" disabled.", printable_special(command_name).c_str());
    }
    draw_bbox_here();
}

void shell_special(const char *name, int kind) {
    if (!shell_specials_allowed()) {
        shell_disabled(name);
        return;
    }
    int fd = -1;
    figure_rec *r = record_to_fill(name, kind, &fd);
    if (r == nullptr)
        return;
    // The command's output reaches it as its standard output: the name of
    // the file never passes through the shell.
    std::string dir = globals.dvi_file.dirname;
    r->running = true;
    bool started = fork_process_to(fd, "sh", false, dir, shell_special_exited, r, {"sh", "-c", name + 1});
    close(fd);
    if (!started) {
        perror("sh");
        r->running = false;
        free_record(r);
    }
}

} // namespace

bool shell_specials_allowed() {
    return resource.allow_shell || (!globals.dvi_name.empty() && shell_enabled_for == globals.dvi_name);
}

figure_rec *figure_cache_lookup(const std::string &name, int kind, FILE **fp, int *fd) {
    *fp = nullptr;
    *fd = -1;
    for (auto it = figure_cache.begin(); it != figure_cache.end(); ++it) {
        if (it->name != name)
            continue;
        if (it->running)
            return nullptr;
        figure_cache.splice(figure_cache.begin(), figure_cache, it);
        figure_rec *r = &figure_cache.front();
        if (r->failed)
            return r;
        *fp = try_fopen(r->temp_name.c_str(), "rb");
        if (*fp == nullptr) {
            perror(r->temp_name.c_str());
            free_record(r);
            return nullptr;
        }
        return r;
    }
    std::string temp;
    int tfd = pemu_temp_fd(temp);
    if (tfd < 0) {
        perror("Cannot create temporary file");
        return nullptr;
    }
    figure_rec *r = take_record();
    r->name = name;
    r->temp_name = temp;
    r->page = kind == KIND_HEADER ? -1 : current_page;
    *fd = tfd;
    return r;
}

void clear_figure_cache() {
    for (auto it = figure_cache.begin(); it != figure_cache.end();) {
        auto next = std::next(it);
        if (it->running) {
            // Its command still runs: the exit procedure frees it.
            it->dropped = true;
            dropped_records.splice(dropped_records.end(), figure_cache, it);
        } else {
            remove_temp(*it);
        }
        it = next;
    }
    figure_cache.clear();
}

void figure_cache_new_file() {
    for (figure_rec &r : figure_cache)
        r.page = -1;
}

void remove_figure_cache_files() {
    for (const std::list<figure_rec> *list : {&figure_cache, &dropped_records})
        for (const figure_rec &r : *list)
            remove_temp(r);
}

size_t figure_cache_size() { return figure_cache.size(); }

void draw_file(const char *name, int kind) {
    if (psp.drawfile == nullptr || resource.postscript == 0)
        return;
    if (name[0] == '`') {
        shell_special(name, kind);
        return;
    }
    struct stat st;
    auto kpse_kind = static_cast<kpse_file_format_type>(kind);
    std::optional<std::string> path = find_file(name, &st, kpse_kind);
    if (!path && (kind == KIND_ENCODING || kind == KIND_TYPE1))
        path = find_file(name, &st, static_cast<kpse_file_format_type>(KIND_HEADER));
    if (!path) {
        missing_figure(name);
        return;
    }
    if (debugging(DBG_OPEN))
        std::printf("%s:%d: |%s| expanded to |%s|\n", "special", __LINE__, name, path->c_str());
    FILE *fp = fopen_regular_file(path->c_str(), "rb");
    if (fp == nullptr) {
        unreadable_figure(*path, errno);
        return;
    }
    if (const decompressor *d = compression_of(name, fp)) {
        draw_compressed(*d, *path, kind, fp);
        return;
    }
    run_file(path->c_str(), fp);
}
