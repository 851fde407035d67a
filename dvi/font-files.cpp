// Font files in the registry of files that may be closed.
#include "dvi/font-files.h"

#include "base/messages.h"
#include "dvi/fonts.h"

// Ties a font's stream to the registry of closable files: path, stream and owner are set before
// registering, reopening acts only on a closed stream, and release unregisters before closing.
void attach_font_file(font *f, FILE *fp, const std::string &path) {
    f->file.path = path;
    f->file.fp = fp;
    f->file.owner = f;
    register_closable_file(&f->file);
}

void reopen_font_file(font *f) {
    if (f->file.fp == nullptr && !reopen_closable_file(&f->file))
        pemu_fatal("Couldn't re-locate font file `%s'", f->file.path.c_str());
}

void release_font_file(font *f) {
    unregister_closable_file(&f->file);
    if (f->file.fp != nullptr) {
        std::fclose(f->file.fp);
        f->file.fp = nullptr;
    }
}
