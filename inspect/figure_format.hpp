// The file formats a figure is written in, chosen by the name's extension.
#pragma once

namespace tarnvik {

enum class figure_format { png, svg, pdf };

// The format a file name asks for by its extension (.png, .svg or .pdf, in
// either case); false for any other name.
bool figure_format_of(const char* name, figure_format& format);

}  // namespace tarnvik
