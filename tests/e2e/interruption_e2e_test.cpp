// A run ended from outside: by an interrupt (Ctrl-C, a kill, a closed
// terminal), by a file size limit, or by a system that gives it no second
// thread. Whatever ends it, the files it was given are left in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/dialogue_text.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

constexpr int samples = 2;
constexpr std::size_t output_trace_size = 240 + 4 * samples;

bytes input_of(int traces) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        list.push_back(make_trace(t, samples, 4000, ibm_samples({0x41100000, 0xC276A000})));
    }
    return segy_file({samples, 4000, 1}, list);
}

// The whole conversion of `input`, appended to nothing.
bytes converted(const bytes& input) {
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n0\n");
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "out.varn");
}

// Waits until the run's console pipe is full (nearly 64 KiB unread, and no
// more coming): the run then waits in the middle of its trace loop, with
// traces not yet written behind it.
bool wait_until_stalled(const stalled_run& run) {
    int before = -1;
    for (int i = 0; i < 2000; ++i) {
        int unread = 0;
        if (ioctl(run.console, FIONREAD, &unread) == 0 && unread > 60000 && unread == before) {
            return true;
        }
        before = unread;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The trace number in the console's last line, "Conversion interrupted
// before trace N"; 0 when it is not there.
long long interrupted_before(const std::string& console) {
    const std::string line = "Conversion interrupted before trace ";
    const std::size_t at = console.rfind(line);
    if (at == std::string::npos || !console.ends_with("\n")) {
        return 0;
    }
    return std::stoll(console.substr(at + line.size()));
}

// An interrupt in the trace loop stops the run at the next trace boundary:
// the output keeps the whole traces converted before it (in place, the
// input stays as it was and no temporary file is left), the console and
// standard error say so, and the program ends by the signal, a second one
// while it finishes changing nothing.
TEST(Interrupts, StopTheRunBetweenTwoTraces) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "signals are POSIX ones";
    }
    constexpr int traces = 20000;
    const bytes input = input_of(traces);
    const bytes whole = converted(input);
    const bytes held_before = {1, 2, 3, 4, 5};
    enum class mode { appended, created, in_place };
    struct interrupt_case {
        const char* what;
        int signal;
        int times;
        mode output;
    };
    const interrupt_case cases[] = {
        {"Ctrl-C, appending", SIGINT, 1, mode::appended},
        {"a kill, creating the output", SIGTERM, 1, mode::created},
        {"a closed terminal, in place", SIGHUP, 1, mode::in_place},
        {"Ctrl-C twice, in place", SIGINT, 2, mode::in_place},
        {"a kill, then another, creating the output", SIGTERM, 2, mode::created},
        {"a closed terminal, appending", SIGHUP, 1, mode::appended},
    };
    for (const interrupt_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        if (c.output == mode::appended) {
            write_file(dir / "out.varn", held_before);
        }
        const std::string output = c.output == mode::in_place ? "in.sgy\ny" : "out.varn";
        stalled_run run = start_stalled(dir.path(), "\nin.sgy\n0\n\n" + output + "\nn\nn\nn\n0\n");
        ASSERT_TRUE(wait_until_stalled(run));
        const run_result ended = interrupt_run(run, c.signal, c.times);
        EXPECT_EQ(ended.status, 128 + c.signal);
        EXPECT_TRUE(ended.ended_by_signal);
        const long long stopped = interrupted_before(ended.out);
        ASSERT_GT(stopped, 1) << ended.out.substr(ended.out.size() -
                                                  std::min<std::size_t>(ended.out.size(), 300));
        ASSERT_LE(stopped, traces);
        const std::string name = c.output == mode::in_place ? "in.sgy" : "out.varn";
        const std::string kept = c.output == mode::in_place
                                     ? "in.sgy is left as it was"
                                     : "out.varn keeps the traces converted before it";
        EXPECT_EQ(ended.err, "tarnvik: interrupted by SIG" + std::string(sigabbrev_np(c.signal)) +
                                 " before trace " + std::to_string(stopped) + "; " + kept + "\n");
        if (c.output == mode::in_place) {
            EXPECT_EQ(read_file(dir / "in.sgy"), input);
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
            continue;
        }
        const auto converted_bytes =
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(stopped - 1) * output_trace_size);
        bytes expected = c.output == mode::appended ? held_before : bytes{};
        expected.insert(expected.end(), whole.begin(), whole.begin() + converted_bytes);
        EXPECT_EQ(read_file(dir / "out.varn"), expected);
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in.sgy", "out.varn"}));
    }
}

