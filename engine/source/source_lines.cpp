// Loading a source into lines, and the scan position that walks them.
#include "engine/source/source_lines.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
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

// Splits source.text (already cut at a Ctrl-Z) into line spans and makes the normalised lines.
void SplitLines(SourceLines& source) {
  const std::string& text = source.text;
  source.spans.clear();
  source.maxLength = 0;
  source.crlf = false;
  const char* data = text.data();
  const std::size_t size = text.size();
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
    source.spans.emplace_back(start, end);
    if (hit == nullptr) break;
    start = lf + 1;
  }
  // Each line but the last loses at least its line end and gains one blank, so the text's size
  // and one is room enough: the lines are copied into place without growing the string. NUL
  // characters stay as they are: between tokens the scanner skips them like blanks, and inside
  // string literals and comments they are part of the text that must come out unchanged.
  std::string& normal = source.normal;
  normal.resize(size + 1);
  source.normalStarts.resize(source.spans.size() + 1);
  std::size_t at = 0;
  for (std::size_t i = 0; i < source.spans.size(); ++i) {
    const auto [begin, end] = source.spans[i];
    const std::size_t length = TrimEnd(std::string_view(data + begin, end - begin)).size();
    source.normalStarts[i] = at;
    std::memcpy(normal.data() + at, data + begin, length);
    at += length;
    normal[at++] = ' ';
  }
  source.normalStarts.back() = at;
  normal.resize(at);
}

}  // namespace

std::vector<std::string> SourceLines::Lines() const {
  std::vector<std::string> out;
  out.reserve(spans.size());
  for (std::int32_t i = 0; i < count(); ++i) out.emplace_back((*this)[i]);
  return out;
}

void LoadSourceText(std::string_view text, SourceLines& source) {
  if (const std::size_t z = text.find(kCtrlZ); z != std::string_view::npos) text = text.substr(0, z);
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

bool ScanPosition::FindLine(std::int32_t& index) const {
  const std::int32_t count = source == nullptr ? 0 : source->count();
  for (; index < count; ++index) {
    // A break line ends in "*)": most lines are turned away by their last character before the
    // appended blank.
    const std::string_view line = source->Normalised(index);
    const bool mayBreak = line.size() >= 2 && line[line.size() - 2] == ')';
    if (!mayBreak || !IsBreakLine(line)) return true;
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
