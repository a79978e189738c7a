/*
 * Converts VARN traces into SEG-Y revision 2.0. Facts come first: note_for_segy must see every
 * output header in trace order and end_for_segy runs once after the last, building varn_facts
 * about sample counts, records, SSNs, field record runs and distances; plan_segy turns those facts
 * into binary header values. read_back predicts from facts and plan whether the converter, reading
 * the SEG-Y back, makes the same VARN records, SSNs, data types and distances, and which options
 * would make it so. The write functions fill fixed-size spans from the plan and each header.
 */
#include "varn/to_segy.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "samples/sample_conversion.hpp"
#include "segy/suggestions.hpp"
#include "varn/distance.hpp"

namespace tarnvik {

namespace {

// The VARN words that go back to a SEG-Y field, or that the converter
// makes again (the data type's words, the marker, the record's words).
constexpr std::array<int, 19> words_written = {0,  1,  2,  5,  7,  11, 13, 14, 15, 16,
                                               18, 34, 54, 57, 58, 59, 87, 91, 92};

// Writes the low 16 bits of value, most significant byte first; -1 becomes FF FF.
void put16(std::uint8_t* at, std::int64_t value) {
    const auto word = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(word >> 8);
    at[1] = static_cast<std::uint8_t>(word);
}

// The same for 32 bits, for SEG-Y's big-endian four-byte fields.
void put32(std::uint8_t* at, std::int64_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    at[0] = static_cast<std::uint8_t>(word >> 24);
    at[1] = static_cast<std::uint8_t>(word >> 16);
    at[2] = static_cast<std::uint8_t>(word >> 8);
    at[3] = static_cast<std::uint8_t>(word);
}

// A word read as the signed number it holds.
std::int32_t signed_word(std::uint16_t word) {
    // Sign-extends: 0xFFFF gives -1, so negative VARN words stay negative in four-byte SEG-Y
    // fields.
    return static_cast<std::int16_t>(word);
}

// Closes the record begun last, where another begins after it.
void close_record(varn_facts& facts) {
    // Adds the finished record's length to the range of closed record sizes.
    widen(facts.record_traces, facts.open_traces);
    // records has not yet been counted up for the new record here, so 1 means the record being
    // closed is the first.
    if (facts.records == 1) {
        facts.first_record_traces = facts.open_traces;
    }
}

// The converter's choice of records, as it makes it of a file whose field
// records hold `runs` runs: every one but the last of `low` to `high`
// traces, the last of `last`, the first of `first`; the reel giving `reel`
// traces per record. Records of their own sizes (one per field record),
// or of `channels` traces.
struct records_read {
    bool own_sizes = false;
    std::int64_t channels = 0;
};

records_read records_the_converter_reads(std::int64_t runs, std::int64_t low, std::int64_t high,
                                         std::int64_t last, std::int64_t first, std::int64_t reel) {
    // All ended runs share one size and the last run is no longer: runs 24, 24, 10 agree with low
    // = high = 24.
    const bool agree = runs >= 2 && low == high && last <= low;
    const bool unequal = runs >= 2 && !agree;
    const std::int64_t common = agree ? low : 0;
    // With one run nothing has ended, so the last run stands for the first.
    const std::int64_t first_run = runs == 1 ? last : first;
    std::int64_t channels = reel;
    // Without a reel count the converter takes the first field record's trace count, or 1 where
    // that is 0.
    if (reel < 1) {
        channels = first_run > 0 ? first_run : 1;
    } else if (common > 0 && (runs > 2 || last == common) && common != reel) {
        // A common run size the reel count misses replaces it where more than two runs or a full
        // last run confirm it; runs 24, 24 with reel 48 give 24.
        channels = common;
    }
    // Records split where the ended runs differ from the chosen count or the last run exceeds it;
    // runs 24, 24, 10 with count 24 don't split, while runs 24, 30 read as own sizes through
    // unequal.
    const bool split = runs >= 2 && (low != channels || last > channels);
    return {unequal || split, channels};
}

}  // namespace

void note_for_segy(varn_facts& facts, const output_trace_header& header) {
    const std::int32_t count = signed_word(header.sample_count);
    const std::int32_t channels = header.channel_count;
    const std::int32_t ssn = signed_word(header.ssn);
    const std::int32_t field_record = signed_word(header.field_record_number);
    // The first trace's values become the reference that the one_* and channel flags compare every
    // later trace with.
    ++facts.traces;
    if (facts.traces == 1) {
        facts.first_sample_count = count;
        facts.first_interval = header.sample_interval;
        facts.first_data_type = header.data_type_code;
        facts.first_channels = channels;
        facts.first_field_record = field_record;
    }
    facts.one_sample_count = facts.one_sample_count && count == facts.first_sample_count;
    facts.one_data_type = facts.one_data_type && header.data_type_code == facts.first_data_type;
    facts.channels_one_count = facts.channels_one_count && channels == facts.first_channels;
    // Traces of 0 samples are counted so read_back can report them as dropped on reading.
    facts.empty_traces += count == 0 ? 1 : 0;

    // A record begins at the first trace, after a flagged one, or at a
    // trace of another SSN, which cuts the one before short.
    const bool begins = facts.records == 0 || facts.open_flagged || ssn != facts.open_ssn;
    if (begins) {
        if (facts.records > 0) {
            close_record(facts);
            // Between consecutive records: ssns_count_up needs the SSN one above the previous
            // record's, records_follow_field_records a changed field record, channels_own_sizes a
            // closed record that ended on a flagged trace.
            facts.ssns_count_up = facts.ssns_count_up && ssn == facts.open_ssn + 1;
            facts.records_follow_field_records =
                facts.records_follow_field_records && field_record != facts.open_field_record;
            facts.channels_own_sizes = facts.channels_own_sizes && facts.open_flagged;
        } else {
            // The first record's SSN is what read_back compares with the SSN the converter would
            // count from.
            facts.first_ssn = ssn;
        }
        ++facts.records;
        facts.open_traces = 0;
        facts.open_channels = channels;
        facts.open_ssn = ssn;
        facts.open_field_record = field_record;
        facts.open_flagged = false;
        widen(facts.ssns, ssn);
        // Checked at each record's first trace only.
        facts.ssns_are_field_records = facts.ssns_are_field_records && ssn == field_record;
    } else {
        // Within a record every trace must keep the record's field record number and channel count
        // for the one-per-field-record reading to hold.
        facts.records_follow_field_records =
            facts.records_follow_field_records && field_record == facts.open_field_record;
        facts.channels_own_sizes = facts.channels_own_sizes && channels == facts.open_channels;
    }
    ++facts.open_traces;
    if (header.end_of_record_flag == 1) {
        facts.open_flagged = true;
        // A flag must fall where the record holds exactly as many traces as the channel count
        // says, e.g. 24 channels flagged at the 24th trace.
        facts.channels_own_sizes = facts.channels_own_sizes && facts.open_traces == channels;
    }

    // The field records as the converter reads them: runs of one number
    // over the traces it converts.
    if (count != 0 && (facts.field_record_runs == 0 || field_record != facts.run_field_record)) {
        // A run ends where a trace with samples brings another field record number; empty traces
        // neither start nor lengthen runs.
        if (facts.field_record_runs > 0) {
            widen(facts.ended_runs, facts.run_traces);
            // The first ended run is kept apart; records_the_converter_reads uses its size when
            // there is no reel count.
            if (facts.field_record_runs == 1) {
                facts.first_run_traces = facts.run_traces;
            }
        }
        ++facts.field_record_runs;
        facts.run_field_record = field_record;
        facts.run_traces = 0;
    }
    facts.run_traces += count != 0 ? 1 : 0;

    const std::int32_t distance = signed_word(header.source_receiver_distance);
    // write_trace_header leaves the distance 0 where the multiplier is 0, so only nonzero words
    // are counted as lost.
    if (header.distance_multiplier == 0) {
        facts.distances_without_multiplier += distance != 0 ? 1 : 0;
    } else {
        // Whole only if every scaled word divides by its multiplier: 2500 over 10 is 250, 6999
        // over 10000 is not.
        facts.distances_whole = facts.distances_whole && distance % header.distance_multiplier == 0;
        // Compares the middle that write_trace_header would write, (|d| + 0.5) over the
        // multiplier: word 5 with multiplier 10000 gives 0.00055.
        facts.distances_below_a_thousandth +=
            distance != 0 &&
                    (std::abs(distance) + 0.5) / header.distance_multiplier < least_ibm_distance
                ? 1
                : 0;
    }

    // The struct read as 120 words in declaration order; the first nonzero word outside
    // words_written marks the trace, counted once through the break.
    const auto words = std::bit_cast<std::array<std::uint16_t, 120>>(header);
    for (int word = 0; word < 120; ++word) {
        if (words[static_cast<std::size_t>(word)] != 0 &&
            std::find(words_written.begin(), words_written.end(), word) == words_written.end()) {
            // first_other_word comes from the first trace found with such a word.
            if (facts.traces_with_other_words++ == 0) {
                facts.first_other_word = word;
            }
            break;
        }
    }
}

void end_for_segy(varn_facts& facts) {
    // With a single record close_record never ran, so its length is the open count; this needs
    // every note_for_segy call done.
    if (facts.records == 1 && facts.first_record_traces == 0) {
        facts.first_record_traces = facts.open_traces;
    }
    // The last record is held to the rule applied to earlier ones when the next began: it must end
    // on a flagged trace.
    facts.channels_own_sizes = facts.channels_own_sizes && facts.open_flagged;
}

// Maps VARN data types 0, 1, 2 to SEG-Y sorting codes 1, 2, 4; any other, such as 4, gives -1,
// which put16 writes as FF FF.
std::int32_t sorting_code_of_data_type(std::int32_t data_type) {
    switch (data_type) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return -1;
    }
}

