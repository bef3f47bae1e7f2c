// Loading a source into lines, and the scan position that walks them.
#include "engine/source/source_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/source/word_table.h"
#include "runctl/interaction.h"

namespace pastel {

namespace {

constexpr char kCtrlZ = 26;

void AddLine(SourceLines& source, std::string_view line) {
  const auto length = static_cast<std::int32_t>(line.size());
  if (length > source.maxLength) source.maxLength = length;
  if (line.empty()) {
    source.lines.emplace_back(" ");
  } else {
    source.lines.emplace_back(line);
  }
}

}  // namespace

void LoadSourceText(std::string_view text, SourceLines& source) {
  source.lines.clear();
  source.maxLength = 0;
  source.crlf = false;
  if (const std::size_t z = text.find(kCtrlZ); z != std::string_view::npos) text = text.substr(0, z);

  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = (lf == std::string_view::npos) ? text.size() : lf;
    std::size_t textEnd = end;
    const bool hasCR = lf != std::string_view::npos && end > start && text[end - 1] == '\r';
    if (hasCR) --textEnd;
    if (first) {
      source.crlf = hasCR;
      first = false;
    }
    AddLine(source, text.substr(start, textEnd - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

int LoadSource(const std::string& path, SourceLines& source) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return errno != 0 ? errno : EIO;
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  // A read error after a successful open is not reported: the text read so far is kept.
  std::fclose(f);
  LoadSourceText(bytes, source);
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
  const std::string_view t = Trim(text);
  if (t.size() < 5) return false;
  if (t.substr(0, 2) != "(*" || t.substr(t.size() - 2) != "*)") return false;
  for (std::size_t i = 2; i + 2 < t.size(); ++i) {
    if (t[i] != filler) return false;
  }
  return true;
}

void ScanPosition::FetchLine(std::int32_t& index) {
  const std::int32_t count = source == nullptr ? 0 : source->count();
  while (index < count) {
    const std::string& line = (*source)[index];
    if (!IsBreakLine(line)) {
      currentLine.assign(line);
      return;
    }
    ++index;
  }
  interaction_.ProgressLine(index);
  atEnd = true;
  currentLine.clear();
}

void ScanPosition::NormaliseLine() {
  for (char& c : currentLine) {
    if (c == '\0') c = ' ';
  }
  std::size_t n = currentLine.size();
  while (n > 0 && IsTrimChar(currentLine[n - 1])) --n;
  currentLine.resize(n);
  currentLine.push_back(' ');
}

void ScanPosition::NextLine() {
  atEnd = false;
  ++lineIndex;
  const std::int32_t count = source == nullptr ? 0 : source->count();
  if (lineIndex >= count) {
    interaction_.ProgressLine(lineIndex);
    atEnd = true;
    currentLine.clear();
    return;
  }
  FetchLine(lineIndex);
  NormaliseLine();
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
  FetchLine(lineIndex);
  NormaliseLine();
}

}  // namespace pastel
