// The virtual-font reader: the font's own font definitions become its
// subfonts, and every character packet is kept in memory as a macro that
// the interpreter runs when the character is set.
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/messages.h"
#include "base/resources.h"
#include "dvi/dvi-draw.h"
#include "dvi/font-files.h"
#include "dvi/font-readers.h"
#include "dvi/fonts.h"

namespace {

// Reads a virtual font strictly in file order: the rest of the preamble, the font definitions,
// then character packets up to the postamble byte. read_VF_index drives this and carries the
// current opcode along, because the byte that ends one section already opens the next. Packet
// bytes go into a block owned by the font's vf_storage, and the vf_macros entries point into it,
// so the storage must outlive the macros. A packet too long for the file or a wrong opcode is
// fatal, while a character code above the limit is skipped with a warning.
enum : unsigned { VF_LONG_CHAR = 242, VF_FNT_DEF1 = 243, VF_FNT_DEF4 = 246, VF_POST = 248 };

// Packet bytes: one block per font, as large as the rest of the file, so
// that no packet can ask for more memory than the file holds.
class packet_store {
public:
    packet_store(font *f, long bytes_left)
        : left_(bytes_left > 0 ? static_cast<size_t>(bytes_left) : 0) {
        if (left_ > 0) {
            f->vf_storage.push_back(std::make_unique<uint8_t[]>(left_));
            next_ = f->vf_storage.back().get();
        }
    }
    // Room for a packet of length bytes, or none when the file cannot hold it.
    uint8_t *take(uint32_t length) {
        if (length > left_)
            return nullptr;
        uint8_t *p = next_;
        next_ += length;
        left_ -= length;
        return p;
    }

private:
    uint8_t *next_ = nullptr;
    size_t left_;
};

// c refers to *op, so on return the caller holds the first byte that is not a font definition,
// already consumed from the file.
void read_subfonts(font *f, font_input &in, unsigned *op) {
    for (unsigned &c = *op; c >= VF_FNT_DEF1 && c <= VF_FNT_DEF4; c = in.byte()) {
        bool not_found = false;
        font *sub = define_font(true, f->file.fp, c, f, f->vf_fonts, VF_FNUM_TABLE_LEN, &f->vf_fonts_more,
                                &not_found);
        if (sub == nullptr && std::feof(f->file.fp))
            pemu_fatal("Unexpected end of font file %s", f->file.path.c_str());
        // Stays at the first definition that yielded a font; a null result leaves the place open
        // for the next one.
        if (f->vf_first_font == nullptr)
            f->vf_first_font = sub;
    }
}

void read_packet(font *f, font_input &in, unsigned op, packet_store &store, uint32_t limit, uint32_t *highest) {
    uint32_t length, code;
    long tfm_width;
    if (op == VF_LONG_CHAR) {
        length = in.get_unsigned(4);
        code = in.get_unsigned(4);
        tfm_width = in.get_signed(4);
    } else {
        // In the short form the opcode itself is the length, 0 to 241: opcode 10 means one code
        // byte, three width bytes, then 10 packet bytes.
        length = op;
        code = in.byte();
        tfm_width = static_cast<long>(in.get_unsigned(3));
    }
    if (code > limit) {
        pemu_warning("Virtual character %lu in font %s ignored.", static_cast<unsigned long>(code), f->name.c_str());
        // The packet's bytes must still be passed over, or the next opcode would be read from
        // inside it.
        in.skip(length);
        return;
    }
    if (code > *highest)
        *highest = code;
    vf_macro &m = f->vf_macros[code];
    // Rounds toward zero, so -3.7 becomes -3, not -4.
    m.dvi_adv = static_cast<long>(std::trunc(f->dimconv * static_cast<double>(tfm_width)));
    // An empty packet takes no room; asking an empty store for 0 bytes would return null and look
    // like a truncated file.
    if (length > 0) {
        uint8_t *bytes = store.take(length);
        if (bytes == nullptr)
            pemu_fatal("Unexpected end of font file %s", f->file.path.c_str());
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(in.byte());
        m.pos = bytes;
        m.end = bytes + length;
    }
    if (debugging(DBG_PK))
        std::printf("Read VF macro for character %lu; dy = %ld, length = %d\n", static_cast<unsigned long>(code),
                    m.dvi_adv, static_cast<int>(length));
}

} // namespace

uint32_t read_VF_index(font *f, bool hush) {
    f->flags |= FONT_VIRTUAL;
    f->read_char_p = nullptr;
    f->set_char_p = set_vf_char;
    if (debugging(DBG_PK))
        std::printf("Reading VF file %s\n", f->file.path.c_str());
    font_input in(f->file.fp, f->file.path);
    // The stream must stand at the length byte of the preamble comment, which is skipped along
    // with its text; the checksum and the design size follow.
    in.skip(in.byte());
    check_font_checksum(f, in.get_unsigned(4), "vf", hush);
    in.skip(4);

    for (font *&sub : f->vf_fonts)
        sub = nullptr;
    free_font_num_list(&f->vf_fonts_more);
    f->vf_first_font = nullptr;
    unsigned op = in.byte();
    read_subfonts(f, in, &op);

    bool omega = resource.omega;
    uint32_t limit = omega ? 65535 : 255;
    // Old macros may point into the old blocks, so they are reset before vf_storage is cleared.
    f->vf_macros.assign(static_cast<size_t>(limit) + 1, vf_macro{});
    f->max_char = limit;
    f->vf_storage.clear();
    packet_store store(f, in.size() - in.tell());
    uint32_t highest = 0;
    // A font definition after the first packet also ends this loop and is then fatal, as only
    // VF_POST may follow.
    for (; op < VF_FNT_DEF1; op = in.byte())
        read_packet(f, in, op, store, limit, &highest);
    if (op != VF_POST)
        pemu_fatal("Wrong command byte found in VF macro list:  %d", static_cast<int>(op));
    release_font_file(f);
    if (!omega)
        return 0;
    // The table began with 65536 entries; highest is the largest code kept. Moving the macros is
    // harmless to their pointers, since the packet bytes live in a separate block.
    realloc_virtual_font(f, highest);
    f->vf_macros.shrink_to_fit();
    return highest;
}
