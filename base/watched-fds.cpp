// The descriptors that the event loop watches besides the X connection.
#include "base/watched-fds.h"

// Keeps the watched records in a list linked through the records themselves, so nothing is
// allocated and a record must outlive its stay in the list.
io_rec *io_recs = nullptr;

void set_io(io_rec *ip) {
    // Linking a record twice would make the list loop.
    if (io_watched(ip))
        return;
    ip->next = io_recs;
    io_recs = ip;
}

void clear_io(io_rec *ip) {
    // Walking the links rather than the records lets the head be removed like any other entry.
    for (io_rec **pp = &io_recs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == ip) {
            *pp = ip->next;
            ip->next = nullptr;
            return;
        }
    }
}

bool io_watched(const io_rec *ip) {
    for (const io_rec *p = io_recs; p != nullptr; p = p->next)
        if (p == ip)
            return true;
    return false;
}
