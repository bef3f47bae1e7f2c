// Loading a source into lines, and the scan position that walks them.
#include "engine/source/source_lines.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/source/word_table.h"
#include "runctl/interaction.h"

namespace pastel {

namespace {

constexpr char kCtrlZ = 26;

// The number of line feeds in data[0, size), eight bytes at a time: a byte of a word is a line
// feed exactly when it becomes zero by an exclusive or with the line feed; the zero bytes of a
// word are marked without a carry from one byte into the next, and the marks summed by a
// multiplication.
std::size_t CountLineFeeds(const char* data, std::size_t size) {
  constexpr std::uint64_t kLineFeeds = 0x0a0a0a0a0a0a0a0a;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    const std::uint64_t v = word ^ kLineFeeds;
    const std::uint64_t zeroMarks = ~(((v & kLow7) + kLow7) | v | kLow7) >> 7;
    count += static_cast<std::size_t>((zeroMarks * 0x0101010101010101) >> 56);
  }
  for (; i < size; ++i) count += data[i] == '\n' ? 1 : 0;
  return count;
}

// Adds the line text[begin, end) and makes its normalised form: the character after its text
// becomes the appended blank. That character is the line end, the spare blank after the text, or
// a trailing blank, and so no byte of any line as read changes; after other trailing whitespace
// (a TAB) the form is copied aside instead.
void AddLine(SourceLines& source, std::size_t begin, std::size_t end) {
  char* const data = source.text.data();
  const std::size_t kept = TrimEnd(std::string_view(data + begin, end - begin)).size();
  SourceLines::Line line{begin, end - begin, kept + 1};
  const std::size_t blankAt = begin + kept;
  if (blankAt == end || data[blankAt] == ' ') {
    data[blankAt] = ' ';
  } else {
    source.moved.emplace_back(static_cast<std::int32_t>(source.spans.size()), source.movedText.size());
    source.movedText.append(data + begin, kept);
    source.movedText.push_back(' ');
    line.normalLength |= SourceLines::kMoved;
  }
  source.spans.push_back(line);
}

// Splits source.text (already cut at a Ctrl-Z) into line spans and makes the normalised lines in
// place. NUL characters stay as they are: between tokens the scanner skips them like blanks, and
// inside string literals and comments they are part of the text that must come out unchanged.
void SplitLines(SourceLines& source) {
  std::string& text = source.text;
  const std::size_t size = text.size();
  text.push_back(' ');  // the last line's appended blank, when no line end follows it
  char* const data = text.data();
  source.spans.clear();
  source.moved.clear();
  source.movedText.clear();
  source.maxLength = 0;
  source.crlf = false;
  // Counted first, so that the table is made at its size in one allocation.
  source.spans.reserve(CountLineFeeds(data, size) + 1);
  std::size_t start = 0;
  while (start < size) {
    const void* hit = std::memchr(data + start, '\n', size - start);
    const std::size_t lf = hit == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::size_t end = lf;
    const bool hasCR = hit != nullptr && end > start && data[end - 1] == '\r';
    if (hasCR) --end;
    if (source.spans.empty()) source.crlf = hasCR;
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(end - start, INT32_MAX));
    if (length > source.maxLength) source.maxLength = length;
    AddLine(source, start, end);
    if (hit == nullptr) break;
    start = lf + 1;
  }
}

}  // namespace

std::string_view SourceLines::MovedLine(std::int32_t i) const {
  const auto at = std::lower_bound(moved.begin(), moved.end(), i,
                                   [](const std::pair<std::int32_t, std::size_t>& m, std::int32_t line) {
                                     return m.first < line;
                                   });
  const std::size_t length = spans[static_cast<std::size_t>(i)].normalLength & ~kMoved;
  return std::string_view(movedText).substr(at->second, length);
}

std::vector<std::string> SourceLines::Lines() const {
  std::vector<std::string> out;
  out.reserve(spans.size());
  for (std::int32_t i = 0; i < count(); ++i) out.emplace_back((*this)[i]);
  return out;
}

void LoadSourceText(std::string_view text, SourceLines& source) {
  if (const std::size_t z = text.find(kCtrlZ); z != std::string_view::npos) text = text.substr(0, z);
  source.text.reserve(text.size() + 1);  // and the spare blank
  source.text.assign(text);
  SplitLines(source);
}

int LoadSource(const std::string& path, SourceLines& source) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  // Read straight into the text, sized from the file; a file that grows meanwhile (or reports no
  // size) is read on in steps until its end.
  struct stat st {};
  const std::size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::string& text = source.text;
  text.resize(expected + 1);  // one byte over, so that the end of the file is seen in one read
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(text.size() + (1 << 16));
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // A read error after a successful open is not reported: the text read so far is kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  if (const std::size_t z = text.find(kCtrlZ); z != std::string::npos) text.resize(z);
  SplitLines(source);
  return 0;
}

std::string_view ScanPosition::LineText(std::int32_t index) const {
  if (source == nullptr || index < 0 || index >= source->count()) {
    interaction_.ProgressLine(index);
    return {};
  }
  return (*source)[index];
}

bool ScanPosition::IsBreakLine(std::string_view text) const {
  // Most lines fail on their first character that is not a blank or TAB: it must open "(*".
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
  if (first == text.size() || text[first] != '(') return false;
  const std::string_view t = Trim(text);
  if (t.size() < 5) return false;
  if (t.substr(0, 2) != "(*" || t.substr(t.size() - 2) != "*)") return false;
  for (std::size_t i = 2; i + 2 < t.size(); ++i) {
    if (t[i] != filler) return false;
  }
  return true;
}

bool ScanPosition::IsBreakLineAt(std::int32_t index) const {
  // A break line ends in "*)": most lines are turned away by their last character before the
  // appended blank.
  const std::string_view line = source->Normalised(index);
  return line.size() >= 2 && line[line.size() - 2] == ')' && IsBreakLine(line);
}

bool ScanPosition::FindLine(std::int32_t& index) const {
  const std::int32_t count = source == nullptr ? 0 : source->count();
  for (; index < count; ++index) {
    if (!IsBreakLineAt(index)) return true;
  }
  return false;
}

void ScanPosition::FetchLine(std::int32_t& index) {
  if (FindLine(index)) {
    currentLine = (*source)[index];
    return;
  }
  interaction_.ProgressLine(index);
  atEnd = true;
  currentLine = {};
}

void ScanPosition::LoadNormalised(std::int32_t& index) {
  if (FindLine(index)) {
    currentLine = source->Normalised(index);
    return;
  }
  interaction_.ProgressLine(index);
  atEnd = true;
  currentLine = " ";
}

void ScanPosition::NextLine() {
  atEnd = false;
  ++lineIndex;
  const std::int32_t count = source == nullptr ? 0 : source->count();
  if (lineIndex >= count) {
    interaction_.ProgressLine(lineIndex);
    atEnd = true;
    currentLine = {};
    return;
  }
  LoadNormalised(lineIndex);
  interaction_.ProgressLine(lineIndex);
  column = 1;
}

void ScanPosition::RestorePosition(std::int32_t line, std::int32_t col, std::int32_t depth) {
  lineIndex = line;
  column = col;
  parenDepth = depth;
  const std::int32_t count = source == nullptr ? 0 : source->count();
  if (lineIndex >= count || lineIndex < 0) {
    atEnd = true;
    return;
  }
  atEnd = false;
  LoadNormalised(lineIndex);
}

}  // namespace pastel
