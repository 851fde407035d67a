// A target that gives the page up at its n-th rule, as a poll that found a
// page change would, and passes everything else on to another target.
#ifndef PEMU_TESTS_DVI_INTERRUPTING_TARGET_H
#define PEMU_TESTS_DVI_INTERRUPTING_TARGET_H

#include "base/globals.h"
#include "dvi/draw-target.h"

class interrupting_target : public draw_target {
public:
    interrupting_target(draw_target &inner, int n) : inner_(inner), left_(n) {}
    void fill_rule(int x, int y, int w, int h) override {
        if (--left_ == 0)
            throw draw_abort{};
        inner_.fill_rule(x, y, w, h);
    }
    void put_bitmap(const bitmap &bm, int x, int y) override { inner_.put_bitmap(bm, x, y); }
    void put_grey_image(const grey_image &g, int x, int y) override { inner_.put_grey_image(g, x, y); }
    void draw_border(int x, int y, int w, int h, border_kind k) override { inner_.draw_border(x, y, w, h, k); }
    void set_clip(const redraw_box &b) override { inner_.set_clip(b); }
    void clear_clip() override { inner_.clear_clip(); }
    void begin_pass(const redraw_box &b) override { inner_.begin_pass(b); }
    void flush() override { inner_.flush(); }

private:
    draw_target &inner_;
    int left_;
};

#endif
