// The module's final end: when anything but comments and blank lines follows its '.', the rest of
// the file is text the compiler never reads, and it is copied as it stands, never scanned.
#include <algorithm>

#include "engine/engine.h"

namespace pastel {

using namespace tk;

namespace {

// A place in the source: line index and 0-based index in the line's normalised text.
struct SourcePoint {
  std::int32_t line = 0;
  std::size_t index = 0;
};

// Moves at to the first character, from at on, that is no blank, line end, comment or break
// line, as the scanner reads the lines; false when only such text is left.
bool FindText(const SourceLines& source, const ScanPosition& pos, SourcePoint& at) {
  enum class Inside { Code, Brace, ParenStar };
  Inside inside = Inside::Code;
  for (std::int32_t line = at.line; line < source.count(); ++line) {
    // Scanning passes over break lines whole, outside comments only.
    if (line != at.line && inside == Inside::Code && pos.IsBreakLine(source.Normalised(line))) continue;
    const std::string_view t = source.Normalised(line);
    for (std::size_t i = line == at.line ? at.index : 0; i < t.size(); ++i) {
      const char c = t[i];
      const char next = i + 1 < t.size() ? t[i + 1] : '\0';
      switch (inside) {
        case Inside::Brace:
          if (c == '}') inside = Inside::Code;
          break;
        case Inside::ParenStar:
          // The search for the closing "*)" starts at the '(' itself: "(*)" is a whole comment.
          if (c == '*' && next == ')') {
            inside = Inside::Code;
            ++i;
          }
          break;
        case Inside::Code:
          if (c == ' ' || c == '\t' || c == '\0') break;
          if (c == '{') {
            inside = Inside::Brace;
          } else if (c == '(' && next == '*') {
            inside = Inside::ParenStar;
          } else if (c == '/' && next == '/') {
            i = t.size();
          } else {
            at = {line, i};
            return true;
          }
          break;
      }
    }
  }
  return false;
}

}  // namespace

bool Formatter::EndsMainBlock() const {
  if (blockDepth == 0) return true;
  for (std::int32_t i = blockDepth - 1; i >= 0; --i) {
    const TokenKind k = BlockStack[static_cast<std::size_t>(i)];
    if (k == Begin || k == Case || k == Record || k == Object) return i == 0 && k == Begin;
  }
  return false;
}

bool Formatter::CopyModuleTail() {
  const SourceLines* source = e_.pos.source;
  Scanner& sc = e_.scanner;
  if (source == nullptr || Aborted() || Current() != End) return false;

  // The '.' after the end (past comments), then text after it.
  SourcePoint dot{sc.CurrentToken.line, static_cast<std::size_t>(std::max(1, sc.CurrentToken.col) - 1)};
  if (!FindText(*source, e_.pos, dot)) return false;
  const std::string_view dotLine = source->Normalised(dot.line);
  const char afterDot = dot.index + 1 < dotLine.size() ? dotLine[dot.index + 1] : '\0';
  if (dotLine[dot.index] != '.' || afterDot == '.' || afterDot == ')') return false;
  SourcePoint after{dot.line, dot.index + 1};
  if (!FindText(*source, e_.pos, after)) return false;

  // The end and any comments before the '.' are written as usual; the '.' is never made current,
  // since that would scan the token after it.
  for (;;) {
    e_.emitter.EmitToken();
    if (Aborted()) return true;
    if (sc.LookaheadToken.kind == Period || !IsComment(sc.LookaheadToken.kind)) break;
    sc.Advance();
  }
  LineWriter& w = e_.writer;
  w.AppendText(e_.words[Period], Period);

  // The rest of the '.' line joins the end line; every later line follows as it stands.
  const auto lineEnd = [&](std::int32_t i) {
    const std::string_view end = source->LineEndAfter(i);
    return end.empty() ? std::string_view(w.lineEnd) : end;
  };
  const std::string_view asRead = source->AsRead(dot.line);
  w.FlushLineJoined(0, asRead.substr(std::min(dot.index + 1, asRead.size())), lineEnd(dot.line));
  for (std::int32_t i = dot.line + 1; i < source->count() && !Aborted(); ++i) {
    w.WriteLineAsIs(source->AsRead(i), lineEnd(i));
  }
  w.closed = true;

  // The run goes on at the end of the file.
  e_.pos.RestorePosition(source->count(), 1, e_.pos.parenDepth);
  sc.ScanToken();
  sc.Advance();
  return true;
}

}  // namespace pastel
