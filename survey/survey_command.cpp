#include "survey/survey_command.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/system.hpp"
#include "survey/joined_run.hpp"
#include "survey/survey_run.hpp"

namespace tarnvik {

namespace {

constexpr int status_failed = 1;
constexpr int status_wrong_command_line = 2;

// A wrong command line: said, with a pointer to --help.
int wrong(console& con, const std::string& text) {
    report(con, "tarnvik: %s\nTry 'tarnvik --help' for more information.\n", text.c_str());
    return status_wrong_command_line;
}

// The options of the folder form alone, given to another form: 0 when
// there are none.
int folder_options_given(console& con, const command_line& line) {
    if (!line.shard_given && !line.jobs_given) {
        return 0;
    }
    return wrong(con, std::string(line.shard_given ? "--shard" : "--jobs") +
                          " is for several INPUTs converted into a folder (INPUT... DIR/)");
}

}  // namespace

command_form form_of(const command_line& line) {
    if (line.operands.empty()) {
        return command_form::one_file;
    }
    if (line.operands.size() >= 2 && names_folder(line.operands.back())) {
        return command_form::folder;
    }
    return line.operands.size() > 2 ? command_form::joined : command_form::one_file;
}

int check_one_file_command(console& con, const command_line& line) {
    if (line.append && join_left_unended(line.output)) {
        report(con,
               "tarnvik: %s is being joined, or its join did not end (%s): run that join to its "
               "end before adding to it\n",
               line.output.c_str(), joined_manifest_name_for(line.output).c_str());
        return status_failed;
    }
    if (line.verify) {
        return wrong(con, "--verify is for several INPUTs, converted into a folder or joined");
    }
    return folder_options_given(con, line);
}

int run_joined_command(console& con, const command_line& line) {
    if (line.to_segy) {
        return wrong(con,
                     "--to-segy writes a SEG-Y file of each INPUT: give a folder (DIR/) as the "
                     "last operand");
    }
    if (const int status = folder_options_given(con, line); status != 0) {
        return status;
    }
    if (line.in_place) {
        return wrong(con, "--in-place converts one INPUT, not several into one OUTPUT");
    }
    if (line.append) {
        return wrong(con,
                     "--append adds one INPUT to an OUTPUT; a join adds each INPUT after those "
                     "its manifest records");
    }
    const std::vector<std::string> inputs(line.operands.begin(), line.operands.end() - 1);
    return run_joined(inputs, line.operands.back(), line);
}

int run_folder_command(console& con, const command_line& line) {
    survey_job job;
    if (line.shard_given && !parse_shard(line.shard, job.part)) {
        return wrong(con, "--shard takes K/N, with 1 <= K <= N, not '" + line.shard + "'");
    }
    if (line.in_place) {
        return wrong(con, "--in-place converts one INPUT, not several into a folder");
    }
    if (line.append) {
        return wrong(con, "--append adds one INPUT to an OUTPUT, not several INPUTs into a folder");
    }
    job.verify = line.verify;
    // Two at once by default, where the process may run on two processors:
    // measured, two jobs convert a survey of large files in about 0.85 of
    // the time of one, and small files in the same time. The lines and the
    // manifest keep the list's order either way.
    job.jobs = line.jobs_given ? line.jobs : std::min(usable_processors(), 2);
    job.dir = line.operands.back();
    for (std::size_t i = 0; i + 1 < line.operands.size(); ++i) {
        job.inputs.push_back(line.operands[i]);
    }
    return run_survey(job, line);
}

}  // namespace tarnvik
