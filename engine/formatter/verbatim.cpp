// Verbatim copying: inline and asm constructs, a skipped interface part and marked regions are
// written from the source lines instead of being reformatted.
#include <algorithm>
#include <climits>

#include "engine/engine.h"

namespace pastel {

using namespace tk;

namespace {

// 1-based column of the first character that is not a blank (a TAB counts as a character).
std::int32_t FirstTextColumn(std::string_view line) {
  const std::size_t p = line.find_first_not_of(' ');
  return p == std::string_view::npos ? INT_MAX : static_cast<std::int32_t>(p + 1);
}

// Characters [from, to) of a line given by 1-based columns, clamped to the line.
std::string_view Columns(std::string_view line, std::int32_t from, std::int32_t to) {
  const auto size = static_cast<std::int32_t>(line.size());
  from = std::clamp(from, 1, size + 1);
  to = std::clamp(to, from, size + 1);
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from));
}

// Whether a comment is open at the end of a line, as a compiler reads it: a region copied line by
// line must not end inside a comment, or the text after it would be formatted as code.
enum class OpenComment { None, Brace, ParenStar };

OpenComment CommentStateAfter(std::string_view line, OpenComment state) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    switch (state) {
      case OpenComment::Brace:
        if (c == '}') state = OpenComment::None;
        break;
      case OpenComment::ParenStar:
        if (c == '*' && next == ')') {
          state = OpenComment::None;
          ++i;
        }
        break;
      case OpenComment::None:
        if (c == '\'') {
          const std::size_t close = line.find('\'', i + 1);
          if (close == std::string_view::npos) return state;  // the literal runs to the line end
          i = close;
        } else if (c == '{') {
          state = OpenComment::Brace;
        } else if (c == '(' && next == '*') {
          // The star is not passed: the scanner looks for the close from the opener's star on,
          // so "(*)" is a whole comment, and the region must read it as the scanner does.
          state = OpenComment::ParenStar;
        } else if (c == '/' && next == '/') {
          return state;
        }
        break;
    }
  }
  return state;
}

}  // namespace

void Formatter::CopyVerbatim(const Token& first, const Token& last) {
  LineWriter& w = e_.writer;
  ScanPosition& pos = e_.pos;
  const std::int16_t savedWidth = w.widthOverride;
  w.widthOverride = static_cast<std::int16_t>(255 - e_.settings.leftm);

  if (first.line == last.line) {
    w.AppendText(Columns(pos.LineText(first.line), first.col, last.col), Unknown);
    w.widthOverride = savedWidth;
    return;
  }

  std::int32_t m = INT_MAX;
  for (std::int32_t i = first.line; i <= last.line; ++i) {
    const std::string_view t = pos.LineText(i);
    if (!IsBlankText(t)) m = std::min(m, FirstTextColumn(t));
  }
  if (m == INT_MAX) m = 1;

  // The stored lines are copied as they are, break lines too (only the lines that are formatted
  // pass over them), so a line that reads as a break line is written at once like any other.
  const bool savedHold = w.holdBreakShapedLines;
  w.holdBreakShapedLines = false;
  for (std::int32_t i = first.line; i <= last.line && !Aborted(); ++i) {
    std::string_view t = pos.LineText(i);
    const bool isFirst = i == first.line;
    const bool isLast = i == last.line;
    std::string blank;
    if (IsBlankText(t)) {
      blank.assign(static_cast<std::size_t>(m) + 1, ' ');
      t = blank;
    }
    w.trimPieces = false;
    if (isFirst) {
      w.AppendText(Columns(t, first.col, INT_MAX), Unknown);
    } else if (isLast) {
      w.AppendText(Columns(t, m, last.col), Unknown);
    } else {
      w.AppendText(Columns(t, m, INT_MAX), Unknown);
    }
    if (!isLast) EndLine();
  }
  w.holdBreakShapedLines = savedHold;
  w.widthOverride = savedWidth;
}

// The current token is the last one skipped: the text from first to it is copied on a line of
// its own and scanning resumes behind it, with the token after it current.
//
// A copy that found no last token (a comment never closed, a missing end) takes the rest of the
// file: it ends with the last source line, and the run writes nothing after it, since whatever
// came after would be copied with the text on the next run and grow the file on every pass.
void Formatter::CopySkippedText(const Token& first) {
  Scanner& sc = e_.scanner;
  Token last = sc.CurrentToken;
  const Token after = sc.LookaheadToken;
  const bool toFileEnd = last.kind == EndFile && e_.pos.source != nullptr && e_.pos.source->count() > 0;
  if (toFileEnd) {
    last.line = e_.pos.source->count() - 1;
    last.col = INT_MAX;
  }
  EndLine();
  CopyVerbatim(first, last);
  if (toFileEnd) {
    EndLine();
    e_.writer.closed = true;
  }
  e_.pos.RestorePosition(after.line, after.col, e_.pos.parenDepth);
  sc.Advance();
}

