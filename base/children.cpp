// The child processes that the program waits for.
#include "base/children.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>

#include "base/messages.h"
#include "base/signals.h"

// Keeps a linked list of running children and turns the end of each recorded one into a call of
// its completion procedure. A starter registers a record after its fork; do_sigchld reaps the
// child, finds the record by pid, unlinks it and hands it over. The list does not own the records.
child_rec *child_recs = nullptr;

void register_child(child_rec *cp) {
    cp->next = child_recs;
    child_recs = cp;
}

void unregister_child(child_rec *cp) {
    if (child_recs == nullptr) {
        debug_line(DBG_EVENT, "child_recs: %p", static_cast<void *>(child_recs));
        return;
    }
    for (child_rec **pp = &child_recs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == cp) {
            *pp = cp->next;
            cp->next = nullptr;
            return;
        }
    }
}

namespace {

child_rec *find_child(pid_t pid) {
    for (child_rec *cp = child_recs; cp != nullptr; cp = cp->next)
        if (cp->pid == pid)
            return cp;
    return nullptr;
}

} // namespace

void do_sigchld() {
    // Cleared before the loop, so that a child ending after the last waitpid can set it again;
    // clearing it afterwards would lose that child.
    sig_flags &= ~SF_CHLD;
    // Several children may have ended behind one pending flag.
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid == 0)
            return;
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            if (errno != ECHILD)
                perror("pemu: waitpid");
            return;
        }
        child_rec *cp = find_child(pid);
        if (cp == nullptr)
            continue;
        // Unlinked first, because the completion procedure may delete the record; cp must not be
        // used after the call.
        unregister_child(cp);
        if (cp->proc != nullptr)
            cp->proc(status, cp);
    }
}

void kill_children_at_exit() {
    for (child_rec *cp = child_recs; cp != nullptr; cp = cp->next)
        if (cp->killable && cp->pid > 0) // never 0 or -1: those name whole groups
            kill(cp->pid, SIGKILL);
}
