// TARNVIK: converts a SEG-Y tape image into a VARN floating-point trace
// file. Without arguments, in a dialogue on the console; with them, as the
// command line says (tarnvik --help).
#include <cerrno>
#include <cstdio>

#include "driver/command_line.hpp"
#include "driver/run.hpp"
#include "platform/system.hpp"
#include "survey/survey_command.hpp"

namespace {

tarnvik::run_state run;  // all storage of the run; nothing is allocated per trace
tarnvik::command_line line;
char stdout_buffer[1 << 16];

constexpr int status_wrong_command_line = 2;
constexpr int status_failed = 1;

// The command line's standard output must have been written: where it
// could not be (a full disk, /dev/full), the run ends with status 1 and
// the reason, as GNU tools end. The dialogue's console is left as it has
// always been: a console that goes away does not end a conversion.
int with_output_written(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        // The reason of this flush, or of the console's that failed first.
        const int why = errno != 0 ? errno : run.con.out_error != 0 ? run.con.out_error : EIO;
        std::fprintf(stderr, "tarnvik: cannot write standard output: %s\n",
                     tarnvik::error_text(why));
        return status == 0 ? status_failed : status;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The console text is held and released in large pieces; standard
    // output adds no flushing of its own.
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    run.con.in = stdin;
    run.con.out = stdout;
    run.con.err = stderr;
    run.con.out_is_terminal = tarnvik::is_terminal(stdout);
    tarnvik::prepare_console(stdin, stdout);
    tarnvik::watch_signals();
    if (argc <= 1) {
        return tarnvik::run_conversion(run);
    }
    switch (tarnvik::parse_command_line(run.con, argc, argv, line)) {
        case tarnvik::command_line_outcome::help:
            tarnvik::print_usage(run.con);
            tarnvik::release(run.con);
            return with_output_written(0);
        case tarnvik::command_line_outcome::version:
            tarnvik::print_version(run.con);
            tarnvik::release(run.con);
            return with_output_written(0);
        case tarnvik::command_line_outcome::wrong:
            return status_wrong_command_line;
        case tarnvik::command_line_outcome::convert:
            break;
    }
    switch (tarnvik::form_of(line)) {
        case tarnvik::command_form::folder:
            return tarnvik::run_folder_command(run.con, line);
        case tarnvik::command_form::joined:
            return tarnvik::run_joined_command(run.con, line);
        case tarnvik::command_form::one_file:
            break;
    }
    if (const int refused = tarnvik::check_one_file_command(run.con, line); refused != 0) {
        return refused;
    }
    return with_output_written(tarnvik::run_command_line(run, line));
}