segy_plan plan_segy(const varn_facts& facts, std::int32_t format) {
    segy_plan plan;
    plan.format = format;
    // A negative first sample count gives 0.
    plan.samples_per_trace = std::max(facts.first_sample_count, 0);
    plan.sample_interval = facts.first_interval;
    plan.fixed_length = facts.one_sample_count;
    plan.sorting_code = sorting_code_of_data_type(facts.first_data_type);
    // Integers only where every scaled distance was whole; otherwise IBM floats keep the
    // fractions.
    plan.distances_ibm = !facts.distances_whole;
    // The reel's traces per record: the records' one channel count; for
    // records of their own sizes, the first's, unless two records of which
    // the last is shorter would read as records of the first's size: the
    // last's then makes the converter keep them apart.
    plan.traces_per_record = facts.first_channels;
    // E.g. records of 24 then 10: a reel count of 24 makes runs 24, 10 read as 24-trace records,
    // while 10 makes the first run differ from the count, so records_the_converter_reads splits
    // them one per field record.
    if (!facts.channels_one_count && facts.channels_own_sizes && facts.records == 2 &&
        facts.open_traces < facts.first_record_traces) {
        plan.traces_per_record = static_cast<std::int32_t>(facts.open_traces);
    }
    return plan;
}

// Maps a character through the table indexed from the blank; any byte outside blank to tilde gets
// the single code 0x6F.
std::uint8_t ebcdic_of(char c) {
    // Code page 037 of the printable ASCII characters, from the blank.
    static constexpr std::array<std::uint8_t, 95> printable = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60,
        0x4B, 0x61, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E,
        0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
        0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
        0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85,
        0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0xA2,
        0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1};
    const auto code = static_cast<unsigned char>(c);
    return code >= 0x20 && code < 0x7F ? printable[code - 0x20u] : 0x6F;
}

