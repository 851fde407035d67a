// The browser launcher: a child process tries the browser commands one by
// one and reports what went wrong on a pipe that the viewer reads when the
// child has ended.
#include "services/browser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "base/children.h"
#include "base/fork-process.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "base/signals.h"
#include "base/string-utils.h"
#include "base/util.h"

namespace {

// The desktop's own openers first, then the browsers of old.
constexpr const char builtin_browsers[] =
    "xdg-open %s:x-www-browser %s:sensible-browser %s:"
    "netscape -raise -remote \"openURL(%s,new-window)\":xterm -e lynx %s:xterm -e wget %s";

// How long a browser that keeps running is waited for before it counts as
// started.
constexpr int browser_polls = 15;

// A note whose prefix goes to standard output and its text to standard
// error, as the other start-up notes do.
void split_info(const std::string &text) {
    std::printf("%s: Info: ", globals.program_name.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s", text.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

std::string browser_list() {
    if (resource.browser != nullptr && resource.browser[0] != '\0')
        return resource.browser;
    for (const char *variable : {"BROWSER", "WWWBROWSER"})
        if (const char *value = std::getenv(variable); value != nullptr && value[0] != '\0')
            return value;
    split_info("Browser not set (pemu.wwwBrowser, -browser or $BROWSER environment variable).");
    split_info(std::string("Using built-in default: `") + builtin_browsers + "'");
    return builtin_browsers;
}

// A remote command such as openURL(%s,new-window) ends at ")" and takes
// arguments apart at ","; the address must not do either.
std::string address_for(std::string_view word, const char *address) {
    if (word.find("openURL(") == std::string_view::npos)
        return address;
    std::string out;
    for (const char *p = address; *p != '\0'; ++p) {
        if (*p == ',')
            out += "%2C";
        else if (*p == ')')
            out += "%29";
        else
            out += *p;
    }
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void add_word(std::vector<std::string> &argv, const std::string &word, const char *address, bool &did_format) {
    argv.push_back(format_arg(word, address_for(word, address).c_str(), did_format));
}

[[noreturn]] void run_launcher(const std::string &list, const char *address, int err_fd) {
    reset_signals_for_child();
    if (dup2(err_fd, STDERR_FILENO) < 0) {
        perror("dup2 for stderr");
        _exit(1);
    }
    close(err_fd);
    // Nothing of the viewer's (the X connection, ghostscript's pipes) stays
    // open for as long as the browsers take.
    close_range(3, ~0U, 0);
    for (const std::string &alternative : get_separated_list(list, ":", false)) {
        debug_line(DBG_HTEX, "trying browser |%s|", alternative.c_str());
        if (try_browser_command(alternative, address)) {
            std::fflush(stdout);
            _exit(0);
        }
    }
    std::fprintf(stderr, "%s: Warning: None of the browser commands in the `browser' resource (%s) worked\n\n",
                 globals.program_name.c_str(), list.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

// The launcher ends with 0 once one of the commands has started.
void launcher_ended(int status, child_rec *child) {
    bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    status_notice(10, "%s", started ? "Trying to launch browser ... done." : "Trying to launch browser ... failed.");
    handle_child_exit(status, child);
}

} // namespace

std::vector<std::string> browser_arguments(const std::string &command, const char *address) {
    std::vector<std::string> argv;
    bool did_format = false;
    std::string word;
    size_t i = 0;
    while (i < command.size() && is_space(command[i]))
        ++i;
    while (i < command.size()) {
        char c = command[i];
        if (is_space(c)) {
            if (!word.empty())
                add_word(argv, word, address, did_format);
            word.clear();
            while (i < command.size() && is_space(command[i]))
                ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            if (!word.empty())
                add_word(argv, word, address, did_format);
            word.clear();
            std::string_view rest = std::string_view(command).substr(i);
            size_t close = rest.find(c, 1);
            std::string_view inner = rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1);
            size_t consumed = 0;
            std::string token =
                get_quoted_token(rest, address_for(inner, address).c_str(), did_format, consumed);
            if (close != std::string_view::npos || !token.empty())
                argv.push_back(std::move(token));
            i += 1 + consumed;
            continue;
        }
        word += c;
        ++i;
    }
    if (!word.empty())
        add_word(argv, word, address, did_format);
    if (!did_format)
        argv.emplace_back(address);
    return argv;
}

bool try_browser_command(const std::string &command, const char *address) {
    std::vector<std::string> argv = browser_arguments(command, address);
    if (debugging(DBG_HTEX))
        for (size_t i = 0; i < argv.size(); ++i)
            debug_line(DBG_HTEX, "arg[%d]: |%s|", static_cast<int>(i), argv[i].c_str());
    return run_browser_process(argv);
}

bool run_browser_process(const std::vector<std::string> &argv) {
    if (argv.empty())
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return false;
    }
    if (pid == 0) {
        std::vector<char *> words;
        for (const std::string &w : argv)
            words.push_back(const_cast<char *>(w.c_str()));
        words.push_back(nullptr);
        execvp(words[0], words.data());
        std::fprintf(stderr, "%s: Error: Execution of %s failed: %s\n", globals.program_name.c_str(), words[0],
                     std::strerror(errno));
        std::fflush(stderr);
        _exit(1);
    }
    for (int poll = 0; poll < browser_polls; ++poll) {
        int status = 0;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got < 0 && errno == EINTR)
            got = 0;
        if (got < 0) {
            perror("waitpid");
            return false;
        }
        if (got == pid) {
            debug_line(DBG_HTEX, "waiting for %d: %d", static_cast<int>(pid), status);
            if (WIFSIGNALED(status)) {
                std::fprintf(stderr, "Command `%s' was ended by signal %d\n", argv[0].c_str(), WTERMSIG(status));
                return false;
            }
            if (WIFEXITED(status)) {
                if (WEXITSTATUS(status) == 0) {
                    debug_line(DBG_HTEX, "Child exited OK.");
                    return true;
                }
                std::fprintf(stderr, "Command `%s' exited with error status %d\n", argv[0].c_str(),
                             WEXITSTATUS(status));
                return false;
            }
        }
        // A terminate signal is served by the event loop, at once.
        if (sig_flags & SF_TERM)
            return true;
        sleep(1);
    }
    return true;
}

void launch_browser(const char *address) {
    // A browser would take it for one of its options: a document's link
    // must not choose how the browser runs. No address begins so.
    if (address[0] == '-') {
        pemu_warning("Not a web address, not given to a browser: %s", address);
        return;
    }
    std::string list = browser_list();
    status_notice(10, "%s", "Trying to launch browser ...");
    std::fflush(stdout);
    std::fflush(stderr);
    int err_pipe[2];
    if (xpipe(err_pipe) != 0) {
        perror("pipe");
        return;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        close(err_pipe[0]);
        close(err_pipe[1]);
        return;
    }
    if (pid == 0) {
        close(err_pipe[0]);
        run_launcher(list, address, err_pipe[1]);
    }
    close(err_pipe[1]);
    child_rec *child = new child_rec;
    child->pid = pid;
    child->killable = false;
    child->io = watch_child_error(err_pipe[0]);
    child->proc = launcher_ended;
    register_child(child);
}
