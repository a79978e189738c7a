/*
 * Starts the program under test, and a companion inspection tool, in forked children, feeding
 * standard input from a file or pipe and collecting output from files in a sibling "<dir>.io"
 * directory, a pipe or a pseudo-terminal. Child setup goes through start_child, which sets
 * descriptors, directory, user, signals, limits and environment, then calls exec_tarnvik. The
 * parent waits through wait_for, which kills a child that passes its deadline. For the Windows
 * build run under Wine, take_wine_lines moves Wine's own lines out of standard error, and
 * run_tarnvik repeats once a run that Wine alone failed. Split runs need their closing call:
 * start_live then finish_live, start_stalled then interrupt_run or kill_run, and a terminal_run
 * then finish or its destructor, each of which reaps the child.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarnvik::testing {

namespace fs = std::filesystem;

namespace {

// The words of a command given in the environment, split at blanks; none
// when the variable is not set.
std::vector<std::string> command_words(const char* variable) {
    std::vector<std::string> words;
    const char* command = std::getenv(variable);
    std::string word;
    // An unset variable is read as the empty string, so no words come out. The terminating '\0' is
    // handled inside the loop so that the last word is pushed. Runs of spaces give no empty words,
    // so "a  b " yields {"a", "b"}. Only spaces split words; tabs stay inside them.
    for (const char* c = command != nullptr ? command : "";; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            if (*c == '\0') {
                break;
            }
        } else {
            word += *c;
        }
    }
    return words;
}

// Replaces the child with the program under test, given `arguments`.
[[noreturn]] void exec_tarnvik(const std::vector<std::string>& arguments = {}) {
    // When TARNVIK_COMMAND is set and not blank, its words replace the built-in path entirely, so
    // they may put a launcher before the program. The test's arguments follow those words.
    std::vector<std::string> words = command_words("TARNVIK_COMMAND");
    if (words.empty()) {
        words.push_back(TARNVIK_BINARY);
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must not change or grow before execvp.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // execvp searches PATH when the first word has no slash and returns only on failure. The child
    // then ends with 127. It uses _exit rather than exit, so that stdio buffers and exit handlers
    // copied from the test process are not run a second time.
    execvp(argv[0], argv.data());
    _exit(127);
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the stream yields no characters.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pid_t fork_child() {
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    return pid;
}

// Waits for the child: its exit status, or 128 + the signal that ended it
// (`signaled` then set, where given). A child that hangs beyond `limit` is
// killed.
int wait_for(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(run_deadline_seconds),
             bool* signaled = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wait_status = 0;
    // The loop polls every 5 ms instead of blocking, so it can check the deadline. After SIGKILL,
    // the blocking waitpid reaps the child so that no zombie remains.
    while (waitpid(pid, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (signaled != nullptr) {
        *signaled = WIFSIGNALED(wait_status);
    }
    // Example: a child ended by SIGKILL (9) yields 137, the same value exit(137) would give. Only
    // `signaled` tells the two apart.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The same for a run, whose result says how it ended.
void wait_for_run(pid_t pid, run_result& result) {
    // ended_by_signal is filled through the pointer given to wait_for.
    result.status =
        wait_for(pid, std::chrono::seconds(run_deadline_seconds), &result.ended_by_signal);
}

}  // namespace

bool testing_windows_build() {
    const char* command = std::getenv("TARNVIK_COMMAND");
    // The Windows build is recognised only by ".exe" appearing anywhere in TARNVIK_COMMAND. An
    // unset variable means a native build.
    return command != nullptr && std::strstr(command, ".exe") != nullptr;
}

namespace {

// Paths of a run's files: its io directory and, inside it, the files that take the child's console
// and its standard error.
struct console_files {
    fs::path io_dir;
    fs::path out;
    fs::path err;
};

console_files make_console_files(const fs::path& dir) {
    // concat appends to the last component, so /tmp/x/run becomes /tmp/x/run.io. That is a sibling
    // directory, so these files stay outside the working directory the child changes into.
    const fs::path io_dir = fs::path(dir).concat(".io");
    fs::create_directories(io_dir);
    return {io_dir, io_dir / "console", io_dir / "errors"};
}

// In the child: the run's own variables, and the shim loaded into the
// program when the run asks for it.
void set_child_environment(const std::vector<std::string>& environment, bool shim) {
    for (const std::string& variable : environment) {
        // putenv keeps the pointer it is given, so each "NAME=value" string is duplicated and left
        // alive. This runs only in the child, just before exec replaces it.
        putenv(strdup(variable.c_str()));
    }
    if (shim) {
#ifdef TARNVIK_SHIM
        // LD_PRELOAD makes the dynamic loader load the shim before the program's own libraries.
        setenv("LD_PRELOAD", TARNVIK_SHIM, 1);
#else
        _exit(127);  // this test binary knows no shim
#endif
        // A sanitizer's runtime then no longer comes first; it works all
        // the same.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
}

// In the child: the answers on standard input, the console and standard
// error into their files (or the console into `console_fd`), the run's
// directory, user and limits; then the program.
[[noreturn]] void start_child(const fs::path& dir, int answers_fd, int console_fd,
                              const console_files& files, const run_options& options) {
    // Standard output is chosen in this order: the given console descriptor (a pipe end or
    // terminal); else the output_to file, opened without O_CREAT or O_TRUNC, so it must already
    // exist and is written from its start; else a freshly truncated console file.
    const int out = console_fd >= 0 ? console_fd
                    : !options.output_to.empty()
                        ? open(options.output_to.c_str(), O_WRONLY)
                        : open(files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With errors_on_console, descriptors 1 and 2 share one target and no errors file is created,
    // so the parent reads empty errors.
    const int err = options.errors_on_console
                        ? out
                        : open(files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any setup failure ends the child with 127 before exec, the same status as a program that
    // could not be started. A failed open shows up as -1 and is caught before dup2 uses it.
    if (answers_fd < 0 || out < 0 || err < 0 || dup2(answers_fd, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
        _exit(127);
    }
    if (options.user >= 0) {
        const auto id = static_cast<unsigned>(options.user);
        std::vector<gid_t> groups(options.groups.begin(), options.groups.end());
        // The order is groups, then group id, then user id, because once setuid has dropped root
        // the other two calls would be refused.
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(id) != 0 || setuid(id) != 0) {
            _exit(127);
        }
    }
    // Every signal at its default action, as a user's shell starts a
    // program.
    for (const int signal : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
    }
    // Ignored signals are set after the defaults, so a signal in both lists ends up ignored. An
    // ignored disposition survives exec.
    for (const int signal : options.ignored_signals) {
        std::signal(signal, SIG_IGN);
    }
    // Each limit is applied only when positive, with the soft and hard values equal. A write past
    // RLIMIT_FSIZE raises SIGXFSZ, which was just reset to its default action of ending the
    // process.
    if (options.file_size_limit > 0) {
        const rlimit limit{options.file_size_limit, options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.process_limit > 0) {
        const rlimit limit{options.process_limit, options.process_limit};
        setrlimit(RLIMIT_NPROC, &limit);
    }
    if (options.open_files_limit > 0) {
        const rlimit limit{options.open_files_limit, options.open_files_limit};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (testing_windows_build()) {
        // Wine's own errors, and nothing else of it, on standard error:
        // the parent takes them apart from the program's text
        // (take_wine_lines), so that a run Wine failed is told from one the
        // program failed.
        setenv("WINEDEBUG", "-all,err+all", 1);
    }
    // The run's environment comes last, so its own WINEDEBUG or LD_PRELOAD replaces the values set
    // above.
    set_child_environment(options.environment, options.shim);
    exec_tarnvik(options.arguments);
}

}  // namespace

namespace {

// Whether a line of standard error is Wine's own: its debug lines, with
// the thread's number before them ("0024:err:module:...") or, before a
// thread has one, without ("err:virtual:..."), and its loader's
// ("wine: ...").
bool is_wine_line(const std::string& line) {
    if (line.starts_with("wine: ") || line.starts_with("wine client error")) {
        return true;
    }
    std::string rest = line;
    const std::size_t colon = line.find(':');
    // A thread number is one to eight hex digits before the first colon. "0024:err:module:x" has
    // its colon at 4 and leaves "err:module:x", which matches. "error: bad" fails the hex test at
    // 'r', stays whole and does not start with "err:", so it is the program's line.
    if (colon != std::string::npos && colon > 0 && colon <= 8 &&
        std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        rest = line.substr(colon + 1);
    }
    return rest.starts_with("err:") || rest.starts_with("fixme:") || rest.starts_with("warn:") ||
           rest.starts_with("trace:");
}

// Moves Wine's own lines out of the run's standard error into wine_said.
void take_wine_lines(run_result& result) {
    std::string program;
    std::size_t start = 0;
    // Each line keeps its newline, and a last line without one runs to the end of the text.
    // Joining the two parts therefore gives back every character, only split between two strings.
    while (start < result.err.size()) {
        std::size_t end = result.err.find('\n', start);
        end = end == std::string::npos ? result.err.size() : end + 1;
        const std::string line = result.err.substr(start, end - start);
        (is_wine_line(line) ? result.wine_said : program) += line;
        start = end;
    }
    result.err = program;
}

// A run of the Windows build that Wine failed rather than the program: it
// ended with a status, not a signal, the program said nothing at all, and
// Wine said why.
bool failed_by_wine(const run_result& result) {
    // All of these must hold: the Windows build, a nonzero status that did not come from a signal,
    // empty output, no program text left on standard error, and some Wine lines. The same status
    // with any program text does not count.
    return testing_windows_build() && result.status != 0 && !result.ended_by_signal &&
           result.out.empty() && result.err.empty() && !result.wine_said.empty();
}

run_result run_once(const fs::path& dir, const std::string& answers, const run_options& options) {
    const console_files files = make_console_files(dir);
    const fs::path in_path = files.io_dir / "answers";
    // The answers are a file on standard input, so the program reads end of file once they are
    // used up instead of waiting.
    write_text(in_path, answers);
    int lost_console[2] = {-1, -1};
    // With console_closed, standard output is the write end of a pipe whose read end both
    // processes close. Console writes then fail with EPIPE or raise SIGPIPE, which is at its
    // default action in the child.
    if (options.console_closed && pipe(lost_console) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork_child();
    if (pid == 0) {
        if (options.console_closed) {
            close(lost_console[0]);
        }
        // open's result is passed as it is. A failed open gives -1, which start_child turns into
        // status 127.
        start_child(dir, open(in_path.c_str(), O_RDONLY), lost_console[1], files, options);
    }
    if (options.console_closed) {
        // The parent drops its copies, so no reader of the pipe remains anywhere.
        close(lost_console[0]);
        close(lost_console[1]);
    }
    run_result result;
    wait_for_run(pid, result);
    // The files are read only after the child has ended, so they are complete. The io directory is
    // removed afterwards.
    result.out = read_text(files.out);
    result.err = read_text(files.err);
    fs::remove_all(files.io_dir);
    take_wine_lines(result);
    return result;
}

}  // namespace

run_result run_tarnvik(const fs::path& dir, const std::string& answers,
                       const run_options& options) {
    run_result result = run_once(dir, answers, options);
    if (failed_by_wine(result)) {
        // Said in the test's output, and run once more: a program that
        // never ran has changed nothing.
        std::cerr << "[wine] the run ended with status " << result.status
                  << ", the program having said nothing, and Wine saying:\n"
                  << result.wine_said << "[wine] this is Wine's failure, not the program's: "
                  << "the run is made once more\n";
        // There is only one repeat: the second result is returned whatever it is.
        result = run_once(dir, answers, options);
    }
    return result;
}

live_run start_live(const fs::path& dir, const run_options& options) {
    const console_files files = make_console_files(dir);
    int answers[2] = {-1, -1};
    // The answers go through a pipe that answer writes as the test proceeds, so the program blocks
    // on input until the test writes or finish_live closes the pipe.
    if (pipe(answers) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork_child();
    if (pid == 0) {
        // The child closes its copy of the write end; while any copy stayed open, the program
        // would never see end of file.
        close(answers[1]);
        start_child(dir, answers[0], -1, files, options);
    }
    close(answers[0]);
    // A run that ended early must not take the test with it.
    std::signal(SIGPIPE, SIG_IGN);
    // The caller now owns answers[1] and must end the run with finish_live, which closes it, reaps
    // the child and removes io_dir.
    return {pid, answers[1], files.io_dir};
}

void answer(live_run& run, const std::string& text) {
    // A short write counts as a failure. With SIGPIPE ignored, writing after the program has ended
    // returns -1, and this throws instead of ending the test process.
    if (write(run.answers, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the answers could not be written");
    }
}

bool wait_for_prompt(const live_run& run, const std::string& text) {
    // The console file is reread in full every 10 ms, up to 3000 times, which is about 30 seconds.
    // It matches only when the text is the very end of the output, so a prompt already followed by
    // more output is not found.
    for (int i = 0; i < 3000; ++i) {
        if (read_text(run.io_dir / "console").ends_with(text)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

run_result finish_live(live_run& run, const std::string& text) {
    answer(run, text);
    // Closing the write end gives the program end of file after its last answer.
    close(run.answers);
    run_result result;
    wait_for_run(run.pid, result);
    result.out = read_text(run.io_dir / "console");
    result.err = read_text(run.io_dir / "errors");
    fs::remove_all(run.io_dir);
    take_wine_lines(result);
    // Unlike run_tarnvik, this only reports a Wine failure and does not run again.
    if (failed_by_wine(result)) {
        std::cerr << "[wine] the run ended with status " << result.status
                  << ", the program having said nothing, and Wine saying:\n"
                  << result.wine_said << "[wine] this is Wine's failure, not the program's\n";
    }
    return result;
}

program_result run_program(const fs::path& dir, const std::string& program,
                           const std::vector<std::string>& arguments) {
    // This uses the same sibling io directory as the other runs and removes it at the end, so runs
    // on one directory must not overlap.
    const fs::path io_dir = fs::path(dir).concat(".io");
    fs::create_directories(io_dir);
    const fs::path out_path = io_dir / "out";
    const fs::path err_path = io_dir / "err";
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork_child();
    if (pid == 0) {
        // Standard input is /dev/null, so the program reads end of file at once.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    program_result result;
    // A fixed 60-second limit applies here. A timeout ends with SIGKILL, giving status 137.
    result.status = wait_for(pid, std::chrono::seconds(60));
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    fs::remove_all(io_dir);
    return result;
}

program_result run_inspect(const fs::path& dir, const std::vector<std::string>& arguments) {
#ifdef TARNVIK_INSPECT_BINARY
    std::vector<std::string> words = command_words("TARNVIK_INSPECT_COMMAND");
    if (words.empty()) {
        words.push_back(TARNVIK_INSPECT_BINARY);
    }
    // The first word becomes the program and the remaining words go before the arguments, because
    // run_program puts the program back in front. For example, "runner tool.exe" with {"-v"} gives
    // program "runner" and words {"tool.exe", "-v"}.
    const std::string program = words.front();
    words.erase(words.begin());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program(dir, program, words);
#else
    (void)dir;
    (void)arguments;
    throw std::runtime_error("this test binary knows no tarnvik-inspect");
#endif
}

program_result run_inspect_with(const fs::path& dir, const std::vector<std::string>& arguments,
                                const inspect_run_options& options) {
#ifdef TARNVIK_INSPECT_BINARY
    const fs::path io_dir = fs::path(dir).concat(".io");
    fs::create_directories(io_dir);
    const fs::path out_path = io_dir / "out";
    const fs::path err_path = io_dir / "err";
    std::vector<std::string> words = command_words("TARNVIK_INSPECT_COMMAND");
    if (words.empty()) {
        words.push_back(TARNVIK_INSPECT_BINARY);
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The terminal's other side is opened here, in raw mode, and held
    // until the run has ended, so that nothing it shows is lost.
    int terminal = -1;
    int terminal_side = -1;
    // The pseudo-terminal is made before fork, so the child inherits both descriptors. The parent
    // also keeps the follower side, so reads on the leader side do not fail when the child exits
    // before its output is drained.
    if (options.error_on_terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        terminal_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        termios raw{};
        if (terminal_side < 0 || tcgetattr(terminal_side, &raw) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        // Raw mode stops the terminal from altering the text, for example turning "\n" into
        // "\r\n", so the test sees the bytes exactly as written.
        cfmakeraw(&raw);
        tcsetattr(terminal_side, TCSANOW, &raw);
    }
    const pid_t pid = fork_child();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only standard error goes to the terminal; standard output still goes to the out file.
        const int err = options.error_on_terminal
                            ? terminal_side
                            : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        set_child_environment(options.environment, options.shim);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    program_result result;
    std::string shown;
    if (options.error_on_terminal) {
        // What the terminal shows, read as it comes until the run ends (or
        // its deadline passes: wait_for then kills it).
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
        int wait_status = 0;
        bool ended = false;
        for (;;) {
            pollfd ready{terminal, POLLIN, 0};
            // While the child runs, poll waits up to 20 ms. After the child has ended, the timeout
            // is 0, so the loop drains what is ready and stops when nothing is left.
            const bool more = poll(&ready, 1, ended ? 0 : 20) > 0 && (ready.revents & POLLIN) != 0;
            if (more) {
                char block[4096];
                const ssize_t got = read(terminal, block, sizeof block);
                if (got > 0) {
                    shown.append(block, static_cast<std::size_t>(got));
                    // continue skips the deadline and waitpid checks for as long as data keeps
                    // coming.
                    continue;
                }
            }
            if (ended || std::chrono::steady_clock::now() > deadline) {
                break;
            }
            // The status is decoded as in wait_for.
            ended = waitpid(pid, &wait_status, WNOHANG) == pid;
            if (ended) {
                result.status =
                    WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
            }
        }
        if (!ended) {
            // Past the deadline, wait_for gives the child another full run_deadline_seconds before
            // SIGKILL.
            result.status = wait_for(pid);
        }
        close(terminal_side);
        close(terminal);
    } else {
        result.status = wait_for(pid);
        // Without a terminal, standard error is read from its file after the run.
        shown = read_text(err_path);
    }
    result.out = read_text(out_path);
    result.err = shown;
    fs::remove_all(io_dir);
    return result;
#else
    (void)dir;
    (void)arguments;
    (void)options;
    throw std::runtime_error("this test binary knows no tarnvik-inspect");
#endif
}

int unprivileged_user() {
    // A user id is returned only when the process runs as root. -1 means no switch, and
    // start_child skips the switch because it checks user >= 0.
    return geteuid() == 0 ? 65534 : -1;
}

stalled_run start_stalled(const fs::path& dir, const std::string& answers) {
    // A stalled run's files sit beside the directory as "<dir>.answers" and "<dir>.errors", not in
    // an io directory.
    const fs::path in_path = fs::path(dir).concat(".answers");
    const fs::path err_path = fs::path(dir).concat(".errors");
    write_text(in_path, answers);
    int console[2] = {-1, -1};
    // Standard output is a pipe that the parent reads only in interrupt_run, so a program that
    // writes more than the pipe holds blocks until then.
    if (pipe(console) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork_child();
    if (pid == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        close(console[0]);
        if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(console[1], 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        // Unlike start_child, this applies no user, limits, shim or run environment, and the
        // program gets no arguments.
        for (const int signal : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
        exec_tarnvik();
    }
    // The parent closes the write end, so a read returns 0 once the child's copies are gone.
    close(console[1]);
    return {pid, console[0], err_path};
}

run_result interrupt_run(stalled_run& run, int signal, int times) {
    // The signal is sent `times` times in a row with no pause. A count of 0 sends none.
    for (int i = 0; i < times; ++i) {
        kill(run.pid, signal);
    }
    // The console is read to its end, so that the run can say what it
    // does; a run that never ends is killed at the deadline.
    run_result result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
    // Non-blocking reads let the loop check the deadline instead of hanging on an open pipe.
    fcntl(run.console, F_SETFL, O_NONBLOCK);
    char block[65536];
    for (;;) {
        const ssize_t got = read(run.console, block, sizeof block);
        if (got > 0) {
            result.out.append(block, static_cast<std::size_t>(got));
        } else if (got == 0) {
            // A read of 0 means every writer has closed, as happens when the program ends.
            break;
        } else if (std::chrono::steady_clock::now() > deadline) {
            // After the deadline, every empty read sends SIGKILL again, and the loop keeps reading
            // until the closed pipe returns 0.
            kill(run.pid, SIGKILL);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    close(run.console);
    wait_for_run(run.pid, result);
    result.err = read_text(run.errors);
    // Only the errors file is removed; the answers file stays.
    fs::remove(run.errors);
    return result;
}

int kill_run(stalled_run& run) {
    kill(run.pid, SIGKILL);
    // SIGKILL cannot be caught, so the status is 137 unless the child had already ended on its
    // own. The errors file is left in place.
    const int status = wait_for(run.pid);
    close(run.console);
    return status;
}

terminal_run::terminal_run(const fs::path& dir, const std::string& answers,
                           const run_options& options) {
    const console_files files = make_console_files(dir);
    io_dir_ = files.io_dir;
    const fs::path in_path = files.io_dir / "answers";
    write_text(in_path, answers);
    // The program's console is a pseudo-terminal, so it sees a terminal on standard output, while
    // the answers still come from a file.
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string side = ptsname(terminal_);
    pid_ = fork_child();
    if (pid_ == 0) {
        // setsid gives the child a new session with no controlling terminal, so opening the
        // follower side without O_NOCTTY makes it the controlling terminal.
        setsid();
        const int console = open(side.c_str(), O_RDWR);
        termios raw{};
        if (console < 0 || tcgetattr(console, &raw) != 0) {
            _exit(127);
        }
        cfmakeraw(&raw);
        tcsetattr(console, TCSANOW, &raw);
        start_child(dir, open(in_path.c_str(), O_RDONLY), console, files, options);
    }
    // The thread drains the leader side continuously, so the program does not block on a full
    // terminal. The parent holds no follower descriptor, so reads end only once the child's copies
    // are closed.
    reader_ = std::thread([this] {
        char block[4096];
        for (;;) {
            const ssize_t got = read(terminal_, block, sizeof block);
            if (got <= 0) {
                return;  // the terminal's other side is closed once the run ends
            }
            // This lock is shared with shown(), which copies shown_ under it.
            const std::lock_guard hold(lock_);
            shown_.append(block, static_cast<std::size_t>(got));
        }
    });
}

terminal_run::~terminal_run() {
    // finish sets pid_ to -1, so a run that has already finished is not killed or waited on a
    // second time.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // finish joins the reader thread; destroying a std::thread that is still joinable would
        // call std::terminate.
        finish();
    }
}

std::string terminal_run::shown() {
    const std::lock_guard hold(lock_);
    // A copy is returned, so the caller can keep it while the reader goes on appending.
    return shown_;
}

run_result terminal_run::finish() {
    run_result result;
    // The order matters: the child is reaped first, then the reader is joined once its read fails,
    // and only then is the leader closed, which would otherwise be pulled from under the reading
    // thread.
    wait_for_run(pid_, result);
    pid_ = -1;
    reader_.join();
    close(terminal_);
    result.out = shown();
    result.err = read_text(io_dir_ / "errors");
    fs::remove_all(io_dir_);
    return result;
}

scratch_dir::scratch_dir() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string is mutable, and it
    // creates the directory readable only by its owner.
    std::string pattern = (fs::temp_directory_path() / "tarnvik-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    // Only the directory's own entries are listed, with no recursion. A missing directory throws
    // filesystem_error. Names are sorted, so the order is the same whatever order the filesystem
    // returns them in.
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tarnvik::testing
