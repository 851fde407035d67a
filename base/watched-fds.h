// The descriptors that the event loop watches besides the X connection.
#ifndef PEMU_BASE_WATCHED_FDS_H
#define PEMU_BASE_WATCHED_FDS_H

enum : int { IO_READ = 0x1, IO_WRITE = 0x2 };

struct io_rec {
    io_rec *next = nullptr;
    int fd = -1;
    int xio_events = 0; // IO_READ | IO_WRITE
    void (*read_proc)(int) = nullptr;
    void (*write_proc)(int) = nullptr;
};

// Newest first.
extern io_rec *io_recs;
void set_io(io_rec *ip);
void clear_io(io_rec *ip);
bool io_watched(const io_rec *ip);

#endif
