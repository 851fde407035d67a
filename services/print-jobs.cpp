// Printing and saving jobs. One job runs at a time: dvips as a child whose
// standard error (and standard output, unless it writes a file) feeds the
// print log, then for PDF ps2pdf through the common child starter. Output
// files are written beside their target under a temporary name and take the
// target's place only when the job succeeded, so that a failing run never
// leaves a truncated file where the user's old one was.
#include "services/print-jobs.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/fork-process.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/notices.h"
#include "base/replace-file.h"
#include "base/resources.h"
#include "base/signals.h"
#include "base/string-utils.h"
#include "base/util.h"
#include "dvi/dvi-init.h"
#include "services/dvi-writer.h"
#include "services/print-log.h"
#include "services/text-export.h"

print_job_procedures print_job_procs;
// 0 when idle, 1 while a job's child runs, 2 when the job is over and its log waits for the close
// timer. Cancel works only in state 1, and the user's request to close is refused there.
int print_job_state = 0;
// The signal the next Cancel sends. It becomes SIGKILL after the first Cancel, and SIGINT again
// when the next dvips starts.
int print_kill_signal = SIGINT;

namespace {

// The dvips command line holds at most this many entries, its final null
// included.
constexpr size_t max_print_args = 128;

constexpr const char *referenced_files_help =
    "The files listed in the message (probably images) are not part of the newly created DVI file; they are only "
    "referenced by that file. Therefore, if you want to distribute this file or use it on a different computer,you "
    "will need to distribute all the referenced files, too.\n\nTip: A better format for distributing files is "
    "Postscript or PDF. To create a Postscript file, use the `File->Print' menu, then select `Print to file' in "
    "the dialog window.";

constexpr const char *bug_report_help = "Please report this as a bug to:\n   pemu-bugs@lists.pemu.example.org\n";

void printlog_auto_close_cb(timer_rec *);
void cancel_close_timer();

// One static record is enough because only one dvips runs at a time; run_print_process resets it
// for each run. The record of ps2pdf is allocated instead, and ps2pdf_exited deletes it.
child_rec dvips_child;
io_rec dvips_io;
timer_rec auto_close_timer{nullptr, {}, printlog_auto_close_cb, nullptr, nullptr};
// The child that Cancel signals: dvips, then ps2pdf; 0 when none runs.
pid_t running_pid = 0;

// Output waiting to take its target's place. An empty target in ps_output tells dvips_exited that
// there is no file to put in place, because dvips sent its output to a printer.
pending_file ps_output, pdf_output;
// Why the last dvips never ran (it could not be started); empty when it ran.
std::string start_failure;

std::string ps2pdf_program() { return resource.ps2pdf_path != nullptr ? resource.ps2pdf_path : "ps2pdf"; }

void ring_bell() {
    if (print_job_procs.bell != nullptr)
        print_job_procs.bell();
    else if (G_display != nullptr)
        XBell(G_display, 0);
}

// Text of nothing but white space gives an empty string. Otherwise the second search must succeed
// too, and since end is the index of the last character kept, the length needs the + 1.
std::string trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\n");
    return std::string(text.substr(start, end - start + 1));
}

// The temporary DVI file of the selected pages; kept for debugging.
void remove_temp_dvi(print_info &job) {
    // May be called more than once, and for a job without such a file: the stream and the name are
    // cleared, so a second call returns at once. The ways a job can end therefore all call it
    // without checking first.
    file_slot &tmp = job.finfo->dvi_tmp;
    if (tmp.fp == nullptr && tmp.name.empty())
        return;
    if (tmp.fp != nullptr)
        std::fclose(tmp.fp);
    tmp.fp = nullptr;
    if (debugging(DBG_GUI))
        std::fprintf(stderr, "NOT removing temporary DVI file: |%s|\n", tmp.name.c_str());
    else if (!tmp.name.empty())
        unlink(tmp.name.c_str());
    tmp.name.clear();
}

// Closes the stream but keeps the name, which ps2pdf and the later unlink still need.
void close_temp_ps(print_info &job) {
    file_slot &ps = job.finfo->ps_out;
    if (ps.fp != nullptr)
        std::fclose(ps.fp);
    ps.fp = nullptr;
}

