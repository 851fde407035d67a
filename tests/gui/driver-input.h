// Command input of the test drivers: lines on a descriptor that the event
// loop watches. The driver ends when its input does.
#ifndef PEMU_TESTS_GUI_DRIVER_INPUT_H
#define PEMU_TESTS_GUI_DRIVER_INPUT_H

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/signals.h"

inline void read_command_lines(int fd, void (*run_command)(const std::string &)) {
    static std::string pending;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
        std::exit(0);
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        run_command(line);
    }
}

// Watches standard input for command lines through the event loop.
template <void (*run_command)(const std::string &)> void watch_command_input() {
    static io_rec input;
    input.fd = 0;
    input.xio_events = IO_READ;
    input.read_proc = [](int fd) { read_command_lines(fd, run_command); };
    set_io(&input);
}

#endif