void write_textual_header(const varn_facts& facts, const segy_plan& plan, const std::string& name,
                          std::span<std::uint8_t, segy_text_size> text) {
    // 40 cards of 80 columns; cards 12 to 38 stay blank.
    std::array<std::string, 40> lines;
    lines[0] = "CONVERTED FROM VARN BY TARNVIK";
    lines[1] = "FROM " + name;
    lines[2] = std::to_string(facts.traces) + " TRACES, " +
               (plan.fixed_length ? std::to_string(plan.samples_per_trace) : "EACH ITS OWN") +
               " SAMPLES PER TRACE, SAMPLE INTERVAL " + std::to_string(plan.sample_interval) +
               " MICROSECONDS";
    lines[3] = "SEG-Y REVISION 2.0, BIG-ENDIAN, FORMAT " + std::to_string(plan.format) + ": " +
               (plan.format == segy_format_ibm ? "IBM FLOATS, ROUNDED TO THE NEAREST"
                                               : "IEEE FLOATS, EVERY VALUE KEPT");
    lines[4] = "TRACE HEADER BYTES FROM VARN WORDS:";
    lines[5] = "9-12 FIELD RECORD NUMBER (WORD 5), 13-16 TRACE IN FIELD RECORD (7)";
    lines[6] = "17-20 SSN (91), 21-24 CDP (11), 25-28 TRACE IN CDP (13)";
    lines[7] = "29-30 TRACE ID (14), 31-32 VERTICAL SUMS (15), 33-34 HORIZONTAL STACKS (16)";
    lines[8] = std::string("37-40 SOURCE-RECEIVER DISTANCE, WORD 18 OVER WORD 34, AS ") +
               (plan.distances_ibm ? "IBM FLOATS" : "INTEGERS");
    lines[9] = "109-110 DELAY MS (54), SCALAR 1; 115-116 SAMPLES (57); 117-118 INTERVAL (58)";
    lines[10] = "A RECORD (END OF RECORD, WORD 87) ENDS WHERE THE FIELD RECORD NUMBER CHANGES";
    lines[38] = "SEG-Y_REV2.0";
    lines[39] = "END TEXTUAL HEADER";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "C 1 " to "C40 ": the card's number, two columns wide.
        const std::string number = std::to_string(i + 1);
        // Card 1 gets "C 1 ", card 40 gets "C40 "; text past 80 columns is cut and shorter cards
        // are padded with blanks before conversion.
        const std::string prefix = (number.size() == 1 ? "C " : "C") + number + " ";
        const std::string whole = (prefix + lines[i]).substr(0, 80);
        for (std::size_t k = 0; k < 80; ++k) {
            text[80 * i + k] = ebcdic_of(k < whole.size() ? whole[k] : ' ');
        }
    }
}

