// Writing a file under a temporary name beside its target, which it takes
// the place of only once it is complete: a failed or cut-short write never
// leaves a truncated file where the user's old one was.
#ifndef PEMU_BASE_REPLACE_FILE_H
#define PEMU_BASE_REPLACE_FILE_H

#include <sys/types.h>

#include <optional>
#include <string>

struct pending_file {
    std::string temp;   // absolute; empty while there is none (or when written in place)
    std::string target; // as the user named it
    std::string place;  // absolute: where the data goes until it is committed
};

// The mode a newly created file gets here (0666 without the umask).
mode_t new_file_mode();

// Creates ".NAME.XXXXXX" in the target's directory, with new_file_mode();
// the descriptor, or -1 with errno set. A target that is a device, a pipe
// or the like is opened itself instead: putting a file in its place would
// remove it. A symbolic link is followed, so that the file it names is
// the one replaced.
int create_beside(const std::string &target, pending_file &out);

// Puts the temporary file in the target's place; the system's reason when
// that fails. Either way the temporary file is gone afterwards.
std::optional<std::string> commit_pending(pending_file &out);
// Removes the temporary file.
void discard_pending(pending_file &out);

// Copies a finished file to target the same way (for when renaming it there
// cannot work, as across file systems).
std::optional<std::string> copy_into_place(const std::string &from, const std::string &target);

#endif
