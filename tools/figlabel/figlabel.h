// figlabel: brings the label file of a Figura figure up to date.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class label_mode { tex, troff };

// Limits that users' command lines are held to, with their own messages.
inline constexpr std::size_t command_limit = 255;
inline constexpr std::size_t word_limit = 10;

inline constexpr const char *default_troff_command = "soelim | eqn -Tps -d$$ | troff -Tps";
inline constexpr const char *tex_command_options = " --parse-first-line --interaction=nonstopmode";

// Error names kept for the user after a failure.
inline constexpr const char *error_log = "zqxerr.log";
inline constexpr const char *error_tex = "zqxerr.tex";
inline constexpr const char *error_dvi = "zqxerr.dvi";
inline constexpr const char *error_troff_input = "zqxerr.i";
inline constexpr const char *error_troff_output = "zqxerr.t";

struct figlabel_globals {
    const char *progname = "figlabel";
    bool debug = false;
    label_mode mode = label_mode::tex;
    std::string command;
    std::string zqfile, zqxfile;

    // Temporary names; empty until made.  `base` is the file mkstemp created;
    // it stays for the whole run so that no other run can take the same base.
    std::string base;
    std::string tex_file, tex_log, troff_input, stage_tmp, stage_t, err_file;
    bool tex_started = false;
};
extern figlabel_globals globals;

// Owns one file descriptor.
class unique_fd {
public:
    explicit unique_fd(int fd = -1) : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_;
};

// options.cpp
std::optional<std::string> kpathsea_variable(const char *name);
std::string default_tex_command();
void parse_arguments(int argc, char **argv);
std::optional<std::string> option_value(std::string_view arg, std::string_view name);
std::string shown_name(const std::string &file);

// command.cpp
std::optional<std::vector<std::string>> split_command(std::string_view text, char separator);
std::string strip_quotes(std::string_view word);
std::optional<std::vector<std::string>> command_words(std::string_view text);

struct child_io {
    int in = -1, out = -1, err = -1;  // -1: inherit figlabel's own stream
};
int run_command(const std::vector<std::string> &words, child_io io);

// files.cpp
bool output_is_current(const std::string &zqfile, const std::string &zqxfile);
bool make_temp_base();
int create_exclusive(const std::string &name);
int open_or_die(const std::string &name, bool for_writing);
void rename_traced(const std::string &from, const std::string &to);
void remove_file(const std::string &name);
bool copy_into(int to, int from);
void cleanup_temp_files();
[[noreturn]] void finish(int status);
[[noreturn]] void try_help_and_exit();