// For PDF jobs only, where ps_out is a temporary file. In a PostScript save the same slot names
// the user's own target, which must not be unlinked.
void remove_temp_ps(print_info &job) {
    file_slot &ps = job.finfo->ps_out;
    close_temp_ps(job);
    debug_line(DBG_FILES, "Removing temporary PS file: `%s'", ps.name.c_str());
    if (unlink(ps.name.c_str()) != 0)
        std::fprintf(stderr, "Could not unlink `%s': %s.\n", ps.name.c_str(), std::strerror(errno));
}

// With the marked pages, the pages go through the DVI writer first. False
// (the job does not start) when it failed.
bool write_marked_pages(print_info &job) {
    // Only marked pages need a DVI file of their own. A range is passed to dvips as options and a
    // job for all pages reads the document itself, so both count as success here.
    if (job.selector != page_is_marked)
        return true;
    file_slot &tmp = job.finfo->dvi_tmp;
    pemu_assert(tmp.fp != NULL, "Temporary file pointer musn't be NULL!");
    pemu_assert(!tmp.name.empty(), "Temporary filename musn't be NULL!");
    select_pages(job);
    if (job.dvi_error != 0) {
        // Gone before the user is told, so that nothing is left behind
        // while the popup waits.
        std::string name = tmp.name;
        remove_temp_dvi(job);
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not write the selected pages to %s: %s.",
                     name.c_str(), dvi_writer_error_text(job).c_str());
        return false;
    }
    return true;
}

// The child's text of a status: code, signal or anything else.
std::string status_text(int status, const char *who) {
    // The two tests come first because an exit code or a signal number can be taken from the
    // status only when its own test holds.
    if (WIFEXITED(status))
        return xasprintf("\n%s returned exit code %d.\n", who, WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return xasprintf("\n%s terminated by signal %d.\n", who, WTERMSIG(status));
    return xasprintf("\n%s returned unknown status 0x%x.\n", who, static_cast<unsigned>(status));
}

// The file a job wrote, named so that the user finds it from anywhere: a
// name typed relative to the working directory is made absolute.
std::string where_written(const std::string &name) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(name, error);
    // Making the name absolute can fail, for example when the working directory is gone; the name
    // is then shown as it was typed.
    return error ? name : path.string();
}

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The end of a job: the close timer when the delay asks for it.
void finish_job(int delay) {
    // Cleared first, so that a later Cancel cannot signal a process number that the system may
    // have given to another process.
    running_pid = 0;
    // Zero or a negative delay leaves the log open until the user closes it; toggle_auto_close_cb
    // switches the closing off by making the delays negative.
    if (delay > 0) {
        set_timer(&auto_close_timer, delay);
        print_job_state = 2;
    } else {
        print_job_state = 0;
    }
    print_log_procs.enable_close();
}

// Callers that have already told the reason by a popup or on standard error pass just "\n".
void fail_job(const std::string &text) {
    ring_bell();
    printlog_append_str(text);
    finish_job(resource.dvips_fail_hang);
}

// Takes all that the pipe holds now: it loops until a read would block, reaches the end or fails.
// It serves both as the event loop's callback and for the last read in stop_reading_dvips.
void read_from_dvips(int fd) {
    char buf[80];
    for (;;) {
        ssize_t n = read(fd, buf, 79);
        if (n > 0) {
            print_log_procs.append(buf, static_cast<size_t>(n));
            continue;
        }
        // A signal interrupted the read before any byte came, which is no error, so it is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // Readable for ever at its end: stop watching until the child is reaped.
            if (io_watched(&dvips_io))
                clear_io(&dvips_io);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            perror("pemu: read_from_dvips");
        }
        return;
    }
}

void stop_reading_dvips() {
    if (dvips_io.fd < 0)
        return;
    // dvips may have written its last messages just before it exited. They are read before the
    // pipe is closed, and so stand in the log ahead of the job's result.
    read_from_dvips(dvips_io.fd);
    if (io_watched(&dvips_io))
        clear_io(&dvips_io);
    close(dvips_io.fd);
    // Marks the pipe as closed, so that another call does not close a number that may by then
    // belong to a different file.
    dvips_io.fd = -1;
}

