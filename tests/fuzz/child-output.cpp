// What children write, which a document or the user's settings can make
// anything: the error output of a child (a browser, a viewer, ps2pdf) as
// the event loop drains it in reads of any split and takes the rest when
// the child ends, and dvips's output as the print log takes it, whole
// characters at a time. Nothing may be lost or changed but a NUL.
//   input: a byte that splits the rest into writes, the output
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "base/fork-process.h"
#include "gui/print-log-window.h"
#include "services/print-log.h"
#include "tests/fuzz/fuzz-support.h"

namespace {

// The lengths of the writes: 1 to 4096 bytes, from the split byte.
size_t next_length(uint8_t split, size_t i) { return 1 + (static_cast<size_t>(split) * (i + 7) * 131) % 4096; }

void error_output(uint8_t split, const std::string &output) {
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    io_rec *watch = watch_child_error(ends[0]);
    for (size_t done = 0, i = 0; done < output.size(); ++i) {
        size_t n = std::min(next_length(split, i), output.size() - done);
        if (write(ends[1], output.data() + done, n) != static_cast<ssize_t>(n))
            std::abort();
        done += n;
        drain_child_error(ends[0]);
    }
    close(ends[1]);
    if (read_child_error(ends[0]) != output)
        std::abort(); // the child's words are what it wrote
    close_child_error(watch);
}

void dvips_output(uint8_t split, const std::string &output) {
    std::string held_back, shown;
    for (size_t done = 0, i = 0; done < output.size(); ++i) {
        // dvips's output comes in reads of at most 79 bytes
        size_t n = std::min(next_length(split, i) % 79 + 1, output.size() - done);
        printlog_append_str(output.substr(done, n));
        shown += take_whole_characters(held_back, output.data() + done, n);
        done += n;
    }
    std::string expected = output;
    std::replace(expected.begin(), expected.end(), '\0', ' ');
    if (shown + held_back != expected || held_back.size() >= MB_LEN_MAX || text_log().text != output)
        std::abort();
    text_log().text.clear();
    text_log().insert = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    static bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)utf8;
    if (size == 0)
        return 0;
    std::string output(reinterpret_cast<const char *>(data) + 1, size - 1);
    error_output(data[0], output);
    dvips_output(data[0], output);
    return 0;
}
