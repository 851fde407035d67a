// Runs a function in a forked child and collects what it printed and how it
// ended, so that tests can check exits, aborts and exact terminal texts.
#ifndef PEMU_TESTS_FRAME_CHILD_RUN_H
#define PEMU_TESTS_FRAME_CHILD_RUN_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct child_result {
    int status = 0; // as waitpid reports it
    std::string out;
    std::string err;

    bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

namespace child_run_detail {

inline std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

} // namespace child_run_detail

// The child returns normally with status 0. Standard output and error go
// to temporary files, so that a child that prints much cannot block.
inline child_result run_in_child(const std::function<void()> &body) {
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    child_result r;
    waitpid(pid, &r.status, 0);
    lseek(fileno(out), 0, SEEK_SET);
    lseek(fileno(err), 0, SEEK_SET);
    r.out = child_run_detail::read_all(fileno(out));
    r.err = child_run_detail::read_all(fileno(err));
    std::fclose(out);
    std::fclose(err);
    return r;
}

#endif
