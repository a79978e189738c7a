// Where every byte is read from and written to: a separate output that
// grows at its end (append mode), or the input replaced by its conversion
// once the run has succeeded (in place).
#pragma once

#include "driver/run_state.hpp"

namespace tarnvik {

// Opens the output named in the settings, in append mode or in place, and
// fixes the first write position.
[[nodiscard]] step open_output(console& con, const conversion_settings& settings, placement& place);

// The first read position: straight after the reel header.
void position_first_trace(placement& place);

// Called once a trace is read and before anything of it is written: takes
// the next read position and makes room for the trace's `trace_size` bytes
// in the output block, handing a full block to the writer.
[[nodiscard]] step prepare_trace_write(console& con, placement& place, std::size_t trace_size);

// Records where a trace's header goes, for reporting a failed write-out.
void mark_trace_start(const console& con, placement& place);

// Called after a trace was written or skipped: takes the next write position.
void complete_trace(placement& place);

// Releases the console text whose traces are written. When less than
// `room_wanted` is then left to hold text, writes out every trace waiting
// and releases all of it.
[[nodiscard]] step release_progress(console& con, placement& place, std::size_t room_wanted);

// Hands the partly filled block to the writer when it has nothing to do,
// so that a terminal shows progress on a file too small to fill blocks.
[[nodiscard]] step hand_off_when_idle(console& con, placement& place);

// Asks for the thread that writes the output while the loop converts,
// started when the first block is handed over; where the system gives
// none, the run says so then and writes on the loop's own thread.
void start_writing(placement& place);

// Ends the run after a failed read of the input: the output keeps every
// trace before the failing one (in place, the input stays as it was).
[[nodiscard]] step end_after_read_failure(console& con, placement& place);

// Ends the run on an interrupt, at a trace boundary: as a failed read
// does, after saying so on the console and standard error.
[[nodiscard]] step end_after_interrupt(console& con, placement& place);

// Ends the run on an interrupt that came before the output was opened
// (while the input was scanned): nothing is created, and standard error
// says so.
[[nodiscard]] step end_interrupted_before_output(console& con, const conversion_settings& settings);

// Ends the dialogue when the answers stop, or an interrupt comes at a
// question: an output this run created is removed.
[[nodiscard]] step end_without_answers(console& con, placement& place);

// Ends the run on a refused answer: the output stays as it stands.
[[nodiscard]] step end_on_refusal();

// The one end of every run: puts its files in order as `how` says, in this
// order, and gives the exit status. The writer is stopped and joined (what
// waits is written first); the output is cut to the traces written, or
// the temporary file synced and put in the input's place, or discarded;
// the lock is released; the descriptors are closed. In place, the input's
// lock is held until the converted file stands in its place.
[[nodiscard]] step end_run_files(console& con, const conversion_settings& settings,
                                 placement& place, step how);

}  // namespace tarnvik
