// Colour records, pixels and the extra colour planes.
#include "dvi/colors.h"

#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/resources.h"
#include "dvi/color-change.h"
#include "dvi/fonts.h"
#include "dvi/page-colors.h"
#include "dvi/page-index.h"

// The colours in use form a two-level list: background records, each owning the foreground records
// drawn on it. init_colors seeds it with the default pair; afterwards use_page_background picks or
// appends a background and set_fg_color a foreground beneath it, in that order, because the second
// asserts that a background is current. Background pixels come from alloc_color, which composes
// them on TrueColor visuals and otherwise asks the device for a cell, remembered until
// reset_colors gives it back. The plain pointers look into the owned lists, so whatever frees
// records must also null them.
std::unique_ptr<bg_color_rec> bg_head;
bg_color_rec *bg_current = nullptr;
fg_color_rec *fg_current = nullptr;
fg_color_rec *fg_active = nullptr;

namespace {

color_value initial_fg{0, 0, 0};
color_value initial_bg{65535, 65535, 65535};
// The pixels of the colour resources: fallbacks when cells run out.
unsigned long resource_fg_pixel = 0;
unsigned long resource_bg_pixel = 0xffffff;

// Cells to hand back to the device in reset_colors; pixels composed by alloc_color and its
// fallbacks are not entered, as no cell was taken for them.
std::vector<unsigned long> allocated_pixels;
bool colormap_warned = false;

// Cached result of mask_shift for red, green and blue. It holds for one set of device masks, so a
// change of masks needs forget_channel_shifts before the next compose_pixel.
struct channel_shifts {
    bool known = false;
    int right[3] = {}, left[3] = {};
} shifts;

struct extra_planes {
    bool allocated = false;
    unsigned long base = 0;
    unsigned long masks[4] = {};
} planes;

// Lists are freed one record at a time: a document may use very many colours.
template <typename rec> void free_list(std::unique_ptr<rec> &head) {
    // The move detaches the rest of the list before the old head is deleted, so each destructor
    // finds an empty next and does not recurse down the chain.
    while (head)
        head = std::move(head->next);
}

// Foreground lists go first: destroying a background that still owned one would destroy that chain
// recursively.
void free_color_records() {
    for (bg_color_rec *b = bg_head.get(); b != nullptr; b = b->next.get())
        free_list(b->fg_head);
    free_list(bg_head);
}

// Images made for a colour record must not outlive it: a later record may
// take the same address.
void forget_grey_image_colors() {
    for (font *f = font_list; f != nullptr; f = f->next) {
        if (!(f->flags & FONT_LOADED) || (f->flags & FONT_VIRTUAL))
            continue;
        for (glyph &g : f->glyphs)
            g.grey_fg = nullptr;
    }
}

// Walks the owning links rather than the records, so an empty list and the end of a list are the
// same case. Records stay where they are when others are appended, which keeps the current
// pointers valid.
template <typename rec> rec *find_or_append(std::unique_ptr<rec> &head, const color_value &c) {
    std::unique_ptr<rec> *link = &head;
    for (; *link; link = &(*link)->next)
        if ((*link)->color == c)
            return link->get();
    *link = std::make_unique<rec>();
    (*link)->color = c;
    return link->get();
}

} // namespace

void init_colors(const color_value &fg, unsigned long fg_pixel, const color_value &bg, unsigned long bg_pixel) {
    // Has to come first: it frees all records and nulls the pointers that are set up below.
    reset_colors();
    initial_fg = fg;
    initial_bg = bg;
    resource_fg_pixel = fg_pixel;
    resource_bg_pixel = bg_pixel;
    bg_head = std::make_unique<bg_color_rec>();
    bg_head->color = bg;
    bg_head->pixel = bg_pixel;
    bg_head->pixel_good = true;
    bg_head->fg_head = std::make_unique<fg_color_rec>();
    bg_head->fg_head->color = fg;
    bg_head->fg_head->pixel = fg_pixel;
    bg_head->fg_head->pixel_good = true;
    bg_current = bg_head.get();
    fg_current = bg_head->fg_head.get();
}

