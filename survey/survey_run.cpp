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

#include "driver/run.hpp"
#include "manifest/manifest.hpp"
#include "platform/system.hpp"
#include "survey/survey_files.hpp"

namespace tarnvik {

namespace {

namespace fs = std::filesystem;

constexpr int status_failed = 1;
constexpr int status_wrong_command_line = 2;

// Every whole line of the manifests in DIR, the shard's own last, so that
// its lines are the latest said about its inputs.
std::vector<manifest_entry> read_manifests(const std::string& dir, const std::string& own) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (is_manifest_file_name(name) && name != own) {
            names.push_back(entry.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    names.push_back((fs::path(dir) / own).string());
    std::vector<manifest_entry> entries;
    for (const std::string& name : names) {
        std::vector<manifest_entry> read = read_manifest_file(name);
        entries.insert(entries.end(), std::make_move_iterator(read.begin()),
                       std::make_move_iterator(read.end()));
    }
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
    std::size_t done = 0;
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
    const std::vector<std::string>& outputs;
    const std::vector<manifest_entry>& before;
    std::FILE* manifest;
    std::mutex lock;
    std::size_t next = 0;  // in the list, taken under the lock
    survey_counts counts;
    survey_progress progress;
    int interrupted_by = 0;
    // What inputs that ended have to say, held until every input before
    // them has said its own, so that lines come in the list's order however
    // many inputs are converted at once. At most ends_held_at_most wait
    // here (take_next): the memory does not grow with the list.
    std::map<std::size_t, said_at_end> waiting;
    std::size_t next_to_say = 0;        // in the list
    std::condition_variable said_more;  // some of what waited was said
};

void say(survey_work& work, const said_at_end& said) {
    erase_line(work.progress);
    if (!said.out.empty()) {
        std::fputs(said.out.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!said.err.empty()) {
        std::fputs(said.err.c_str(), stderr);
    }
    if (!said.manifest.empty()) {
        std::fwrite(said.manifest.data(), 1, said.manifest.size(), work.manifest);
        std::fflush(work.manifest);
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

// One thread's part of the survey: inputs taken one at a time, each
// converted with this thread's own run storage and console text.
void convert_inputs(survey_work& work) {
    const survey_job& job = work.job;
    const command_line& options = work.options;
    auto run = std::make_unique<run_state>();
    std::FILE* capture = std::tmpfile();
    std::vector<std::uint8_t> read_back;  // outputs read back for their checksums
    std::size_t i = 0;
    while (take_next(work, i)) {
        const std::string& input = job.inputs[i];
        const std::string& output = work.outputs[i];
        const file_state input_state = state_of(input);
        const manifest_entry* last = last_entry_for(work.before, input);
        if (done_before(last, output, input_state, state_of(output))) {
            std::uint64_t sum = 0;
            if (!job.verify ||
                (checksum_of(output, 0, last->output_size, last->checksum_by, sum, read_back) &&
                 sum == last->checksum)) {
                const std::lock_guard<std::mutex> held(work.lock);
                ++work.counts.done;
                ended(work, i, {});
                ++work.progress.files_done;
                work.progress.bytes_done += input_state.size;
                show_line(work.progress);
                continue;
            }
        }

        const std::string temporary = temporary_name_for(output);
        remove_file(temporary.c_str());  // left by a run that was killed
        file_conversion result;
        std::string said;
        if (capture == nullptr) {
            said = "tarnvik: cannot make a scratch file for the console text\n";
            result.wrong_names = true;
        } else {
            start_afresh(*run);
            run->con.in = stdin;
            run->con.out = capture;
            run->con.err = capture;
            run->con.running_text = false;
            command_line one = options;
            one.input = input;
            one.output = temporary;
            one.in_place = false;
            one.say = verbosity::quiet;
            const long mark = std::ftell(capture);
            result = convert_file(*run, one);
            // The run is quiet; what the one-file command would tell of a
            // file it converts is told here, in the list's order.
            if (!result.wrong_names && result.ended.ending == run_end::converted &&
                options.say != verbosity::quiet) {
                report_notices(run->con, run->survey, input.c_str());
            }
            said = captured_since(capture, mark);
        }

        if (result.ended.ending == run_end::interrupted) {
            remove_file(temporary.c_str());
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
        manifest_entry entry;
        entry.input = input;
        entry.output = output;
        entry.input_size = input_state.size;
        entry.input_mtime_ns = input_state.mtime_ns;
        if (!result.wrong_names && result.ended.ending == run_end::converted) {
            entry.status = manifest_status::converted;
            entry.traces = result.traces;
            entry.records = result.records;
            entry.output_size = result.bytes;
            std::error_code renamed;
            if (!checksum_of_written(*run, temporary, 0, result.bytes, entry.checksum, read_back)) {
                entry.status = manifest_status::failed;
                entry.reason.append("cannot read ").append(temporary).append(" back");
            } else {
                fs::rename(temporary, output, renamed);
                if (renamed) {
                    entry.status = manifest_status::failed;
                    entry.reason.append("cannot rename ")
                        .append(temporary)
                        .append(" to ")
                        .append(output)
                        .append(": ")
                        .append(renamed.message());
                }
            }
        } else {
            const bool refused = result.wrong_names || result.ended.ending == run_end::refused ||
                                 result.ended.ending == run_end::declined;
            entry.status = refused ? manifest_status::refused : manifest_status::failed;
            entry.reason = reason_in(said);
        }
        if (entry.status != manifest_status::converted) {
            remove_file(temporary.c_str());
        }
        said_at_end end;
        end.manifest = manifest_line(entry);
        if (entry.status == manifest_status::converted) {
            end.err = said;
            if (options.say != verbosity::quiet) {
                char line[64];
                std::snprintf(line, sizeof line, ": %" PRId64 " trace%s converted into ",
                              entry.traces, entry.traces == 1 ? "" : "s");
                end.out.append(input).append(line).append(output);
                std::snprintf(line, sizeof line, "; %" PRId64 " bytes\n", entry.output_size);
                end.out.append(line);
            }
        } else if (said.empty()) {
            end.err.append("tarnvik: ")
                .append(input)
                .append(": ")
                .append(entry.reason)
                .append("\n");
        } else {
            end.err = said;
        }
        const std::lock_guard<std::mutex> held(work.lock);
        if (entry.status == manifest_status::converted) {
            ++work.counts.converted;
        } else {
            ++work.counts.failed;
        }
        ended(work, i, std::move(end));
        ++work.progress.files_done;
        work.progress.bytes_done += input_state.size;
        show_line(work.progress);
    }
    if (capture != nullptr) {
        std::fclose(capture);
    }
}

}  // namespace

std::string temporary_name_for(const std::string& output) {
    const fs::path path(output);
    std::string name = ".";
    name.append(path.filename().string()).append(".part");
    return (path.parent_path() / name).string();
}

int run_survey(const survey_job& job, const command_line& options) {
    std::vector<std::string> outputs;
    outputs.reserve(job.inputs.size());
    for (const std::string& input : job.inputs) {
        outputs.push_back(output_name_for(input, job.dir));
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
    // The run holds its manifest locked to its end. Two runs of one
    // command at once would make their outputs under the same temporary
    // names, each removing the other's as a file left by a killed run.
    bool in_use = false;
    std::FILE* manifest = hold_manifest(manifest_name, in_use);
    if (manifest == nullptr) {
        if (in_use && job.part.count > 1) {
            std::fprintf(stderr,
                         "tarnvik: another run of shard %d/%d is converting into %s (it holds "
                         "%s): nothing converted\n",
                         job.part.index, job.part.count, job.dir.c_str(), manifest_name.c_str());
        } else if (in_use) {
            std::fprintf(stderr,
                         "tarnvik: another run is converting into %s (it holds %s): nothing "
                         "converted\n",
                         job.dir.c_str(), manifest_name.c_str());
        }
        return status_failed;
    }
    // Read once the lock is held: no other run of this manifest is adding
    // to it any more.
    const std::vector<manifest_entry> before = read_manifests(job.dir, own_manifest);

    survey_work work{job, options, outputs, before, manifest, {}, 0, {}, {}, 0, {}, 0, {}};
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
    // The inputs are taken in list order by `jobs` threads of the survey's
    // own, each with its run's storage; one job converts on this thread.
    const int jobs = std::max(job.jobs, 1);
    std::vector<std::thread> workers;
    for (int j = 1; j < jobs; ++j) {
        try {
            workers.emplace_back([&work] {
                // Interrupts are taken by the first thread, which notes
                // them for all.
                keep_interrupts_from_this_thread();
                convert_inputs(work);
            });
        } catch (const std::system_error& refused) {
            // The system gives no further thread: the survey goes on with
            // the jobs it has, this thread's among them, and says so once.
            const int error = refused.code().value() != 0 ? refused.code().value() : EAGAIN;
            const std::lock_guard<std::mutex> held(work.lock);
            erase_line(work.progress);
            std::fprintf(stderr,
                         "tarnvik: cannot start a thread for job %d of %d: %s; converting %d "
                         "input%s at once\n",
                         j + 1, jobs, error_text(error), j, j == 1 ? "" : "s");
            break;
        }
    }
    convert_inputs(work);
    for (std::thread& worker : workers) {
        worker.join();
    }
    // An interrupt leaves gaps in the list: what ended after a gap is said
    // now, still in order.
    for (const auto& [i, said] : work.waiting) {
        say(work, said);
    }
    work.waiting.clear();
    survey_counts& counts = work.counts;
    survey_progress& progress = work.progress;
    const int interrupted_by = work.interrupted_by;
    erase_line(progress);
    const bool manifest_written = let_go_of_manifest(manifest);
    if (!manifest_written) {
        std::fprintf(stderr, "tarnvik: cannot write %s\n", manifest_name.c_str());
    }
    if (const int synced = sync_file_system(job.dir.c_str()); synced != 0) {
        std::fprintf(stderr, "tarnvik: cannot sync the outputs in %s: %s\n", job.dir.c_str(),
                     error_text(synced));
        ++counts.failed;
    }
    std::fprintf(stderr, "tarnvik: %zu converted, %zu failed, %zu skipped as done\n",
                 counts.converted, counts.failed, counts.done);
    if (interrupted_by != 0) {
        end_by_interrupt(interrupted_by);
    }
    return counts.failed > 0 || !manifest_written ? status_failed : 0;
}

}  // namespace tarnvik
