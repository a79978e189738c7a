#include "survey/joined_run.hpp"

#include <cerrno>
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
constexpr int status_wrong_command_line = 2;

// What the manifest says OUTPUT holds: the ranges of the inputs joined, in
// OUTPUT's order, and whether a run was adding an input after them when
// it ended (its "joining" line the last).
struct joined_record {
    std::vector<manifest_entry> ranges;
    const manifest_entry* last = nullptr;  // the last line, whatever it says
    bool run_not_ended = false;
};

std::int64_t end_of(const std::vector<manifest_entry>& ranges) {
    return ranges.empty() ? 0 : ranges.back().output_offset + ranges.back().output_size;
}

// Drops the ranges from `offset` on: OUTPUT was cut back there.
void cut_ranges(std::vector<manifest_entry>& ranges, std::int64_t offset) {
    while (!ranges.empty() && ranges.back().output_offset + ranges.back().output_size > offset) {
        ranges.pop_back();
    }
}

// The lines read in order: each input joined at an offset replaces
// whatever stood from there; a failure or refusal there means OUTPUT was
// cut back to it.
joined_record record_of(const std::vector<manifest_entry>& entries) {
    joined_record record;
    for (const manifest_entry& entry : entries) {
        record.last = &entry;
        cut_ranges(record.ranges, entry.output_offset);
        record.run_not_ended = entry.status == manifest_status::joining;
        if (entry.status == manifest_status::converted) {
            record.ranges.push_back(entry);
        }
    }
    return record;
}

// Where the join's console lines go: standard output, or standard error
// where standard output is OUTPUT itself (tarnvik a b /dev/stdout > x).
struct join_console {
    std::FILE* lines = stdout;
    int error = 0;  // the first failure to write the lines
};

void say_line(join_console& console, const std::string& text) {
    errno = 0;
    std::fputs(text.c_str(), console.lines);
    if (std::fflush(console.lines) != 0 && console.error == 0) {
        console.error = errno != 0 ? errno : EIO;
    }
}

// Cuts OUTPUT to `length`; false (said) when it cannot be.
bool cut_output(const std::string& output, std::int64_t length) {
    std::error_code cut;
    fs::resize_file(output, static_cast<std::uintmax_t>(length), cut);
    if (cut) {
        std::fprintf(stderr, "tarnvik: cannot cut %s back to %" PRId64 " bytes: %s\n",
                     output.c_str(), length, cut.message().c_str());
        return false;
    }
    return true;
}

// Sets the line's record of OUTPUT as it stands now.
void note_output(manifest_entry& entry, const std::string& output) {
    const file_state now = state_of(output);
    entry.output_inode = now.inode;
    entry.output_mtime_ns = now.mtime_ns;
}

// Whether OUTPUT is as the last line left it: the same file, untouched
// since, of the length the ranges end at.
bool untouched_since(const joined_record& record, const file_state& output_now) {
    return record.last != nullptr && record.last->output_inode != 0 && output_now.exists &&
           output_now.inode == record.last->output_inode &&
           output_now.mtime_ns == record.last->output_mtime_ns &&
           output_now.size == end_of(record.ranges);
}

}  // namespace

std::string joined_manifest_name_for(const std::string& output) {
    // Beside the file OUTPUT names: a symbolic link (/dev/stdout) is
    // followed to it.
    std::string name = is_symbolic_link(output.c_str()) ? resolved_path(output) : output;
    if (name.empty()) {
        name = output;
    }
    name.append(".manifest.jsonl");
    return name;
}

bool join_left_unended(const std::string& output) {
    const std::string manifest_name = joined_manifest_name_for(output);
    if (!state_of(manifest_name).exists) {
        return false;
    }
    // A run going holds the manifest locked.
    const io_result opened = open_existing_for_reading(manifest_name.c_str());
    if (opened.count >= 0) {
        const int fd = static_cast<int>(opened.count);
        const bool held = lock_exclusively(fd) == lock_outcome::in_use;
        if (!held) {
            release_lock(fd);
        }
        close_descriptor(fd);
        if (held) {
            return true;
        }
    }
    const std::vector<manifest_entry> entries = read_manifest_file(manifest_name);
    return !entries.empty() && entries.back().status == manifest_status::joining;
}

