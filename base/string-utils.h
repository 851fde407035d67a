// String comparison, splitting, tokens and formatting shared by every part of
// the viewer.
#ifndef PEMU_BASE_STRING_UTILS_H
#define PEMU_BASE_STRING_UTILS_H

#include <cstddef>
#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

// Compares n bytes: each byte of a folded to lower case against the byte of b
// as it stands. Returns the first difference (as unsigned bytes) or 0.
// Callers pass b in lower case, or compare over strlen(b) + 1 bytes to
// require the whole word.
int memicmp(const char *a, const char *b, size_t n);

// Case-insensitively, the characters of text are folded and compared with
// prefix (or suffix) as it stands.
bool str_is_prefix(std::string_view prefix, std::string_view text, bool case_sensitive);
bool str_is_suffix(std::string_view suffix, std::string_view text, bool case_sensitive);

// The first occurrence of pattern that has no backslash before it, or null.
const char *strstr_unescaped(const char *text, const char *pattern);

// True for the empty text, too.
bool is_spaces_only(std::string_view text);

// Number of characters of n in decimal, the minus sign included.
int length_of_int(int n);

// Fields of text between separators; runs of separators count as one and
// separators at either end are dropped. With do_quotes, a field that begins
// with ' or " runs to the matching unescaped quote, which is dropped.
std::vector<std::string> get_separated_list(std::string_view text, std::string_view separators,
                                            bool do_quotes);

// The words of a command line as /bin/sh reads them, without its
// expansions: blanks and tabs separate words; single quotes keep what they
// hold as it stands; in double quotes a backslash escapes only \, ", $, `
// and a newline; outside quotes it escapes any character. An unmatched
// quote runs to the end (with a warning).
std::vector<std::string> shell_words(std::string_view text);

// The words with one blank between each two (a command line as it is shown).
std::string join_words(const std::vector<std::string> &words);

// Fields of line[start..end] (both inclusive) split at separator, each
// trimmed of white space; a separator with a backslash before it belongs to
// its field and loses the backslash.
std::vector<std::string> split_line(std::string_view line, char separator, size_t start, size_t end);

// text begins with a quote character; the token runs to the next one, and
// the blanks and tabs after it are skipped. consumed tells how many
// characters after the opening quote were used. The token is passed through
// format_arg.
std::string get_quoted_token(std::string_view text, const char *argument, bool &did_format,
                             size_t &consumed);

// A command template with its "%s" replaced by argument and "%%" by "%";
// did_format is set when the template holds a "%". Other "%" sequences stay
// as they are: the template is a user's setting, never a printf format.
std::string format_arg(std::string_view templ, const char *argument, bool &did_format);

// The text with every "%" doubled, for a printf format that must print it
// as it stands.
std::string escape_format_arg(std::string_view arg);

// One word for /bin/sh that stands for the text exactly: single-quoted,
// each ' written as '\''.
std::string shell_escape_string(std::string_view text);

// Text from a document (a special, a file name it gives) as a message may
// show it: bytes that are not printable are written as \ooo, so that a
// document cannot talk to the terminal.
std::string printable_special(const char *text);
std::string printable_special(const char *text, size_t n);
inline std::string printable_special(const std::string &text) { return printable_special(text.data(), text.size()); }

// printf into a new string.
std::string xasprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string xvasprintf(const char *fmt, va_list args);

inline std::string &xstrcat(std::string &first, std::string_view second) { return first.append(second); }

// The text read as a decimal number; characters left over give a warning.
double my_atof(const char *text);

#endif
