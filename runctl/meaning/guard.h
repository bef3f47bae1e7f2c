// The meaning guard: a reformatted text replaces its source only when the two read as the same
// program. Used by the batch before each replacement, by the command line's --write, and by the
// Replace Original File command of both interfaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runctl/commands.h"

namespace pastel {

struct Settings;

// The 1-based line of original at which formatted reads differently, or nothing when the two
// read as the same program or the check cannot decide (see MeaningResult::undecided). Letter
// case of words is no difference. filler is the break-line filler of the preferences in force.
std::optional<int> MeaningDifference(std::string_view original, std::string_view formatted, char filler);
// The same for a formatted text held in pieces, one after the other.
std::optional<int> MeaningDifference(std::string_view original, const std::vector<std::string>& formatted,
                                     char filler);

// A stretch of the original, [from, to), checked on its own against the piece of the formatted
// text made from it (StretchReadsTheSame).
struct CheckedStretch {
  std::size_t from = 0;
  std::size_t to = 0;
  bool same = false;
};
// The same for a formatted text in pieces whose stretches were checked as the pieces were made
// (checks[i] for formatted[i]): where the checks prove that the texts read the same, nothing more
// is read; otherwise the whole texts are compared.
std::optional<int> MeaningDifference(std::string_view original, const std::vector<std::string>& formatted,
                                     const std::vector<CheckedStretch>& checks, char filler);

// The guard of the interface commands. It is called with two paths, the source and its scratch
// copy, reads both files and compares them with the filler of settings at the time of the call
// (settings is kept by reference: pass the engine's record in force). When a file cannot be read
// it lets the replacement go ahead, whose own steps then report the failure.
MeaningGuard MakeMeaningGuard(const Settings& settings);

// "<path> -- not replaced: the reformatted text reads differently at line <line>".
std::string NotReplacedMessage(const std::string& path, int line);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace pastel