int run_joined(const std::vector<std::string>& inputs, const std::string& output,
               const command_line& options) {
    // OUTPUT is a file named as itself: the manifest beside it tells what
    // it holds, and a rerun cuts it back to resume. Console text never
    // goes into it.
    const file_identity target = identity_of_name(output.c_str());
    join_console console;
    if (target.exists && !target.regular) {
        std::fprintf(stderr,
                     "tarnvik: %s is no regular file (a pipe, a device or a folder): a join "
                     "keeps a manifest beside its OUTPUT and cuts OUTPUT back to resume, so it "
                     "joins into a file (convert each input into a pipe with the one-file "
                     "command)\n"
                     "Try 'tarnvik --help' for more information.\n",
                     output.c_str());
        return status_wrong_command_line;
    }
    const bool on_stdout = same_file(identity_of_descriptor(1), target);
    if (same_file(identity_of_descriptor(2), target)) {
        std::fprintf(on_stdout ? stderr : stdout,
                     "tarnvik: standard error goes to OUTPUT %s, where messages would be written "
                     "into the converted data: send it elsewhere\n"
                     "Try 'tarnvik --help' for more information.\n",
                     output.c_str());
        return status_wrong_command_line;
    }
    if (on_stdout) {
        console.lines = stderr;
    }
    if (!target.exists && is_symbolic_link(output.c_str())) {
        std::fprintf(stderr,
                     "tarnvik: %s is a symbolic link that leads nowhere: nothing converted\n",
                     output.c_str());
        return status_failed;
    }
    const std::string manifest_name = joined_manifest_name_for(output);
    // An OUTPUT nothing of this form made is not appended to: a join run
    // twice must not double it. Asked before the manifest is made, and
    // again once it is held.
    const auto made_by_another = [&](const std::string& text) {
        const file_state now = state_of(output);
        if (now.exists && now.size > 0 && text.empty()) {
            std::fprintf(stderr,
                         "tarnvik: %s exists, and no manifest of a joined run (%s) tells what "
                         "it holds: nothing converted\n",
                         output.c_str(), manifest_name.c_str());
            return true;
        }
        return false;
    };
    if (!state_of(manifest_name).exists && made_by_another({})) {
        return status_failed;
    }
    // The run holds the manifest locked to its end: a second run of the
    // same join at once would cut OUTPUT back under the first one's writes.
    held_manifest manifest;
    std::string text;
    switch (hold_manifest(manifest_name, manifest, text)) {
        case hold_outcome::held:
            break;
        case hold_outcome::in_use:
            std::fprintf(stderr,
                         "tarnvik: another run is joining into %s (it holds %s): nothing "
                         "converted\n",
                         output.c_str(), manifest_name.c_str());
            return status_failed;
        case hold_outcome::failed:
            return status_failed;
    }
    if (made_by_another(text)) {
        let_go_of_manifest(manifest);
        return status_failed;
    }
    const std::vector<manifest_entry> entries = read_manifest_text(text);
    joined_record record = record_of(entries);
    file_state output_now = state_of(output);
    const std::int64_t recorded_end = end_of(record.ranges);
    // OUTPUT is the file the last line was written about, or another put
    // in its place (a copy, or another program's file).
    const bool file_made = record.last == nullptr || record.last->output_inode == 0 ||
                           (output_now.exists && output_now.inode == record.last->output_inode);
    if (output_now.size > recorded_end) {
        if (!record.run_not_ended || !file_made) {
            // Bytes no run of this join wrote: another program's, or an
            // --append of the one-file command. Never cut.
            std::fprintf(stderr,
                         "tarnvik: %s holds %" PRId64 " bytes after byte %" PRId64
                         ", where the inputs its manifest records end, that no run of this "
                         "join wrote: nothing converted (remove them, or join into another "
                         "OUTPUT)\n",
                         output.c_str(), output_now.size - recorded_end, recorded_end);
            let_go_of_manifest(manifest);
            return status_failed;
        }
        std::fprintf(stderr,
                     "tarnvik: %s: the %" PRId64 " bytes after byte %" PRId64
                     ", added by a run of this join that did not end, are cut away\n",
                     output.c_str(), output_now.size - recorded_end, recorded_end);
        if (!cut_output(output, recorded_end)) {
            let_go_of_manifest(manifest);
            return status_failed;
        }
        output_now = state_of(output);
        record.run_not_ended = false;
    }
    // The ranges skipped are checked: at once where OUTPUT is untouched
    // since the last line, else (and with --verify) by their checksums.
    std::vector<std::uint8_t> block;
    if (options.verify || !untouched_since(record, output_now)) {
        for (std::size_t k = 0; k < record.ranges.size(); ++k) {
            const manifest_entry& range = record.ranges[k];
            std::uint64_t sum = 0;
            if (checksum_of(output, range.output_offset, range.output_size, range.checksum_by, sum,
                            block) &&
                sum == range.checksum) {
                continue;
            }
            if (!file_made) {
                // Not the file this join made, nor a copy of it: nothing
                // of it is this join's to cut.
                std::fprintf(stderr,
                             "tarnvik: %s is another file than the one this join made, and its "
                             "bytes are not those its manifest records: nothing converted "
                             "(remove it, or join into another OUTPUT)\n",
                             output.c_str());
                let_go_of_manifest(manifest);
                return status_failed;
            }
            std::fprintf(stderr,
                         "tarnvik: %s: the bytes of %s (from byte %" PRId64
                         ") are not as its manifest records them: joined again from there\n",
                         output.c_str(), range.input.c_str(), range.output_offset);
            record.ranges.resize(k);
            break;
        }
    }
    // The inputs from the first that OUTPUT holds as recorded, each
    // unchanged and made with the same options.
    const std::string shaping = shaping_options(options);
    std::size_t done = 0;
    while (done < inputs.size() && done < record.ranges.size()) {
        const manifest_entry& range = record.ranges[done];
        const std::string& input = inputs[done];
        if (!about_input(range, resolved_path(input), input) ||
            !input_unchanged(range, state_of(input)) || !range.options_known ||
            range.options != shaping) {
            break;
        }
        ++done;
    }
    // The ranges of inputs the list no longer holds there, or holds
    // changed, are this join's: cut away. Where nothing is joined after
    // them, that is said, and the last range kept recorded again, so that
    // the manifest ends where OUTPUT does.
    const bool restate = done == inputs.size() && done < record.ranges.size();
    std::int64_t offset =
        done > 0 ? record.ranges[done - 1].output_offset + record.ranges[done - 1].output_size : 0;
    if (output_now.exists && output_now.size != offset) {
        if (restate) {
            std::fprintf(stderr,
                         "tarnvik: %s: the %" PRId64 " bytes after byte %" PRId64
                         ", of inputs this join no longer lists, are cut away\n",
                         output.c_str(), output_now.size - offset, offset);
        }
        if (!cut_output(output, offset)) {
            let_go_of_manifest(manifest);
            return status_failed;
        }
    }
    record.ranges.resize(done);
    if (restate && done > 0) {
        manifest_entry kept = record.ranges.back();
        note_output(kept, output);
        kept.recorded_ns = wall_clock_ns();
        add_manifest_line(manifest, manifest_line(kept));
    }
    std::FILE* capture = std::tmpfile();
    if (capture == nullptr) {
        std::fprintf(stderr, "tarnvik: cannot make a scratch file for the console text: %s\n",
                     std::strerror(errno));
        let_go_of_manifest(manifest);
        return status_failed;
    }
    auto run = std::make_unique<run_state>();
    std::size_t joined = 0;
    std::size_t refused = 0;
    std::size_t failed_inputs = 0;
    bool failed = false;  // an input failed, or the run could not say or record it
    int interrupted_by = 0;
    for (std::size_t i = done; i < inputs.size() && !failed && refused == 0; ++i) {
        if ((interrupted_by = interrupt_received()) != 0) {
            break;
        }
        const std::string& input = inputs[i];
        const file_state input_state = state_of(input);
        manifest_entry entry;
        entry.input = input;
        entry.input_path = resolved_path(input);
        entry.output = output;
        entry.output_offset = offset;
        entry.input_size = input_state.size;
        entry.input_mtime_ns = input_state.mtime_ns;
        entry.options_known = true;
        entry.options = shaping;
        // First the line that says the bytes from `offset` on are this
        // run's: a run killed while it adds them leaves it last, and the
        // next run cuts them away.
        // OUTPUT made first, where it is new, so that the line records
        // which file the bytes it claims go into.
        if (!state_of(output).exists) {
            bool created = false;
            if (const io_result made = open_for_appending(output.c_str(), created);
                made.count >= 0) {
                close_descriptor(static_cast<int>(made.count));
            }
        }
        manifest_entry joining = entry;
        joining.status = manifest_status::joining;
        joining.has_checksum = false;
        note_output(joining, output);
        joining.recorded_ns = wall_clock_ns();
        const std::int64_t before_joining = manifest.size;
        if (!add_manifest_line(manifest, manifest_line(joining))) {
            failed = true;
            break;
        }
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
            report_notices(run->con, run->scan, run->settings, input.c_str());
        }
        const std::string said = said_of_input(captured_since(capture, mark), input);
        if (converted) {
            entry.traces = result.traces;
            entry.records = result.records;
            entry.output_size = result.bytes - offset;
            if (!checksum_of_written(*run, output, offset, entry.output_size, entry.checksum,
                                     block)) {
                entry.status = manifest_status::failed;
                entry.reason = "cannot read " + output + " back";
            }
        }
        // Whether the line that claimed the bytes from `offset` on is taken
        // back: where OUTPUT or the manifest cannot be cut, it stays last, so
        // that the next run cuts those bytes away.
        bool claim_taken_back = true;
        if (!converted || entry.status != manifest_status::converted) {
            // OUTPUT keeps only the inputs before this one; then the line
            // that claimed what followed is taken back.
            claim_taken_back = cut_output(output, offset);
            if (claim_taken_back) {
                if (const int error = set_length(manifest.fd, before_joining); error != 0) {
                    manifest.error = error;
                    claim_taken_back = false;
                } else {
                    manifest.size = before_joining;
                }
            }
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
            const bool refusal = result.wrong_names || result.ended.ending == run_end::refused ||
                                 result.ended.ending == run_end::declined;
            entry.status = refusal ? manifest_status::refused : manifest_status::failed;
            entry.reason = reason_in(said, input);
        }
        entry.has_checksum = entry.status == manifest_status::converted;
        if (!entry.has_checksum) {
            entry.output_size = 0;
        }
        note_output(entry, output);
        entry.recorded_ns = wall_clock_ns();
        std::fputs(said.c_str(), stderr);
        if (entry.status == manifest_status::converted) {
            ++joined;
            offset += entry.output_size;
            if (options.say != verbosity::quiet) {
                char traces[64];
                std::snprintf(traces, sizeof traces, ": %" PRId64 " trace%s joined into ",
                              entry.traces, entry.traces == 1 ? "" : "s");
                char range[64];
                std::snprintf(range, sizeof range, " at byte %" PRId64 "; %" PRId64 " bytes\n",
                              entry.output_offset, entry.output_size);
                say_line(console, input + traces + output + range);
            }
        } else {
            if (said.empty()) {
                std::fprintf(stderr, "tarnvik: %s\n", entry.reason.c_str());
            }
            std::fprintf(stderr, "tarnvik: %s not joined; %s keeps the %zu input%s before it\n",
                         input.c_str(), output.c_str(), i, i == 1 ? "" : "s");
            if (entry.status == manifest_status::refused) {
                ++refused;
            } else {
                ++failed_inputs;
                failed = true;
            }
        }
        // A refusal is recorded once for an input that stays as it is.
        bool record = claim_taken_back;
        if (record && entry.status == manifest_status::refused) {
            const std::vector<manifest_entry> now =
                read_manifest_text(manifest_text_of(manifest_name));
            const manifest_entry* last = now.empty() ? nullptr : &now.back();
            record = !refusal_recorded(last, entry.input_path, input, input_state, shaping,
                                       entry.reason) ||
                     last->output_offset != entry.output_offset;
        }
        if (record) {
            add_manifest_line(manifest, manifest_line(entry));
        }
    }
    let_go_of_manifest(manifest);
    std::fclose(capture);
    if (manifest.error != 0) {
        std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", manifest_name.c_str(),
                     error_text(manifest.error));
        failed = true;
    }
    // The file system of the file OUTPUT names (through /dev/stdout too).
    const fs::path folder = fs::path(resolved_path(output)).parent_path();
    const std::string folder_name = folder.empty() ? std::string(".") : folder.string();
    if (const int synced = sync_file_system(folder_name.c_str()); synced != 0) {
        std::fprintf(stderr, "tarnvik: cannot sync %s: %s\n", output.c_str(), error_text(synced));
        failed = true;
    }
    if (std::fflush(stdout) != 0 && console.error == 0) {
        console.error = errno != 0 ? errno : EIO;
    }
    if (console.error != 0) {
        std::fprintf(stderr, "tarnvik: cannot write standard output: %s\n",
                     error_text(console.error));
        failed = true;
    }
    std::fprintf(stderr, "tarnvik: %zu joined, %zu failed, %zu refused, %zu skipped as done\n",
                 joined, failed_inputs, refused, done);
    if (interrupted_by != 0) {
        end_by_interrupt(interrupted_by);
    }
    return failed || refused > 0 ? status_failed : 0;
}

}  // namespace tarnvik
