#include "survey/survey_run.hpp"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "driver/run.hpp"
#include "driver/segy_writing.hpp"
#include "manifest/manifest.hpp"
#include "platform/system.hpp"
#include "survey/survey_files.hpp"
#include "varn/output_header.hpp"

namespace tarnvik {

namespace {

namespace fs = std::filesystem;

constexpr int status_failed = 1;
constexpr int status_wrong_command_line = 2;

// Every whole line of the manifests in DIR: the others' in the order of
// their names, then the run's own (its text read as it was held).
std::vector<manifest_entry> read_manifests(const std::string& dir, const std::string& own,
                                           const std::string& own_text) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (is_manifest_file_name(name) && name != own) {
            names.push_back(entry.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<manifest_entry> entries;
    for (const std::string& name : names) {
        std::vector<manifest_entry> read = read_manifest_file(name);
        entries.insert(entries.end(), std::make_move_iterator(read.begin()),
                       std::make_move_iterator(read.end()));
    }
    std::vector<manifest_entry> read = read_manifest_text(own_text);
    entries.insert(entries.end(), std::make_move_iterator(read.begin()),
                   std::make_move_iterator(read.end()));
    return entries;
}

// The survey's one progress line on a terminal: files done of the total,
// the bytes of input gone through, the rate, and the time left at that
// rate. Shown after each input, erased before any other text and at the
// end, so that what is printed stands as it would without it.
struct survey_progress {
    std::FILE* terminal = nullptr;
    std::size_t files = 0;
    std::int64_t bytes = 0;
    std::size_t files_done = 0;
    std::int64_t bytes_done = 0;
    std::int64_t started_ms = 0;
    int shown_length = 0;
};

// A count of bytes as a person reads it: "512 B", "8.7 kB", "40.0 MB".
std::string bytes_text(double bytes) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    while (bytes >= 1000 && unit + 1 < std::size(units)) {
        bytes /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

void erase_line(survey_progress& line) {
    if (line.shown_length > 0) {
        std::fprintf(line.terminal, "\r%*s\r", line.shown_length, "");
        std::fflush(line.terminal);
        line.shown_length = 0;
    }
}

void show_line(survey_progress& line) {
    if (line.terminal == nullptr) {
        return;
    }
    const double seconds =
        static_cast<double>(std::max<std::int64_t>(monotonic_milliseconds() - line.started_ms, 1)) /
        1000;
    const double rate = static_cast<double>(line.bytes_done) / seconds;
    const auto left = static_cast<long long>(
        rate > 0
            ? static_cast<double>(std::max<std::int64_t>(line.bytes - line.bytes_done, 0)) / rate
            : 0);
    // The blank at the end keeps the cursor clear of the text.
    const int length = std::fprintf(
        line.terminal, "\r%zu of %zu files, %s of %s, %s/s, %lld:%02lld left ", line.files_done,
        line.files, bytes_text(static_cast<double>(line.bytes_done)).c_str(),
        bytes_text(static_cast<double>(line.bytes)).c_str(), bytes_text(rate).c_str(), left / 60,
        left % 60);
    std::fflush(line.terminal);
    line.shown_length = std::max(line.shown_length, length - 1);
}

struct survey_counts {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t refused = 0;
    std::size_t done = 0;
    std::size_t verified = 0;  // --verify: checksums read of outputs that were done
    std::size_t differed = 0;  // ... and found to differ
};

// What an input's end says: its line on standard output, the text on
// standard error, and its line of the manifest; each may be empty.
struct said_at_end {
    std::string out;
    std::string err;
    std::string manifest;
};

// What the threads of a survey share: the job, the next input to take,
// and what they say and count, under one lock.
struct survey_work {
    const survey_job& job;
    const command_line& options;
    const std::string& shaping;  // the options that shape the bytes, in one form
    const std::vector<std::string>& outputs;
    // Every input of the list as found, by its device and file number: the
    // position of the first of that file.
    const std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>& input_files;
    // The lines of the manifests about each output, by its file name.
    const std::unordered_map<std::string, std::vector<const manifest_entry*>>& lines_by_output;
    const std::string& run_folder_path;
    held_manifest& manifest;
    std::mutex lock{};
    std::size_t next = 0;  // in the list, taken under the lock
    survey_counts counts{};
    survey_progress progress{};
    int interrupted_by = 0;
    int stdout_error = 0;  // the first failure to write standard output
    // What inputs that ended have to say, held until every input before
    // them has said its own, so that lines come in the list's order however
    // many inputs are converted at once. At most ends_held_at_most wait
    // here (take_next): the memory does not grow with the list.
    std::map<std::size_t, said_at_end> waiting{};
    std::size_t next_to_say = 0;          // in the list
    std::condition_variable said_more{};  // some of what waited was said
};

void say(survey_work& work, const said_at_end& said) {
    erase_line(work.progress);
    if (!said.out.empty()) {
        errno = 0;
        std::fputs(said.out.c_str(), stdout);
        if (std::fflush(stdout) != 0 && work.stdout_error == 0) {
            work.stdout_error = errno != 0 ? errno : EIO;
        }
    }
    if (!said.err.empty()) {
        std::fputs(said.err.c_str(), stderr);
    }
    if (!said.manifest.empty()) {
        // A line that cannot be added keeps its reason in the manifest's
        // record, said once at the end; the run then ends with status 1.
        static_cast<void>(add_manifest_line(work.manifest, said.manifest));
    }
}

// Input `i` has ended, saying `said`: it is said with whatever waited for
// it, in the list's order. Called under the lock.
void ended(survey_work& work, std::size_t i, said_at_end said) {
    work.waiting.emplace(i, std::move(said));
    const std::size_t inputs = work.job.inputs.size();
    while (work.next_to_say < inputs) {
        if (!in_shard(work.next_to_say + 1, work.job.part)) {
            ++work.next_to_say;
            continue;
        }
        const auto first = work.waiting.find(work.next_to_say);
        if (first == work.waiting.end()) {
            break;
        }
        say(work, first->second);
        work.waiting.erase(first);
        ++work.next_to_say;
        work.said_more.notify_all();
    }
}

// The next input of the shard for a thread to convert, or false when none
// is left or an interrupt came.
bool take_next(survey_work& work, std::size_t& taken) {
    std::unique_lock<std::mutex> held(work.lock);
    // So many ends wait behind an input still being converted: the next
    // input is taken once some are said. The thread converting that input
    // is not waiting here, as every input before the next was taken. An
    // interrupt comes as a flag only, so it is looked for now and then.
    while (work.waiting.size() >= ends_held_at_most && work.interrupted_by == 0 &&
           interrupt_received() == 0) {
        work.said_more.wait_for(held, std::chrono::milliseconds(100));
    }
    while (work.next < work.job.inputs.size() && !in_shard(work.next + 1, work.job.part)) {
        ++work.next;
    }
    if (work.interrupted_by != 0 || interrupt_received() != 0 ||
        work.next >= work.job.inputs.size()) {
        if (work.interrupted_by == 0) {
            work.interrupted_by = interrupt_received();
        }
        return false;
    }
    taken = work.next++;
    return true;
}

// What becomes of an input, decided from the manifests and from what
// stands under its output's name before anything is converted.
enum class output_plan {
    done,     // skipped: its output is as its current line made it
    create,   // nothing stands under the name: the conversion is moved there
    replace,  // a file a line of this input made stands there: replaced
    // A file no line of this input accounts for stands there: converted,
    // and taken as this input's only where it holds the same bytes
    compare,
    refuse,  // nothing converted, for `reason`
};

struct judgement {
    output_plan plan = output_plan::create;
    std::string reason;    // refuse, and compare when the bytes differ
    std::string differed;  // --verify: the checksum that differed, said
};

// A checksum of the file under an output's name, read once by each kind.
struct output_sums {
    bool read[2] = {false, false};
    bool readable[2] = {false, false};
    std::uint64_t sum[2] = {0, 0};
};

bool sum_of_output(const std::string& output, std::int64_t size, checksum_kind by,
                   output_sums& sums, std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    const auto k = static_cast<std::size_t>(by);
    if (!sums.read[k]) {
        sums.read[k] = true;
        sums.readable[k] = checksum_of(output, 0, size, by, sums.sum[k], block);
    }
    sum = sums.sum[k];
    return sums.readable[k];
}

// Whether a file could be a conversion at all: empty, or beginning with a
// VARN trace header, its marker word in place. Anything else is not
// converted into just to be compared.
bool could_be_a_conversion(const std::string& name, std::int64_t size) {
    if (size == 0) {
        return true;
    }
    if (size < static_cast<std::int64_t>(output_header_size)) {
        return false;
    }
    const io_result opened = open_existing_for_reading(name.c_str());
    if (opened.count < 0) {
        return false;
    }
    const int fd = static_cast<int>(opened.count);
    std::uint8_t marker[2] = {};
    const io_result got = read_fully_at(fd, 2 * 59, marker, sizeof marker);  // word 59
    close_descriptor(fd);
    return got.count == 2 && (marker[0] | marker[1] << 8) == header_marker_value;
}

// What becomes of input `i`, as it stands now (`input_now`, resolved to
// `input_path`), of its output as it stands now, and of the lines about
// that output (`lines`).
judgement judge(const survey_work& work, std::size_t i, const std::string& input_path,
                const file_state& input_now, const file_state& output_now,
                const std::vector<const manifest_entry*>& lines, std::vector<std::uint8_t>& block) {
    const std::string& input = work.job.inputs[i];
    const std::string& output = work.outputs[i];
    judgement j;
    const auto refuse = [&j](std::string reason) {
        j.plan = output_plan::refuse;
        j.reason = std::move(reason);
        return j;
    };
    if (output_now.exists) {
        // No input is ever an output, whatever names the two.
        if (const auto found = work.input_files.find({output_now.device, output_now.inode});
            found != work.input_files.end()) {
            const std::size_t k = found->second;
            return refuse(
                input_now.inode == output_now.inode && input_now.device == output_now.device
                    ? input + " is not converted: its output " + output +
                          " is the input itself, which a survey never replaces"
                    : input + " is not converted: its output " + output + " is the input " +
                          work.job.inputs[k] + " of this survey, which a survey never replaces");
        }
        if (!output_now.regular) {
            return refuse(input + " is not converted: " + output +
                          " exists and is no regular file (a symbolic link, a folder or a "
                          "device), which a survey never replaces: remove it to convert " +
                          input + " into it");
        }
    }
    // The line that made the file under the name: by the file's identity,
    // or, where the folder was copied since, by its checksum.
    const manifest_entry* owner = nullptr;
    output_sums sums;
    if (output_now.exists) {
        const manifest_entry* changed = nullptr;  // made by a line, and written since
        for (const manifest_entry* line : lines) {
            if (made_by(*line, output_now)) {
                owner = line;
            } else if (line->status == manifest_status::converted && line->output_inode != 0 &&
                       line->output_inode == output_now.inode) {
                changed = line;
            }
        }
        for (auto l = lines.rbegin(); owner == nullptr && l != lines.rend(); ++l) {
            const manifest_entry& line = **l;
            std::uint64_t sum = 0;
            if (line.status == manifest_status::converted && line.output_size == output_now.size &&
                sum_of_output(output, output_now.size, line.checksum_by, sums, sum, block) &&
                sum == line.checksum) {
                owner = &line;
            }
        }
        if (owner == nullptr && changed != nullptr) {
            // The file this survey made, cut or written to since: no longer
            // what its line recorded, and so not the survey's to replace.
            char sizes[96];
            std::snprintf(sizes, sizeof sizes,
                          changed->output_size == output_now.size ? "written to since"
                                                                  : "%" PRId64
                                                                    " bytes, not %" PRId64,
                          output_now.size, changed->output_size);
            return refuse(input + " is not converted: " + output +
                          " has changed since this survey made it (" + sizes +
                          "): remove it to convert " + input + " into it");
        }
    }
    if (owner != nullptr &&
        done_before(owner, input_path, input, input_now, work.shaping, output_now)) {
        if (!work.job.verify) {
            j.plan = output_plan::done;
            return j;
        }
        std::uint64_t sum = 0;
        if (sum_of_output(output, output_now.size, owner->checksum_by, sums, sum, block) &&
            sum == owner->checksum) {
            j.plan = output_plan::done;
            return j;
        }
        j.differed = "tarnvik: " + output + " differs from its checksum (" +
                     checksum_text(owner->checksum_by, owner->checksum) + " recorded, " +
                     (sums.readable[static_cast<std::size_t>(owner->checksum_by)]
                          ? checksum_text(owner->checksum_by, sum) + " read"
                          : std::string("it cannot be read")) +
                     "): " + input + " is converted again\n";
        j.plan = output_plan::replace;
        return j;
    }
    if (!output_now.exists) {
        j.plan = output_plan::create;
        return j;
    }
    if (owner != nullptr && about_input(*owner, input_path, input)) {
        j.plan = output_plan::replace;
        return j;
    }
    // Another input of the same name (a link pointed elsewhere since) is
    // told by its path.
    const std::string made_from =
        owner == nullptr || owner->input != input || owner->input_path.empty()
            ? (owner != nullptr ? owner->input : std::string())
            : owner->input + " (" + owner->input_path + ")";
    j.reason = owner != nullptr
                   ? input + " is not converted: " + output + " holds the conversion of " +
                         made_from + ", as a manifest in " + work.job.dir +
                         " says: remove it to convert " + input + " into it"
                   : input + " is not converted: " + output + " exists, and no manifest in " +
                         work.job.dir + " says this survey made it: remove it to convert " + input +
                         " into it";
    if (!could_be_a_conversion(output, output_now.size)) {
        j.plan = output_plan::refuse;
        return j;
    }
    j.plan = output_plan::compare;
    return j;
}

// Whether the file under the output's name holds exactly what the run
// wrote (`size` bytes of checksum `sum`).
bool holds_the_same(const std::string& output, std::int64_t size, std::uint64_t sum,
                    std::vector<std::uint8_t>& block) {
    const file_state now = state_at(output);
    std::uint64_t there = 0;
    return now.exists && now.regular && now.size == size &&
           checksum_of(output, 0, size, checksum_kind::xxh3_64, there, block) && there == sum;
}

// Puts the conversion of `input`, made under `temporary`, in the output's
// place: where nothing stood, only while nothing does; over the file a
// line of this input made, only while it is that file; over nothing else
// at all, unless it holds these very bytes already (`adopted`, the
// conversion left where it was made). False where it is not put there:
// `entry` then says why, refused or failed.
bool put_in_place(const std::string& temporary, const std::string& input, const std::string& output,
                  const judgement& judged, const file_state& output_now, manifest_entry& entry,
                  bool& adopted, std::vector<std::uint8_t>& block) {
    int error = error_not_the_file_read;
    if (judged.plan == output_plan::create) {
        error = rename_unless_taken(temporary.c_str(), output.c_str());
    } else if (judged.plan == output_plan::replace) {
        file_identity expected;
        expected.exists = true;
        expected.device = output_now.device;
        expected.inode = output_now.inode;
        expected.size = output_now.size;
        expected.modified_ns = output_now.mtime_ns;
        error = rename_over_file(temporary.c_str(), output.c_str(), expected);
    }
    if (error == EEXIST || error == error_not_the_file_read) {
        if (holds_the_same(output, entry.output_size, entry.checksum, block)) {
            adopted = true;
            error = 0;
        } else if (judged.plan == output_plan::compare) {
            entry.status = manifest_status::refused;
            entry.reason = judged.reason;
        } else {
            entry.status = manifest_status::failed;
            entry.reason = output + " was made or changed by another program while " + input +
                           " was converted: not replaced";
        }
    } else if (error == error_other_file_left) {
        // Another program's file, exchanged out of the name, could not go
        // back: it is moved out of the run's folder, which the run empties,
        // into a folder of its own beside the output.
        std::string kept_folder;
        const std::string folder = fs::path(output).parent_path().string();
        std::string kept = temporary;
        if (make_unique_folder(folder.empty() ? "." : folder, "tarnvik-kept-", kept_folder) == 0 &&
            rename_unless_taken(temporary.c_str(),
                                (kept_folder + "/" + std::string(file_name_of(output))).c_str()) ==
                0) {
            kept = kept_folder + "/" + std::string(file_name_of(output));
        }
        entry.status = manifest_status::failed;
        entry.reason = output + " was put in place by another program while " + input +
                       " was converted, and could not be put back: it is kept as " + kept +
                       ", and " + output + " holds the conversion";
    } else if (error != 0) {
        entry.status = manifest_status::failed;
        entry.reason =
            "cannot move the conversion of " + input + " into " + output + ": " + error_text(error);
    }
    if (entry.status != manifest_status::converted) {
        entry.has_checksum = false;
        entry.output_size = 0;
        return false;
    }
    const file_state made = state_at(output);
    entry.output_inode = made.inode;
    entry.output_mtime_ns = made.mtime_ns;
    if (adopted) {
        remove_file(temporary.c_str());
    }
    return true;
}

// What converting one input came to: its manifest line (whole but for
// when it was written), what its run said, and whether the file under
// the output's name held the conversion already.
struct input_end {
    manifest_entry entry;
    std::string said;
    bool adopted = false;
    bool interrupted = false;
};

// Converts input `i` into its temporary name in the run's folder, and
// puts the conversion in the output's place as `judged` allows.
input_end convert_one(survey_work& work, std::size_t i, run_state& run, std::FILE* capture,
                      const judgement& judged, const file_state& output_now,
                      std::vector<std::uint8_t>& block) {
    const std::string& input = work.job.inputs[i];
    const std::string& output = work.outputs[i];
    input_end end;
    manifest_entry& entry = end.entry;
    entry.has_checksum = false;
    const std::string temporary =
        (fs::path(work.run_folder_path) / std::string(file_name_of(output))).string();
    // Made here, so that a system that refuses it fails the input, which
    // is not the input's fault.
    bool created = false;
    if (const io_result made = open_for_appending(temporary.c_str(), created); made.count < 0) {
        entry.status = manifest_status::failed;
        entry.reason = "cannot make " + temporary + ": " + error_text(made.error);
        return end;
    } else {
        close_descriptor(static_cast<int>(made.count));
    }
    start_afresh(run);
    run.con.in = stdin;
    run.con.out = capture;
    run.con.err = capture;
    run.con.running_text = false;
    command_line one = work.options;
    one.input = input;
    one.output = temporary;
    one.in_place = false;
    one.say = verbosity::quiet;
    const long mark = std::ftell(capture);
    const file_conversion result = convert_file(run, one);
    const bool converted = !result.wrong_names && result.ended.ending == run_end::converted;
    // The run is quiet; what the one-file command would tell of a file it
    // converts is told here, in the list's order.
    if (converted && work.options.say != verbosity::quiet) {
        if (work.options.to_segy) {
            report_segy_notices(run.con, run, input.c_str(), output.c_str());
        } else {
            report_notices(run.con, run.scan, run.settings, input.c_str());
        }
    }
    end.said = said_of_input(captured_since(capture, mark), input);
    if (result.ended.ending == run_end::interrupted) {
        remove_file(temporary.c_str());
        end.interrupted = true;
        return end;
    }
    if (converted) {
        entry.status = manifest_status::converted;
        entry.traces = result.traces;
        entry.records = result.records;
        entry.output_size = result.bytes;
        entry.has_checksum = true;
        if (!checksum_of_written(run, temporary, 0, result.bytes, entry.checksum, block)) {
            entry.status = manifest_status::failed;
            entry.has_checksum = false;
            entry.reason = "cannot read " + temporary + " back";
        } else if (!put_in_place(temporary, input, output, judged, output_now, entry, end.adopted,
                                 block)) {
            end.said.clear();  // the reason says it
        }
    } else {
        const bool refused = result.wrong_names || result.ended.ending == run_end::refused ||
                             result.ended.ending == run_end::declined;
        entry.status = refused ? manifest_status::refused : manifest_status::failed;
        entry.reason = reason_in(end.said, input);
    }
    if (entry.status != manifest_status::converted) {
        remove_file(temporary.c_str());  // whatever the run left of it
    }
    return end;
}

// What an input's end says: its line on standard output (converted), or
// its reason on standard error; its manifest line, but a refusal already
// recorded (`current`) for the input as it stands.
said_at_end said_of(const survey_work& work, const input_end& end, const judgement& judged,
                    const manifest_entry* current, const file_state& input_now) {
    const manifest_entry& entry = end.entry;
    said_at_end said;
    said.err = judged.differed;
    if (entry.status == manifest_status::converted) {
        said.manifest = manifest_line(entry);
        said.err += end.said;
        if (work.options.say != verbosity::quiet) {
            char line[64];
            std::snprintf(line, sizeof line, ": %" PRId64 " trace%s %s into ", entry.traces,
                          entry.traces == 1 ? "" : "s",
                          work.options.to_segy ? "written as SEG-Y" : "converted");
            said.out.append(entry.input).append(line).append(entry.output);
            if (end.adopted) {
                said.out.append(", which held them already");
            }
            std::snprintf(line, sizeof line, "; %" PRId64 " bytes\n", entry.output_size);
            said.out.append(line);
        }
        return said;
    }
    if (entry.status != manifest_status::refused ||
        !refusal_recorded(current, entry.input_path, entry.input, input_now, work.shaping,
                          entry.reason)) {
        said.manifest = manifest_line(entry);
    }
    said.err += end.said.empty() ? "tarnvik: " + entry.reason + "\n" : end.said;
    return said;
}

// One thread's part of the survey: inputs taken one at a time, each
// judged, converted with this thread's own run storage and console text,
// and its end said in the list's order.
void convert_inputs(survey_work& work, std::FILE* capture) {
    const survey_job& job = work.job;
    auto run = std::make_unique<run_state>();
    std::vector<std::uint8_t> block;  // outputs read for their checksums
    std::size_t i = 0;
    while (take_next(work, i)) {
        const std::string& input = job.inputs[i];
        const std::string& output = work.outputs[i];
        const file_state input_now = state_of(input);
        const std::string input_path = resolved_path(input);
        const file_state output_now = state_at(output);
        static const std::vector<const manifest_entry*> no_lines;
        const auto listed = work.lines_by_output.find(std::string(file_name_of(output)));
        const std::vector<const manifest_entry*>& lines =
            listed == work.lines_by_output.end() ? no_lines : listed->second;
        const judgement judged = judge(work, i, input_path, input_now, output_now, lines, block);
        if (judged.plan == output_plan::done) {
            const std::lock_guard<std::mutex> held(work.lock);
            ++work.counts.done;
            work.counts.verified += job.verify ? 1 : 0;
            ended(work, i, {});
            ++work.progress.files_done;
            work.progress.bytes_done += input_now.size;
            show_line(work.progress);
            continue;
        }
        input_end end;
        if (judged.plan == output_plan::refuse) {
            end.entry.status = manifest_status::refused;
            end.entry.has_checksum = false;
            end.entry.reason = judged.reason;
        } else {
            end = convert_one(work, i, *run, capture, judged, output_now, block);
        }
        manifest_entry& entry = end.entry;
        entry.input = input;
        entry.input_path = input_path;
        entry.output = output;
        entry.input_size = input_now.size;
        entry.input_mtime_ns = input_now.mtime_ns;
        entry.options_known = true;
        entry.options = work.shaping;
        entry.recorded_ns = wall_clock_ns();
        if (end.interrupted) {
            const std::lock_guard<std::mutex> held(work.lock);
            if (work.interrupted_by == 0) {
                work.interrupted_by = interrupt_received();
            }
            said_at_end stopped;
            stopped.err.append("tarnvik: interrupted by ")
                .append(interrupt_name(work.interrupted_by))
                .append(": ")
                .append(input)
                .append(" not converted; the same command completes the survey\n");
            ended(work, i, std::move(stopped));
            continue;
        }
        said_at_end said = said_of(work, end, judged, current_line(lines), input_now);
        const std::lock_guard<std::mutex> held(work.lock);
        switch (entry.status) {
            case manifest_status::converted:
                ++work.counts.converted;
                break;
            case manifest_status::refused:
                ++work.counts.refused;
                break;
            default:
                ++work.counts.failed;
                break;
        }
        if (!judged.differed.empty()) {
            ++work.counts.verified;
            ++work.counts.differed;
        }
        ended(work, i, std::move(said));
        ++work.progress.files_done;
        work.progress.bytes_done += input_now.size;
        show_line(work.progress);
    }
}

// The files a job may hold open at once: its scratch file, the input and
// its folder, the output, and a file read for a checksum, with one to
// spare; and those of the run itself (the console, the manifests, the
// run's folder and its lock).
constexpr std::int64_t files_per_job = 6;
constexpr std::int64_t files_of_the_run = 12;

}  // namespace

int run_survey(const survey_job& job, const command_line& options) {
    std::vector<std::string> outputs;
    outputs.reserve(job.inputs.size());
    for (const std::string& input : job.inputs) {
        outputs.push_back(output_name_for(input, job.dir, options.to_segy ? ".sgy" : ".varn"));
    }
    // Over the whole list, so that every shard refuses the same command.
    if (const name_clash clash = find_name_clash(outputs); clash.found) {
        std::fprintf(stderr, "tarnvik: %s and %s would both become %s: nothing converted\n",
                     job.inputs[clash.first].c_str(), job.inputs[clash.second].c_str(),
                     outputs[clash.first].c_str());
        return status_wrong_command_line;
    }
    std::error_code error;
    if (!fs::is_directory(job.dir, error)) {
        fs::create_directory(job.dir, error);
        if (error) {
            std::fprintf(stderr, "tarnvik: cannot create the folder %s: %s\n", job.dir.c_str(),
                         error.message().c_str());
            return status_failed;
        }
    }
    const std::string own_manifest = manifest_file_name(job.part.index, job.part.count);
    const std::string manifest_name = (fs::path(job.dir) / own_manifest).string();
    // The run holds its manifest locked to its end: two runs of one
    // command at once would convert the same inputs into the same names.
    held_manifest manifest;
    std::string own_text;
    switch (hold_manifest(manifest_name, manifest, own_text)) {
        case hold_outcome::held:
            break;
        case hold_outcome::in_use:
            if (job.part.count > 1) {
                std::fprintf(stderr,
                             "tarnvik: another run of shard %d/%d is converting into %s (it "
                             "holds %s): nothing converted\n",
                             job.part.index, job.part.count, job.dir.c_str(),
                             manifest_name.c_str());
            } else {
                std::fprintf(stderr,
                             "tarnvik: another run is converting into %s (it holds %s): "
                             "nothing converted\n",
                             job.dir.c_str(), manifest_name.c_str());
            }
            return status_failed;
        case hold_outcome::failed:
            return status_failed;
    }
    const std::vector<manifest_entry> before = read_manifests(job.dir, own_manifest, own_text);
    // The outputs are made in a folder of this run's own, which no other
    // run touches while this one lives; the folders of runs that did not
    // end are cleared first.
    clear_ended_runs(job.dir);
    run_folder folder;
    if (const int made = make_run_folder(job.dir, folder); made != 0) {
        std::fprintf(stderr, "tarnvik: cannot make a folder for the outputs in %s: %s\n",
                     job.dir.c_str(), error_text(made));
        let_go_of_manifest(manifest);
        return status_failed;
    }
    // Every input of the list as found, so that no output replaces one.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> input_files;
    for (std::size_t i = 0; i < job.inputs.size(); ++i) {
        if (const file_identity found = identity_of_name(job.inputs[i].c_str()); found.exists) {
            input_files.try_emplace({found.device, found.inode}, i);
        }
    }
    std::unordered_map<std::string, std::vector<const manifest_entry*>> lines_by_output;
    for (const manifest_entry& entry : before) {
        lines_by_output[std::string(file_name_of(entry.output))].push_back(&entry);
    }
    const std::string shaping = shaping_options(options);

    survey_work work{.job = job,
                     .options = options,
                     .shaping = shaping,
                     .outputs = outputs,
                     .input_files = input_files,
                     .lines_by_output = lines_by_output,
                     .run_folder_path = folder.path,
                     .manifest = manifest};
    if (options.say == verbosity::normal && is_terminal(stderr)) {
        work.progress.terminal = stderr;
        work.progress.started_ms = monotonic_milliseconds();
        for (std::size_t i = 0; i < job.inputs.size(); ++i) {
            if (in_shard(i + 1, job.part)) {
                ++work.progress.files;
                work.progress.bytes += state_of(job.inputs[i]).size;
            }
        }
    }
    // As many jobs as the files the process may open allow.
    int jobs = std::max(job.jobs, 1);
    if (const std::int64_t allowed = open_files_allowed();
        allowed > 0 && jobs > 1 &&
        (allowed - files_of_the_run) / files_per_job < static_cast<std::int64_t>(jobs)) {
        const int fit = static_cast<int>(
            std::max<std::int64_t>((allowed - files_of_the_run) / files_per_job, 1));
        std::fprintf(stderr,
                     "tarnvik: at most %" PRId64
                     " files may be open at once (ulimit -n): "
                     "converting %d input%s at once\n",
                     allowed, fit, fit == 1 ? "" : "s");
        jobs = fit;
    }
    // Each job's console text goes to a scratch file of its own.
    std::vector<std::FILE*> captures;
    for (int j = 0; j < jobs; ++j) {
        std::FILE* capture = std::tmpfile();
        if (capture == nullptr) {
            const int why = errno != 0 ? errno : EIO;
            if (j == 0) {
                std::fprintf(stderr,
                             "tarnvik: cannot make a scratch file for the console text: %s: "
                             "nothing converted\n",
                             error_text(why));
                remove_run_folder(folder);
                let_go_of_manifest(manifest);
                return status_failed;
            }
            std::fprintf(stderr,
                         "tarnvik: cannot make a scratch file for job %d of %d: %s; converting %d "
                         "input%s at once\n",
                         j + 1, jobs, error_text(why), j, j == 1 ? "" : "s");
            break;
        }
        captures.push_back(capture);
    }
    jobs = static_cast<int>(captures.size());
    // The inputs are taken in list order by `jobs` threads of the survey's
    // own, each with its run's storage; one job converts on this thread.
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j) {
        try {
            std::FILE* capture = captures[static_cast<std::size_t>(j)];
            workers.emplace_back([&work, capture] {
                // Interrupts are taken by the first thread, which notes
                // them for all.
                keep_interrupts_from_this_thread();
                convert_inputs(work, capture);
            });
        } catch (const std::system_error& refused) {
            // The system gives no further thread: the survey goes on with
            // the jobs it has, this thread's among them, and says so once.
            const int why = refused.code().value() != 0 ? refused.code().value() : EAGAIN;
            const std::lock_guard<std::mutex> held(work.lock);
            erase_line(work.progress);
            std::fprintf(stderr,
                         "tarnvik: cannot start a thread for job %d of %d: %s; converting %d "
                         "input%s at once\n",
                         j + 1, jobs, error_text(why), j, j == 1 ? "" : "s");
            break;
        }
    }
    convert_inputs(work, captures.front());
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (std::FILE* capture : captures) {
        std::fclose(capture);
    }
    // An interrupt leaves gaps in the list: what ended after a gap is said
    // now, still in order.
    for (const auto& [i, said] : work.waiting) {
        say(work, said);
    }
    work.waiting.clear();
    survey_counts& counts = work.counts;
    const int interrupted_by = work.interrupted_by;
    erase_line(work.progress);
    remove_run_folder(folder);
    let_go_of_manifest(manifest);
    bool failed = counts.failed > 0 || counts.refused > 0;
    if (manifest.error != 0) {
        std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", manifest_name.c_str(),
                     error_text(manifest.error));
        failed = true;
    }
    if (const int synced = sync_file_system(job.dir.c_str()); synced != 0) {
        std::fprintf(stderr, "tarnvik: cannot sync the outputs in %s: %s\n", job.dir.c_str(),
                     error_text(synced));
        failed = true;
    }
    if (std::fflush(stdout) != 0 && work.stdout_error == 0) {
        work.stdout_error = errno != 0 ? errno : EIO;
    }
    if (work.stdout_error != 0) {
        std::fprintf(stderr, "tarnvik: cannot write standard output: %s\n",
                     error_text(work.stdout_error));
        failed = true;
    }
    std::fprintf(stderr, "tarnvik: %zu converted, %zu failed, %zu refused, %zu skipped as done",
                 counts.converted, counts.failed, counts.refused, counts.done);
    if (job.verify) {
        std::fprintf(stderr, "; %zu of %zu checksum%s differed", counts.differed, counts.verified,
                     counts.verified == 1 ? "" : "s");
    }
    std::fprintf(stderr, "\n");
    if (interrupted_by != 0) {
        end_by_interrupt(interrupted_by);
    }
    return failed ? status_failed : 0;
}

}  // namespace tarnvik
