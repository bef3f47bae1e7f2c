// Wrapping of help texts.
#include "services/help_text.h"

namespace pastel {

namespace {

// The column where the wrapped parts of line go.
std::size_t HangingIndent(const std::string& line, std::size_t width) {
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) return 0;
  if (lead > 0) {
    const std::size_t gap = line.find("  ", lead);
    if (gap != std::string::npos) {
      const std::size_t text = line.find_first_not_of(' ', gap);
      // A description column that leaves too little room is not kept.
      if (text != std::string::npos && text + 20 <= width) return text;
    }
  }
  return lead + 20 <= width ? lead : 0;
}

void WrapLine(const std::string& line, std::size_t width, std::string& out) {
  if (line.size() <= width) {
    out += line;
    return;
  }
  const std::size_t indent = HangingIndent(line, width);
  std::string rest = line;
  bool first = true;
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    // No blank after the indentation that fits: the word runs over.
    if (cut == std::string::npos || cut <= (first ? line.find_first_not_of(' ') : indent)) {
      cut = rest.find(' ', width);
      if (cut == std::string::npos) break;
    }
    out += rest.substr(0, rest.find_last_not_of(' ', cut) + 1) + "\n";
    const std::size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? std::string() : std::string(indent, ' ') + rest.substr(next);
    first = false;
  }
  out += rest;
}

}  // namespace

std::string WrapHelp(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    WrapLine(text.substr(at, end - at), width, out);
    if (ended) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace pastel
