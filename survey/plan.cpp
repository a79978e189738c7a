/*
 * Plans a survey run without touching any file. Output paths come from input file names, repeated
 * outputs are caught, and a K/N shard is read and applied. Manifest lines are checked for an input
 * already done or a refusal already written.
 */
#include "survey/plan.hpp"

#include <charconv>
#include <map>

namespace tarnvik {

std::string output_name_for(std::string_view input, std::string_view dir,
                            std::string_view extension) {
    const std::size_t slash = input.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
    // The last extension; a name that is all extension (".sgy") keeps it.
    const std::size_t dot = name.find_last_of('.');
    // dot > 0 keeps a leading dot, so ".sgy" stays whole, while "x." loses only its trailing dot.
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    std::string output(dir);
    // An empty dir adds no slash, leaving the bare name.
    if (!output.empty() && output.back() != '/') {
        output += '/';
    }
    output += name;
    output += extension;
    return output;
}

name_clash find_name_clash(const std::vector<std::string>& outputs) {
    std::map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The views point into outputs, which outlives the map. The first repeated name ends the
        // scan, so {a,b,c,b,a} reports 1 and 3.
        const auto [at, inserted] = seen.emplace(outputs[i], i);
        if (!inserted) {
            return {true, at->second, i};
        }
    }
    return {};
}

bool parse_shard(std::string_view text, shard& into) {
    int index = 0;
    int count = 0;
    const char* end = text.data() + text.size();
    const auto [slash, e1] = std::from_chars(text.data(), end, index);
    // from_chars takes no plus sign or blank, so "+2/4" and "2 /4" fail here.
    if (e1 != std::errc{} || slash == text.data() || slash == end || *slash != '/') {
        return false;
    }
    const auto [stop, e2] = std::from_chars(slash + 1, end, count);
    // Requiring index >= 1 and index <= count also rules out count 0, so in_shard never divides by
    // zero for a parsed shard.
    if (e2 != std::errc{} || stop == slash + 1 || stop != end || index < 1 || index > count) {
        return false;
    }
    into = {index, count};
    return true;
}

bool in_shard(std::size_t position, const shard& s) {
    const auto count = static_cast<std::size_t>(s.count);
    // Shard 4/4 takes 4, 8 and 12: 4 % 4 and 8 % 4 both equal 4 % 4, which is 0.
    return position % count == static_cast<std::size_t>(s.index) % count;
}

bool done_before(const manifest_entry* made, std::string_view input_path, std::string_view input,
                 const file_state& input_now, std::string_view options,
                 const file_state& output_now) {
    // The null test comes first so nothing after it dereferences made; options count only when
    // options_known is set.
    return made != nullptr && made_by(*made, output_now) && about_input(*made, input_path, input) &&
           input_unchanged(*made, input_now) && made->options_known && made->options == options;
}

bool refusal_recorded(const manifest_entry* current, std::string_view input_path,
                      std::string_view input, const file_state& input_now, std::string_view options,
                      std::string_view reason) {
    return current != nullptr && current->status == manifest_status::refused &&
           about_input(*current, input_path, input) && input_unchanged(*current, input_now) &&
           current->options_known && current->options == options && current->reason == reason;
}

}  // namespace tarnvik
