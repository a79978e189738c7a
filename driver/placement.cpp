#include "driver/placement.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>

namespace tarnvik {

namespace {

void close_input(placement& place) {
    if (place.input.fd >= 0) {
        close_descriptor(place.input.fd);
        place.input.fd = -1;
    }
}

void close_output(placement& place) {
    stop_writer(place.output);
    if (place.output_open) {
        close_descriptor(place.output.fd);
        place.output_open = false;
    }
}

// Drops the output: in place the temporary file goes (the input stays as
// it was); in append mode a file this run created goes when asked.
void discard_output(placement& place, bool remove_created) {
    if (!place.output_open) {
        return;
    }
    close_output(place);
    if (place.in_place) {
        release_place(place.input_place);
    } else if (remove_created && place.created_output) {
        remove_file(place.output_name);
    }
}

step open_in_place(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.input_name.data();
    const file_identity& input = place.input_identity;
    if (!input.regular) {
        print(con, "Cannot convert %s in place: it is not a regular file\n", name);
        return end_run(1);
    }
    if (place.input_place_error != 0) {
        print(con, "Cannot convert %s in place: %s\n", name, error_text(place.input_place_error));
        return end_run(1);
    }
    // The input is replaced only where it could be overwritten: not when
    // it is read-only (for root as for anyone), nor when the user may not
    // write it.
    if ((input.permissions & 0222) == 0) {
        print(con, "Cannot convert %s in place: the file is read-only\n", name);
        return end_run(1);
    }
    if (const int error = check_writable(place.input_place); error != 0) {
        print(con, "Cannot convert %s in place: %s\n", name, error_text(error));
        return end_run(1);
    }
    if (lock_exclusively(place.input.fd) == lock_outcome::in_use) {
        print(con, "Cannot convert %s in place: it is in use by another conversion\n", name);
        return end_run(1);
    }
    const io_result created = create_temporary_beside(place.input_place);
    int error = created.error;
    if (created.count >= 0) {
        error = copy_attributes(place.input.fd, static_cast<int>(created.count), input, place.kept);
        if (error != 0) {
            close_descriptor(static_cast<int>(created.count));
            release_place(place.input_place);
        }
    }
    if (error != 0) {
        print(con, "Cannot create a temporary file beside %s: %s\n", name, error_text(error));
        return end_run(1);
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
    print(con, "Creating/Appending to %s\n", name);
    const io_result opened = open_for_appending(name, place.created_output);
    if (opened.count < 0) {
        print(con, "Cannot open output file %s: %s\n", name, error_text(opened.error));
        return end_run(1);
    }
    const int fd = static_cast<int>(opened.count);
    // Two runs appending to one file would cut each other's traces away.
    if (lock_exclusively(fd) == lock_outcome::in_use) {
        close_descriptor(fd);
        print(con, "Output file %s is in use by another conversion\n", name);
        return end_run(1);
    }
    place.output_open = true;
    place.output_name = name;
    place.output_identity = identity_of_descriptor(fd);
    std::int64_t start = 0;
    const io_result end = seek_to_end(fd);
    if (end.count < 0) {
        print(con, "Append fseek failure. Notify systems programmer at once!\n");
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
// after that trace's own text, and the output keeps only whole traces.
step end_after_write_failure(console& con, placement& place) {
    stop_writer(place.output);
    const std::int64_t failed_at = place.output.failed_at;
    const trace_mark* reached = nullptr;
    for (std::uint64_t i = place.first_mark; i < place.end_mark; ++i) {
        if (mark_at(place, i).start <= failed_at) {
            reached = &mark_at(place, i);
        }
    }
    std::int64_t keep = failed_at;
    if (reached != nullptr) {
        release_up_to(con, reached->console_mark);
        keep = reached->start;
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
    if (!place.in_place && place.output_identity.regular) {
        set_length(place.output.fd, keep);
    }
    discard_output(place, false);
    return end_run(1);
}

// Writes out everything waiting; a failure ends the run.
step write_out_traces(console& con, placement& place) {
    if (!write_out(place.output)) {
        return end_after_write_failure(con, place);
    }
    place.first_mark = place.end_mark;
    return go_on;
}

}  // namespace

void close_files(placement& place) {
    stop_writer(place.output);
    close_input(place);
    if (place.in_place) {
        discard_output(place, false);
    } else {
        close_output(place);
    }
    release_place(place.input_place);
}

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
        if (!hand_off_block(place.output)) {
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
    const step written = write_out_traces(con, place);
    if (!written.ends) {
        release(con);
    }
    return written;
}

step hand_off_when_idle(console& con, placement& place) {
    if (writer_idle(place.output) && !hand_off_block(place.output)) {
        return end_after_write_failure(con, place);
    }
    return go_on;
}

step end_after_read_failure(console& con, placement& place) {
    const step written = write_out_traces(con, place);
    if (written.ends) {
        return written;
    }
    if (place.input.error != 0) {
        report(con, "tarnvik: cannot read %s: %s\n", place.input_name,
               error_text(place.input.error));
    }
    print(con, "Error during data read.  Corrupt data\n");
    release(con);
    discard_output(place, false);
    return end_run(1);
}

step end_without_answers(console& con, placement& place) {
    print(con, "\nThe answers ended before the dialogue was complete: nothing converted.\n");
    release(con);
    discard_output(place, true);
    return end_run(1);
}

step end_on_refusal(placement& place) {
    if (place.in_place) {
        discard_output(place, false);
    }
    return end_run(0);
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
    if (kept.attributes_not_copied != 0) {
        report(con, "tarnvik: %s: %d extended attribute(s) could not be kept, %s among them: %s\n",
               name, kept.attributes_not_copied, kept.first_attribute.data(),
               error_text(kept.attribute_error));
    }
}

int finish_in_place(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.input_name.data();
    int error = set_length(place.output.fd, place.write_position);
    if (error == 0) {
        error = sync_to_disk(place.output.fd);
    }
    const int closed = close_descriptor(place.output.fd);
    place.output_open = false;
    if (error == 0) {
        error = closed;
    }
    if (error != 0) {
        release_place(place.input_place);
        print(con, "Cannot replace %s with the converted data: %s\n", name, error_text(error));
        release(con);
        return 1;
    }
    const replace_result replaced = replace_with_temporary(place.input_place, place.input_identity);
    switch (replaced.outcome) {
        case replace_outcome::replaced:
            report_attributes_not_kept(con, name, place.kept);
            return 0;
        case replace_outcome::not_durable:
            report_attributes_not_kept(con, name, place.kept);
            print(con,
                  "%s now holds the converted data, but it may not survive a crash: its "
                  "directory cannot be synced: %s\n",
                  name, error_text(replaced.error));
            release(con);
            return 1;
        case replace_outcome::moved:
        case replace_outcome::failed:
            break;
    }
    print(con, "Cannot replace %s with the converted data: %s\n", name, error_text(replaced.error));
    release(con);
    return 1;
}

// Cuts the output to the write position through a second opening by name,
// while the first still holds the lock, so that no other run can write
// between the two.
int finish_append(console& con, const conversion_settings& settings, placement& place) {
    const char* name = settings.output_name.data();
    io_result reopened{};
    bool same = false;
    int error = 0;
    if (place.output_identity.regular) {  // a device or pipe has no length to cut
        reopened = open_existing_for_writing(name);
        if (reopened.count >= 0) {
            const int fd = static_cast<int>(reopened.count);
            same = same_file(identity_of_descriptor(fd), place.output_identity);
            if (same) {
                error = set_length(fd, place.write_position);
            }
            const int closed = close_descriptor(fd);
            if (error == 0) {
                error = closed;
            }
        }
    }
    const int closed = close_descriptor(place.output.fd);
    place.output_open = false;
    if (closed != 0) {
        report(con, "tarnvik: cannot write %s: %s\n", name, error_text(closed));
        print(con, "Error writing trace data\n");
        print(con, "Cannot close output file %s: %s\n", name, error_text(closed));
        release(con);
        return 1;
    }
    if (!place.output_identity.regular) {
        return 0;
    }
    if (reopened.count < 0) {
        print(con, "Cannot reopen output file %s to set its length: %s\n", name,
              error_text(reopened.error));
        release(con);
        return -1;
    }
    if (!same) {
        print(con,
              "Cannot reopen output file %s to set its length: it is no longer the file "
              "written\n",
              name);
        release(con);
        return -1;
    }
    if (error != 0) {
        print(con, "Cannot set the length of output file %s: %s\n", name, error_text(error));
        release(con);
        return 1;
    }
    return 0;
}

}  // namespace

int finish_run(console& con, const conversion_settings& settings, placement& place) {
    const step written = write_out_traces(con, place);
    if (written.ends) {
        return written.status;
    }
    stop_writer(place.output);
    release(con);
    close_input(place);
    return place.in_place ? finish_in_place(con, settings, place)
                          : finish_append(con, settings, place);
}

}  // namespace tarnvik
