#include "driver/placement.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>

namespace tarnvik {

namespace {

step open_in_place(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.input_name.data();
    const file_identity& input = place.input_identity;
    if (!input.regular) {
        print(con, "Cannot convert %s in place: it is not a regular file\n", name);
        return end_run(run_end::refused, run_outcome::refused);
    }
    if (place.input_place_error != 0) {
        print(con, "Cannot convert %s in place: %s\n", name, error_text(place.input_place_error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    // The input is replaced only where it could be overwritten: not when
    // it is read-only (for root as for anyone), nor when the user may not
    // write it.
    if ((input.permissions & 0222) == 0) {
        print(con, "Cannot convert %s in place: the file is read-only\n", name);
        return end_run(run_end::refused, run_outcome::refused);
    }
    // The converted file takes the place of this one name: other names of
    // the file would go on leading to the old contents.
    if (input.links > 1) {
        print(con,
              "Cannot convert %s in place: it has %llu names (hard links), and the others would "
              "keep the old contents\n",
              name, static_cast<unsigned long long>(input.links));
        return end_run(run_end::refused, run_outcome::refused);
    }
    if (const int error = check_writable(place.input_place); error != 0) {
        print(con, "Cannot convert %s in place: %s\n", name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    // Checked now, not found out after the whole file is converted.
    if (const int error = check_replaceable(place.input_place); error != 0) {
        print(con, "Cannot convert %s in place: %s\n", name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    if (lock_exclusively(place.input.fd) == lock_outcome::in_use) {
        print(con, "Cannot convert %s in place: it is in use by another conversion\n", name);
        return end_run(run_end::refused, run_outcome::refused);
    }
    const io_result created = create_temporary_beside(place.input_place);
    int error = created.error;
    if (created.count >= 0) {
        error = copy_attributes(place.input_place, place.input.fd, static_cast<int>(created.count),
                                input, place.kept);
        if (error != 0) {
            close_descriptor(static_cast<int>(created.count));
        }
    }
    if (error != 0) {
        print(con, "Cannot create a temporary file beside %s: %s\n", name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    start_output(place.output, static_cast<int>(created.count), 0);
    place.output_open = true;
    place.output_name = name;
    place.in_place = true;
    place.write_position = 0;
    return go_on;
}

step open_for_append(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.output_name.data();
    if (con.running_text) {
        print(con, "Creating/Appending to %s\n", name);
    }
    int fd = -1;
    // A run converting this file in place may put the converted file in
    // its place, and let go of the old one, between the opening and the
    // lock: the file locked must be the one the name leads to.
    for (int attempt = 0; fd < 0; ++attempt) {
        const io_result opened = open_for_appending(name, place.created_output);
        if (opened.count < 0) {
            print(con, "Cannot open output file %s: %s\n", name, error_text(opened.error));
            if (is_dangling_link(name)) {
                release(con);
                report(con, "tarnvik: %s is a symbolic link that leads nowhere\n", name);
            }
            return end_run(run_end::refused, run_outcome::refused);
        }
        fd = static_cast<int>(opened.count);
        // Two runs appending to one file would cut each other's traces away.
        if (lock_exclusively(fd) == lock_outcome::in_use) {
            close_descriptor(fd);
            print(con, "Output file %s is in use by another conversion\n", name);
            return end_run(run_end::refused, run_outcome::refused);
        }
        const file_identity opened_file = identity_of_descriptor(fd);
        if (opened_file.regular && attempt < 3 && !same_file(opened_file, identity_of_name(name))) {
            release_lock(fd);
            close_descriptor(fd);
            fd = -1;
        }
    }
    place.output_open = true;
    place.output_name = name;
    place.output_identity = identity_of_descriptor(fd);
    std::int64_t start = 0;
    const io_result end = seek_to_end(fd);
    if (end.count < 0) {
        // A pipe or device has no end to stand at; the dialogue says so,
        // the command line has nothing to say about it.
        if (con.running_text) {
            print(con, "Append fseek failure. Notify systems programmer at once!\n");
        }
    } else {
        start = end.count;
    }
    start_output(place.output, fd, start);
    place.write_position = start;
    return go_on;
}

std::size_t pending_marks(const placement& place) {
    return static_cast<std::size_t>(place.end_mark - place.first_mark);
}

const trace_mark& mark_at(const placement& place, std::uint64_t index) {
    return place.marks[index % place.marks.size()];
}

// Forgets the traces wholly in the file: a failure can no longer reach
// them. The trace in which the written bytes end stays.
void forget_written_traces(placement& place) {
    const std::int64_t written = output_written_through(place.output);
    if (written == output_position(place.output)) {
        place.first_mark = place.end_mark;
        return;
    }
    while (pending_marks(place) > 1 && mark_at(place, place.first_mark + 1).start <= written) {
        ++place.first_mark;
    }
}

// Reports a failed write-out at the trace it reached: the console ends
// after that trace's own text, and the output is to keep only the whole
// traces before it.
step end_after_write_failure(console& con, placement& place) {
    const std::int64_t failed_at = place.output.failed_at;
    const trace_mark* reached = nullptr;
    for (std::uint64_t i = place.first_mark; i < place.end_mark; ++i) {
        if (mark_at(place, i).start <= failed_at) {
            reached = &mark_at(place, i);
        }
    }
    place.write_position = failed_at;
    if (reached != nullptr) {
        release_up_to(con, reached->console_mark);
        place.write_position = reached->start;
    } else {
        release(con);
    }
    report(con, "tarnvik: cannot write %s%s: %s\n", place.in_place ? "the converted data of " : "",
           place.output_name, error_text(place.output.error));
    if (reached == nullptr || failed_at < reached->start + std::int64_t{output_header_size}) {
        print(con, "Error writing header\n");
    } else {
        print(con, "Error writing trace data\n");
    }
    release(con);
    return end_run(run_end::failed, run_outcome::failed);
}

// The first block handed over starts the writer's thread; where the
// system refuses it one, the run goes on writing on its own thread, and
// says so once.
void say_when_no_writer_thread(console& con, placement& place) {
    if (const int error = writer_start_error(place.output); error != 0) {
        report(con,
               "tarnvik: cannot start a thread to write %s: %s; writing it on the conversion's "
               "own thread\n",
               place.output_name, error_text(error));
    }
}

// Hands the block being filled to the writer.
[[nodiscard]] bool hand_off_traces(console& con, placement& place) {
    const bool handed = hand_off_block(place.output);
    say_when_no_writer_thread(con, place);
    return handed;
}

// Writes out everything waiting, `at_end` of the run or before more
// traces; a failure ends the run.
step write_out_traces(console& con, placement& place, bool at_end) {
    const bool written = write_out(place.output, at_end);
    say_when_no_writer_thread(con, place);
    if (!written) {
        return end_after_write_failure(con, place);
    }
    place.first_mark = place.end_mark;
    return go_on;
}

}  // namespace

step open_output(console& con, const conversion_settings& settings, placement& place) {
    return settings.same_file ? open_in_place(con, settings, place)
                              : open_for_append(con, settings, place);
}

void position_first_trace(placement& place) {
    place.read_position = place.input.position;
}

step prepare_trace_write(console& con, placement& place, std::size_t trace_size) {
    place.read_position = place.input.position;
    if (output_room(place.output) < trace_size) {
        if (!hand_off_traces(con, place)) {
            return end_after_write_failure(con, place);
        }
        forget_written_traces(place);
    }
    return go_on;
}

void mark_trace_start(const console& con, placement& place) {
    assert(pending_marks(place) < place.marks.size());
    place.marks[place.end_mark++ % place.marks.size()] = {output_position(place.output),
                                                          printed_so_far(con)};
}

void complete_trace(placement& place) {
    place.write_position = output_position(place.output);
}

step release_progress(console& con, placement& place, std::size_t room_wanted) {
    forget_written_traces(place);
    if (pending_marks(place) == 0) {
        release(con);
    } else {
        release_through(con, mark_at(place, place.first_mark).console_mark);
    }
    if (hold_room(con) >= room_wanted) {
        return go_on;
    }
    // The held text waits on traces not yet written: write them now.
    const step written = write_out_traces(con, place, false);
    if (!written.ends) {
        release(con);
    }
    return written;
}

step hand_off_when_idle(console& con, placement& place) {
    if (writer_idle(place.output) && !hand_off_traces(con, place)) {
        return end_after_write_failure(con, place);
    }
    return go_on;
}

void start_writing(placement& place) {
    if (place.output_open) {
        start_writer(place.output);
    }
}

step end_after_read_failure(console& con, placement& place) {
    if (const step written = write_out_traces(con, place, true); written.ends) {
        return written;
    }
    if (place.input.error != 0) {
        report(con, "tarnvik: cannot read %s: %s\n", place.input_name,
               error_text(place.input.error));
    }
    print(con, "Error during data read.  Corrupt data\n");
    release(con);
    return end_run(run_end::failed, run_outcome::failed);
}

namespace {

// An output this run created, interrupted before its first trace: it goes.
bool converted_nothing(const placement& place) {
    return place.created_output && place.next_trace == 1;
}

// Says that an interrupt stopped the run before trace `next_trace`: on the
// console (the command line's run has the line on standard error alone),
// and on standard error what the output keeps.
void say_interrupted(console& con, const placement& place) {
    if (con.running_text) {
        if (!at_line_start(con)) {
            print(con, "\n");
        }
        print(con, "Conversion interrupted before trace %lld\n",
              static_cast<long long>(place.next_trace));
    }
    release(con);
    if (place.in_place) {
        report(con, "tarnvik: interrupted by %s before trace %lld; %s is left as it was\n",
               interrupt_name(interrupt_received()), static_cast<long long>(place.next_trace),
               place.input_name);
    } else if (converted_nothing(place)) {
        report(con,
               "tarnvik: interrupted by %s before trace 1; nothing converted, and %s, which "
               "this run created, is removed\n",
               interrupt_name(interrupt_received()), place.output_name);
    } else {
        report(con,
               "tarnvik: interrupted by %s before trace %lld; %s keeps the traces converted "
               "before it\n",
               interrupt_name(interrupt_received()), static_cast<long long>(place.next_trace),
               place.output_name);
    }
}

}  // namespace

step end_after_interrupt(console& con, placement& place) {
    step ended = write_out_traces(con, place, true);
    if (!ended.ends) {
        say_interrupted(con, place);
        ended = end_run(run_end::failed, run_outcome::failed);
    }
    ended.ending = run_end::interrupted;
    return ended;
}

step end_interrupted_before_output(console& con, const conversion_settings& settings) {
    if (settings.same_file) {
        report(con, "tarnvik: interrupted by %s before trace 1; %s is left as it was\n",
               interrupt_name(interrupt_received()), settings.input_name.data());
    } else {
        report(con, "tarnvik: interrupted by %s before trace 1; nothing converted\n",
               interrupt_name(interrupt_received()));
    }
    return end_run(run_end::interrupted, run_outcome::refused);
}

step end_without_answers(console& con, placement&) {
    if (interrupt_received() != 0) {
        // An interrupt at a question ends the program at once, as the
        // user expects, with nothing more said.
        return end_run(run_end::interrupted, run_outcome::abandoned);
    }
    print(con, "\nThe answers ended before the dialogue was complete: nothing converted.\n");
    release(con);
    return end_run(run_end::answers_ended, run_outcome::abandoned);
}

step end_on_refusal() {
    return end_run(run_end::declined, run_outcome::refused);
}

namespace {

// Says on standard error what the replacement of a file converted in place
// could not take over from it.
void report_attributes_not_kept(console& con, const char* name, const kept_attributes& kept) {
    if (kept.owner_error != 0) {
        report(con, "tarnvik: %s: its owner could not be kept: %s\n", name,
               error_text(kept.owner_error));
    }
    if (kept.group_error != 0) {
        report(con, "tarnvik: %s: its group could not be kept: %s\n", name,
               error_text(kept.group_error));
    }
    if (kept.narrowed) {
        report(con,
               "tarnvik: %s: its permissions were narrowed to %04o (were %04o), so that no one "
               "gains rights they did not have\n",
               name, kept.permissions_after, kept.permissions_before);
    }
    if (kept.list_narrowed) {
        // In the terms getfacl shows.
        const auto rights = [](unsigned r) {
            std::array<char, 4> text{(r & 4) != 0 ? 'r' : '-', (r & 2) != 0 ? 'w' : '-',
                                     (r & 1) != 0 ? 'x' : '-', '\0'};
            return text;
        };
        std::array<char, 32> mask{};
        if (kept.list_mask >= 0) {
            std::snprintf(mask.data(), mask.size(), "; mask::%s as it was",
                          rights(static_cast<unsigned>(kept.list_mask)).data());
        }
        report(con,
               "tarnvik: %s: its access control list was narrowed to user::%s group::%s "
               "other::%s (were user::%s group::%s other::%s%s), so that no one gains rights "
               "they did not have\n",
               name, rights(kept.list_after[0]).data(), rights(kept.list_after[1]).data(),
               rights(kept.list_after[2]).data(), rights(kept.list_before[0]).data(),
               rights(kept.list_before[1]).data(), rights(kept.list_before[2]).data(), mask.data());
    }
    if (kept.attributes_not_copied != 0) {
        report(con, "tarnvik: %s: %d extended attribute(s) could not be kept, %s among them: %s\n",
               name, kept.attributes_not_copied, kept.first_attribute.data(),
               error_text(kept.attribute_error));
    }
}

// Says on standard error that the replacement may not survive a crash,
// where the directory's sync failed.
void report_not_durable(console& con, const char* name, int sync_error) {
    if (sync_error != 0) {
        report(con, "tarnvik: %s may not survive a crash: its directory cannot be synced: %s\n",
               name, error_text(sync_error));
    }
}

// Puts the converted data in the input's place: the temporary file cut to
// the traces written, synced and exchanged with the input, which the run
// still holds locked. An interrupt up to the exchange (while the last
// traces are written out, or the file is cut or synced) leaves the input
// as it was; once the exchange is made, the run has converted its file.
run_end put_in_place(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.input_name.data();
    int error = set_length(place.output.fd, place.write_position);
    // After the last write and cut, which take them away.
    if (error == 0) {
        error = restore_set_id_bits(place.output.fd, place.kept);
    }
    if (error == 0) {
        error = sync_to_disk(place.output.fd);
    }
    const int closed = close_descriptor(place.output.fd);
    place.output_open = false;
    if (error == 0) {
        error = closed;
    }
    if (error != 0) {
        print(con, "Cannot replace %s with the converted data: %s\n", name, error_text(error));
        return run_end::failed;
    }
    if (interrupt_received() != 0) {
        say_interrupted(con, place);
        return run_end::interrupted;
    }
    const replace_result replaced = replace_with_temporary(place.input_place, place.input_identity);
    switch (replaced.outcome) {
        case replace_outcome::replaced:
            report_attributes_not_kept(con, name, place.kept);
            return run_end::converted;
        case replace_outcome::not_durable:
            report_attributes_not_kept(con, name, place.kept);
            print(con,
                  "%s now holds the converted data, but it may not survive a crash: its "
                  "directory cannot be synced: %s\n",
                  name, error_text(replaced.error));
            return run_end::failed;
        case replace_outcome::original_left:
            // Converted, but a file is left behind: not a clean end.
            report_attributes_not_kept(con, name, place.kept);
            report(con,
                   "tarnvik: %s now holds the converted data, but its old contents could not be "
                   "removed: they are left beside it as %s: %s\n",
                   name, replaced.left_behind.data(), error_text(replaced.error));
            report_not_durable(con, name, replaced.sync_error);
            return run_end::failed;
        case replace_outcome::other_left:
            print(con, "Cannot replace %s with the converted data: %s\n", name,
                  error_text(replaced.error));
            release(con);
            report(con,
                   "tarnvik: %s holds the converted data after all: the file put under its name "
                   "meanwhile could not be put back, and is left beside it as %s\n",
                   name, replaced.left_behind.data());
            report_not_durable(con, name, replaced.sync_error);
            return run_end::failed;
        case replace_outcome::moved:
        case replace_outcome::failed:
            break;
    }
    print(con, "Cannot replace %s with the converted data: %s\n", name, error_text(replaced.error));
    return run_end::failed;
}

// What cutting an output in append mode to the write position found.
struct cut_result {
    io_result reopened;
    bool same = false;  // the name still led to the file written
    int error = 0;      // of setting the length
};

// Cuts the output to the write position through a second opening by name,
// while the first still holds the lock, so that no other run can write
// between the two.
cut_result cut_to_write_position(const conversion_settings& settings, placement& place) {
    cut_result cut;
    cut.reopened = open_existing_for_writing(settings.output_name.data());
    if (cut.reopened.count >= 0) {
        const int fd = static_cast<int>(cut.reopened.count);
        cut.same = same_file(identity_of_descriptor(fd), place.output_identity);
        if (cut.same) {
            cut.error = set_length(fd, place.write_position);
        }
        const int closed = close_descriptor(fd);
        if (cut.error == 0) {
            cut.error = closed;
        }
    }
    return cut;
}

// Says how the end of an output in append mode went, and how the run
// ends: a failed close comes first, as it may hide a write that failed.
run_end report_append_end(console& con, const conversion_settings& settings, const placement& place,
                          const cut_result& cut, int closed) {
    const char* name = settings.output_name.data();
    if (closed != 0) {
        report(con, "tarnvik: cannot write %s: %s\n", name, error_text(closed));
        print(con, "Error writing trace data\n");
        print(con, "Cannot close output file %s: %s\n", name, error_text(closed));
        return run_end::failed;
    }
    if (!place.output_identity.regular) {
        return run_end::converted;  // a device or pipe has no length to cut
    }
    if (cut.reopened.count < 0) {
        print(con, "Cannot reopen output file %s to set its length: %s\n", name,
              error_text(cut.reopened.error));
        return run_end::output_not_reopened;
    }
    if (!cut.same) {
        print(con,
              "Cannot reopen output file %s to set its length: it is no longer the file "
              "written\n",
              name);
        return run_end::output_not_reopened;
    }
    if (cut.error != 0) {
        print(con, "Cannot set the length of output file %s: %s\n", name, error_text(cut.error));
        return run_end::failed;
    }
    return run_end::converted;
}

// The output's part of the end, as the outcome says; gives how the run
// ends. An output in append mode is closed here, its lock released first;
// a temporary file is closed or removed.
run_end end_output(console& con, const conversion_settings& settings, placement& place,
                   const step& how) {
    if (!place.output_open) {
        return how.ending;
    }
    if (place.in_place) {
        if (how.outcome == run_outcome::converted) {
            return put_in_place(con, settings, place);
        }
        close_descriptor(place.output.fd);
        place.output_open = false;
        return how.ending;
    }
    const int fd = place.output.fd;
    cut_result cut;
    if (how.outcome == run_outcome::converted && place.output_identity.regular) {
        cut = cut_to_write_position(settings, place);
    } else if ((how.outcome == run_outcome::abandoned ||
                (how.ending == run_end::interrupted && converted_nothing(place))) &&
               place.created_output &&
               same_file(identity_of_name(place.output_name), place.output_identity)) {
        remove_file(place.output_name);  // still the file this run created
    } else if (how.outcome == run_outcome::failed && place.output_identity.regular) {
        set_length(fd, place.write_position);  // whole traces only
    }
    release_lock(fd);
    const int closed = close_descriptor(fd);
    place.output_open = false;
    if (how.outcome != run_outcome::converted) {
        return how.ending;
    }
    return report_append_end(con, settings, place, cut, closed);
}

}  // namespace

step end_run_files(console& con, const conversion_settings& settings, placement& place, step how) {
    // The writer: what waits is written out, then the thread is stopped
    // and joined. A failed write-out turns the end into a failure.
    if (place.output_open && place.output.error == 0 &&
        (how.outcome == run_outcome::converted || how.outcome == run_outcome::failed)) {
        const run_end ending = how.ending;
        if (const step written = write_out_traces(con, place, true); written.ends) {
            how = written;
            if (ending == run_end::interrupted) {
                how.ending = ending;
            }
        }
    }
    stop_writer(place.output);
    // An interrupt that came while the last traces were written out stops
    // the run; in place, one that comes while the converted file is cut
    // and synced still does (put_in_place). Once the output is cut or in
    // the input's place, the run has converted its file.
    if (how.outcome == run_outcome::converted && interrupt_received() != 0) {
        how = end_after_interrupt(con, place);
    }
    release(con);

    // The output: cut, put in place, or discarded.
    step ended = how;
    ended.ending = end_output(con, settings, place, how);

    // The one end of the temporary file, in place: still there when the
    // run did not put it in the input's place (or a replacement put it
    // back), it is removed; then its directory is closed.
    release_place(place.input_place);

    // In place, the input's lock, held until the converted file stands in
    // its place; then the input is closed.
    if (place.input.fd >= 0) {
        if (place.in_place) {
            release_lock(place.input.fd);
        }
        close_descriptor(place.input.fd);
        place.input.fd = -1;
    }
    release(con);
    return ended;
}

}  // namespace tarnvik
