// tarnvik-inspect: shows what a SEG-Y file holds before converting it (a
// report, and the answers to give the converter) and what a VARN trace
// file holds after (a summary, the trace headers as a table, or a picture
// of the traces). The command line is parsed with CLI11.
//
// Of a folder of a survey's outputs, it summarises the manifests.
//
// Exit status: 0 when there is nothing to warn about, 1 when problems or
// warnings were found (or no answer converts a SEG-Y file as it stands, or
// an input of a survey failed or its output is missing), 2 when the command
// line is wrong or a file cannot be read or written.

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "inspect/file_kind.hpp"
#include "inspect/inspection.hpp"
#include "inspect/options.hpp"
#include "platform/system.hpp"
#include "segy/scan.hpp"
#include "varn/varn_reader.hpp"

// The door: the command line read, the one inspection the file calls for
// is chosen (the folder of a survey's outputs, a SEG-Y file, or a VARN
// file, told apart by their content), and the file it opened closed.
int main(int argc, char** argv) {
    using namespace tarnvik;
    // Text passes as bytes, unchanged, on every system.
    prepare_console(stdin, stdout);
    static inspect_options chosen;
    bool help = false;
    const int status = parse_inspect_options(argc, argv, chosen, help);
    if (help || status != 0) {
        return status;
    }
    const char* file = chosen.file.c_str();
    // A folder that holds no manifest is read as a file, and refused so.
    if (identity_of_name(file).directory) {
        if (std::vector<std::string> names = manifests_in(file); !names.empty()) {
            return inspect_folder(chosen, std::move(names));
        }
    }
    static inspection run;
    if (const int error = open_varn(run.reader, file); error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                     error == ENODEV ? "not a regular file" : std::strerror(error));
        return status_trouble;
    }
    const bool segy = tell_file_kind(weigh_segy(run.reader.fd, run.reader.size),
                                     weigh_varn(run.reader.fd, run.reader.size)) == file_kind::segy;
    const int inspected = segy ? inspect_segy(chosen, run) : inspect_varn(chosen, run);
    close_varn(run.reader);
    return inspected;
}