// In the child, before exec: write(2) only.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // write may take only part of the text; the part written is cut off and the rest tried
        // again. An error gives up silently, as the child has nowhere else to report it.
        ssize_t n = write(fd, text.data(), text.size());
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Everything that fails before dvips runs is told through failure_fd,
// which the exec closes: the parent learns that dvips never ran, and why.
[[noreturn]] void run_dvips_child(char *const argv[], const char *directory, int in_fd, int out_fd, int err_fd,
                                  int failure_fd) {
    reset_signals_for_child();
    // dvips runs in the document's directory, so relative names in its input are looked up there.
    // The output file was opened by the parent before the fork, so this change does not affect
    // where it lies.
    if (directory != nullptr && *directory != '\0' && chdir(directory) != 0) {
        write_all(failure_fd, std::string("Cannot change to ") + directory + ": " + std::strerror(errno) + ".\n");
        // _exit rather than exit: the child holds copies of the parent's stdio buffers and exit
        // handlers, which must not be flushed or run here.
        _exit(127);
    }
    // The input descriptor shares its offset with the parent's stream, which stands wherever the
    // viewer last read or wrote. dvips has to start at byte 0.
    if (lseek(in_fd, 0, SEEK_SET) < 0 || dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
        dup2(err_fd, STDERR_FILENO) < 0) {
        write_all(failure_fd, std::string("Cannot set up the input and output: ") + std::strerror(errno) + ".\n");
        _exit(127);
    }
    execvp(argv[0], argv);
    // Reached only when execvp failed, since a successful exec does not return.
    write_all(failure_fd, std::string("Execution of \"") + argv[0] + "\" failed: " + std::strerror(errno) + ".\n");
    _exit(127);
}

// What the child wrote before its exec closed fd: nothing when dvips runs.
std::string read_start_failure(int fd) {
    std::string text;
    char buf[256];
    for (;;) {
        // Blocks until every write end is closed, by the exec or by the child's exit. The parent
        // must have closed its own copy before, or this would wait for ever.
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fd);
    return text;
}

void create_log(int act) {
    if (act == 0)
        print_log_procs.create("Pemuk: Printing", "Automatically close this window when printing finishes",
                               print_close_request_cb, print_log_cancel_cb, print_log_destroy_cb, toggle_auto_close_cb);
    else
        print_log_procs.create("Pemuk: Saving", "Automatically close this window after file has been saved",
                               print_close_request_cb, print_log_cancel_cb, print_log_destroy_cb, toggle_auto_close_cb);
}

// The dvips run of a print, PostScript or PDF job (the pages already written).
void start_dvips(print_info &job, bool pdf, int act, void (*exit_proc)(int, child_rec *)) {
    create_log(act);
    auto args = build_print_args(job, pdf, act);
    if (!args) {
        // build_print_args has already told the user why, so only the temporary files are left to
        // clear. The PostScript goes only for a PDF job; otherwise ps_out is empty or names the
        // user's target.
        remove_temp_dvi(job);
        if (pdf)
            remove_temp_ps(job);
        return;
    }
    run_print_process(*args, job, exit_proc);
}

// Second half of a PDF job, run from the exit of dvips. Each failure here removes the temporary
// PostScript and ends the job through fail_job; on success both are left to ps2pdf_exited.
void start_ps2pdf(print_info &job) {
    std::string program = ps2pdf_program();
    pdf_output = {};
    int fd = create_beside(job.finfo->pdf_out.name, pdf_output);
    if (fd < 0) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open %s for writing: %s.",
                     job.finfo->pdf_out.name.c_str(), std::strerror(errno));
        remove_temp_ps(job);
        fail_job("\n");
        return;
    }
    // The file was created to reserve its name beside the target. ps2pdf opens it by that name
    // itself, so the descriptor is not needed.
    close(fd);
    // Absolute names: a name beginning with "-" is never taken for an option.
    std::vector<std::string> argv{program, std::filesystem::absolute(job.finfo->ps_out.name).string(),
                                  pdf_output.place};
    // The address of job is kept until ps2pdf exits, so the job must outlive this call and the
    // whole run.
    if (!fork_process(program, true, "", ps2pdf_exited, &job, argv)) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Couldn't fork %s process: %s\n", program.c_str(),
                     std::strerror(errno));
        discard_pending(pdf_output);
        remove_temp_ps(job);
        fail_job("\n");
        return;
    }
    // Relies on the record of the child just started being at the head of child_recs, so it has to
    // be read before another child is added. From here Cancel signals ps2pdf.
    running_pid = child_recs->pid;
}

