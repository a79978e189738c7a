#include "manifest/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <iterator>

namespace tarnvik {

namespace {

constexpr const char* status_names[] = {"converted", "failed", "refused", "joining"};

// Whether the byte at `at` continues a UTF-8 sequence: 80 to BF, or the
// narrower range the sequence's lead byte allows there.
bool continuation(std::string_view text, std::size_t at, unsigned low = 0x80,
                  unsigned high = 0xBF) {
    if (at >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The length of the UTF-8 sequence at `at`, a byte of 0x80 or more: 2 to
// 4 where the bytes there are one character in the shortest form, not a
// surrogate and not beyond U+10FFFF; 0 where they are not.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(text, at + 1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 would be an overlong form below A0; ED a surrogate from A0.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(text, at + 1, low, high) && continuation(text, at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 would be an overlong form below 90; F4 beyond U+10FFFF from 90.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(text, at + 1, low, high) && continuation(text, at + 2) &&
                       continuation(text, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

void put_string(std::string& line, std::string_view text) {
    line += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            if (const std::size_t length = utf8_length(text, at); length > 0) {
                line.append(text.substr(at, length));  // a character, as it is
                at += length - 1;
            } else {
                // A byte that is not part of a character: the escape
                // Python gives such a byte of a file name, which the
                // reader here turns back into the byte.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\udc%02x", byte);
                line += escaped;
            }
        } else if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    line += '"';
}

void put_member(std::string& line, const char* name) {
    line += line.size() > 1 ? ",\"" : "\"";
    line += name;
    line += "\":";
}

void put_number(std::string& line, std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    line += text;
}

void put_unsigned(std::string& line, std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    line += text;
}

// A reader of one line of the manifest: white space, strings, integers.
struct line_reader {
    std::string_view text;
    std::size_t at = 0;
};

void skip_blanks(line_reader& r) {
    while (r.at < r.text.size() && (r.text[r.at] == ' ' || r.text[r.at] == '\t')) {
        ++r.at;
    }
}

bool take(line_reader& r, char c) {
    skip_blanks(r);
    if (r.at < r.text.size() && r.text[r.at] == c) {
        ++r.at;
        return true;
    }
    return false;
}

bool hex_digit(char c, unsigned& value) {
    if (c >= '0' && c <= '9') {
        value = value * 16 + static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// A code point as UTF-8.
void put_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The four hexadecimal digits of a \u escape, its "\u" read already.
bool read_code_unit(line_reader& r, unsigned& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
        if (r.at >= r.text.size() || !hex_digit(r.text[r.at++], code)) {
            return false;
        }
    }
    return true;
}

// What a \u escape stands for, its "\u" read already: a character, as
// UTF-8 (one beyond U+FFFF is a pair of surrogate escapes); or, for a lone
// \udc80 to \udcff, the byte 80 to FF of a name that is not UTF-8 there.
// False for any other lone surrogate: no byte and no character.
bool read_escaped_code(line_reader& r, std::string& out) {
    unsigned code = 0;
    if (!read_code_unit(r, code)) {
        return false;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (r.text.substr(r.at, 2) != "\\u") {
            return false;
        }
        r.at += 2;
        if (!read_code_unit(r, low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
        }
        put_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
    } else if (code >= 0xDC80 && code <= 0xDCFF) {
        out += static_cast<char>(code - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return false;
    } else {
        put_utf8(out, code);
    }
    return true;
}

bool read_string(line_reader& r, std::string& out) {
    if (!take(r, '"')) {
        return false;
    }
    out.clear();
    while (r.at < r.text.size()) {
        const char c = r.text[r.at++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (r.at >= r.text.size()) {
            return false;
        }
        const char e = r.text[r.at++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
                if (!read_escaped_code(r, out)) {
                    return false;
                }
                break;
            default:
                return false;
        }
    }
    return false;  // the line ends inside the string
}

bool read_number(line_reader& r, std::int64_t& value) {
    skip_blanks(r);
    const char* begin = r.text.data() + r.at;
    const char* end = r.text.data() + r.text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc{} || stop == begin) {
        return false;
    }
    r.at += static_cast<std::size_t>(stop - begin);
    return true;
}

// The members this version reads; any other is passed over.
constexpr std::string_view known_members[] = {
    "input",          "input_path",  "output",      "status",       "traces",          "records",
    "output_offset",  "output_size", "checksum",    "output_inode", "output_mtime_ns", "input_size",
    "input_mtime_ns", "options",     "recorded_ns", "reason"};

// Passes over one JSON value: a string, a number, true, false, null, or an
// array or object of them. False where the text is no value.
bool skip_value(line_reader& r, int depth = 0) {
    skip_blanks(r);
    if (r.at >= r.text.size() || depth > 64) {
        return false;
    }
    const char c = r.text[r.at];
    if (c == '"') {
        std::string passed;
        return read_string(r, passed);
    }
    if (c == '[' || c == '{') {
        const char close = c == '[' ? ']' : '}';
        ++r.at;
        if (take(r, close)) {
            return true;
        }
        do {
            if (c == '{') {
                std::string key;
                if (!read_string(r, key) || !take(r, ':')) {
                    return false;
                }
            }
            if (!skip_value(r, depth + 1)) {
                return false;
            }
        } while (take(r, ','));
        return take(r, close);
    }
    for (const std::string_view word : {"true", "false", "null"}) {
        if (r.text.substr(r.at, word.size()) == word) {
            r.at += word.size();
            return true;
        }
    }
    // A number: sign, digits, fraction, exponent.
    const std::size_t start = r.at;
    while (r.at < r.text.size() &&
           std::string_view("+-0123456789.eE").find(r.text[r.at]) != std::string_view::npos) {
        ++r.at;
    }
    return r.at > start;
}

// The names the checksum member begins with, by checksum_kind.
constexpr std::string_view checksum_names[] = {"xxh3-64:", "fnv1a64:"};

bool read_checksum(std::string_view text, checksum_kind& by, std::uint64_t& sum) {
    std::string_view kind;
    for (std::size_t k = 0; k < std::size(checksum_names); ++k) {
        if (text.starts_with(checksum_names[k])) {
            kind = checksum_names[k];
            by = static_cast<checksum_kind>(k);
        }
    }
    if (kind.empty() || text.size() != kind.size() + 16) {
        return false;
    }
    const char* begin = text.data() + kind.size();
    const auto [stop, error] = std::from_chars(begin, text.data() + text.size(), sum, 16);
    return error == std::errc{} && stop == text.data() + text.size();
}

}  // namespace

void append_json_string(std::string& line, std::string_view text) {
    put_string(line, text);
}

const char* status_name(manifest_status status) {
    return status_names[static_cast<int>(status)];
}

std::string checksum_text(checksum_kind by, std::uint64_t sum) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%016" PRIx64, checksum_names[static_cast<int>(by)].data(),
                  sum);
    return text;
}

std::string manifest_line(const manifest_entry& entry) {
    std::string line = "{";
    put_member(line, "input");
    put_string(line, entry.input);
    put_member(line, "input_path");
    put_string(line, entry.input_path);
    put_member(line, "output");
    put_string(line, entry.output);
    put_member(line, "status");
    put_string(line, status_name(entry.status));
    put_member(line, "traces");
    put_number(line, entry.traces);
    put_member(line, "records");
    put_number(line, entry.records);
    put_member(line, "output_offset");
    put_number(line, entry.output_offset);
    put_member(line, "output_size");
    put_number(line, entry.output_size);
    put_member(line, "checksum");
    if (entry.has_checksum) {
        put_string(line, checksum_text(entry.checksum_by, entry.checksum));
    } else {
        line += "null";
    }
    put_member(line, "output_inode");
    put_unsigned(line, entry.output_inode);
    put_member(line, "output_mtime_ns");
    put_number(line, entry.output_mtime_ns);
    put_member(line, "input_size");
    put_number(line, entry.input_size);
    put_member(line, "input_mtime_ns");
    put_number(line, entry.input_mtime_ns);
    put_member(line, "options");
    put_string(line, entry.options);
    put_member(line, "recorded_ns");
    put_number(line, entry.recorded_ns);
    put_member(line, "reason");
    put_string(line, entry.reason);
    line += "}\n";
    return line;
}

bool read_manifest_line(std::string_view line, manifest_entry& entry) {
    line_reader r{line, 0};
    if (!take(r, '{')) {
        return false;
    }
    entry = {};
    // Each member the line must hold, as it is found.
    enum : unsigned {
        has_input = 1,
        has_output = 2,
        has_status = 4,
        has_checksum = 8,
        has_sizes = 16,
    };
    unsigned found = 0;
    std::string name;
    std::string text;
    do {
        if (!read_string(r, name) || !take(r, ':')) {
            return false;
        }
        skip_blanks(r);
        if (std::ranges::find(known_members, name) == std::end(known_members)) {
            // A member of another writer's, or of a later version: passed
            // over, whatever JSON value it holds.
            if (!skip_value(r)) {
                return false;
            }
            continue;
        }
        if (r.at < line.size() && line[r.at] == '"') {
            if (!read_string(r, text)) {
                return false;
            }
            if (name == "input") {
                entry.input = text;
                found |= has_input;
            } else if (name == "input_path") {
                entry.input_path = text;
            } else if (name == "options") {
                entry.options = text;
                entry.options_known = true;
            } else if (name == "output") {
                entry.output = text;
                found |= has_output;
            } else if (name == "status") {
                bool known = false;
                for (int s = 0; s < static_cast<int>(std::size(status_names)); ++s) {
                    if (text == status_names[s]) {
                        entry.status = static_cast<manifest_status>(s);
                        known = true;
                    }
                }
                if (!known) {
                    return false;
                }
                found |= has_status;
            } else if (name == "checksum") {
                if (!read_checksum(text, entry.checksum_by, entry.checksum)) {
                    return false;
                }
                entry.has_checksum = true;
                found |= has_checksum;
            } else if (name == "reason") {
                entry.reason = text;
            }
            continue;  // a member of later lines, not known here, is passed over
        }
        if (r.text.substr(r.at, 4) == "null") {
            // A member of no value: a line of no output has no checksum.
            r.at += 4;
            if (name == "checksum") {
                entry.has_checksum = false;
                found |= has_checksum;
            }
            continue;
        }
        if (name == "output_inode") {
            std::uint64_t inode = 0;
            const char* begin = r.text.data() + r.at;
            const auto [stop, error] = std::from_chars(begin, r.text.data() + r.text.size(), inode);
            if (error != std::errc{} || stop == begin) {
                return false;
            }
            r.at += static_cast<std::size_t>(stop - begin);
            entry.output_inode = inode;
            continue;
        }
        std::int64_t value = 0;
        if (!read_number(r, value)) {
            return false;
        }
        if (name == "traces") {
            entry.traces = value;
        } else if (name == "records") {
            entry.records = value;
        } else if (name == "output_offset") {
            entry.output_offset = value;
        } else if (name == "output_size") {
            entry.output_size = value;
            found |= has_sizes;
        } else if (name == "input_size") {
            entry.input_size = value;
        } else if (name == "input_mtime_ns") {
            entry.input_mtime_ns = value;
        } else if (name == "output_mtime_ns") {
            entry.output_mtime_ns = value;
        } else if (name == "recorded_ns") {
            entry.recorded_ns = value;
        }
    } while (take(r, ','));
    if (!take(r, '}')) {
        return false;
    }
    skip_blanks(r);
    constexpr unsigned whole = has_input | has_output | has_status | has_checksum | has_sizes;
    // A line of an output carries its digest.
    const bool digest_given = entry.has_checksum || entry.status != manifest_status::converted;
    return r.at == line.size() && (found & whole) == whole && digest_given;
}

std::vector<manifest_entry> read_manifest_text(std::string_view text, std::size_t* unreadable) {
    std::vector<manifest_entry> entries;
    std::size_t bad = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A line without its break was cut as it was written.
        const bool whole = end != std::string_view::npos;
        text.remove_prefix(whole ? end + 1 : text.size());
        // A line an editor ended the DOS way.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        manifest_entry entry;
        if (whole && read_manifest_line(line, entry)) {
            entries.push_back(std::move(entry));
            continue;
        }
        ++bad;
        // An earlier version added its next line right after a line cut
        // short: that line, whole at the end of this one, is taken.
        if (const std::size_t next = line.rfind("{\"input\":");
            whole && next != std::string_view::npos && next > 0 &&
            read_manifest_line(line.substr(next), entry)) {
            entries.push_back(std::move(entry));
        }
    }
    if (unreadable != nullptr) {
        *unreadable = bad;
    }
    return entries;
}

std::string manifest_file_name(int shard, int shards) {
    std::string name(manifest_prefix);
    if (shards > 1) {
        name += '.' + std::to_string(shard) + "-of-" + std::to_string(shards);
    }
    name += manifest_suffix;
    return name;
}

bool is_manifest_file_name(std::string_view name) {
    if (name.size() < manifest_prefix.size() + manifest_suffix.size() ||
        !name.starts_with(manifest_prefix) || !name.ends_with(manifest_suffix)) {
        return false;
    }
    std::string_view middle = name.substr(
        manifest_prefix.size(), name.size() - manifest_prefix.size() - manifest_suffix.size());
    if (middle.empty()) {
        return true;
    }
    // ".K-of-N"
    int shard = 0;
    int shards = 0;
    if (middle.front() != '.') {
        return false;
    }
    middle.remove_prefix(1);
    const auto [after_shard, e1] =
        std::from_chars(middle.data(), middle.data() + middle.size(), shard);
    const std::string_view rest(
        after_shard, static_cast<std::size_t>(middle.data() + middle.size() - after_shard));
    if (e1 != std::errc{} || !rest.starts_with("-of-")) {
        return false;
    }
    const char* count_begin = rest.data() + 4;
    const auto [after_count, e2] = std::from_chars(count_begin, rest.data() + rest.size(), shards);
    return e2 == std::errc{} && after_count == rest.data() + rest.size() && shard >= 1 &&
           shard <= shards;
}

bool is_run_folder_name(std::string_view name) {
    return name.size() == run_folder_prefix.size() + 6 && name.starts_with(run_folder_prefix);
}

}  // namespace tarnvik
