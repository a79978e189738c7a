/*
 * Holds console text in a fixed buffer and hands it to `out` only at release points, keeping
 * `released` as a running count so that marks taken with printed_so_far can later release or drop
 * text up to a point. Text that still does not fit after a release goes straight out, and
 * write_out first erases a progress line shown on the same stream. Only the first write or flush
 * failure is kept in `out_error`. Answers are read byte by byte through next_answer_byte, and
 * every read of an answer releases the held text first.
 */
#include "platform/console.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "platform/system.hpp"

namespace tarnvik {

namespace {

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Accumulates decimal digits with saturation at the 32-bit limits.
struct decimal_accumulator {
    bool negative = false;
    std::int64_t magnitude = 0;  // capped just above the largest magnitude

    void add(int digit) {
        // The cap, 2^32, lies above the largest 32-bit magnitude (2147483648), so magnitude * 10 +
        // 9 never overflows 64 bits; for "99999999999" the magnitude stops at 4294967296 and
        // value() clamps it to 2147483647.
        constexpr std::int64_t cap = std::int64_t{1} << 32;
        magnitude = std::min(magnitude * 10 + digit, cap);
    }

    // Clamping after the sign is applied lets "-2147483648" reach the minimum exactly, while the
    // same magnitude without a sign gives the maximum.
    std::int32_t value() const {
        const std::int64_t v = negative ? -magnitude : magnitude;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
};

// The bytes count as released and the last one is remembered even when fwrite fails, so
// printed_so_far and at_line_start move on regardless; errno is cleared first so a stale value is
// not taken as the reason, and EIO stands in when none was set.
void write_out(console& con, const char* text, std::size_t length) {
    if (length > 0) {
        if (con.progress == con.out) {
            erase_progress(con);
        }
        errno = 0;
        if (std::fwrite(text, 1, length, con.out) != length && con.out_error == 0) {
            con.out_error = errno != 0 ? errno : EIO;
        }
        con.released += static_cast<std::int64_t>(length);
        con.last_released = text[length - 1];
    }
}

}  // namespace

// The first check releases the held text to make room; if the text is still longer than the whole
// empty hold it is written directly, otherwise it is copied in after what is held, with no
// terminating zero.
void print_text(console& con, const char* text, std::size_t length) {
    if (length > hold_room(con)) {
        release(con);
    }
    if (length > hold_room(con)) {
        write_out(con, text, length);
        return;
    }
    std::memcpy(con.held.data() + con.held_size, text, length);
    con.held_size += length;
}

void print_number(console& con, std::int32_t value) {
    // Twelve bytes cover "-2147483648", the longest 32-bit value, and to_chars writes no
    // terminator.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    print_text(con, digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void print(console& con, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // vsnprintf consumes `args`, so the copy is kept for the second attempt or the direct write.
    va_copy(again, args);
    const int wanted =
        std::vsnprintf(con.held.data() + con.held_size, hold_room(con), format, args);
    va_end(args);
    if (wanted < 0) {
        va_end(again);
        return;
    }
    const auto length = static_cast<std::size_t>(wanted);
    // Strictly less, because vsnprintf also needs a byte for its terminating zero: a length equal
    // to the room means the text was cut.
    if (length < hold_room(con)) {
        con.held_size += length;
    } else {
        // Too long for the room left: release what is held and try again;
        // text longer than the whole hold goes out directly.
        release(con);
        if (length < hold_room(con)) {
            std::vsnprintf(con.held.data(), hold_room(con), format, again);
            con.held_size = length;
        } else {
            // This path writes through vfprintf rather than write_out, so `released` advances by
            // the formatted length, and `last_released` is taken from the format's last character,
            // a space standing for anything but a newline.
            con.released += static_cast<std::int64_t>(length);
            const std::size_t format_length = std::strlen(format);
            con.last_released = format_length > 0 && format[format_length - 1] == '\n' ? '\n' : ' ';
            std::vfprintf(con.out, format, again);
            std::fflush(con.out);
        }
    }
    va_end(again);
}

void erase_progress(console& con) {
    if (con.progress_shown) {
        // Back to the line's start, then erase to its end.
        std::fputs("\r\x1b[K", con.progress);
        std::fflush(con.progress);
        con.progress_shown = false;
    }
}

void report(console& con, const char* format, ...) {
    if (con.err == nullptr) {
        return;
    }
    // The progress line is erased only when it shares the error stream.
    if (con.progress == con.err) {
        erase_progress(con);
    }
    std::va_list args;
    va_start(args, format);
    std::vfprintf(con.err, format, args);
    va_end(args);
    std::fflush(con.err);
}

void release(console& con) {
    write_out(con, con.held.data(), con.held_size);
    con.held_size = 0;
    errno = 0;
    if (std::fflush(con.out) != 0 && con.out_error == 0) {
        con.out_error = errno != 0 ? errno : EIO;
    }
}

// `mark` is a printed_so_far value, so mark - released is the number of held bytes before it,
// clamped to [0, held_size]. For example, with released 100, held 50 and mark 130, 30 bytes go out
// and the other 20 move to the front.
void release_through(console& con, std::int64_t mark) {
    const auto give = static_cast<std::size_t>(
        std::clamp<std::int64_t>(mark - con.released, 0, static_cast<std::int64_t>(con.held_size)));
    if (give == 0) {
        return;
    }
    write_out(con, con.held.data(), give);
    con.held_size -= give;
    std::memmove(con.held.data(), con.held.data() + give, con.held_size);
    errno = 0;
    if (std::fflush(con.out) != 0 && con.out_error == 0) {
        con.out_error = errno != 0 ? errno : EIO;
    }
}

void release_up_to(console& con, std::int64_t mark) {
    // Held bytes before the mark are kept and the rest dropped; a mark at or before `released`
    // drops everything held.
    const std::int64_t keep =
        std::clamp<std::int64_t>(mark - con.released, 0, static_cast<std::int64_t>(con.held_size));
    con.held_size = static_cast<std::size_t>(keep);
    release(con);
}

void clear_console(console& con) {
    if (con.out_is_terminal) {
        // Held text is released first so that it appears before the screen is cleared.
        release(con);
        clear_terminal(con.out);
    }
}

namespace {

// The next byte of the answers; EOF at their end, or at once when an
// interrupt comes, even one that lands just before the wait.
int next_answer_byte(console& con) {
    if (!wait_for_input(con.in)) {
        return EOF;
    }
    return std::getc(con.in);
}

}  // namespace

answer_line read_answer(console& con, std::span<char> buffer) {
    assert(!buffer.empty());
    release(con);
    answer_line line;
    // An interrupt that came before the read gives an empty, ended answer without touching the
    // input.
    if (interrupt_received() != 0) {
        buffer[0] = '\0';
        line.ended = true;
        return line;
    }
    const std::size_t room = buffer.size() - 1;
    std::size_t stored = 0;
    bool any = false;
    bool pending_return = false;  // a carriage return not yet known to end the line
    auto store = [&](char c) {
        if (stored < room) {
            buffer[stored++] = c;
        } else {
            line.cut = true;
        }
        if (c == '\0') {
            line.has_nul = true;
        }
    };
    for (;;) {
        const int c = next_answer_byte(con);
        if (c == EOF) {
            break;
        }
        // Any byte, a lone newline included, means a line began, so an empty line is not taken as
        // the end of the answers.
        any = true;
        if (c == '\n') {
            break;
        }
        // A carriage return not followed by a newline is stored after all, so "last\rx" keeps it;
        // one left pending at the end of input is dropped.
        if (pending_return) {
            store('\r');
            pending_return = false;
        }
        if (c == '\r') {
            pending_return = true;
        } else {
            store(static_cast<char>(c));
        }
    }
    // `stored` never exceeds buffer.size() - 1, so the terminator always fits; store() marks the
    // line as cut and keeps consuming once the buffer is full, and it flags a NUL even when the
    // byte is not stored.
    buffer[stored] = '\0';
    // An interrupt while the line was read ends the answers, not the line.
    line.ended = !any || interrupt_received() != 0;
    return line;
}

std::int32_t parse_decimal(const char* text) {
    const char* p = text;
    // The cast keeps bytes above 127 from reaching the checks as negative values.
    while (is_blank(static_cast<unsigned char>(*p))) {
        ++p;
    }
    decimal_accumulator number;
    if (*p == '+' || *p == '-') {
        number.negative = *p == '-';
        ++p;
    }
    while (is_digit(static_cast<unsigned char>(*p))) {
        number.add(*p - '0');
        ++p;
    }
    return number.value();
}

bool is_yes(const char* text) {
    // An empty answer has '\0' first and so is not a yes.
    return text[0] == 'y' || text[0] == 'Y';
}

std::int32_t read_decimal(console& con) {
    release(con);
    int c = next_answer_byte(con);
    // Newlines count as blank, which is how empty lines are skipped.
    while (c != EOF && is_blank(c)) {
        c = next_answer_byte(con);
    }
    decimal_accumulator number;
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        c = next_answer_byte(con);
    }
    // A sign with no digit after it, as in "+\n", or the end of input gives 0.
    if (!is_digit(c)) {
        return 0;
    }
    // The first non-digit after the digits is read by getc and not put back.
    while (is_digit(c)) {
        number.add(c - '0');
        c = next_answer_byte(con);
    }
    return number.value();
}

}  // namespace tarnvik