void save_dvi(print_info &job) {
    file_info &f = *job.finfo;
    pemu_assert(f.dvi_tmp.fp != NULL, "Temporary file pointer musn't be NULL!");
    pemu_assert(!f.dvi_tmp.name.empty(), "Temporary filename musn't be NULL!");
    select_pages(job);
    if (job.dvi_error == 0) {
        // Buffered data may reach the disk only at the close, so a full disk can show up here
        // first. A failed close counts as a failed write.
        if (std::fclose(f.dvi_tmp.fp) != 0) {
            job.dvi_errno = errno;
            job.dvi_error = DVI_UNKNOWN_ERROR;
        }
        // Cleared even when fclose failed, because the stream is unusable either way and
        // remove_temp_dvi would otherwise close it again.
        f.dvi_tmp.fp = nullptr;
    }
    if (job.dvi_error != 0) {
        // Copied because remove_temp_dvi clears the name that the message needs.
        std::string name = f.dvi_tmp.name;
        remove_temp_dvi(job);
        popup_notice(globals.widgets.top_level, MSG_INFO, nullptr, "Could not save DVI file to %s: %s.",
                     name.c_str(), dvi_writer_error_text(job).c_str());
        return;
    }
    // Copied, not renamed: the temporary file is the viewer's own, in its
    // private folder, and the file it replaces keeps its mode.
    if (auto error = copy_into_place(f.dvi_tmp.name, f.dvi_out.name)) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Creating %s failed: %s", f.dvi_out.name.c_str(),
                     error->c_str());
        remove_temp_dvi(job);
        return;
    }
    debug_line(DBG_GUI, "copied %s to %s\n", f.dvi_tmp.name.c_str(), f.dvi_out.name.c_str());
    // Gone before the popup: a user who looks while it is up finds no stray copy.
    unlink(f.dvi_tmp.name.c_str());
    f.dvi_tmp.name.clear();
    if (job.referenced_files.stack_len > 0) {
        std::string names;
        for (const std::string &name : job.referenced_files.stack)
            names += name + "\n";
        popup_notice(globals.widgets.top_level, MSG_INFO, referenced_files_help,
                     "Created %s.\nPlease note that the following files are referenced by this file, and are needed "
                     "for displaying or printing it correctly:\n%s\n",
                     f.dvi_out.name.c_str(), names.c_str());
    } else {
        popup_notice(globals.widgets.top_level, MSG_INFO, nullptr, "Created DVI file: %s.", f.dvi_out.name.c_str());
    }
}

void printlog_auto_close_cb(timer_rec *) {
    print_log_procs.popdown(false);
    print_job_state = 0;
}

void cancel_close_timer() {
    // Acts only on a finished job whose timer is set. In state 1 it changes nothing, so a running
    // job is not mistaken for an idle one.
    if (print_job_state == 2) {
        cancel_timer(&auto_close_timer);
        print_job_state = 0;
    }
}

} // namespace

// No value means that the job must not start and that the user has been told. Printing the pages
// with indices 2 to 4 on lpr, without extra options, gives: dvips -f -o!lpr -p=3 -l=5.
std::optional<std::vector<std::string>> build_print_args(const print_info &job, bool pdf, int act) {
    const char *printer = print_job_procs.printer_command != nullptr ? print_job_procs.printer_command() : nullptr;
    const char *options = print_job_procs.dvips_options != nullptr ? print_job_procs.dvips_options(act) : nullptr;
    debug_line(DBG_GUI, "dvips options: |%s|", options != nullptr ? options : "");
    std::vector<std::string> args{resource.dvips_path != nullptr ? resource.dvips_path : "dvips"};
    if (options != nullptr)
        for (std::string &word : get_separated_list(options, " \t", true))
            args.push_back(std::move(word));
    if (pdf)
        args.emplace_back("-Ppdf");
    // Makes dvips a filter from standard input to standard output, which run_dvips_child has
    // connected to the DVI file and to the output file or the log's pipe.
    args.emplace_back("-f");
    // A job with a PostScript name writes a file, so the printer command is used only without one.
    if (printer != nullptr && job.finfo->ps_out.name.empty()) {
        // As the user typed it: dvips hands it to the shell, which does the splitting.
        std::string command = trimmed(printer);
        if (command.empty()) {
            popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr,
                         "No printer command given: please name the command that prints (for example lpr).");
            return std::nullopt;
        }
        args.push_back("-o!" + command);
    }
    // Indices count from 0 and dvips from 1. The "=" makes dvips count pages by their position in
    // the file instead of by the page numbers TeX gave them.
    if (job.selector == page_in_range) {
        args.push_back("-p=" + std::to_string(job.from + 1));
        args.push_back("-l=" + std::to_string(job.to + 1));
    }
    // The list here lacks the final null, so 127 words still fit and 128 are refused.
    if (args.size() >= max_print_args) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr,
                     "Too many dvips options: the command may have at most %zu words.", max_print_args - 1);
        return std::nullopt;
    }
    return args;
}

