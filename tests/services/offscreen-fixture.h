// What the tests that draw pages with specials into memory share: the
// engine at its defaults with the special handlers installed, prescanning
// and colours on.
#ifndef PEMU_TESTS_SERVICES_OFFSCREEN_FIXTURE_H
#define PEMU_TESTS_SERVICES_OFFSCREEN_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/offscreen.h"
#include "dvi/paper-size.h"
#include "services/special.h"
#include "tests/dvi/dvi-builder.h"

class offscreen_specials_test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        offscreen_init("pemu");
        // Rule-only pages: no font map to look for.
        resource.t1lib = False;
        install_special_handlers();
    }
    void SetUp() override {
        resource.prescan = True;
        resource.use_color = True;
        paper_forced = false;
        globals.ev.flags = EV_IDLE;
    }
    void TearDown() override { paper_forced = false; }

    // Opens a document of these pages (the bodies between BOP and EOP).
    void open(const std::vector<dvitest::bytes> &pages) {
        dvitest::dvi_file dvi;
        dvi.pages = pages;
        file_ = std::make_unique<dvitest::temp_file>(dvi.build());
        ASSERT_TRUE(offscreen_open(file_->path.c_str()));
    }

    std::unique_ptr<dvitest::temp_file> file_;
};

#endif
