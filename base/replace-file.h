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

// The file that writing to target replaces: the file that a symbolic link
// names (absolute), else target itself.
std::string replaced_file(const std::string &target);

// Creates ".NAME.XXXXXX" in the target's directory; the descriptor, or -1
// with errno set. It gets the mode of the regular file it replaces, else
// new_mode. A target that is a device, a pipe or the like is opened itself
// instead: putting a file in its place would remove it. A symbolic link is
// followed, so that the file it names is the one replaced.
int create_beside(const std::string &target, pending_file &out, mode_t new_mode = new_file_mode());
// The same for a file that only this program writes: whatever has the
// name (a link, a pipe) is replaced by the new file, never written through.
int create_in_place_of(const std::string &target, pending_file &out, mode_t new_mode);

// Puts the temporary file in the target's place; the system's reason when
// that fails. Either way the temporary file is gone afterwards.
std::optional<std::string> commit_pending(pending_file &out);
// Removes the temporary file.
void discard_pending(pending_file &out);

// Copies a finished file to target the same way (for when renaming it there
// cannot work, as across file systems).
std::optional<std::string> copy_into_place(const std::string &from, const std::string &target);

#endif