// The output has three possible ways: an open ps_out stream is used as it is, a name alone gets a
// pending file beside it, and with neither, standard output joins standard error in the log's
// pipe. The job must stay alive until exit_proc has run.
void run_print_process(const std::vector<std::string> &argv, print_info &job, void (*exit_proc)(int, child_rec *)) {
    file_info &f = *job.finfo;
    int out_fd = -1;
    // Forgets the pending file of an earlier job, so that dvips_exited cannot commit or discard it
    // for this one.
    ps_output = {};
    if (f.ps_out.fp != nullptr) {
        out_fd = fileno(f.ps_out.fp); // a PDF job's temporary PostScript
    } else if (!f.ps_out.name.empty()) {
        out_fd = create_beside(f.ps_out.name, ps_output);
        if (out_fd < 0) {
            popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr, "Could not open %s for writing: %s.",
                         f.ps_out.name.c_str(), std::strerror(errno));
            remove_temp_dvi(job);
            return;
        }
    }
    // Drops the parent's copy of the output; the child has its own after the fork. A temporary
    // PostScript is closed through its stream, so that no FILE is left on a closed descriptor.
    auto close_output = [&] {
        if (f.ps_out.fp != nullptr)
            close_temp_ps(job);
        else if (out_fd >= 0)
            close(out_fd);
    };

    // The last job's log may still be waiting to close itself: it must not
    // close this one's.
    cancel_close_timer();
    print_log_procs.popup();
    printlog_append_str("Calling: `" + join_words(argv) + "'\n");
    // The first pipe carries what dvips prints, the second only the reason why it could not start.
    // The -1 values let the cleanup below tell which ends were opened.
    int pipe_fds[2] = {-1, -1}, failure_fds[2] = {-1, -1};
    if (xpipe(pipe_fds) != 0 || xpipe(failure_fds) != 0) {
        perror("[pemu] pipe");
        for (int fd : {pipe_fds[0], pipe_fds[1]})
            if (fd >= 0)
                close(fd);
        close_output();
        discard_pending(ps_output);
        remove_temp_dvi(job);
        fail_job("\n");
        return;
    }
    // Empties the buffers before the fork, so that the child does not get a copy of text still
    // waiting in them.
    std::fflush(stderr);
    std::fflush(stdout);

    dvips_child = child_rec{};
    dvips_child.killable = true;
    dvips_child.name = argv[0];
    dvips_child.proc = exit_proc;
    dvips_child.data = &job;
    // execvp wants writable strings and a final null. The pointers lead into words, which must
    // therefore stay alive and unchanged until the fork.
    std::vector<std::string> words = argv;
    std::vector<char *> child_argv;
    for (std::string &w : words)
        child_argv.push_back(w.data());
    child_argv.push_back(nullptr);
    // The selected pages when they were written to a temporary file, else the document shown.
    int in_fd = fileno(f.dvi_tmp.fp != nullptr ? f.dvi_tmp.fp : f.dvi_in.fp);
    const std::string &directory = globals.dvi_file.dirname;
    debug_line(DBG_FILES, "Directory of running `%s': `%s'", argv[0].c_str(), directory.c_str());

    pid_t pid = fork();
    if (pid == 0)
        run_dvips_child(child_argv.data(), directory.c_str(), in_fd, out_fd >= 0 ? out_fd : pipe_fds[1], pipe_fds[1],
                        failure_fds[1]);
    // Saved because the calls that follow may change errno before the failure is reported.
    int fork_error = errno;
    close_output();
    // With the parent's write ends open, neither pipe would ever come to its end: the log would
    // not see dvips finish, and read_start_failure would hang.
    close(pipe_fds[1]);
    close(failure_fds[1]);
    start_failure.clear();
    if (pid > 0)
        start_failure = read_start_failure(failure_fds[0]);
    else
        close(failure_fds[0]);
    if (pid < 0) {
        errno = fork_error;
        perror("[pemu] vfork");
        close(pipe_fds[0]);
        discard_pending(ps_output);
        remove_temp_dvi(job);
        fail_job("\n");
        return;
    }
    dvips_child.pid = pid;
    // A child that could not run dvips is registered too. Its exit then arrives at exit_proc like
    // any other, which reports start_failure and clears up.
    register_child(&dvips_child);
    running_pid = pid;
    print_kill_signal = SIGINT;
    prep_fd(pipe_fds[0], true);
    dvips_io = io_rec{};
    dvips_io.fd = pipe_fds[0];
    dvips_io.xio_events = IO_READ;
    dvips_io.read_proc = read_from_dvips;
    dvips_io.write_proc = dummy_write_proc;
    set_io(&dvips_io);
    // Set last, when the child and its pipe are in place: from now on Cancel may signal it.
    print_job_state = 1;
}

