/*
 * Works out where cascaded windows stand and fits text into a given number of cells. Apart from
 * the cascade, the helpers count one wide character as one cell, so path bytes go through
 * DisplayText before FitTitle measures them, as the file window does for its title. Nothing here
 * keeps state or draws; callers pass sizes in and place the results themselves.
 */
#include "dosui/layout.h"

#include <algorithm>
#include <cstddef>

#include "runctl/cp437.h"

namespace pastel::dosui {

// Each window starts one cell further right and down than the one before, and all share the
// bottom-right corner, so the last is the smallest and decides whether the cascade fits. Three
// windows on 80 by 23 end with {2, 2, 78, 21}. No windows gives an empty list, not nullopt.
std::optional<std::vector<CellRect>> CascadeRects(int n, int width, int height) {
  if (n <= 0) return std::vector<CellRect>{};
  const int shift = n - 1;
  if (width - shift < kMinTileWidth || height - shift < kMinTileHeight) return std::nullopt;
  std::vector<CellRect> cells;
  for (int k = 0; k < n; ++k) cells.push_back({k, k, width - k, height - k});
  return cells;
}

// A carriage return ends a paragraph, so empty text or a trailing return still yields an empty
// line.
std::vector<std::wstring> WrapMessage(const std::wstring& text, int width) {
  std::vector<std::wstring> lines;
  if (width <= 0) return lines;
  const auto limit = static_cast<std::size_t>(width);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\r', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring paragraph = text.substr(start, end - start);
    // Fill lines word by word; a word that does not fit on an empty line is cut.
    std::wstring line;
    std::size_t pos = 0;
    bool emitted = false;
    while (pos < paragraph.size()) {
      const std::size_t blank = paragraph.find(L' ', pos);
      const std::size_t wordEnd = blank == std::wstring::npos ? paragraph.size() : blank;
      std::wstring word = paragraph.substr(pos, wordEnd - pos);
      pos = wordEnd == paragraph.size() ? wordEnd : wordEnd + 1;
      const std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (needed <= limit) {
        if (!line.empty()) line += L' ';
        line += word;
        continue;
      }
      if (!line.empty()) {
        lines.push_back(line);
        emitted = true;
        line.clear();
      }
      // With width 4, "abcdefghij" gives "abcd" and "efgh"; the rest, "ij", starts the line that
      // later words may join.
      while (word.size() > limit) {
        lines.push_back(word.substr(0, limit));
        emitted = true;
        word.erase(0, limit);
      }
      line = word;
    }
    // An empty paragraph keeps its blank line, but blanks trailing a full line add none.
    if (!line.empty() || !emitted) lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::wstring FitTitle(const std::wstring& title, int width) {
  if (width <= 0) return {};
  const auto limit = static_cast<std::size_t>(width);
  if (title.size() <= limit) return title;
  if (limit == 1) return L"\u2026";
  // The end is kept, since a path's file name stands there.
  return L"\u2026" + title.substr(title.size() - (limit - 1));
}

std::wstring FitLabel(const std::wstring& label, int width) {
  if (width <= 0) return {};
  const auto limit = static_cast<std::size_t>(width);
  if (label.size() <= limit) return label;
  return label.substr(0, limit - 1) + L"\u2026";
}

std::wstring MemoryText(unsigned long long freeBytes) {
  constexpr std::size_t kWidth = 9;
  std::wstring figure = std::to_wstring(freeBytes);
  // 1000000000 has ten digits and becomes "976562K".
  if (figure.size() > kWidth) figure = std::to_wstring(freeBytes / 1024) + L"K";
  if (figure.size() > kWidth) figure = std::to_wstring(freeBytes / (1024 * 1024)) + L"M";
  // The min keeps the unsigned subtraction from wrapping when even the M figure is too long.
  return std::wstring(kWidth - std::min(kWidth, figure.size()), L' ') + figure;
}

std::wstring DisplayText(const std::string& text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are not characters.
    if (valid && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                  (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      out += static_cast<wchar_t>(Cp437Char(lead));
      // Only one byte is skipped, so the next is tried as a lead byte itself.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += length;
  }
  return out;
}

}  // namespace pastel::dosui