const color_value &default_fg_color() { return initial_fg; }
const color_value &default_bg_color() { return initial_bg; }

color_value page_background_color(int page) {
    if (!page_colors_exist())
        return initial_bg;
    pemu_assert(page_colors.size > page, "page_colors.size too small");
    return page_colors.rows[static_cast<size_t>(page)].background;
}

// With an unchanged colour nothing happens, and the current foreground stays. After a real change
// it is null until set_fg_color runs.
void use_page_background(const color_value &c) {
    if (bg_current != nullptr && bg_current->color == c)
        return;
    bg_color_rec *b = find_or_append(bg_head, c);
    // Foreground records belong to one background: the drawing foreground
    // is chosen anew under this one.
    fg_active = nullptr;
    fg_current = nullptr;
    if (debugging(DBG_DVI))
        std::printf("Changing background color to %5d %5d %5d\n", c.red, c.green, c.blue);
    // A fallback pixel is marked good too, so a colour that got no cell is not tried again until
    // the records are reset.
    if (!b->pixel_good) {
        b->pixel = alloc_color(c, resource_bg_pixel);
        b->pixel_good = true;
    }
    bg_current = b;
    if (colors_device().set_page_background != nullptr)
        colors_device().set_page_background(b->pixel);
}

// After reset_colors no background is current, and the page's own is chosen here; one already in
// use is kept. The foreground comes last, since it needs both the background and the restarted
// stack.
void start_page_colors() {
    if (bg_current == nullptr)
        use_page_background(page_background_color(current_page));
    start_page_color_stack(current_page);
    set_fg_color(color_in_force());
}

// Only selects the record: a new one is left with pixel_good false, and fg_active still names what
// the contexts were set for.
void set_fg_color(const color_value &c) {
    if (fg_current != nullptr && fg_current->color == c)
        return;
    pemu_assert(bg_current != NULL, "Background color not initialized");
    fg_current = find_or_append(bg_current->fg_head, c);
    if (debugging(DBG_DVI))
        std::printf("Changing fg color to %5d %5d %5d\n", c.red, c.green, c.blue);
}

// For mask 0x07e0, low is 5 and bits is 6, giving right 10 and left 5: the value 65535 becomes 63,
// then 0x07e0. An empty mask gives right 16, which turns any 16-bit value into 0.
void mask_shift(unsigned long mask, int *right, int *left) {
    int low = 0, bits = 0;
    if (mask != 0) {
        while (!((mask >> low) & 1ul))
            ++low;
        // The width test stops the scan for a mask that reaches the top bit, where a further shift
        // would be undefined.
        while (low + bits < static_cast<int>(8 * sizeof mask) && ((mask >> (low + bits)) & 1ul))
            ++bits;
    }
    if (bits > 16) { // channels wider than 16 bits take the value at their top
        *right = 0;
        *left = low + bits - 16;
    } else {
        *right = 16 - bits;
        *left = low;
    }
}

void forget_channel_shifts() { shifts.known = false; }

// With masks 0xf800, 0x07e0 and 0x001f, the colour 65535, 32768, 0 gives 0xf800 for red and 32 <<
// 5 = 0x0400 for green, together 0xfc00.
unsigned long compose_pixel(const color_value &c) {
    const color_device &dev = colors_device();
    if (!shifts.known) {
        const unsigned long masks[3] = {dev.red_mask, dev.green_mask, dev.blue_mask};
        for (int i = 0; i < 3; ++i)
            mask_shift(masks[i], &shifts.right[i], &shifts.left[i]);
        shifts.known = true;
    }
    const unsigned long v[3] = {c.red, c.green, c.blue};
    unsigned long p = 0;
    for (int i = 0; i < 3; ++i)
        p |= (v[i] >> shifts.right[i]) << shifts.left[i];
    return p;
}