// Expects ps_out to be empty; with a name in it, the output would go to that file and the printer
// command would be left out.
void print_to_printer(print_info &job) {
    job.act = 0;
    if (!write_marked_pages(job))
        return;
    start_dvips(job, false, 0, dvips_exited);
}

void save_to_file(print_info &job, int output_format) {
    pemu_assert(output_format != FMT_NONE, "No valid output format selected!");
    job.act = 1;
    switch (output_format) {
    case FMT_PS:
        if (write_marked_pages(job))
            start_dvips(job, false, 1, dvips_exited);
        return;
    case FMT_PDF: {
        file_slot &ps = job.finfo->ps_out;
        // The slot is used for the temporary PostScript of this job, so a name from an earlier job
        // must go first.
        ps.name.clear();
        int fd = pemu_temp_fd(ps.name);
        if (fd < 0) {
            popup_notice(globals.widgets.top_level, MSG_ERROR, nullptr,
                         "Couldn't create temporary PS file for conversion to PDF: %s", std::strerror(errno));
            ps.name.clear();
            return;
        }
        ps.name = std::filesystem::absolute(ps.name).string();
        debug_line(DBG_GUI, "name of temporary PS file: |%s|", ps.name.c_str());
        ps.fp = try_fdopen(fd, "wb");
        if (ps.fp == nullptr) {
            // No stream took over the descriptor, so it is closed by hand; remove_temp_ps then
            // only has to unlink the file.
            close(fd);
            remove_temp_ps(job);
            return;
        }
        if (!write_marked_pages(job)) {
            remove_temp_ps(job);
            return;
        }
        // Another exit procedure than for plain PostScript: it goes on to ps2pdf instead of ending
        // the job.
        start_dvips(job, true, 1, dvips_for_pdf_exited);
        return;
    }
    case FMT_DVI:
        save_dvi(job);
        return;
    default:
        if (save_text_to_file(output_format, job))
            popup_notice(globals.widgets.top_level, MSG_INFO, nullptr, "Created text file %s.",
                         job.finfo->txt_out.name.c_str());
        else
            popup_notice(globals.widgets.top_level, MSG_INFO, nullptr, "Extracting text from DVI file failed!");
        return;
    }
}

// Ends a print or PostScript job. An empty result means success and chooses the delay dvips_hang;
// any text goes to the log through fail_job, with the bell and dvips_fail_hang.
void dvips_exited(int status, child_rec *child) {
    print_info &job = *static_cast<print_info *>(child->data);
    stop_reading_dvips();
    std::string result;
    if (exited_cleanly(status)) {
        if (ps_output.target.empty()) {
            printlog_append_str("Done.\n");
        } else if (auto error = commit_pending(ps_output)) {
            result = "\nCould not create " + job.finfo->ps_out.name + ": " + *error + ".\n";
        } else {
            printlog_append_str("\nCreated Postscript file " + where_written(job.finfo->ps_out.name) + ".\n");
        }
    } else {
        // A dvips that never ran has no exit code to tell.
        result = start_failure.empty() ? status_text(status, "Dvips") : start_failure;
        // Only the pending file goes; an older file under the target's name stays as it was.
        discard_pending(ps_output);
    }
    remove_temp_dvi(job);
    if (result.empty())
        finish_job(resource.dvips_hang);
    else
        fail_job(result);
}

