// The state every action test starts from: fresh globals and resources, no
// typed count, no pending one-shot block.
#ifndef PEMU_TESTS_FRAME_ACTION_STATE_H
#define PEMU_TESTS_FRAME_ACTION_STATE_H

#include "base/globals.h"
#include "base/resources.h"
#include "frame/actions.h"

inline void reset_action_state() {
    init_global_state();
    globals.program_name = "pemu";
    resource = resource_rec{};
    int ignored = 0;
    get_prefix_value(&ignored);
    block_this_mouse_event();
}

#endif