// Whether the run ends within `limit` while its standard input stays
// open; it is left to be waited for.
bool ends_by_itself(const live_run& run, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == run.pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// An interrupt at a question ends the program at once, as it always did,
// without waiting for a line or the end of the answers, and takes away an
// output this run created, touching nothing else.
TEST(Interrupts, AtAQuestionEndTheProgramAtOnce) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "signals are POSIX ones";
    }
    const bytes input = input_of(3);
    const bytes held_before = {1, 2, 3, 4, 5};
    struct question_case {
        const char* what;
        std::string answers;
        std::string prompt;  // the question the run waits at
        bool existing_output;
        std::vector<std::string> left;
    };
    const question_case cases[] = {
        {"before anything is opened", "", "CTRL C to abort.", false, {"in.sgy"}},
        {"after a new output was created",
         "\nin.sgy\n0\n\nout.varn\n",
         distance_prompt,
         false,
         {"in.sgy"}},
        {"after an existing output was opened",
         "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n",
         ssn_prompt,
         true,
         {"in.sgy", "out.varn"}},
        {"in place, after the confirmation",
         "\nin.sgy\n0\n\nin.sgy\ny\n",
         distance_prompt,
         false,
         {"in.sgy"}},
    };
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        if (c.existing_output) {
            write_file(dir / "out.varn", held_before);
        }
        live_run run = start_live(dir.path());
        answer(run, c.answers);
        ASSERT_TRUE(wait_for_prompt(run, c.prompt));
        kill(run.pid, SIGINT);
        EXPECT_TRUE(ends_by_itself(run, std::chrono::seconds(10)));
        const run_result ended = finish_live(run);
        EXPECT_EQ(ended.status, 128 + SIGINT);
        EXPECT_TRUE(ended.ended_by_signal);
        EXPECT_TRUE(ended.out.ends_with(c.prompt)) << ended.out;
        EXPECT_EQ(ended.err, "");
        EXPECT_EQ(files_in(dir.path()), c.left);
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
        if (c.existing_output) {
            EXPECT_EQ(read_file(dir / "out.varn"), held_before);
        }
    }
}

// An interrupt that comes between two questions, here while the reel
// header is read, ends the program at the next question, which waits for
// no answer.
TEST(Interrupts, BetweenQuestionsEndTheProgramAtTheNext) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    const bytes input = input_of(3);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ=" + std::to_string(SIGINT)};
    live_run run = start_live(dir.path(), options);
    answer(run, "\nin.sgy\n");
    EXPECT_TRUE(ends_by_itself(run, std::chrono::seconds(10)));
    const run_result ended = finish_live(run);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_TRUE(ended.ended_by_signal);
    EXPECT_TRUE(ended.out.ends_with(data_type_prompt)) << ended.out;
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
}

// An interrupt that lands as a question appears, before the program waits
// for its answer, ends the program at once: the wait lets the interrupts
// through only within itself, so none is left to wait for a line. The
// output this run created goes.
TEST(Interrupts, JustAsAQuestionAppearsEndTheProgramAtOnce) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment a question appears is reached through the POSIX shim";
    }
    const bytes input = input_of(3);
    struct prompt_case {
        const char* what;
        std::string answers;
        std::string prompt;
    };
    const prompt_case cases[] = {
        {"the starting SSN, read as a number", "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n", ssn_prompt},
        {"the distances, read as a line", "\nin.sgy\n0\n\nout.varn\n", distance_prompt},
    };
    for (const prompt_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_PROMPT=" + std::to_string(SIGINT) + ":" +
                               c.prompt.substr(c.prompt.find_first_not_of('\n'), 20)};
        live_run run = start_live(dir.path(), options);
        answer(run, c.answers);
        EXPECT_TRUE(ends_by_itself(run, std::chrono::seconds(10)));
        const run_result ended = finish_live(run);
        EXPECT_EQ(ended.status, 128 + SIGINT);
        EXPECT_TRUE(ended.ended_by_signal);
        EXPECT_TRUE(ended.out.ends_with(c.prompt)) << ended.out;
        EXPECT_EQ(ended.err, "");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// On the command line, an interrupt while the input is scanned ends the
