// exe: starts the script of its own name through the interpreter its first line names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The path this program was started by; a symlink keeps the name it was called by.
std::string own_program_file(const char *argv0);

// Drops the extension of the final path component, if it has one.
std::string strip_extension(std::string path);

// The interpreter and its options from a "#!" first line; empty when there are none.
std::vector<std::string> shebang_words(std::string_view first_line);

// The interpreter words for a script: those of its "#!" line, else /bin/sh.
std::vector<std::string> interpreter_of(const std::string &script);

// Runs argv[0] (searched along PATH when it has no '/') and waits; returns its exit
// status, 128 + the signal that ended it, or -1 when it cannot be started.
int run_and_wait(const char *progname, const std::vector<std::string> &argv);