unsigned long alloc_color(const color_value &c, unsigned long fallback) {
    const color_device &dev = colors_device();
    if (dev.true_color)
        return compose_pixel(c);
    // The device gets a copy to write to, so the debug line below still shows the colour asked
    // for.
    color_value got = c;
    unsigned long pixel = 0;
    if (dev.alloc_cell != nullptr && dev.alloc_cell(&got, &pixel)) {
        remember_pixel(pixel);
        if (debugging(DBG_DVI))
            std::printf("alloc_color%6d%6d%6d --> %ld\n", c.red, c.green, c.blue, static_cast<long>(pixel));
        return pixel;
    }
    if (debugging(DBG_DVI))
        std::printf("alloc_color%6d%6d%6d --> failed\n", c.red, c.green, c.blue);
    warn_colormap_full();
    return fallback;
}

void remember_pixel(unsigned long pixel) {
    if (allocated_pixels.size() == allocated_pixels.capacity())
        allocated_pixels.reserve(allocated_pixels.size() + 16);
    allocated_pixels.push_back(pixel);
}

// Shown once between resets, as reset_colors clears the flag; one full colormap would otherwise
// raise a notice per colour.
void warn_colormap_full() {
    if (colormap_warned)
        return;
    colormap_warned = true;
    popup_notice(globals.widgets.top_level, MSG_WARNING,
                 "Either this document is using too many colors, or some other application is. In the latter "
                 "case, try to close that application and re-read the DVI file.",
                 "Cannot allocate colormap entry, displayed colors will not be exact.");
}

// A failure switches to copy mode, which also makes later calls return at once while that mode
// lasts.
void alloc_extra_planes() {
    if (planes.allocated || globals.gc.do_copy)
        return;
    const color_device &dev = colors_device();
    if (dev.alloc_planes == nullptr || !dev.alloc_planes(&planes.base, planes.masks)) {
        globals.gc.do_copy = true;
        warn_color_shortage();
        return;
    }
    planes.allocated = true;
    // Step 0 is the background and step 15, with all four plane bits set, the foreground, so the
    // fallback pixels now lie within the planes.
    resource_bg_pixel = resource.back_Pixel = planes.base;
    resource_fg_pixel = resource.fore_Pixel = extra_planes_pixel(15);
    if (page_win.win != 0 && dev.set_page_background != nullptr)
        dev.set_page_background(planes.base);
}

bool extra_planes_allocated() { return planes.allocated; }
unsigned long extra_planes_base() { return planes.base; }

// Each of the low four bits of i adds one plane: step 5 is the base with masks 0 and 2.
unsigned long extra_planes_pixel(unsigned i) {
    unsigned long p = planes.base;
    for (int bit = 0; bit < 4; ++bit)
        if (i & (1u << bit))
            p |= planes.masks[bit];
    return p;
}

unsigned long resource_foreground_pixel() { return resource_fg_pixel; }

// The cells are freed before their list is cleared. The default colours, the resource pixels, the
// channel shifts and the extra planes survive.
void reset_colors() {
    const color_device &dev = colors_device();
    if (!allocated_pixels.empty() && dev.free_cells != nullptr)
        dev.free_cells(allocated_pixels.data(), allocated_pixels.size());
    allocated_pixels.clear();
    free_color_records();
    forget_grey_image_colors();
    bg_current = nullptr;
    fg_current = nullptr;
    fg_active = nullptr;
    forget_grey_levels();
    colormap_warned = false;
}

void full_reset_colors() {
    reset_colors();
    free_page_colors();
}

void warn_color_shortage() {
    static bool warned = false;
    // Without a screen the flag stays unset, so a later call with an on-screen device can still
    // warn.
    if (warned || !colors_device().on_screen)
        return;
    warned = true;
    popup_notice(globals.widgets.top_level, MSG_WARNING,
                 "Greyscaling is running in copy mode; this will cause overstrike characters to appear "
                 "incorrectly, and may result in poor display quality.  Possible fixes are:\n"
                 "- Use the ``-thorough'' command-line option.\n"
                 "- Quit some other color-hungry applications (e.g. Netscape).\n"
                 "- Use the ``-install'' command-line option.\n"
                 "See the section ``GREYSCALING AND COLORMAPS'' in the pemu manual page for more details.",
                 "Couldn't allocate enough colors - expect low display quality.");
}
