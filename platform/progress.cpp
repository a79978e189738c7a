/*
 * Keeps one progress line rewritten in place. start_progress resets the record and, with a
 * terminal, sets the first showing one delay after the start; show_progress calls refresh_progress
 * once another step of bytes is done, and the line is printed only when its time has come;
 * end_progress blanks the line and resets the record.
 */
#include "platform/progress.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace tarnvik {

void start_progress(progress_line& line, std::FILE* terminal, std::int64_t total) {
    line = {};
    line.terminal = terminal;
    line.total = total;
    if (terminal != nullptr) {
        line.started_ms = monotonic_milliseconds();
        line.next_ms = line.started_ms + progress_delay_ms;
        line.refresh_ms = progress_refresh_ms;
    }
}

void refresh_progress(progress_line& line, std::int64_t done) {
    // The next check is set before the clock test, so a call that comes too early still waits a
    // full step of bytes.
    line.next_check = done + progress_step_bytes;
    const std::int64_t now = monotonic_milliseconds();
    if (now < line.next_ms) {
        return;
    }
    line.next_ms = now + line.refresh_ms;
    const double megabytes = static_cast<double>(done) / 1e6;
    const double seconds =
        static_cast<double>(std::max<std::int64_t>(now - line.started_ms, 1)) / 1000;
    // Done is clamped to the total: 3,000,000 of 12,000,000 gives 25, and a total of 0 shows 100.
    const int percent =
        line.total > 0
            ? static_cast<int>(std::min<std::int64_t>(done, line.total) * 100 / line.total)
            : 100;
    // The blank at the end keeps the cursor clear of the text.
    const int length = std::fprintf(line.terminal, "\r%d%%, %.0f MB, %.0f MB/s ", percent,
                                    megabytes, megabytes / seconds);
    std::fflush(line.terminal);
    // The width kept drops the leading carriage return. It is the widest line shown so far, so the
    // clearing covers it; a failed print (negative) is skipped.
    if (length > 1) {
        line.shown_length = std::max(line.shown_length, static_cast<std::size_t>(length - 1));
    }
}

void end_progress(progress_line& line) {
    if (line.terminal != nullptr && line.shown_length > 0) {
        std::fprintf(line.terminal, "\r%*s\r", static_cast<int>(line.shown_length), "");
        std::fflush(line.terminal);
    }
    line = {};
}

}  // namespace tarnvik
