// What the tests that draw pages with specials into memory share: the
// engine at its defaults with the special handlers installed, prescanning
// and colours on.
#ifndef PEMU_TESTS_SERVICES_OFFSCREEN_FIXTURE_H
#define PEMU_TESTS_SERVICES_OFFSCREEN_FIXTURE_H

#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/offscreen.h"
#include "dvi/paper-size.h"
#include "services/special.h"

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
};

#endif
