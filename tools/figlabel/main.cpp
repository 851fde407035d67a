// figlabel: extracts the labels of a Figura figure, typesets them with TeX or troff
// and converts the result into the figure's label file.
#include "figlabel.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <kpathsea/kpathsea.h>
}

namespace {

// Runs a chain of child processes: zqto writes the labels into tex_file, TeX or the troff stages
// typeset them, and a last program turns the result into the label file. run_tex and run_troff
// each return a converter, which tells convert what to run, on which input, and under which name
// to keep that input after a failure. The steps share their temporary names through globals, so
// make_temp_base has to succeed before extract_labels runs. They end the run through finish, which
// cleans those files up.
struct converter {
    const char *program;
    std::string input;
    const char *error_name;
};

// The clean-up clears globals.base, so the second one, made by finish inside try_help_and_exit,
// returns at once. The exit status is 1.
[[noreturn]] void too_complex() {
    cleanup_temp_files();
    std::fprintf(stderr, "%s: Executable command too complex.\n", globals.progname);
    try_help_and_exit();
}

void extract_labels() {
    const char *mode_option = globals.mode == label_mode::tex ? "-tex" : "-troff";
    int status;
    {
        unique_fd labels(open_or_die(globals.tex_file, true));
        unique_fd errors(open_or_die(globals.err_file, true));
        status = run_command({"zqto", mode_option, globals.zqfile}, {.out = labels.get(), .err = errors.get()});
    }
    // Done before the status test, since finish would delete err_file with zqto's messages in it.
    // It also frees the name, which convert creates again with O_EXCL.
    rename_traced(globals.err_file, error_log);
    if (status != 0) {
        std::fprintf(stderr, "%s: Command failed: %s %s %s\n", globals.progname, "zqto", mode_option,
                     shown_name(globals.zqfile).c_str());
        finish(1);
    }
}

// Opening a directory for reading succeeds, but reading it fails, and copy_into would then end the
// run. A failed fstat counts as not a directory.
bool is_directory(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// The preamble is optional: without a readable one, tex_file stays as zqto wrote it. Otherwise
// both are joined in a second file that takes over the name tex_file, so run_tex need not know the
// difference.
void add_preamble() {
    std::string name = kpathsea_variable("ZQTEXPRE").value_or("zqtexpre.tex");
    unique_fd preamble(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!preamble || is_directory(preamble.get())) return;

    globals.stage_tmp = globals.base + ".tmp";
    {
        unique_fd joined(open_or_die(globals.stage_tmp, true));
        unique_fd labels(open_or_die(globals.tex_file, false));
        if (!copy_into(joined.get(), preamble.get()) || !copy_into(joined.get(), labels.get())) {
            std::fprintf(stderr, "%s: Cannot write %s.\n", globals.progname, globals.stage_tmp.c_str());
            finish(1);
        }
    }
    if (globals.debug)
        rename_traced(globals.tex_file, globals.tex_file + ".keep");
    else
        remove_file(globals.tex_file);
    rename_traced(globals.stage_tmp, globals.tex_file);
}

// open_or_die cannot serve here, because it creates files with O_EXCL and /dev/null already
// exists.
int open_null_for_writing() {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::fprintf(stderr, "Cannot open %s for writing.\n", "/dev/null");
    finish(1);
}

converter run_tex() {
    add_preamble();
    // The 1 is the blank before the file name. With a 12-character name such as zqXXXXXX.tex, the
    // command may have up to 242 characters: 242 + 1 + 12 = 255.
    if (globals.command.size() + 1 + globals.tex_file.size() > command_limit) {
        std::fprintf(stderr, "%s: Command too complex: %s\n", globals.progname, globals.command.c_str());
        finish(1);
    }
    auto words = command_words(globals.command);
    // Ten words pass split_command but leave no place for the file name, so nine is the most a TeX
    // command can have.
    if (!words || words->size() == word_limit) too_complex();
    words->push_back(globals.tex_file);

    int status;
    {
        // A TeX that asks for input meets end of file instead of waiting at the terminal.
        unique_fd in(open_or_die("/dev/null", false));
        unique_fd out(open_null_for_writing());
        globals.tex_log = globals.base + ".log";
        // Set before the run, so that the by-products of a failing TeX are removed too.
        globals.tex_started = true;
        status = run_command(*words, {.in = in.get(), .out = out.get()});
    }
    if (status != 0) {
        rename_traced(globals.tex_file, error_tex);
        // Replaces the zqto messages that extract_labels left under this name.
        rename_traced(globals.tex_log, error_log);
        std::fprintf(stderr, "%s: Command failed:", globals.progname);
        // Stops before the last word, the temporary file name, because the file is now called
        // error_tex.
        for (std::size_t i = 0; i + 1 < words->size(); ++i) std::fprintf(stderr, " %s", (*words)[i].c_str());
        std::fprintf(stderr, " %s; see %s\n", error_tex, error_log);
        finish(2);
    }
    return {"dvitozq", globals.base + ".dvi", error_dvi};
}

// For the default command this gives three stages of one, three and two words. An empty stage, as
// in "a||b", gives no words; run_command answers that with -1, so it ends as a failed stage.
std::vector<std::vector<std::string>> troff_stages() {
    auto stages = split_command(globals.command, '|');
    if (!stages) too_complex();
    std::vector<std::vector<std::string>> result;
    for (const auto &stage : *stages) {
        auto words = command_words(stage);
        if (!words) too_complex();
        result.push_back(std::move(*words));
    }
    return result;
}

[[noreturn]] void troff_stage_failed(const std::vector<std::string> &words) {
    rename_traced(globals.troff_input, error_troff_input);
    std::fprintf(stderr, "%s: Command failed:", globals.progname);
    for (const auto &word : words)
        std::fprintf(stderr, " %s", word == globals.troff_input ? error_troff_input : word.c_str());
    std::fputc('\n', stderr);
    finish(2);
}

// The stages hand their output on through two files in turn.
converter run_troff() {
    globals.troff_input = globals.base + ".i";
    rename_traced(globals.tex_file, globals.troff_input);
    auto stages = troff_stages();
    globals.stage_tmp = globals.base + ".tmp";
    globals.stage_t = globals.base + ".t";

    std::string input = globals.troff_input;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // With three stages the data goes from .i to .tmp, from .tmp to .t, and from .t to .tmp
        // again, so the converter reads .tmp.
        const std::string &output = i % 2 == 0 ? globals.stage_tmp : globals.stage_t;
        // open_or_die refuses an existing file, so from the third stage on the name must be freed
        // first.
        if (i >= 2) remove_file(output);  // written by the stage before last, read by the last
        int status;
        {
            unique_fd in(open_or_die(input, false));
            unique_fd out(open_or_die(output, true));
            status = run_command(stages[i], {.in = in.get(), .out = out.get()});
        }
        if (status != 0) troff_stage_failed(stages[i]);
        input = output;
    }
    return {"dzq", input, error_troff_output};
}

[[noreturn]] void convert(const converter &conv) {
    int status;
    {
        unique_fd out(open_or_die(globals.err_file, true));
        status = run_command({conv.program, conv.input, globals.zqxfile}, {.out = out.get()});
    }
    rename_traced(globals.err_file, error_log);
    if (status != 0) {
        rename_traced(conv.input, conv.error_name);
        if (globals.mode == label_mode::troff) rename_traced(globals.troff_input, error_troff_input);
        // A partial label file would be newer than the figure, and the next run would take it for
        // current and do nothing.
        if (!globals.debug) remove_file(globals.zqxfile);
        std::fprintf(stderr, "%s: Command failed: %s %s %s\n", globals.progname, conv.program, conv.error_name,
                     shown_name(globals.zqxfile).c_str());
        finish(3);
    }
    if (!globals.debug) {
        remove_file(error_log);
        remove_file(conv.input);
    }
    finish(0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 0) globals.progname = argv[0];
    // kpathsea needs the program name before default_tex_command looks up variables. That default
    // is in turn stored before parse_arguments, so that an option can replace it.
    kpse_set_program_name(globals.progname, nullptr);
    globals.command = default_tex_command();
    parse_arguments(argc, argv);

    if (output_is_current(globals.zqfile, globals.zqxfile)) finish(0);
    if (!make_temp_base()) finish(1);
    extract_labels();
    // convert ends the process itself with status 0 or 3, so nothing follows it.
    convert(globals.mode == label_mode::tex ? run_tex() : run_troff());
}
