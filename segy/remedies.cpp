#include "segy/remedies.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "segy/ssn_range.hpp"

namespace tarnvik {

namespace {

// The most options a remedy adds: each refusal is answered by one or two,
// and a file may need several answered in turn.
constexpr int options_most = 5;

struct search_node {
    command_choices choices;
    const segy_scan* scan = nullptr;
    int added = 0;
};

// Whether a reading keeps the traces, which an option may then choose:
// every header in line, but one at the very end read with no samples
// (bytes after the traces, which the run skips). A reading that takes
// samples for headers converts nonsense, or loses traces.
bool keeps_the_traces(const trace_walk& walk) {
    return walk.odd_headers == 0 || (walk.odd_headers == 1 && walk.odd_written == 0 &&
                                     walk.last_odd_trace == walk.whole_traces);
}

// The choices one option more makes of `from`, for what kept the command
// line from converting (`verdict`): each a way out of it.
std::vector<search_node> next_steps(const search_node& from, const command_verdict& verdict,
                                    const segy_scan* other_order) {
    std::vector<search_node> steps;
    const auto step = [&](auto change) {
        search_node next = from;
        ++next.added;
        change(next.choices);
        steps.push_back(next);
    };
    const answer_choices& given = from.choices.answers;
    const suggested_answers answers = command_line_answers(*from.scan, given);
    switch (verdict.kind) {
        case verdict_kind::converts:
            break;
        case verdict_kind::trailing_bytes:
            step([](command_choices& c) { c.ignore_trailing_bytes = true; });
            break;
        case verdict_kind::ssns_past_word: {
            // A first SSN from which every record's fits, in place of the
            // one given or suggested.
            const ssn_span span = ssn_span_of(answers);
            bool fits = false;
            for (const std::int32_t first : {1, ssn_least}) {
                if (first + span.records - 1 <= ssn_most) {
                    fits = true;
                    step([first](command_choices& c) {
                        c.answers.ssn_from_field_records = false;
                        c.answers.ssn_given = true;
                        c.answers.ssn = first;
                    });
                    break;
                }
            }
            // More records than the word has SSNs for: records of the
            // fewest traces that leave no more than 32767 of them, whose
            // SSNs then fit counted up from 1.
            const std::int64_t channels = (answers.traces_converted + ssn_most - 1) / ssn_most;
            if (!fits && channels >= 1 && channels <= record_traces_most) {
                step([channels, &answers](command_choices& c) {
                    c.answers.channels_given = true;
                    c.answers.channels = static_cast<std::int32_t>(channels);
                    if (c.answers.ssn_from_field_records) {
                        c.answers.ssn_from_field_records = false;
                        c.answers.ssn_given = true;
                        c.answers.ssn = answers.ssn;
                    }
                });
            }
            break;
        }
        case verdict_kind::refused:
            switch (verdict.why) {
                case refusal::sample_counts_in_doubt:
                case refusal::trace_too_long:
                    for (const bool own : {false, true}) {
                        if ((!given.force_given || given.force != own) &&
                            keeps_the_traces(own ? from.scan->by_own : from.scan->by_reel)) {
                            step([own](command_choices& c) {
                                c.answers.force_given = true;
                                c.answers.force = own;
                            });
                        }
                    }
                    break;
                case refusal::distances_past_word_int16:
                case refusal::distances_past_word_int32:
                case refusal::distances_past_word_ibm:
                    step([](command_choices& c) { c.answers.limit_distances = true; });
                    [[fallthrough]];
                case refusal::distances_in_doubt: {
                    // int, ibm, none: the readings --distances gives.
                    const int now = !given.distances_given   ? -1
                                    : !given.distances_valid ? 0
                                    : given.distances_ibm    ? 2
                                                             : 1;
                    for (const int form : {1, 2, 0}) {
                        if (form != now) {
                            step([form](command_choices& c) {
                                c.answers.distances_given = true;
                                c.answers.distances_valid = form != 0;
                                c.answers.distances_ibm = form == 2;
                            });
                        }
                    }
                    break;
                }
                case refusal::delay_scalar_unassigned:
                case refusal::unwritable_delay:
                    for (const bool apply : {true, false}) {
                        // Applied already, where the delays cannot be
                        // written so.
                        const bool now = given.delay_scalar_given
                                             ? given.apply_delay_scalar
                                             : verdict.why == refusal::unwritable_delay;
                        if ((given.delay_scalar_given ||
                             verdict.why == refusal::unwritable_delay) &&
                            apply == now) {
                            continue;
                        }
                        step([apply](command_choices& c) {
                            c.answers.delay_scalar_given = true;
                            c.answers.apply_delay_scalar = apply;
                        });
                    }
                    break;
                case refusal::field_record_too_long: {
                    // Records of a fixed number of traces, the reel's where
                    // it fits the word; their SSNs then count up.
                    const std::int32_t reel = from.scan->own.traces_per_record;
                    const std::int32_t channels =
                        reel >= 1 && reel <= record_traces_most ? reel : record_traces_most;
                    step([channels, &answers](command_choices& c) {
                        c.answers.channels_given = true;
                        c.answers.channels = channels;
                        if (c.answers.ssn_from_field_records) {
                            c.answers.ssn_from_field_records = false;
                            c.answers.ssn_given = true;
                            c.answers.ssn = answers.ssn;
                        }
                    });
                    break;
                }
                case refusal::byte_order_contradicted:
                    if (other_order != nullptr && !from.choices.order_given) {
                        search_node next = from;
                        ++next.added;
                        next.scan = other_order;
                        next.choices.order_given = true;
                        next.choices.order = other_order->order;
                        steps.push_back(next);
                    }
                    break;
                default:
                    break;  // nothing an option changes
            }
            break;
    }
    return steps;
}

// The options `set` gives beyond `given`, as the command line takes them,
// in one order: an option `given` has is named where `set` gives it
// another value, in its place.
std::vector<std::string> added_options(const command_choices& given, const command_choices& set) {
    std::vector<std::string> options;
    const answer_choices& g = given.answers;
    const answer_choices& s = set.answers;
    if (s.channels_given && (!g.channels_given || s.channels != g.channels)) {
        options.push_back("--channels " + std::to_string(s.channels));
    }
    if (s.distances_given && (!g.distances_given || s.distances_valid != g.distances_valid ||
                              s.distances_ibm != g.distances_ibm)) {
        options.emplace_back(!s.distances_valid ? "--distances none"
                             : s.distances_ibm  ? "--distances ibm"
                                                : "--distances int");
    }
    if (s.limit_distances && !g.limit_distances) {
        options.emplace_back("--limit-distances");
    }
    if (s.delay_scalar_given &&
        (!g.delay_scalar_given || s.apply_delay_scalar != g.apply_delay_scalar)) {
        options.emplace_back(s.apply_delay_scalar ? "--delay-scalar apply"
                                                  : "--delay-scalar ignore");
    }
    if (s.force_given && (!g.force_given || s.force != g.force)) {
        options.emplace_back(s.force ? "--trace-sample-counts" : "--reel-sample-count");
    }
    if (s.ssn_given && (!g.ssn_given || s.ssn != g.ssn)) {
        options.push_back("--ssn " + std::to_string(s.ssn));
    }
    if (s.ssn_from_field_records && !g.ssn_from_field_records) {
        options.emplace_back("--ssn field-records");
    }
    if (set.order_given && (!given.order_given || set.order != given.order)) {
        options.emplace_back(set.order == byte_order::big_endian ? "--byte-order big"
                                                                 : "--byte-order little");
    }
    if (set.ignore_trailing_bytes && !given.ignore_trailing_bytes) {
        options.emplace_back("--ignore-trailing-bytes");
    }
    return options;
}

// Whether every option of `smaller` is among those of `larger`.
bool widens(const std::vector<std::string>& larger, const std::vector<std::string>& smaller) {
    return std::ranges::all_of(smaller, [&](const std::string& option) {
        return std::ranges::find(larger, option) != larger.end();
    });
}

}  // namespace

command_verdict judge_command(const segy_scan& scan, const command_choices& choices) {
    const suggested_answers answers = command_line_answers(scan, choices.answers);
    if (answers.refused != refusal::none) {
        return {verdict_kind::refused, answers.refused};
    }
    if (!ssns_fit(ssn_span_of(answers))) {
        return {verdict_kind::ssns_past_word, refusal::none};
    }
    // Bytes after the last whole trace: a piece, padding, or a last trace
    // cut short, which the run leaves out only when told to.
    const trace_walk& walk = walk_of(scan, answers);
    if ((walk.stops || walk.fragment > 0) && !choices.ignore_trailing_bytes) {
        return {verdict_kind::trailing_bytes, refusal::none};
    }
    return {verdict_kind::converts, refusal::none};
}

remedies find_remedies(const segy_scan& scan, const command_choices& given,
                       const segy_scan* other_order) {
    remedies found;
    std::vector<std::vector<std::string>> found_options;
    // Breadth first: every way of one option more before any of two.
    std::vector<search_node> queue{{given, &scan, 0}};
    for (std::size_t next = 0; next < queue.size() && found.count < remedies_most; ++next) {
        const search_node node = queue[next];
        const command_verdict verdict = judge_command(*node.scan, node.choices);
        if (verdict.kind == verdict_kind::converts) {
            if (node.added == 0) {
                continue;  // nothing to remedy
            }
            std::vector<std::string> options = added_options(given, node.choices);
            if (std::ranges::none_of(found_options, [&](const std::vector<std::string>& before) {
                    return widens(options, before);
                })) {
                found.sets[found.count++] = node.choices;
                found_options.push_back(std::move(options));
            }
            continue;
        }
        if (node.added >= options_most) {
            continue;
        }
        for (const search_node& step : next_steps(node, verdict, other_order)) {
            queue.push_back(step);
        }
    }
    return found;
}

void describe_remedies(const command_choices& given, const remedies& found, std::span<char> text) {
    if (text.empty()) {
        return;
    }
    std::string said = "; ";
    if (found.count == 0) {
        said += "no option converts it";
    }
    for (std::size_t i = 0; i < found.count; ++i) {
        if (i > 0) {
            said += i + 1 == found.count ? " or " : ", ";
        }
        const std::vector<std::string> options = added_options(given, found.sets[i]);
        for (std::size_t k = 0; k < options.size(); ++k) {
            said += (k == 0 ? "" : " ") + options[k];
        }
    }
    if (found.count > 0) {
        said += " converts it";
    }
    const std::size_t length = std::min(said.size(), text.size() - 1);
    std::copy_n(said.begin(), length, text.begin());
    text[length] = '\0';
}

void describe_command_refusal(const segy_scan& scan, const command_choices& given,
                              const segy_scan* other_order, std::span<char> text) {
    if (text.empty()) {
        return;
    }
    text[0] = '\0';
    const command_verdict verdict = judge_command(scan, given);
    const suggested_answers answers = command_line_answers(scan, given.answers);
    if (verdict.kind == verdict_kind::refused) {
        describe_refusal(scan, walk_of(scan, answers), verdict.why, text);
    } else if (verdict.kind == verdict_kind::ssns_past_word) {
        describe_ssns_past_word(ssn_span_of(answers), text);
    } else {
        return;
    }
    const std::size_t used = std::char_traits<char>::length(text.data());
    describe_remedies(given, find_remedies(scan, given, other_order), text.subspan(used));
}

}  // namespace tarnvik
