#include "survey/joined_run.hpp"

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/run.hpp"
#include "manifest/manifest.hpp"
#include "platform/system.hpp"
#include "survey/survey_files.hpp"

namespace tarnvik {

namespace {

namespace fs = std::filesystem;

constexpr int status_failed = 1;

// How many of the inputs, from the first, OUTPUT holds whole: each the
// last line about it at the byte where the one before ended, converted,
// unchanged since, and within OUTPUT's length. `end` is where the last of
// them ends.
std::size_t inputs_done(const std::vector<std::string>& inputs, const std::string& output,
                        const std::vector<manifest_entry>& entries, std::int64_t output_size,
                        std::int64_t& end) {
    end = 0;
    std::size_t done = 0;
    for (const std::string& input : inputs) {
        const manifest_entry* found = nullptr;
        for (const manifest_entry& entry : entries) {
            if (entry.input == input && entry.output_offset == end) {
                found = &entry;
            }
        }
        const file_state now = state_of(input);
        if (found == nullptr || found->status != manifest_status::converted ||
            found->output != output || !now.exists || now.size != found->input_size ||
            now.mtime_ns != found->input_mtime_ns ||
            found->output_offset + found->output_size > output_size) {
            break;
        }
        end = found->output_offset + found->output_size;
        ++done;
    }
    return done;
}

}  // namespace

std::string joined_manifest_name_for(const std::string& output) {
    std::string name = output;
    name.append(".manifest.jsonl");
    return name;
}

int run_joined(const std::vector<std::string>& inputs, const std::string& output,
               const command_line& options) {
    const std::string manifest_name = joined_manifest_name_for(output);
    std::vector<manifest_entry> before = read_manifest_file(manifest_name);
    file_state output_state = state_of(output);
    // An OUTPUT nothing of this form made is not appended to: a join run
    // twice must not double it. Asked before the manifest is made, and
    // again once it is held; where the manifest is there already, a run
    // may hold it that has not yet ended its first input, and only the
    // lock tells.
    const auto made_by_another = [&] {
        if (output_state.exists && output_state.size > 0 && before.empty()) {
            std::fprintf(stderr,
                         "tarnvik: %s exists, and no manifest of a joined run (%s) tells what "
                         "it holds: nothing converted\n",
                         output.c_str(), manifest_name.c_str());
            return true;
        }
        return false;
    };
    if (!state_of(manifest_name).exists && made_by_another()) {
        return status_failed;
    }
    // The run holds the manifest locked to its end: a second run of the
    // same join at once would cut OUTPUT back under the first one's writes.
    bool in_use = false;
    std::FILE* manifest = hold_manifest(manifest_name, in_use);
    if (manifest == nullptr) {
        if (in_use) {
            std::fprintf(stderr,
                         "tarnvik: another run is joining into %s (it holds %s): nothing "
                         "converted\n",
                         output.c_str(), manifest_name.c_str());
        }
        return status_failed;
    }
    // What a run that held it before wrote is whole now.
    before = read_manifest_file(manifest_name);
    output_state = state_of(output);
    if (made_by_another()) {
        let_go_of_manifest(manifest);
        return status_failed;
    }
    std::int64_t offset = 0;
    const std::size_t done = inputs_done(inputs, output, before, output_state.size, offset);
    std::error_code cut;
    if (output_state.exists && output_state.size != offset) {
        // What follows the last input done is a run's that did not end.
        fs::resize_file(output, static_cast<std::uintmax_t>(offset), cut);
        if (cut) {
            std::fprintf(stderr, "tarnvik: cannot cut %s back to %" PRId64 " bytes: %s\n",
                         output.c_str(), offset, cut.message().c_str());
            let_go_of_manifest(manifest);
            return status_failed;
        }
    }
    std::FILE* capture = std::tmpfile();
    if (capture == nullptr) {
        std::fprintf(stderr, "tarnvik: cannot make a scratch file for the console text: %s\n",
                     std::strerror(errno));
        let_go_of_manifest(manifest);
        return status_failed;
    }
    auto run = std::make_unique<run_state>();
    std::vector<std::uint8_t> read_back;  // the output read back for the checksums
    std::size_t joined = 0;
    bool failed = false;
    int interrupted_by = 0;
    for (std::size_t i = done; i < inputs.size() && !failed; ++i) {
        if ((interrupted_by = interrupt_received()) != 0) {
            break;
        }
        const std::string& input = inputs[i];
        const file_state input_state = state_of(input);
        start_afresh(*run);
        run->con.in = stdin;
        run->con.out = capture;
        run->con.err = capture;
        run->con.running_text = false;
        command_line one = options;
        one.input = input;
        one.output = output;
        one.in_place = false;
        // OUTPUT holds the inputs before this one, as the manifest says.
        one.append = true;
        one.say = verbosity::quiet;
        const long mark = std::ftell(capture);
        const file_conversion result = convert_file(*run, one);
        const bool converted = !result.wrong_names && result.ended.ending == run_end::converted;
        // The run is quiet; what the one-file command would tell of a file
        // it converts is told here.
        if (converted && options.say != verbosity::quiet) {
            report_notices(run->con, run->survey, input.c_str());
        }
        const std::string said = captured_since(capture, mark);
        manifest_entry entry;
        entry.input = input;
        entry.output = output;
        entry.output_offset = offset;
        entry.input_size = input_state.size;
        entry.input_mtime_ns = input_state.mtime_ns;
        if (converted) {
            entry.traces = result.traces;
            entry.records = result.records;
            entry.output_size = result.bytes - offset;
            if (!checksum_of_written(*run, output, offset, entry.output_size, entry.checksum,
                                     read_back)) {
                entry.status = manifest_status::failed;
                entry.reason.append("cannot read ").append(output).append(" back");
            }
        }
        if (!converted || entry.status != manifest_status::converted) {
            // OUTPUT keeps only the inputs before this one.
            fs::resize_file(output, static_cast<std::uintmax_t>(offset), cut);
        }
        if (result.ended.ending == run_end::interrupted) {
            interrupted_by = interrupt_received();
            std::fprintf(stderr,
                         "tarnvik: interrupted by %s: %s not joined; %s keeps the inputs before "
                         "it, and the same command completes it\n",
                         interrupt_name(interrupted_by), input.c_str(), output.c_str());
            break;
        }
        if (!converted) {
            const bool refused = result.wrong_names || result.ended.ending == run_end::refused ||
                                 result.ended.ending == run_end::declined;
            entry.status = refused ? manifest_status::refused : manifest_status::failed;
            entry.reason = reason_in(said);
        }
        if (entry.status == manifest_status::converted) {
            ++joined;
            offset += entry.output_size;
            std::fputs(said.c_str(), stderr);
            if (options.say != verbosity::quiet) {
                std::fprintf(stdout,
                             "%s: %" PRId64 " trace%s joined into %s at byte %" PRId64 "; %" PRId64
                             " bytes\n",
                             input.c_str(), entry.traces, entry.traces == 1 ? "" : "s",
                             output.c_str(), entry.output_offset, entry.output_size);
                std::fflush(stdout);
            }
        } else {
            failed = true;
            std::fputs(said.c_str(), stderr);
            std::fprintf(stderr, "tarnvik: %s not joined; %s keeps the %zu input%s before it\n",
                         input.c_str(), output.c_str(), i, i == 1 ? "" : "s");
        }
        const std::string line = manifest_line(entry);
        std::fwrite(line.data(), 1, line.size(), manifest);
        std::fflush(manifest);
    }
    const bool manifest_written = let_go_of_manifest(manifest);
    std::fclose(capture);
    if (!manifest_written) {
        std::fprintf(stderr, "tarnvik: cannot write %s\n", manifest_name.c_str());
    }
    const fs::path folder = fs::path(output).parent_path();
    const std::string folder_name = folder.empty() ? std::string(".") : folder.string();
    if (const int synced = sync_file_system(folder_name.c_str()); synced != 0) {
        std::fprintf(stderr, "tarnvik: cannot sync %s: %s\n", output.c_str(), error_text(synced));
        failed = true;
    }
    std::fprintf(stderr, "tarnvik: %zu joined, %zu failed, %zu skipped as done\n", joined,
                 failed ? std::size_t{1} : std::size_t{0}, done);
    if (interrupted_by != 0) {
        end_by_interrupt(interrupted_by);
    }
    return failed || !manifest_written ? status_failed : 0;
}

}  // namespace tarnvik
