// Splitting command texts into words and running them as child processes.
#include "figlabel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

void skip_blanks(std::string_view text, std::size_t &i) {
    while (i < text.size() && text[i] == ' ') ++i;
}

// Tracks which quote, if any, the scan is inside.
struct quote_state {
    char open = 0;
    // True when `c` opened or closed a quoted part.
    bool step(char c) {
        if (open == 0 && is_quote(c)) {
            open = c;
            return true;
        }
        if (open != 0 && c == open) {
            open = 0;
            return true;
        }
        return false;
    }
};

}  // namespace

// Quote characters stay in the words so that a stage split at '|' can be split at blanks later.
std::optional<std::vector<std::string>> split_command(std::string_view text, char separator) {
    std::vector<std::string> words;
    std::size_t i = 0;
    skip_blanks(text, i);
    std::size_t start = i;
    quote_state quotes;
    auto add_word = [&](std::size_t end) {
        if (words.size() == word_limit) return false;
        words.emplace_back(text.substr(start, end - start));
        return true;
    };
    while (i < text.size()) {
        char c = text[i];
        if (quotes.step(c) || quotes.open != 0 || c != separator) {
            ++i;
            continue;
        }
        if (!add_word(i)) return std::nullopt;
        ++i;
        skip_blanks(text, i);
        start = i;
    }
    if (start < text.size() && !add_word(text.size())) return std::nullopt;
    return words;
}

// The quotes grouped blanks into one word; the program must not see them.
std::string strip_quotes(std::string_view word) {
    std::string result;
    quote_state quotes;
    for (char c : word)
        if (!quotes.step(c)) result += c;
    return result;
}

std::optional<std::vector<std::string>> command_words(std::string_view text) {
    auto words = split_command(text, ' ');
    if (!words) return std::nullopt;
    for (auto &word : *words) word = strip_quotes(word);
    return words;
}

namespace {

void trace_command(const std::vector<std::string> &words) {
    std::fprintf(stderr, "%s: running command", globals.progname);
    for (const auto &word : words) std::fprintf(stderr, " %s", word.c_str());
    std::fputc('\n', stderr);
}

// Owns the spawn file actions for the child's three standard streams.
class stream_actions {
public:
    explicit stream_actions(child_io io) {
        posix_spawn_file_actions_init(&actions_);
        const int wanted[] = {io.in, io.out, io.err};
        for (int target = 0; target < 3; ++target)
            if (wanted[target] >= 0) posix_spawn_file_actions_adddup2(&actions_, wanted[target], target);
    }
    ~stream_actions() { posix_spawn_file_actions_destroy(&actions_); }
    stream_actions(const stream_actions &) = delete;
    stream_actions &operator=(const stream_actions &) = delete;
    const posix_spawn_file_actions_t *get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// Returns the child's exit status, 128 + the signal that killed it, or -1 when it
// could not be started; only 0 is success.
int run_command(const std::vector<std::string> &words, child_io io) {
    if (words.empty()) return -1;
    if (globals.debug) trace_command(words);

    std::vector<char *> argv;
    for (const auto &word : words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    stream_actions actions(io);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (error != 0) {
        std::fprintf(stderr, "%s: Cannot run %s: %s\n", globals.progname, argv[0], std::strerror(error));
        return -1;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
