// Reading other pages of the open file for a search while a drawing may be
// suspended: the drawing's reading state is put back when the walk ends.
#ifndef PEMU_SERVICES_PAGE_WALK_H
#define PEMU_SERVICES_PAGE_WALK_H

#include <cstdio>

#include "dvi/dvi-draw.h"
#include "dvi/geom-scan.h"

class page_walk {
public:
    explicit page_walk(FILE *fp) : fp_(fp), saved_(save_dvi_reading_state(fp)) {}
    ~page_walk() { restore_dvi_reading_state(fp_, saved_); }
    page_walk(const page_walk &) = delete;
    page_walk &operator=(const page_walk &) = delete;

    // The specials of a page through cb; true when cb hit and stop_on_hit.
    // A damaged page ends where its fault is.
    bool skim(int page, special_callback cb, void *data, bool stop_on_hit);
    // A geometric scan of a page, ended early by geom_scan_stop.
    void scan(int page, geom_scan_info &info);

private:
    void start(int page);
    FILE *fp_;
    dvi_reading_state saved_;
};

#endif
