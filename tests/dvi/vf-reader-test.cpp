// The virtual-font reader on tiny files: subfonts defined but not loaded,
// macros and their advances, the table with and without omega, and the
// file closed after reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "dvi/font-files.h"
#include "dvi/font-readers.h"
#include "dvi/fonts.h"
#include "tests/dvi/dvi-bytes.h"
#include "tests/dvi/test-env.h"

namespace {

using dvitest::bytes;
using dvitest::put;

// A vf_builder assembles a virtual font byte by byte, read stores it in a scratch file and runs
// read_VF_index on a bare font record, and the tests inspect the subfonts, macros and result left
// there. Character widths and font scales have 20 fraction bits, so fix_one stands for 1.0. The
// fixture owns the record in vf_, while its subfonts are on the global font list; drop_fonts
// clears both and must run before another read.
constexpr uint32_t fix_one = 1u << 20;

struct vf_builder {
    // The preamble: opcode, format identification, then the length of the three-byte comment that
    // follows.
    bytes b{247, 202, 3, 'v', 'f', '!'};
    vf_builder() {
        put(b, 0, 4);             // checksum
        put(b, 10 * fix_one, 4);  // design size
    }
    // Font number and name length take one byte each here, so both must stay below 256.
    vf_builder &fnt_def(uint32_t k, const std::string &name, uint32_t scale) {
        b.push_back(243);
        b.push_back(static_cast<unsigned char>(k));
        put(b, 0, 4);
        put(b, scale, 4);
        put(b, 10 * fix_one, 4);
        // The length of the directory part, which is empty, so the name follows its own length
        // directly.
        b.push_back(0);
        b.push_back(static_cast<unsigned char>(name.size()));
        dvitest::put_text(b, name);
        return *this;
    }
    // In the short form the packet length is itself the opcode, so dvi must be shorter than 242
    // bytes. The three-byte width is unsigned and stays below 16 * fix_one.
    vf_builder &short_char(uint8_t code, uint32_t width, const bytes &dvi) {
        b.push_back(static_cast<unsigned char>(dvi.size()));
        b.push_back(code);
        put(b, width, 3);
        b.insert(b.end(), dvi.begin(), dvi.end());
        return *this;
    }
    // Opcode 242 starts the long form, whose four-byte fields allow codes above 255 and negative
    // widths.
    vf_builder &long_char(uint32_t code, uint32_t width, const bytes &dvi) {
        b.push_back(242);
        put(b, static_cast<uint32_t>(dvi.size()), 4);
        put(b, code, 4);
        put(b, width, 4);
        b.insert(b.end(), dvi.begin(), dvi.end());
        return *this;
    }
    // Appends the postamble opcode, so it is called once, after the last definition.
    bytes done() {
        b.push_back(248);
        return b;
    }
};

class VfReader : public dvitest::loader_test {
protected:
    void SetUp() override {
        loader_test::SetUp();
        resource.omega = True;
        resource.list_fonts = False;
        resource.hush_chk = False;
    }
    void TearDown() override {
        drop_fonts();
        loader_test::TearDown();
    }
    // The subfonts are on the font list; the font read here is not.
    void drop_fonts() {
        forget_document_fonts();
        delete_unused_fonts();
        // The second test calls this before TearDown does, so the pointer is cleared after the
        // delete and checked here. The list nodes are freed first because their head lies in the
        // record.
        if (vf_ != nullptr) {
            release_font_file(vf_);
            free_font_num_list(&vf_->vf_fonts_more);
            delete vf_;
            vf_ = nullptr;
        }
    }
    // Reads the file as load_font would, after the two identification bytes.
    uint32_t read(const bytes &data) {
        std::string p = file("k.vf", data);
        vf_ = new font;
        vf_->name = "kvirt";
        vf_->size = 600;
        vf_->scale = static_cast<int>(10 * 65536);
        // Turns a width into 1/65536 pixel: fix_one gives about 83.02 pixels, the size of the em.
        vf_->dimconv = 600 / 72.27 * 10 * 65536 / fix_one; // 10 pt at 600 dpi
        FILE *fp = std::fopen(p.c_str(), "rb");
        EXPECT_NE(fp, nullptr);
        attach_font_file(vf_, fp, p);
        std::fseek(fp, 2, SEEK_SET);
        return read_VF_index(vf_, false);
    }
    font *vf_ = nullptr;
};

TEST_F(VfReader, DefinesSubfontsAndKeepsEachPacket) {
    // The first packet holds push, character 65, pop and a move right by 5; the reader must keep
    // these bytes as they are, not run them.
    const bytes a = {141, 65, 142, 143, 5}, c = {66, 66, 66};
    bytes data = vf_builder()
                     .fnt_def(0, "kbase", fix_one)
                     .fnt_def(7, "ksub", fix_one + fix_one / 5)
                     .short_char('a', fix_one / 2, a)
                     .short_char('z', fix_one, {})
                     .long_char('c', static_cast<uint32_t>(-static_cast<int32_t>(fix_one / 4)), c)
                     .done();
    EXPECT_EQ(read(data), static_cast<uint32_t>('z'));

    EXPECT_EQ(vf_->flags & FONT_VIRTUAL, FONT_VIRTUAL);
    EXPECT_EQ(vf_->set_char_p, &set_vf_char);
    EXPECT_EQ(vf_->read_char_p, nullptr);
    EXPECT_EQ(vf_->file.fp, nullptr) << "the file is closed after reading";

    // Number 0 has a slot in the fixed array, while 7 lies beyond it and goes to the linked list.
    font *base = vf_->vf_fonts[0];
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(vf_->vf_first_font, base);
    ASSERT_NE(vf_->vf_fonts_more, nullptr);
    EXPECT_EQ(vf_->vf_fonts_more->tex_number, 7);
    font *sub = vf_->vf_fonts_more->font;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(vf_->vf_fonts_more->next, nullptr);
    for (size_t k = 1; k < VF_FNUM_TABLE_LEN; ++k)
        EXPECT_EQ(vf_->vf_fonts[k], nullptr);
    // sizes from the parent's units; loaded only when first used
    EXPECT_NEAR(base->size, 600, 0.01);
    EXPECT_EQ(base->magstep, 0);
    // 600 times 1.2 is 720.
    EXPECT_NEAR(sub->size, 720, 0.01);
    EXPECT_EQ(sub->magstep, 2);
    EXPECT_EQ(sub->name, "ksub");
    EXPECT_EQ(sub->set_char_p, &load_n_set_char);
    EXPECT_EQ(sub->flags & FONT_LOADED, 0);
    // The product is 786431.875, just under 12 pt in 1/65536 pt, and is truncated to 786431.
    EXPECT_EQ(sub->scale, static_cast<int>(std::trunc((fix_one + fix_one / 5) * (10.0 * 65536) / fix_one)));

    // The table ends at the highest code although 'c' was defined after 'z': 122 + 1 entries.
    ASSERT_EQ(vf_->vf_macros.size(), static_cast<size_t>('z') + 1);
    EXPECT_EQ(vf_->max_char, static_cast<uint32_t>('z'));
    const vf_macro &ma = vf_->vf_macros['a'], &mc = vf_->vf_macros['c'], &mz = vf_->vf_macros['z'];
    EXPECT_EQ(bytes(ma.pos, ma.end), a);
    EXPECT_EQ(bytes(mc.pos, mc.end), c);
    EXPECT_EQ(ma.dvi_adv, static_cast<long>(vf_->dimconv * (fix_one / 2)));
    // The negation is done in double because fix_one is unsigned and would wrap. The result is cut
    // toward zero.
    EXPECT_EQ(mc.dvi_adv, static_cast<long>(std::trunc(vf_->dimconv * -static_cast<double>(fix_one / 4))));
    EXPECT_EQ(mz.pos, nullptr) << "a packet of length 0 has no bytes";
    EXPECT_EQ(mz.dvi_adv, static_cast<long>(vf_->dimconv * fix_one));
    // An undefined code also has a null pos, so pos alone does not tell it from the empty packet
    // of 'z'.
    EXPECT_EQ(vf_->vf_macros['b'].pos, nullptr);
}

TEST_F(VfReader, CodesBeyondTheTable) {
    const bytes d = {68};
    bytes data = vf_builder().fnt_def(0, "kbase", fix_one).short_char('a', 0, d).long_char(300, 0, d).done();
    // With omega the table grows to 301 entries; without it the table has 256, code 300 is dropped
    // with a warning, and the result is 0.
    struct { bool omega; uint32_t result; size_t table; const char *warning; } cases[] = {
        {true, 300, 301, ""},
        {false, 0, 256, "pemu: Warning: Virtual character 300 in font kvirt ignored.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.omega);
        resource.omega = c.omega ? True : False;
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(data), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(vf_->vf_macros.size(), c.table);
        EXPECT_EQ(vf_->vf_macros['a'].end - vf_->vf_macros['a'].pos, 1);
        // Without omega, index 300 would lie outside the table.
        if (c.omega) {
            EXPECT_EQ(vf_->vf_macros[300].end - vf_->vf_macros[300].pos, 1);
        }
        // The next read overwrites vf_, so this round's record and subfonts must go first.
        drop_fonts();
    }
}

} // namespace
