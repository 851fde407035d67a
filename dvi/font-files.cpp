// Keeping font files open within the descriptor limit.
#include "dvi/font-files.h"

#include <cerrno>

#include "dvi/fonts.h"
#include "frame/messages.h"

namespace {

bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

FILE *open_with_retry(const std::string &path) {
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp != nullptr || !out_of_descriptors(errno))
        return fp;
    if (!close_lru_font_file())
        pemu_fatal("Can't find an open pixel file to close");
    fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr && out_of_descriptors(errno))
        pemu_fatal("too many open files");
    return fp;
}

} // namespace

FILE *open_font_file(const std::string &path) { return open_with_retry(path); }

bool close_lru_font_file() {
    if (debugging(DBG_OPEN)) {
        std::printf("Calling close_a_file().\n");
        std::fflush(stdout);
    }
    font *oldest = nullptr;
    // The stamp is a 16-bit counter that wraps; age is measured from the
    // counter's current value so that a wrap does not make old fonts young.
    unsigned best_age = 0;
    for (font *f = font_list; f != nullptr; f = f->next) {
        if (f->file == nullptr)
            continue;
        unsigned age = static_cast<uint16_t>(font_use_counter - f->stamp);
        if (oldest == nullptr || age >= best_age) {
            oldest = f;
            best_age = age;
        }
    }
    if (oldest == nullptr)
        return false;
    std::fclose(oldest->file);
    oldest->file = nullptr;
    return true;
}

void reopen_font_file(font *f) {
    if (f->file != nullptr)
        return;
    f->file = open_with_retry(f->file_name);
    if (f->file == nullptr)
        pemu_fatal("Couldn't re-locate font file `%s'", f->file_name.c_str());
}
