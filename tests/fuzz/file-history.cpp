// The fileHistory resource, as ~/.pemurc or the user's resources give it.
#include "base/resources.h"
#include "services/file-history.h"
#include "tests/fuzz/fuzz-support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::init();
    std::string text = fuzz::text(data, size);
    // The resource points into text's own buffer, so it is set back to null before text goes out
    // of scope.
    resource.file_history = text.data();
    resource.file_history_size = 20;
    fuzz::surviving_fatal_errors([&] {
        file_history_init();
        std::string list = file_history_get_list();
        int page = 0;
        // Null means that the list has no first entry; the push is tried only on a list that has
        // one.
        if (file_history_get_elem(0, &page) != nullptr)
            file_history_push("/x/y.dvi");
        file_history_set_page(3);
        (void)list;
    });
    resource.file_history = nullptr;
    file_history_reset();
    return 0;
}
