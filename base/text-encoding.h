// Text-encoding conversion for the search term, selected text and glyph
// names.
#ifndef PEMU_BASE_TEXT_ENCODING_H
#define PEMU_BASE_TEXT_ENCODING_H

#include <optional>
#include <string>
#include <string_view>

// The textEncoding resource, else the code set of the locale, else
// "ISO-8859-1" with a warning.
std::string get_text_encoding();

// The text converted between two encodings known to iconv; none after an
// error popup when an encoding is unknown or the text does not convert.
std::optional<std::string> iconv_convert_string(const char *from, const char *to, std::string_view text);
// The same without a popup: none with errno set, and *unknown_encoding
// (when given) true when iconv knows one of the two encodings not.
std::optional<std::string> iconv_try_convert(const char *from, const char *to, std::string_view text,
                                             bool *unknown_encoding = nullptr);

#endif
