#include "inspect/survey_summary.hpp"

#include <algorithm>
#include <cinttypes>
#include <map>

namespace tarnvik {

namespace {

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

survey_summary summarise_survey(const std::vector<manifest_file>& manifests,
                                const output_size_of& size_of) {
    survey_summary summary;
    summary.manifests = manifests.size();
    // The last line about each input, and the manifests that say it
    // converted.
    struct input_state {
        const manifest_entry* last = nullptr;
        std::size_t order = 0;  // of its first line, to report in order
        std::size_t converting_manifests = 0;
    };
    std::map<std::string, input_state> inputs;
    std::size_t order = 0;
    for (const manifest_file& file : manifests) {
        summary.unreadable_lines += file.unreadable;
        std::map<std::string, const manifest_entry*> last_here;
        for (const manifest_entry& entry : file.entries) {
            last_here[entry.input] = &entry;
        }
        for (const auto& [input, entry] : last_here) {
            auto [at, added] = inputs.try_emplace(input);
            if (added) {
                at->second.order = order++;
            }
            at->second.last = entry;
            at->second.converting_manifests += entry->status == manifest_status::converted;
        }
    }
    std::vector<std::pair<std::size_t, const std::string*>> in_order;
    for (const auto& [input, state] : inputs) {
        in_order.emplace_back(state.order, &input);
    }
    std::sort(in_order.begin(), in_order.end());
    summary.inputs = inputs.size();
    for (const auto& [position, input] : in_order) {
        const input_state& state = inputs.at(*input);
        const manifest_entry& last = *state.last;
        switch (last.status) {
            case manifest_status::converted: {
                ++summary.converted;
                summary.traces += last.traces;
                summary.bytes += last.output_size;
                const std::int64_t size = size_of(file_name_of(last.output));
                if (size != last.output_size) {
                    ++summary.outputs_missing;
                    char what[160];
                    if (size < 0) {
                        std::snprintf(what, sizeof what, "its output %s is missing",
                                      file_name_of(last.output).c_str());
                    } else {
                        std::snprintf(what, sizeof what,
                                      "its output %s is %" PRId64 " bytes, not %" PRId64,
                                      file_name_of(last.output).c_str(), size, last.output_size);
                    }
                    summary.troubles.push_back({*input, what});
                }
                if (state.converting_manifests > 1) {
                    ++summary.converted_twice;
                    summary.troubles.push_back(
                        {*input, "converted in " + std::to_string(state.converting_manifests) +
                                     " manifests"});
                }
                break;
            }
            case manifest_status::failed:
                ++summary.failed;
                summary.troubles.push_back({*input, "failed: " + last.reason});
                break;
            case manifest_status::refused:
                ++summary.refused;
                summary.troubles.push_back({*input, "refused: " + last.reason});
                break;
        }
    }
    return summary;
}

bool survey_whole(const survey_summary& summary) {
    return summary.inputs > 0 && summary.failed == 0 && summary.refused == 0 &&
           summary.outputs_missing == 0 && summary.converted_twice == 0 &&
           summary.unreadable_lines == 0;
}

void print_survey_summary(std::FILE* out, const char* dir, const survey_summary& summary) {
    std::fprintf(out, "Survey in %s: %zu manifest%s\n", dir, summary.manifests,
                 summary.manifests == 1 ? "" : "s");
    std::fprintf(out, "Inputs:   %zu (%zu converted, %zu failed, %zu refused)\n", summary.inputs,
                 summary.converted, summary.failed, summary.refused);
    std::fprintf(out, "Traces:   %" PRId64 "\n", summary.traces);
    std::fprintf(out, "Bytes:    %" PRId64 " in the outputs\n", summary.bytes);
    if (summary.unreadable_lines > 0) {
        std::fprintf(out, "%zu manifest line%s cannot be read\n", summary.unreadable_lines,
                     summary.unreadable_lines == 1 ? "" : "s");
    }
    for (const survey_trouble& trouble : summary.troubles) {
        std::fprintf(out, "  %s: %s\n", trouble.input.c_str(), trouble.what.c_str());
    }
    if (summary.inputs == 0) {
        std::fprintf(out, "No input is named in the manifests.\n");
    } else if (survey_whole(summary)) {
        std::fprintf(out, "Every input converted once; every output as recorded.\n");
    }
}

}  // namespace tarnvik