void write_reel_header(const segy_plan& plan, std::span<std::uint8_t, segy_binary_size> reel) {
    // Every field not set below stays zero.
    std::fill(reel.begin(), reel.end(), std::uint8_t{0});
    // Offsets within the binary header: SEG-Y byte 3201 is byte 0.
    const auto at = [&](std::size_t segy_byte) { return reel.data() + (segy_byte - 3201); };
    put32(at(3201), 1);  // job
    put32(at(3205), 1);  // line
    put32(at(3209), 1);  // reel
    // put16 keeps only the low 16 bits of each plan value.
    put16(at(3213), plan.traces_per_record);
    put16(at(3217), plan.sample_interval);
    // Interval and sample count are written twice, to the reel fields and the original field
    // recording fields.
    put16(at(3219), plan.sample_interval);
    put16(at(3221), plan.samples_per_trace);
    put16(at(3223), plan.samples_per_trace);
    put16(at(3225), plan.format);
    put16(at(3229), plan.sorting_code);
    put32(at(3297), 0x01020304);  // the byte order constant
    at(3501)[0] = 2;              // revision 2.0
    at(3501)[1] = 0;
    // Fixed length trace flag: 1 only where every trace has the first's sample count.
    put16(at(3503), plan.fixed_length ? 1 : 0);
}

void write_trace_header(const output_trace_header& header, const segy_plan& plan,
                        std::int64_t number, std::span<std::uint8_t, trace_header_size> out) {
    // Zeroed first, so any field not written below, and the distance where the multiplier is 0,
    // reads as 0.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::uint8_t* bytes = out.data();
    // The same running number goes to the trace sequence numbers within line (bytes 1-4) and
    // within reel (bytes 5-8).
    put32(bytes + 0, number);
    put32(bytes + 4, number);
    put32(bytes + field_record_number_offset, signed_word(header.field_record_number));
    put32(bytes + field_trace_number_offset, signed_word(header.field_trace_number));
    // SSN at bytes 17-20, as the textual header lists.
    put32(bytes + 16, signed_word(header.ssn));
    put32(bytes + cdp_number_offset, signed_word(header.cdp_number));
    put32(bytes + cdp_trace_number_offset, signed_word(header.cdp_trace_number));
    put16(bytes + trace_id_code_offset, header.trace_type);
    put16(bytes + vertical_sum_offset, header.vertical_sum_count);
    put16(bytes + horizontal_stack_offset, header.horizontal_stack_count);
    if (header.distance_multiplier != 0) {
        // E.g. word 6999 over 10000: the middle 0.69995 times 10000 is 6999.5, which truncates
        // back to 6999; word 32000 over 1 has middle 32000.5, clamped to 32000.
        const std::int32_t scaled = signed_word(header.source_receiver_distance);
        if (plan.distances_ibm) {
            // The middle of the distances that the converter scales to
            // these words, as it truncates: read back, the same words.
            const double middle = (scaled + (scaled < 0   ? -0.5
                                             : scaled > 0 ? 0.5
                                                          : 0.0)) /
                                  static_cast<double>(header.distance_multiplier);
            // Within the most a distance is read as, which the middle of
            // the most (32000 over 1) passes.
            const auto distance =
                static_cast<float>(std::clamp<double>(middle, -distance_limit, distance_limit));
            ibm_writing how = ibm_writing::exact;
            put32(bytes + distance_offset,
                  ieee_to_ibm_bits(std::bit_cast<std::uint32_t>(distance), how));
        } else {
            // Exact, since integers are planned only where every word divides by its multiplier:
            // 2500 over 10 writes 250.
            put32(bytes + distance_offset, scaled / header.distance_multiplier);
        }
    }
    put16(bytes + delay_time_offset, header.delay_time);
    put16(bytes + trace_sample_count_offset, header.sample_count);
    put16(bytes + trace_interval_offset, header.sample_interval);
    // Time scalar 1, as the textual header card states.
    put16(bytes + time_scalar_offset, 1);
}

