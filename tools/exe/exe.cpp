/*
 * Finds the path this program was started under, reads a script's "#!" line for its interpreter,
 * and runs a command until it ends. The path comes from argv[0] if that has a slash, else from a
 * search of PATH, else from the /proc link. The word list from interpreter_of is never empty,
 * which is what run_and_wait needs, as it takes the first word as the program. While the child
 * runs, wait_signals keeps the parent from being ended by an interrupt or quit signal.
 */
#include "exe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr const char *self_link = "/proc/self/exe";
constexpr const char *default_shell = "/bin/sh";

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string resolved_self() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink(self_link, buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink cuts a long path without an error and adds no NUL, so a completely filled
        // buffer may hold a partial path. A result of 256 bytes is therefore read again with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// The shell found us along PATH; find the same entry, so that a symlink named after the
// script leads to the script and not to where the link points.
std::string found_along_path(const std::string &name) {
    struct stat self;
    const char *path = std::getenv("PATH");
    if (name.empty() || path == nullptr || stat(self_link, &self) != 0) return {};
    std::string_view dirs = path;
    for (;;) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory: "/bin::/usr/bin" tries "./name" second.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat info;
        // stat follows links, so a symlink to this program matches by device and inode, yet its
        // own path is returned.
        if (stat(candidate.c_str(), &info) == 0 && same_file(info, self)) return candidate;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// Restores the default action in the child for the signals the parent ignores while it
// waits, unless they were ignored when we were started.
class wait_signals {
public:
    wait_signals() {
        sigemptyset(&to_default_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < 2; ++i) {
            sigaction(signals_[i], &ignore, &saved_[i]);
            // An ignored signal stays ignored across exec, so the child would inherit the parent's
            // SIG_IGN. A signal already ignored at the start is left out of the set and stays
            // ignored in the child.
            if (saved_[i].sa_handler != SIG_IGN) sigaddset(&to_default_, signals_[i]);
        }
    }
    ~wait_signals() {
        for (std::size_t i = 0; i < 2; ++i) sigaction(signals_[i], &saved_[i], nullptr);
    }
    wait_signals(const wait_signals &) = delete;
    wait_signals &operator=(const wait_signals &) = delete;
    const sigset_t &to_default() const { return to_default_; }

private:
    static constexpr int signals_[2] = {SIGINT, SIGQUIT};
    struct sigaction saved_[2];
    sigset_t to_default_;
};

}  // namespace

std::string own_program_file(const char *argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    if (name.find('/') != std::string::npos) return name;
    std::string found = found_along_path(name);
    return found.empty() ? resolved_self() : found;
}

std::string strip_extension(std::string path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path;
}

std::vector<std::string> shebang_words(std::string_view line) {
    std::vector<std::string> words;
    if (!line.starts_with("#!")) return words;
    line.remove_prefix(2);
    // A CR before the newline belongs to the line end of a file written with CR LF.
    constexpr std::string_view separators = " \r\n";
    for (;;) {
        auto start = line.find_first_not_of(separators);
        // Trailing blanks or a lone CR end the list here without adding an empty word.
        if (start == std::string_view::npos) return words;
        line.remove_prefix(start);
        auto end = line.find_first_of(separators);
        words.emplace_back(line.substr(0, end));
        if (end == std::string_view::npos) return words;
        line.remove_prefix(end);
    }
}

std::vector<std::string> interpreter_of(const std::string &script) {
    std::ifstream file(script, std::ios::binary);
    std::string line;
    std::vector<std::string> words;
    if (file && std::getline(file, line)) words = shebang_words(line);
    // A file that cannot be read, an empty one and one without a usable "#!" line all end up with
    // the default shell.
    if (words.empty()) words.emplace_back(default_shell);
    return words;
}

int run_and_wait(const char *progname, const std::vector<std::string> &words) {
    std::vector<char *> argv;
    // The pointers refer to the strings in words, which must stay unchanged until the spawn.
    for (const auto &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    // Must come before the spawn, so that no signal can end the parent between start and wait; the
    // destructor restores the old actions on every return.
    wait_signals signals;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &signals.to_default());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        std::fprintf(stderr, "%s: Cannot start %s: %s\n", progname, argv[0], std::strerror(error));
        return -1;
    }
    int status;
    // A wait interrupted by a signal handler is resumed.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Follows the shell's convention: a child ended by SIGINT (2) gives 130. Exit codes are 0 to
    // 255, so -1 stays distinct as the failure to start or wait.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
