// Formatting a part of a file: the whole file is formatted, and only the changes that touch the
// lines asked for are applied, so that a selection is formatted as it stands in its file.
#pragma once

#include <string>
#include <vector>

namespace pastel {

// Lines first to last of a text, counted from 1, both included.
struct LineRange {
  int first = 1;
  int last = 1;
};

// Reads "A-B" (A <= B) or "A", the numbers from 1 up; "" or why the text is not a range.
std::string ParseLineRange(const std::string& text, LineRange& range);

// The original with those changes of formatted applied that touch one of the ranges, every
// other line as it was. A change is the smallest run of lines that the formatter rewrote as a
// whole: lines joined or split go together, lines re-indented one by one go one by one (the
// texts are matched by their characters other than blanks, letter case ignored, break lines
// of that filler left out). A change that replaces lines touches a range when one of its
// original lines lies in it; lines that are only inserted (blank lines, a break line) go with
// the line after them (at the end of the text: the last line).
std::string ApplyChangesInLines(const std::string& original, const std::string& formatted,
                                const std::vector<LineRange>& ranges, char filler);

}  // namespace pastel
