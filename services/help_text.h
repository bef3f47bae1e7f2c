// Help texts of the command-line programs, wrapped to fit a terminal of 80 columns.
#pragma once

#include <cstddef>
#include <string>

namespace pastel {

constexpr std::size_t kHelpWidth = 80;

// Breaks every line longer than width at its last blank that fits. The lines a long line is
// broken into start under its text: under the description of an option line ("  --name ARG   text",
// the description column being where a run of two or more blanks ends), else at the line's own
// indentation. A word longer than the room it has is left whole.
std::string WrapHelp(const std::string& text, std::size_t width = kHelpWidth);

}  // namespace pastel