void write_samples(std::span<const std::uint8_t> in, std::int32_t format,
                   std::span<std::uint8_t> out, ibm_tally& tally) {
    // Four bytes per sample; a trailing partial sample is ignored, and out is written for count
    // samples.
    const std::size_t count = in.size() / 4;
    const auto big_endian = [](std::uint32_t word) {
        return std::endian::native == std::endian::big ? word : __builtin_bswap32(word);
    };
    const auto little_endian = [](std::uint32_t word) {
        return std::endian::native == std::endian::little ? word : __builtin_bswap32(word);
    };
    // Formats other than these two write nothing and leave out unchanged.
    if (format != segy_format_ieee && format != segy_format_ibm) {
        return;
    }
    if (format == segy_format_ieee) {
        // The same bits, the most significant byte first: the reading of
        // big-endian IEEE singles, whose bytes turn the other way alike,
        // with the vector unit's loop.
        convert_samples({format_ieee_float32, byte_order::big_endian}, count, in, out);
        return;
    }
    // The first pass converts, counting rounded samples and, together, infinities and NaNs; input
    // words are read as little-endian IEEE and each IBM word is written most significant byte
    // first.
    std::int64_t rounded = 0;
    std::int64_t other = 0;  // infinities and NaNs, counted apart below
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, in.data() + 4 * i, 4);
        ibm_writing how = ibm_writing::exact;
        const std::uint32_t ibm = big_endian(ieee_to_ibm_bits(little_endian(bits), how));
        rounded += how == ibm_writing::rounded ? 1 : 0;
        other += how == ibm_writing::infinite || how == ibm_writing::not_a_number ? 1 : 0;
        std::memcpy(out.data() + 4 * i, &ibm, 4);
    }
    // The tally adds across calls; it is not reset here.
    tally.rounded += rounded;
    // Rare: told apart where there are any.
    for (std::size_t i = 0; other > 0 && i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, in.data() + 4 * i, 4);
        ibm_writing how = ibm_writing::exact;
        ieee_to_ibm_bits(little_endian(bits), how);
        tally.infinite += how == ibm_writing::infinite ? 1 : 0;
        tally.not_a_number += how == ibm_writing::not_a_number ? 1 : 0;
    }
}

