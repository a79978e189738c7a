// A progress line for work that goes through a file: on a terminal, once
// the work has taken about a second, one line on it tells how far it has
// come (percent, bytes, rate), rewritten in place, and is cleared when the
// work ends, so that what is printed after it stands as it would have
// without it. Where the stream is no terminal nothing is shown at all, so
// that scripts and logs see the same bytes however long the work takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tarnvik {

// The line appears once the work has taken this long, and is brought up to
// date this often.
inline constexpr std::int64_t progress_delay_ms = 1000;
inline constexpr std::int64_t progress_refresh_ms = 200;
// The clock is looked at once the work has come this many bytes further.
inline constexpr std::int64_t progress_step_bytes = 1 << 20;

struct progress_line {
    std::FILE* terminal = nullptr;  // where the line is shown; nothing is shown without one
    std::int64_t total = 0;         // bytes the work goes through
    std::int64_t started_ms = 0;
    std::int64_t next_ms = 0;      // when the line is next shown
    std::int64_t refresh_ms = 0;   // and how often after that
    std::int64_t next_check = 0;   // bytes done when the clock is next looked at
    std::size_t shown_length = 0;  // of the line on the terminal; 0 when there is none
};

// The work begins: `terminal` is where to show the line (a terminal), or
// nullptr for nowhere; `total` bytes are to be gone through.
void start_progress(progress_line& line, std::FILE* terminal, std::int64_t total);

// Shows the line as it stands after `done` bytes, when it is time to.
void refresh_progress(progress_line& line, std::int64_t done);

// The work has gone through `done` bytes of its total. Cheap enough to be
// called for every trace: the clock is looked at only every so many bytes.
inline void show_progress(progress_line& line, std::int64_t done) {
    if (line.terminal != nullptr && done >= line.next_check) {
        refresh_progress(line, done);
    }
}

// The work has ended: a line shown is cleared.
void end_progress(progress_line& line);

}  // namespace tarnvik
