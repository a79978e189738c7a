// Runs the built program as a user would: in a directory of its own, with
// answers on standard input, capturing what it prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnvik::testing {

struct run_options {
    // A limit on the size of any file the program writes (bytes), making
    // writes beyond it fail as on a full disk; 0 for none. The signal such
    // a write raises has its default action, as a user's shell leaves it.
    std::uint64_t file_size_limit = 0;
    // A limit on the processes and threads of the user (RLIMIT_NPROC), so
    // that the system refuses the program a thread; 0 for none.
    std::uint64_t process_limit = 0;
    // A limit on the files the program may have open at once
    // (RLIMIT_NOFILE, as ulimit -n sets it); 0 for none.
    std::uint64_t open_files_limit = 0;
    // Standard output is this file (/dev/full: every write fails), not a
    // file the test reads; empty for the usual.
    std::string output_to;
    // Variables added to the program's environment, NAME=value.
    std::vector<std::string> environment;
    // The program runs with the system call shim of the tests loaded
    // (support/system_call_shim.cpp), which `environment` directs.
    bool shim = false;
    // The program's arguments: its command line instead of the dialogue.
    std::vector<std::string> arguments;
    // Standard error goes where standard output goes (a terminal's).
    bool errors_on_console = false;
    // Standard output is a pipe whose reader has gone.
    bool console_closed = false;
    // Signals the program starts with ignored, as nohup or a shell's
    // background job leave them; every other one has its default action.
    std::vector<int> ignored_signals;
    // Run as this user and group instead (only when the tests run as root),
    // with these supplementary groups.
    int user = -1;
    std::vector<int> groups;
};

// The unprivileged user for tests of permissions; -1 when the tests do not
// run as root (and so are unprivileged already).
int unprivileged_user();

struct run_result {
    int status = 0;  // the exit status; 128 + the signal for a killed process
    // Ended by a signal, not by an exit with a status of 128 + the signal:
    // a shell running it stops its loop only then.
    bool ended_by_signal = false;
    std::string out;
    std::string err;  // standard error
    // Under Wine (the Windows build): Wine's own lines, taken out of err.
    std::string wine_said;
};

// The program runs as built, or as the command the environment variable
// TARNVIK_COMMAND gives (words split at blanks), such as the Windows build
// under Wine.
run_result run_tarnvik(const std::filesystem::path& dir, const std::string& answers,
                       const run_options& options = {});

// True when the program under test is the Windows build: tests of what only
// a POSIX system has (devices, named pipes, users, signals) skip then.
bool testing_windows_build();

// How long a test waits for a program it runs before killing it (the
// status is then 128 + 9, and the test fails with what it saw).
inline constexpr int run_deadline_seconds = 120;

// A program run with arguments in `dir`, with no standard input, capturing
// what it prints on standard output and on standard error.
struct program_result {
    int status = 0;
    std::string out;
    std::string err;
};
program_result run_program(const std::filesystem::path& dir, const std::string& program,
                           const std::vector<std::string>& arguments);

// tarnvik-inspect as built, or as the command the environment variable
// TARNVIK_INSPECT_COMMAND gives (words split at blanks), run like
// run_program.
program_result run_inspect(const std::filesystem::path& dir,
                           const std::vector<std::string>& arguments);

// How run_inspect_with runs tarnvik-inspect.
struct inspect_run_options {
    // Variables added to its environment, NAME=value.
    std::vector<std::string> environment;
    // It runs with the system call shim of the tests loaded
    // (support/system_call_shim.cpp), which `environment` directs.
    bool shim = false;
    // Its standard error is a terminal (a pseudo-terminal in raw mode, its
    // bytes passed unchanged); otherwise a file, as run_inspect has it.
    bool error_on_terminal = false;
};

// tarnvik-inspect run as run_inspect runs it, with those options; `err` is
// what it wrote on standard error, terminal or file.
program_result run_inspect_with(const std::filesystem::path& dir,
                                const std::vector<std::string>& arguments,
                                const inspect_run_options& options);

// A run left going: its standard output is a pipe that nobody reads, so
// the program stops once the pipe is full, part way through a conversion.
struct stalled_run {
    int pid = -1;
    int console = -1;              // the pipe's reading end, kept open
    std::filesystem::path errors;  // standard error, a file
};
stalled_run start_stalled(const std::filesystem::path& dir, const std::string& answers);
// Kills the run and returns how it ended (128 + the signal).
int kill_run(stalled_run& run);
// Sends the run `signal` (`times` times), reads its console to the end and
// waits for it: its status (128 + the signal that ended it), everything
// it printed after the stall, and its standard error.
run_result interrupt_run(stalled_run& run, int signal, int times = 1);

// A run answered piece by piece while it goes: its standard input is a pipe
// the test writes to, its console a file the test reads as it grows. Its
// process can be sent signals by `pid`.
struct live_run {
    int pid = -1;
    int answers = -1;  // the pipe's writing end
    std::filesystem::path io_dir;
};
live_run start_live(const std::filesystem::path& dir, const run_options& options = {});
void answer(live_run& run, const std::string& text);
// Waits (up to half a minute) until the console ends with `text`: the run
// then waits at that question.
bool wait_for_prompt(const live_run& run, const std::string& text);
// Gives the last answers, closes standard input and waits for the end.
run_result finish_live(live_run& run, const std::string& text = "");

// A run whose console is a terminal (a pseudo-terminal in raw mode, so
// its bytes pass unchanged), with answers from a file; what the terminal
// shows is gathered as the run goes.
class terminal_run {
public:
    terminal_run(const std::filesystem::path& dir, const std::string& answers,
                 const run_options& options = {});
    ~terminal_run();
    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;
    // What the terminal has shown so far.
    std::string shown();
    // Waits for the end: the status and everything shown.
    run_result finish();

private:
    int pid_ = -1;
    int terminal_ = -1;
    std::filesystem::path io_dir_;
    std::thread reader_;
    std::mutex lock_;
    std::string shown_;
};

// A fresh directory, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const {
        return path_;
    }
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> files_in(const std::filesystem::path& dir);

}  // namespace tarnvik::testing