// run before anything is created; in place the input is left as it was.
TEST(Interrupts, DuringTheScanCreateNothing) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of the scan is reached through the POSIX shim";
    }
    const bytes input = input_of(50);
    struct scan_case {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;
    };
    const scan_case cases[] = {
        {"into a new output",
         {"in.sgy", "out.varn"},
         "tarnvik: interrupted by SIGTERM before trace 1; nothing converted\n"},
        {"in place",
         {"--in-place", "in.sgy", "in.sgy"},
         "tarnvik: interrupted by SIGTERM before trace 1; in.sgy is left as it was\n"},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_MAP=" + std::to_string(SIGTERM)};
        options.arguments = c.arguments;
        const run_result run = run_tarnvik(dir.path(), "", options);
        EXPECT_EQ(run.status, 128 + SIGTERM);
        EXPECT_TRUE(run.ended_by_signal);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
    }
}

// On the command line too, an interrupt stops the run at the next trace
// boundary: one that comes while trace 1 is read lets that trace be
// written, and no other. The line saying so begins a line of its own, also
// after the message of a trace of no samples, which ends none.
TEST(Interrupts, StopTheCommandLinesRunAtTheNextTrace) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    const bytes input = input_of(50);
    const bytes whole = converted(input);
    std::vector<segy_trace> list = {make_trace(1, 0, 4000, {})};
    for (int t = 2; t <= 5; ++t) {
        list.push_back(make_trace(t, samples, 4000, ibm_samples({0x41100000, 0xC276A000})));
    }
    const bytes empty_first = segy_file({samples, 4000, 1}, list);
    const std::string kept = "out.varn keeps the traces converted before it\n";
    struct command_line_case {
        const char* what;
        const bytes& input;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        std::vector<std::string> left;
        bytes output;  // of the file left last
    };
    const command_line_case cases[] = {
        {"into a new output",
         input,
         {"--ssn", "0", "in.sgy", "out.varn"},
         "",
         "tarnvik: interrupted by SIGINT before trace 2; " + kept,
         {"in.sgy", "out.varn"},
         bytes(whole.begin(), whole.begin() + output_trace_size)},
        {"in place",
         input,
         {"--ssn", "0", "--in-place", "in.sgy", "in.sgy"},
         "",
         "tarnvik: interrupted by SIGINT before trace 2; in.sgy is left as it was\n",
         {"in.sgy"},
         input},
        {"verbose, after a trace of no samples",
         empty_first,
         {"-v", "--trace-sample-counts", "in.sgy", "out.varn"},
         "Creating/Appending to out.varn\n"
         "0 /nTrace 1 Zero Length.. Can't write, skipping to next/n\n"
         "Conversion interrupted before trace 2\n",
         "tarnvik: interrupted by SIGINT before trace 2; " + kept,
         {"in.sgy", "out.varn"},
         {}},
    };
    for (const command_line_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.input);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ=" + std::to_string(SIGINT)};
        options.arguments = c.arguments;
        const run_result run = run_tarnvik(dir.path(), "", options);
        EXPECT_EQ(run.status, 128 + SIGINT);
        EXPECT_TRUE(run.ended_by_signal);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(files_in(dir.path()), c.left);
        EXPECT_EQ(read_file(dir / c.left.back()), c.output);
    }
}

// In place, an interrupt up to the moment the converted file takes the
// input's place stops the run: one that comes while the last traces are
// written out, or while the converted file is synced, leaves the input as
// it was, with no temporary file, and the program ends by the signal.
TEST(Interrupts, WhileTheConvertedFileIsFinishedInPlaceLeaveTheInput) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moments of a write and a sync are reached through the POSIX shim";
    }
    const bytes input = input_of(50);
    struct last_step_case {
        const char* what;
        std::string moment;  // the shim's variable
        int signal;
        bool command_line;
    };
    const last_step_case cases[] = {
        {"a kill at the last write-out, command line", "TARNVIK_SHIM_INTERRUPT_AT_WRITE", SIGTERM,
         true},
        {"a kill at the sync, command line", "TARNVIK_SHIM_INTERRUPT_AT_SYNC", SIGTERM, true},
        {"Ctrl-C at the last write-out, dialogue", "TARNVIK_SHIM_INTERRUPT_AT_WRITE", SIGINT,
         false},
        {"a closed terminal at the sync, dialogue", "TARNVIK_SHIM_INTERRUPT_AT_SYNC", SIGHUP,
         false},
    };
    for (const last_step_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        run_options options;
        options.shim = true;
        options.environment = {c.moment + "=" + std::to_string(c.signal)};
        if (c.command_line) {
            options.arguments = {"--quiet", "--in-place", "in.sgy", "in.sgy"};
        }
        const run_result run = run_tarnvik(
            dir.path(), c.command_line ? "" : "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n", options);
        EXPECT_EQ(run.status, 128 + c.signal);
        EXPECT_TRUE(run.ended_by_signal);
        EXPECT_EQ(run.err, "tarnvik: interrupted by SIG" + std::string(sigabbrev_np(c.signal)) +
                               " before trace 51; in.sgy is left as it was\n");
        if (c.command_line) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_TRUE(run.out.ends_with("Conversion interrupted before trace 51\n")) << run.out;
        }
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// Appending or creating, an interrupt while the last traces are written
// out still stops the run: the output keeps the traces written, and the
// program ends by the signal, not with status 0.
TEST(Interrupts, AtTheLastWriteOutStopAnAppendingRun) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a write is reached through the POSIX shim";
    }
    const bytes input = input_of(50);
    const bytes whole = converted(input);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_WRITE=" + std::to_string(SIGTERM)};
    options.arguments = {"--quiet", "--ssn", "0", "in.sgy", "out.varn"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_TRUE(run.ended_by_signal);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: interrupted by SIGTERM before trace 51; out.varn keeps the traces "
              "converted before it\n");
    EXPECT_EQ(read_file(dir / "out.varn"), whole);
}

