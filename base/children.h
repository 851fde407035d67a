// The child processes that the program waits for, and what happens when
// they end.
#ifndef PEMU_BASE_CHILDREN_H
#define PEMU_BASE_CHILDREN_H

#include <string>
#include <sys/types.h>

#include "base/watched-fds.h"

struct child_rec {
    child_rec *next = nullptr;
    pid_t pid = 0;
    bool killable = false; // killed when the program terminates
    std::string name;      // for messages
    io_rec *io = nullptr;  // the child's error pipe, or null
    void *data = nullptr;  // for the completion procedure
    void (*proc)(int status, child_rec *) = nullptr;
};

// Newest first.
extern child_rec *child_recs;
void register_child(child_rec *cp);
void unregister_child(child_rec *cp);

// The processor of the child flag: reaps every child that has ended and
// calls the completion procedure of each one that has a record.
void do_sigchld();

// Sends SIGKILL to every child that carries the kill flag. The orderly exit
// calls it once the exit is certain, just before the process ends.
void kill_children_at_exit();

#endif
