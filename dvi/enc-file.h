// PostScript encoding files, as dvips font maps name them: "%" starts a
// comment, "/Name [" opens the vector and "]" closes it; the names inside
// fill the codes from 0, and codes the file leaves out are ".notdef".
#ifndef PEMU_DVI_ENC_FILE_H
#define PEMU_DVI_ENC_FILE_H

#include <array>
#include <string>
#include <string_view>

struct encoding_vector {
    std::array<std::string, 256> names;
    std::string name; // the vector's own name, without the slash
};

// False when the text holds no complete vector ("[" ... "]"). Names past
// the 256th are ignored.
bool parse_encoding_file(std::string_view text, encoding_vector *out);

#endif
