// The changes of a formatted text that touch some lines, applied to the original.
#include "runctl/line_ranges.h"

#include <algorithm>
#include <cstddef>
#include <dtl/dtl.hpp>
#include <string_view>

namespace pastel {

namespace {

// The lines of text, each with its line end.
std::vector<std::string> LinesWithEnds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Folded(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Original lines [origBegin, origEnd), rewritten as [newBegin, newEnd).
struct Change {
  std::size_t origBegin = 0;
  std::size_t origEnd = 0;
  std::size_t newBegin = 0;
  std::size_t newEnd = 0;
};

// A break line as the formatter writes and drops them: "(*", the filler, "*)".
bool IsBreakLine(const std::string& line, char filler) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const std::size_t last = line.find_last_not_of(" \t\r\n");
  const std::string_view text(line.data() + first, last - first + 1);
  if (text.size() < 5 || text.substr(0, 2) != "(*" || text.substr(text.size() - 2) != "*)") return false;
  return text.substr(2, text.size() - 4).find_first_not_of(filler) == std::string_view::npos;
}

// The characters other than blanks of the lines that are no break lines, letter case folded,
// and the line of each.
void Characters(const std::vector<std::string>& lines, char filler, std::string& chars,
                std::vector<std::size_t>& lineOf) {
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (IsBreakLine(lines[line], filler)) continue;
    for (const char c : lines[line]) {
      if (IsBlank(c)) continue;
      chars.push_back(Folded(c));
      lineOf.push_back(line);
    }
  }
}

// The smallest runs of lines whose characters stay within them: a run ends where no character
// of the one text lies on the other side of it in the other. Lines without characters go with
// the run after them.
std::vector<Change> Runs(const std::vector<std::string>& before, const std::vector<std::string>& after,
                         char filler) {
  std::string a;
  std::string b;
  std::vector<std::size_t> lineOfA;
  std::vector<std::size_t> lineOfB;
  Characters(before, filler, a, lineOfA);
  Characters(after, filler, b, lineOfB);
  // The characters both texts share, in order: each ties an original line to a new one. The
  // formatter adds and drops nothing but blanks and break lines, so that the two are the same
  // characters; should they not be, their longest common sequence ties them.
  std::vector<std::pair<std::size_t, std::size_t>> ties;
  if (a == b) {
    for (std::size_t k = 0; k < a.size(); ++k) ties.emplace_back(lineOfA[k], lineOfB[k]);
  } else if (!a.empty() && !b.empty()) {
    dtl::Diff<char, std::string> diff(a, b);
    diff.onHuge();
    diff.compose();
    std::size_t i = 0;
    std::size_t j = 0;
    for (const auto& [c, info] : diff.getSes().getSequence()) {
      if (info.type == dtl::SES_COMMON) {
        ties.emplace_back(lineOfA[i++], lineOfB[j++]);
      } else if (info.type == dtl::SES_DELETE) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  std::vector<Change> runs;
  Change run;
  std::size_t lastOrig = 0;
  std::size_t lastNew = 0;
  for (std::size_t k = 0; k < ties.size(); ++k) {
    if (k > 0 && ties[k].first > lastOrig && ties[k].second > lastNew) {
      run.origEnd = lastOrig + 1;
      run.newEnd = lastNew + 1;
      runs.push_back(run);
      run = Change{lastOrig + 1, 0, lastNew + 1, 0};
    }
    lastOrig = std::max(lastOrig, ties[k].first);
    lastNew = std::max(lastNew, ties[k].second);
  }
  run.origEnd = before.size();
  run.newEnd = after.size();
  runs.push_back(run);
  return runs;
}

bool Touches(const Change& change, std::size_t lineCount, const std::vector<LineRange>& ranges) {
  // Lines counted from 1: the original lines replaced, or the line after an insertion.
  std::size_t first = change.origBegin + 1;
  std::size_t last = change.origEnd;
  if (change.origEnd == change.origBegin) {
    first = std::max<std::size_t>(std::min(first, lineCount), 1);
    last = first;
  }
  return std::any_of(ranges.begin(), ranges.end(), [&](const LineRange& range) {
    return first <= static_cast<std::size_t>(range.last) && static_cast<std::size_t>(range.first) <= last;
  });
}

}  // namespace

std::string ParseLineRange(const std::string& text, LineRange& range) {
  const auto number = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    value = std::stoi(std::string(digits));
    return value >= 1;
  };
  const std::size_t dash = text.find('-');
  const std::string_view all(text);
  const bool ok = dash == std::string::npos
                      ? number(all, range.first) && number(all, range.last)
                      : number(all.substr(0, dash), range.first) && number(all.substr(dash + 1), range.last);
  if (!ok || range.first > range.last) {
    return "expected lines A-B (whole numbers from 1 up, A not above B), not \"" + text + "\"";
  }
  return "";
}

std::string ApplyChangesInLines(const std::string& original, const std::string& formatted,
                                const std::vector<LineRange>& ranges, char filler) {
  const std::vector<std::string> before = LinesWithEnds(original);
  const std::vector<std::string> after = LinesWithEnds(formatted);
  std::string result;
  result.reserve(original.size() + original.size() / 4);
  for (const Change& run : Runs(before, after, filler)) {
    const bool same = run.origEnd - run.origBegin == run.newEnd - run.newBegin &&
                      std::equal(before.begin() + static_cast<std::ptrdiff_t>(run.origBegin),
                                 before.begin() + static_cast<std::ptrdiff_t>(run.origEnd),
                                 after.begin() + static_cast<std::ptrdiff_t>(run.newBegin));
    if (!same && Touches(run, before.size(), ranges)) {
      for (std::size_t k = run.newBegin; k < run.newEnd; ++k) result += after[k];
    } else {
      for (std::size_t k = run.origBegin; k < run.origEnd; ++k) result += before[k];
    }
  }
  return result;
}

}  // namespace pastel
