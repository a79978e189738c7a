// What a survey run sets out to do, decided before anything is converted:
// the output each input becomes in the folder form, the inputs of one
// shard, and which inputs an earlier run has already done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.hpp"
#include "manifest/output_lines.hpp"

namespace tarnvik {

// DIR/NAME.varn, where NAME is the input's file name without its last
// extension ("line7.sgy" and "a/line7.segy" both give "line7"); with
// another extension (".sgy", where the survey writes SEG-Y), that one.
std::string output_name_for(std::string_view input, std::string_view dir,
                            std::string_view extension = ".varn");

// Two inputs that would become the same output: their positions in the
// list, counted from 0. `found` is false when every output is its own.
struct name_clash {
    bool found = false;
    std::size_t first = 0;
    std::size_t second = 0;
};
name_clash find_name_clash(const std::vector<std::string>& outputs);

// Shard K of N takes the inputs whose position in the list (counted from
// 1) is K modulo N, so that N processes given the same list share it
// without overlap. The whole list is shard 1 of 1.
struct shard {
    int index = 1;
    int count = 1;
};
// Reads "K/N" with 1 <= K <= N; false for anything else.
[[nodiscard]] bool parse_shard(std::string_view text, shard& into);
bool in_shard(std::size_t position, const shard& s);

// Whether an input is done: `made`, the line that made the file now under
// the output's name, says it was converted from this input, unchanged
// since, with the same options (`options`), into that very file.
bool done_before(const manifest_entry* made, std::string_view input_path, std::string_view input,
                 const file_state& input_now, std::string_view options,
                 const file_state& output_now);

// Whether the current line about an output already records this refusal:
// of this input, unchanged since, with the same options, for `reason`.
bool refusal_recorded(const manifest_entry* current, std::string_view input_path,
                      std::string_view input, const file_state& input_now, std::string_view options,
                      std::string_view reason);

}  // namespace tarnvik