reading_back read_back(const varn_facts& facts, const segy_plan& plan) {
    reading_back back;
    std::string options;
    std::string why;
    // Each difference adds its reason to why and, where one exists, the option that would remove
    // it.
    const auto differs = [&](const std::string& what, const std::string& option) {
        why += (why.empty() ? "" : "; ") + what;
        if (!option.empty()) {
            options += (options.empty() ? "" : " ") + option;
        }
    };
    // Cleared by any difference that no option fixes; then no options are returned at all.
    bool remedied = true;
    // The data type: from the trace sorting code, which has none for 4.
    const std::int32_t data_type = facts.first_data_type;
    if (!facts.one_data_type) {
        differs("its traces have several data type codes (word 0)", "");
        remedied = false;
    } else if (data_type != 0 && data_type != 1 && data_type != 2) {
        differs("its data type code " + std::to_string(data_type) + " has no trace sorting code",
                "--data-type " + std::to_string(data_type));
    }
    if (plan.distances_ibm && facts.distances_below_a_thousandth > 0) {
        differs(
            "its distances below 0.001, as IBM floats, are read as such only with "
            "--distances ibm",
            "--distances ibm");
    }
    if (facts.empty_traces > 0) {
        differs("its " + std::to_string(facts.empty_traces) +
                    " trace(s) of 0 samples are skipped when it is read",
                "");
        remedied = false;
    }
    // The records, as the converter reads the field records written.
    const std::int64_t runs = facts.field_record_runs;
    const integer_range& run_sizes = facts.ended_runs;
    const std::int64_t last_run = facts.run_traces;
    // Without an ended run the last run stands for both bounds of the ended sizes.
    const records_read read = records_the_converter_reads(
        runs, run_sizes.any ? run_sizes.low : last_run, run_sizes.any ? run_sizes.high : last_run,
        last_run, runs == 1 ? last_run : facts.first_run_traces, plan.traces_per_record);
    const integer_range& sizes = facts.record_traces;
    const std::int64_t last = facts.open_traces;
    const std::int64_t fixed = facts.first_channels;
    // Fixed-size records: one channel count, every closed record of that size, the last no longer,
    // and flagged exactly when full, e.g. 24, 24, 10 with only the 10 unflagged.
    const bool varn_fixed = facts.channels_one_count && (!sizes.any || sizes.low == fixed) &&
                            (!sizes.any || sizes.high == fixed) && last <= fixed &&
                            facts.open_flagged == (last == fixed);
    const bool varn_own = facts.channels_own_sizes && facts.records_follow_field_records;
    // The records match where both sides read fixed records of the same count, both read one per
    // field record, or VARN's records fit both readings and the converter reads the fixed count.
    const bool same_records = (varn_fixed && !read.own_sizes && read.channels == fixed) ||
                              (varn_own && read.own_sizes) ||
                              (varn_own && varn_fixed && !read.own_sizes && read.channels == fixed);
    bool records_own_asked = false;
    std::int64_t records_read_back = facts.records;
    if (!same_records) {
        if (varn_fixed) {
            differs("its records of " + std::to_string(fixed) +
                        " traces are not those its field record numbers (word 5) make",
                    "--channels " + std::to_string(fixed));
        } else if (varn_own && facts.ssns_are_field_records) {
            // Left to the SSN check below, whose first case then gives --ssn field-records.
            records_own_asked = true;
        } else {
            differs("its records are neither of one size nor those of its field record numbers",
                    "");
            remedied = false;
        }
    } else if (!read.own_sizes && read.channels > 0) {
        // Rounded up over the traces kept: 50 traces, none empty, 24 per record read back as 3
        // records.
        records_read_back = (facts.traces - facts.empty_traces + read.channels - 1) / read.channels;
    }
    // The SSNs: counted up from the first field record number where the
    // last fits the word, else from 1.
    const std::int64_t first = facts.first_field_record;
    // E.g. first field record 100 and 3 records give 100 where 102 fits ssn_most, else 1.
    const std::int64_t counted_from =
        first > 0 && first + records_read_back - 1 <= ssn_most ? first : 1;
    // A records_own_asked case always differs here, so its option comes from the first branch
    // below.
    const bool same_ssns =
        !records_own_asked && facts.ssns_count_up && facts.first_ssn == counted_from;
    if (!same_ssns) {
        if (facts.ssns_are_field_records && facts.records_follow_field_records &&
            facts.channels_own_sizes) {
            differs("its SSNs (word 91) are its field record numbers", "--ssn field-records");
        } else if (facts.ssns_count_up && !records_own_asked) {
            differs("its SSNs (word 91) count up from " + std::to_string(facts.first_ssn) +
                        ", not from " + std::to_string(counted_from),
                    "--ssn " + std::to_string(facts.first_ssn));
        } else {
            differs("its SSNs (word 91) neither count up nor are its field record numbers", "");
            remedied = false;
        }
    }
    back.same = why.empty();
    back.why = why;
    // Options only where every difference has one.
    back.options = remedied ? options : "";
    return back;
}

}  // namespace tarnvik
