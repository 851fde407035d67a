// The colour device in use.
#include "dvi/color-device.h"

#include "dvi/colors.h"

namespace {

// Holds the device in use as a pointer that is never null, starting at a default-built device
// whose callbacks are all null.
const color_device memory_device = [] {
    color_device d;
    d.on_screen = false;
    return d;
}();
const color_device *current_device = &memory_device;

} // namespace

const color_device &colors_device() { return *current_device; }

const color_device &memory_color_device() { return memory_device; }

// The device is not copied, so it must live while in use.
void set_color_device(const color_device *dev) {
    current_device = dev != nullptr ? dev : &memory_device;
    forget_channel_shifts();
}