void dvips_for_pdf_exited(int status, child_rec *child) {
    print_info &job = *static_cast<print_info *>(child->data);
    stop_reading_dvips();
    // dvips has finished with the selected pages, and ps2pdf reads only the PostScript, so they go
    // whatever the status is.
    remove_temp_dvi(job);
    if (!exited_cleanly(status)) {
        // The temporary PostScript stays for a look at what dvips made of it.
        fail_job(start_failure.empty() ? status_text(status, "Print process") : start_failure);
        return;
    }
    debug_line(DBG_GUI, "Created temporary PS file |%s|", job.finfo->ps_out.name.c_str());
    printlog_append_str("\nCalling " + ps2pdf_program() + " ...");
    start_ps2pdf(job);
}

// Ends a PDF job and owns child: its pipe is closed and the record deleted at the end, so nothing
// may use it afterwards. Each failure discards the pending PDF and keeps an older target.
void ps2pdf_exited(int status, child_rec *child) {
    print_info &job = *static_cast<print_info *>(child->data);
    running_pid = 0;
    std::string failure;
    if (child->io == nullptr) {
        popup_notice(globals.widgets.top_level, MSG_ERROR, bug_report_help,
                     "Internal error: ps2pdf_exited() called while child still running?");
        discard_pending(pdf_output);
    } else if (WIFSIGNALED(status)) {
        failure = xasprintf("\n%s terminated by signal %d.\n", ps2pdf_program().c_str(), WTERMSIG(status));
        discard_pending(pdf_output);
    } else if (!exited_cleanly(status)) {
        // Has to be read before close_child_error below closes the descriptor.
        std::string output = read_child_error(child->io->fd);
        failure = "\n\nError calling ";
        if (!child->name.empty())
            failure += "\"" + child->name + "\" ";
        failure += xasprintf("\nCommand exited with error code %d:\n", WEXITSTATUS(status)) + output;
        discard_pending(pdf_output);
    } else if (auto error = commit_pending(pdf_output)) {
        failure = "\nCould not create " + job.finfo->pdf_out.name + ": " + *error + ".\n";
    } else {
        printlog_append_str("\nCreated PDF file " + where_written(job.finfo->pdf_out.name) + ".\n");
    }
    remove_temp_ps(job);
    if (failure.empty())
        finish_job(resource.dvips_hang);
    else
        fail_job(failure);
    close_child_error(child->io);
    child->io = nullptr;
    delete child;
}

void print_log_cancel_cb(Widget, XtPointer, XtPointer) {
    // The test of the process number matters: kill with 0 would signal the viewer's whole process
    // group, and a negative number other groups or processes.
    if (print_job_state != 1 || running_pid <= 0)
        return;
    kill(running_pid, print_kill_signal);
    // A child that ignores the first, polite signal is killed outright when the user cancels
    // again.
    print_kill_signal = SIGKILL;
    printlog_append_str("^C");
}

void print_log_destroy_cb(Widget w, XtPointer client_data, XtPointer call_data) {
    // A log window that goes away takes its job with it, so the child is signalled before the log
    // is reset.
    print_log_cancel_cb(w, client_data, call_data);
    cancel_close_timer();
    print_log_procs.reset();
    print_log_procs.popdown(true);
}

void print_close_request_cb(Widget, XtPointer, XtPointer) {
    if (print_job_state == 1)
        return;
    cancel_close_timer();
    print_log_procs.popdown(true);
}

void toggle_auto_close_cb(Widget, XtPointer, XtPointer) {
    debug_line(DBG_GUI, "toggling resource from %d to %d, %d to %d", resource.dvips_hang, -resource.dvips_hang,
               resource.dvips_fail_hang, -resource.dvips_fail_hang);
    // The sign is the switch and the size keeps the delay: 5 becomes -5 and the log stays open,
    // and the next toggle brings back 5. A delay of 0 stays 0.
    resource.dvips_hang = -resource.dvips_hang;
    resource.dvips_fail_hang = -resource.dvips_fail_hang;
    if (print_job_procs.store_preference != nullptr) {
        print_job_procs.store_preference("dvipsHangTime", xasprintf("%d", resource.dvips_hang));
        print_job_procs.store_preference("dvipsFailHangTime", xasprintf("%d", resource.dvips_fail_hang));
    }
    // A log already waiting to close stays open after the toggle; the new setting counts from the
    // next job's end.
    cancel_close_timer();
}
