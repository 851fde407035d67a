// exe: a program file named after a script (plus an extension) that runs the script.
#include "exe.h"

int main(int argc, char **argv) {
    const char *argv0 = argc > 0 ? argv[0] : nullptr;
    std::string script = strip_extension(own_program_file(argv0));
    std::vector<std::string> words = interpreter_of(script);
    words.push_back(script);
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return run_and_wait(argv0 != nullptr ? argv0 : "exe", words);
}