// Interrupts the program was started to ignore, as nohup or a shell's
// background job leave them, stay ignored: the run converts to its end.
TEST(Interrupts, ThoseIgnoredAtTheStartStayIgnored) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    const bytes input = input_of(50);
    const bytes whole = converted(input);
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ=" + std::to_string(signal)};
        options.ignored_signals = {signal};
        options.arguments = {"--quiet", "--ssn", "0", "in.sgy", "out.varn"};
        const run_result run = run_tarnvik(dir.path(), "", options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir / "out.varn"), whole);
    }
}

// A file size limit is met like a full disk: the run says so and why, the
// output keeps the whole traces before (in place, the input stays as it
// was), and the status is 1 -- not the signal such a write raises, which
// the user's shell leaves at its default action.
TEST(Faults, AFileSizeLimitIsAWriteFailure) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "Wine does not show a per-process file size limit to the program";
    }
    constexpr int traces = 300;
    const bytes input = input_of(traces);
    const bytes whole = converted(input);
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "appending");
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        run_options options;
        // The limit falls in the middle of trace 200's samples.
        options.file_size_limit = 199 * output_trace_size + 244;
        const std::string output = in_place ? "in.sgy\ny" : "out.varn";
        const run_result run =
            run_tarnvik(dir.path(), "\nin.sgy\n0\n\n" + output + "\nn\nn\nn\n0\n", options);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.ends_with("Error writing trace data\n")) << run.out;
        EXPECT_EQ(run.err, in_place ? "tarnvik: cannot write the converted data of in.sgy: File "
                                      "too large\n"
                                    : "tarnvik: cannot write out.varn: File too large\n");
        if (in_place) {
            EXPECT_EQ(read_file(dir / "in.sgy"), input);
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
        } else {
            EXPECT_EQ(read_file(dir / "out.varn"),
                      bytes(whole.begin(), whole.begin() + 199 * output_trace_size));
        }
    }
}

// A system that gives the run no second thread: the output is written on
// the conversion's own thread, as correctly, and standard error says so.
TEST(Faults, NoThreadForTheWriterStillConverts) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "process limits are POSIX ones";
    }
    const bytes input = input_of(30000);  // more than one output block
    const bytes whole = converted(input);
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "appending");
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input);
        run_options options;
        options.user = unprivileged_user();
        if (options.user >= 0) {
            // The run's own file, so that in place it keeps its owner.
            ASSERT_EQ(chown((dir / "in.sgy").c_str(), static_cast<uid_t>(options.user),
                            static_cast<gid_t>(options.user)),
                      0);
        }
        options.process_limit = 1;
        // A leak checker at the end of a sanitized build needs a thread of
        // its own, which the limit refuses it too.
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        const std::string output = in_place ? "in.sgy\ny" : "out.varn";
        const run_result run =
            run_tarnvik(dir.path(), "\nin.sgy\n0\n\n" + output + "\nn\nn\nn\n0\n", options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "tarnvik: cannot start a thread to write " +
                               std::string(in_place ? "in.sgy" : "out.varn") +
                               ": Resource temporarily unavailable; writing it on the "
                               "conversion's own thread\n");
        EXPECT_EQ(read_file(dir / (in_place ? "in.sgy" : "out.varn")), whole);
        EXPECT_EQ(files_in(dir.path()).size(), in_place ? 1u : 2u);
    }
}

}  // namespace
}  // namespace tarnvik::testing
