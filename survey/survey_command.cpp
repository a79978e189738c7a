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

void point_to_help(console& con) {
    report(con, "Try 'tarnvik --help' for more information.\n");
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
        report(con, "tarnvik: --verify is for several INPUTs, converted into a folder or joined\n");
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.shard_given || line.jobs_given) {
        report(con, "tarnvik: %s is for several INPUTs converted into a folder (INPUT... DIR/)\n",
               line.shard_given ? "--shard" : "--jobs");
        point_to_help(con);
        return status_wrong_command_line;
    }
    return 0;
}

int run_joined_command(console& con, const command_line& line) {
    if (line.to_segy) {
        report(con,
               "tarnvik: --to-segy writes a SEG-Y file of each INPUT: give a folder (DIR/) as the "
               "last operand\n");
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.shard_given || line.jobs_given) {
        report(con, "tarnvik: %s is for several INPUTs converted into a folder (INPUT... DIR/)\n",
               line.shard_given ? "--shard" : "--jobs");
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.in_place) {
        report(con, "tarnvik: --in-place converts one INPUT, not several into one OUTPUT\n");
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.append) {
        report(con,
               "tarnvik: --append adds one INPUT to an OUTPUT; a join adds each INPUT after "
               "those its manifest records\n");
        point_to_help(con);
        return status_wrong_command_line;
    }
    const std::vector<std::string> inputs(line.operands.begin(), line.operands.end() - 1);
    return run_joined(inputs, line.operands.back(), line);
}

int run_folder_command(console& con, const command_line& line) {
    survey_job job;
    if (line.shard_given && !parse_shard(line.shard, job.part)) {
        report(con, "tarnvik: --shard takes K/N, with 1 <= K <= N, not '%s'\n", line.shard.c_str());
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.in_place) {
        report(con, "tarnvik: --in-place converts one INPUT, not several into a folder\n");
        point_to_help(con);
        return status_wrong_command_line;
    }
    if (line.append) {
        report(con,
               "tarnvik: --append adds one INPUT to an OUTPUT, not several INPUTs into a "
               "folder\n");
        point_to_help(con);
        return status_wrong_command_line;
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
