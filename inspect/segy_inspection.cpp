#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inspect/inspection.hpp"
#include "inspect/json_report.hpp"
#include "inspect/segy_report.hpp"
#include "platform/system.hpp"
#include "segy/ssn_range.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

namespace {

// Every answer is one line of at most 4095 bytes, read by the converter
// up to its newline; a carriage return before the newline is dropped, so
// a name that ends in one would name another file.
bool answerable_name(const std::string& name) {
    return name.find('\n') == std::string::npos && !name.ends_with('\r') && name.size() <= 4095;
}

}  // namespace

int inspect_segy(const inspect_options& chosen, inspection& run) {
    const char* file = chosen.file.c_str();
    if (chosen.headers || !chosen.image.empty()) {
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a SEG-Y file: --headers and --image show VARN files; "
                     "convert it first\n",
                     file);
        return status_trouble;
    }
    start_progress(run.progress, progress_terminal(chosen), 2 * run.reader.size);
    const int error = scan_segy(run.reader.fd, run.reader.size, run.segy, {}, &run.progress);
    end_progress(run.progress);
    if (error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file, std::strerror(error));
        return status_trouble;
    }
    // The dialogue's answers, and what it makes of the file, follow the
    // file as it reads it; the command line's follow the file's own order.
    const segy_scan* as_dialogue = &run.segy;
    const segy_scan* turned = nullptr;
    if (order_contradicted(run.segy)) {
        scan_request other;
        other.order_given = true;
        other.order = run.segy.order == byte_order::big_endian ? byte_order::little_endian
                                                               : byte_order::big_endian;
        const int again =
            scan_segy(run.reader.fd, run.reader.size, run.segy_turned, other, nullptr);
        if (again != 0) {
            std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                         std::strerror(again));
            return status_trouble;
        }
        turned = &run.segy_turned;
        if (dialogue_reads_against_constant(run.segy)) {
            as_dialogue = turned;
        }
    }
    const suggested_answers answers = suggest_answers(*as_dialogue, chosen.choices);
    command_line_reading command_line{run.segy, turned, {}, {}};
    command_line.given.answers = chosen.choices;
    command_line.answers = command_line_answers(run.segy, chosen.choices);
    const std::vector<std::string> warnings = segy_warnings(*as_dialogue, command_line, answers);
    const bool refused = answers.refused != refusal::none;
    if (chosen.json) {
        std::fputs(
            segy_report_json(chosen.file, *as_dialogue, command_line, answers, warnings).c_str(),
            stdout);
    } else if (!chosen.answers_given) {
        print_segy_report(stdout, file, *as_dialogue, command_line, answers, warnings);
    } else if (refused) {
        // Nothing on standard output: a converter fed from it ends at once,
        // and a script sees the failure.
        std::fprintf(stderr,
                     "tarnvik-inspect: %s cannot be converted by the dialogue as it stands: %s\n",
                     file, refusal_text(*as_dialogue, answers).c_str());
        if (command_refusal_text(command_line).empty()) {
            std::fprintf(stderr, "tarnvik-inspect: %s: the command line converts it: %s\n", file,
                         command_line_text(run.segy, command_line.answers, chosen.file,
                                           chosen.answers_output)
                             .c_str());
        }
        return status_problems;
    } else {
        for (const std::string& name : {chosen.file, chosen.answers_output}) {
            if (!answerable_name(name)) {
                std::fprintf(stderr,
                             "tarnvik-inspect: %s cannot be answered to the converter: a name is "
                             "one line of at most 4095 bytes, not ending in a carriage return\n",
                             name.c_str());
                return status_trouble;
            }
        }
        // The converter takes an output that is the input, by any name, for
        // a conversion in place, and asks to confirm it.
        const bool in_place = same_file(identity_of_descriptor(run.reader.fd),
                                        identity_of_name(chosen.answers_output.c_str()));
        print_answers(stdout, file, chosen.answers_output.c_str(), in_place, answers);
        for (const std::string& warning : warnings) {
            std::fprintf(stderr, "tarnvik-inspect: %s: %s\n", file, warning.c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    return warnings.empty() && !refused ? status_well_formed : status_problems;
}

}  // namespace tarnvik
