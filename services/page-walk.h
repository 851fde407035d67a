// Reading other pages of the open file for a search while a drawing may be
// suspended: the drawing's reading state is put back when the walk ends.
#ifndef PEMU_SERVICES_PAGE_WALK_H
#define PEMU_SERVICES_PAGE_WALK_H

#include <cstdio>

#include "dvi/dvi-draw.h"
#include "dvi/geom-scan.h"

// A geometric scan's two callbacks and the data they share.
struct geom_callbacks {
    geom_box_info boxes;
    geom_scan_info info;
    geom_callbacks(void (*special_cb)(geom_scan_info *, const char *, size_t),
                   void (*box_cb)(geom_scan_info *, int, int, int, int), void *data) {
        boxes.box_cb = box_cb;
        boxes.data = data;
        info.special_cb = special_cb;
        info.data = &boxes;
    }
    geom_callbacks(const geom_callbacks &) = delete;
    geom_callbacks &operator=(const geom_callbacks &) = delete;
};

// The data that a callback of geom_callbacks gets.
template <class T> T *callback_data(geom_scan_info *info) {
    return static_cast<T *>(static_cast<geom_box_info *>(info->data)->data);
}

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
