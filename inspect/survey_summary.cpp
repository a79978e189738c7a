/*
 * Summarises a survey folder from its manifests. It pools the lines of every manifest and groups
 * them by input, keeping the order in which inputs first appear. For each input it picks one
 * current line, checks that line's output against the folder through the given state and checksum
 * callbacks, and counts the result into totals and troubles. survey_whole and print_survey_summary
 * then read only the gathered summary.
 */
#include "inspect/survey_summary.hpp"

#include <cinttypes>
#include <map>
#include <string_view>

namespace tarnvik {

namespace {

// What is wrong with a converted output, or "" where it is as recorded.
std::string what_is_wrong(const manifest_entry& line, const file_state& now,
                          const output_sum_of& sum_of) {
    const std::string name(file_name_of(line.output));
    // snprintf cuts any message longer than the buffer, so a very long output name gives a
    // shortened message rather than an overflow.
    char what[200];
    if (!now.exists) {
        std::snprintf(what, sizeof what, "its output %s is missing", name.c_str());
        return what;
    }
    // The size is checked before anything is read, so a file of another size is reported without
    // being read; e.g. c.varn at 90 bytes against 140 recorded.
    if (now.size != line.output_size) {
        std::snprintf(what, sizeof what, "its output %s is %" PRId64 " bytes, not %" PRId64,
                      name.c_str(), now.size, line.output_size);
        return what;
    }
    // The file the line made, untouched since.
    if (made_by(line, now)) {
        return {};
    }
    // Reached only for a file of the recorded size that the line did not make, such as a copied
    // folder or a line that recorded no file, so only these outputs are read.
    std::uint64_t sum = 0;
    if (!sum_of(name, line.checksum_by, line.output_size, sum)) {
        std::snprintf(what, sizeof what, "its output %s cannot be read", name.c_str());
        return what;
    }
    if (sum != line.checksum) {
        std::snprintf(what, sizeof what,
                      "its output %s is not the file converted: its bytes differ from the "
                      "checksum recorded",
                      name.c_str());
        return what;
    }
    return {};  // another file of the same bytes: the folder was copied
}

}  // namespace

survey_summary summarise_survey(const std::vector<manifest_file>& manifests,
                                const output_state_of& state_of, const output_sum_of& sum_of) {
    survey_summary summary;
    summary.manifests = manifests.size();
    std::vector<manifest_entry> all;
    for (const manifest_file& file : manifests) {
        summary.unreadable_lines += file.unreadable;
        for (const manifest_entry& entry : file.entries) {
            // Joining lines are dropped here, so they name no input and count in no total.
            if (entry.status != manifest_status::joining) {
                all.push_back(entry);
            }
        }
    }
    // Each input once, by its resolved path; a line of an earlier version,
    // which recorded none, by the path a later line gives its output, or
    // else by its output.
    std::map<std::string, std::string, std::less<>> path_of_output;
    // A later line with a path overwrites an earlier one for the same output name, so the last
    // such line in manifest order decides.
    for (const manifest_entry& entry : all) {
        if (!entry.input_path.empty()) {
            path_of_output[std::string(file_name_of(entry.output))] = entry.input_path;
        }
    }
    const auto key_of = [&](const manifest_entry& entry) {
        if (!entry.input_path.empty()) {
            return entry.input_path;
        }
        const std::string output(file_name_of(entry.output));
        const auto found = path_of_output.find(output);
        // The leading newline keeps a key taken from an output name apart from any input path that
        // does not begin with a newline.
        return found != path_of_output.end() ? found->second : "\n" + output;
    };
    // lines_of is ordered by key, so the loop below walks keys instead, which keeps inputs and
    // their troubles in the order the manifests first name them.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<const manifest_entry*>, std::less<>> lines_of;
    for (const manifest_entry& entry : all) {
        auto [at, added] = lines_of.try_emplace(key_of(entry));
        if (added) {
            keys.push_back(at->first);
        }
        at->second.push_back(&entry);
    }
    summary.inputs = keys.size();
    for (const std::string& key : keys) {
        const std::vector<const manifest_entry*>& lines = lines_of.at(key);
        // The line that made the file under its output's name is the
        // input's current one, whatever the clocks of the machines that
        // wrote the lines said, unless a later line records the input
        // changed since; else the line written last.
        const manifest_entry* owner = nullptr;
        // Where several lines match the file now under the name, the last one in manifest order
        // becomes the owner.
        for (const manifest_entry* line : lines) {
            if (made_by(*line, state_of(std::string(file_name_of(line->output))))) {
                owner = line;
            }
        }
        const manifest_entry* latest = current_line(lines);
        // Example: the owner was recorded at 500 and a line recorded at 2000 gives input_size 1
        // instead of the owner's size. That later line becomes current, so its refusal counts.
        const bool changed_since = owner != nullptr && latest->recorded_ns > owner->recorded_ns &&
                                   (latest->input_size != owner->input_size ||
                                    latest->input_mtime_ns != owner->input_mtime_ns);
        // With no owner, the latest line is current whatever its status.
        const manifest_entry& current = owner != nullptr && !changed_since ? *owner : *latest;
        switch (current.status) {
            case manifest_status::converted: {
                ++summary.converted;
                const std::string output(file_name_of(current.output));
                if (const std::string what = what_is_wrong(current, state_of(output), sum_of);
                    !what.empty()) {
                    // Counts any output not as recorded, not only one that is missing. Its traces
                    // and bytes stay out of the totals.
                    ++summary.outputs_missing;
                    summary.troubles.push_back({current.input, what});
                } else {
                    summary.traces += current.traces;
                    summary.bytes += current.output_size;
                }
                break;
            }
            case manifest_status::failed:
            case manifest_status::joining:
                ++summary.failed;
                summary.troubles.push_back({current.input, "failed: " + current.reason});
                break;
            case manifest_status::refused:
                ++summary.refused;
                summary.troubles.push_back({current.input, "refused: " + current.reason});
                break;
        }
    }
    return summary;
}

bool survey_whole(const survey_summary& summary) {
    // A survey with no input is never whole, even with every count of trouble at zero.
    return summary.inputs > 0 && summary.failed == 0 && summary.refused == 0 &&
           summary.outputs_missing == 0 && summary.unreadable_lines == 0;
}

void print_survey_summary(std::FILE* out, const char* dir, const survey_summary& summary) {
    std::fprintf(out, "Survey in %s: %zu manifest%s\n", dir, summary.manifests,
                 summary.manifests == 1 ? "" : "s");
    std::fprintf(out, "Inputs:   %zu (%zu converted, %zu failed, %zu refused)\n", summary.inputs,
                 summary.converted, summary.failed, summary.refused);
    std::fprintf(out, "Traces:   %" PRId64 "\n", summary.traces);
    std::fprintf(out, "Bytes:    %" PRId64 " in the outputs\n", summary.bytes);
    const survey_temporaries& left = summary.temporaries;
    // The running and left-over lines are printed only when there is something to tell.
    if (left.runs_going > 0) {
        std::fprintf(out, "Running:  %zu run%s converting into this folder now\n", left.runs_going,
                     left.runs_going == 1 ? "" : "s");
    }
    if (left.files_left > 0) {
        std::fprintf(out,
                     "Left:     %zu temporary file%s (%" PRId64
                     " bytes) of runs that did not end, which the next run removes\n",
                     left.files_left, left.files_left == 1 ? "" : "s", left.bytes_left);
    }
    if (summary.unreadable_lines > 0) {
        std::fprintf(out, "%zu manifest line%s cannot be read\n", summary.unreadable_lines,
                     summary.unreadable_lines == 1 ? "" : "s");
    }
    for (const survey_trouble& trouble : summary.troubles) {
        std::fprintf(out, "  %s: %s\n", trouble.input.c_str(), trouble.what.c_str());
    }
    // When there are inputs and the survey is not whole, no closing line is printed; the troubles
    // listed above stand alone.
    if (summary.inputs == 0) {
        std::fprintf(out, "No input is named in the manifests.\n");
    } else if (survey_whole(summary)) {
        std::fprintf(out, "Every input converted once; every output as recorded.\n");
    }
}

}  // namespace tarnvik