bool Formatter::InlineBlock() {
  Scanner& sc = e_.scanner;
  Token first = sc.CurrentToken;
  first.col -= 6;
  do {
    sc.Advance();
  } while (Current() != RParen && !AtEnd());
  const bool spansLines = sc.CurrentToken.line != first.line;
  CopySkippedText(first);
  if (Current() == Semicolon) Step();
  return spansLines;
}

void Formatter::AsmBlock() {
  Scanner& sc = e_.scanner;
  Token first = sc.CurrentToken;
  first.col -= 3;
  TokenKind previous = Asm;
  sc.assemblerText = true;
  do {
    previous = Current();
    sc.Advance();
    // "@End" is a label in the assembler text, not the end of the block.
  } while (!(Current() == End && previous != At) && !AtEnd());
  sc.assemblerText = false;
  // The token after the end was scanned as assembler text; when that made a difference it is
  // read again as Pascal.
  if (!Aborted() && sc.LookaheadToken.kind == Unknown) sc.RescanLookahead();
  CopySkippedText(first);
  if (Current() == Semicolon) Step();
  // Comments between the end and an else stay on the end's line, as after any other token. The
  // look ahead stops at a marked region, whose text need not read as Pascal.
  const auto marker = [this](const Token& t) { return IsVerbatimStart(t); };
  if (IsComment(Current()) && !IsVerbatimStart(sc.CurrentToken) && sc.PeekKindUntil(marker) == Else) {
    do {
      e_.emitter.EmitToken();
      sc.Advance();
    } while (IsComment(Current()) && !IsVerbatimStart(sc.CurrentToken) && !Aborted());
  }
  EndLine();
}

void Formatter::InterfaceSkip() {
  Scanner& sc = e_.scanner;
  Token first = sc.CurrentToken;
  first.col -= 4;
  while (sc.LookaheadToken.kind != Implementation && sc.LookaheadToken.kind != EndFile && !AtEnd()) {
    sc.Advance();
  }
  CopySkippedText(first);
  EndLine();
  BlankLine(Implementation, BlankPosition::Before);
}

void Formatter::VerbatimRegion() {
  Scanner& sc = e_.scanner;
  ScanPosition& pos = e_.pos;
  LineWriter& w = e_.writer;
  const Token marker = sc.CurrentToken;

  // The marker is written like any comment; text after it on its line stays on that line.
  if (!sc.emitted && !Aborted()) {
    sc.emitted = true;
    if (marker.comment) e_.emitter.WriteComment(*marker.comment);
  }
  const std::string_view rest = Columns(pos.LineText(marker.line), marker.col, INT_MAX);
  if (!Aborted() && !IsBlankText(rest)) w.AppendText(rest, Unknown);
  OpenComment open = CommentStateAfter(rest, OpenComment::None);
  EndLine();

  const std::int16_t savedLeft = e_.settings.leftm;
  e_.settings.leftm = 0;
  sc.RestorePosition(marker);
  const std::int32_t count = pos.source == nullptr ? 0 : pos.source->count();
  std::int32_t i = marker.line + 1;
  bool ended = false;  // the end marker has been copied
  while (i < count && !Aborted()) {
    // Inside a comment a line shaped like a break line is comment text, copied like the others
    // and written at once (it cannot read back as a break line there).
    const bool inComment = open != OpenComment::None;
    if (inComment) {
      pos.currentLine = pos.LineText(i);
    } else {
      pos.FetchLine(i);
    }
    if (pos.atEnd) {
      i = count;
      break;
    }
    ++i;
    w.AppendText(pos.currentLine, Unknown);
    w.trimPieces = false;
    const bool savedHold = w.holdBreakShapedLines;
    if (inComment) w.holdBreakShapedLines = false;
    w.FlushLine(0);
    w.holdBreakShapedLines = savedHold;
    open = CommentStateAfter(pos.currentLine, open);
    if (!ended) ended = SameTextEq(Trim(pos.currentLine), e_.settings.verbatimend);
    // After the end marker, lines are copied on only while a comment the region opened is open.
    if (ended && open == OpenComment::None) break;
  }
  // A region that is still open (no end marker, or a comment it opened never closed) has copied
  // the rest of the file, and nothing may follow it (see CopySkippedText).
  if (!(ended && open == OpenComment::None) && i >= count) w.closed = true;
  // A region that ended outside a comment leaves the scanner in code, where break lines are
  // passed over as everywhere else: one right after the end marker is not read as a comment.
  if (ended && open == OpenComment::None) {
    pos.RestoreLineInCode(i, pos.parenDepth);
  } else {
    pos.RestorePosition(i, 1, pos.parenDepth);
  }
  e_.settings.leftm = savedLeft;

  // The lookahead scanned before the region is replaced by the first token after it.
  if (Aborted()) return;
  sc.CurrentToken.comment.reset();
  do {
    sc.ScanToken();
  } while (sc.LookaheadToken.kind == NewLine);
  sc.Advance();
}

}  // namespace pastel
