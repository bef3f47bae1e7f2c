// The output line writer: collects one logical line with its token marks and writes it indented,
// wrapped into continuation lines where it is too long. The only code that writes output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source/word_table.h"
#include "services/abort.h"

namespace pastel {

class Engine;
class OutputSink;

class LineWriter {
 public:
  explicit LineWriter(Engine& engine);

  // Adds text as one token (flushing first if the buffer would exceed its capacity).
  void AppendText(std::string_view text, TokenKind kind) {
    if (abort_.IsAborted()) return;
    const std::size_t end = lineBuffer.size() + text.size();
    // The usual token: it fits, its start has room, and it sets no wrap point.
    if (end + 1 <= kCapacity && startCount_ < starts_.size() && !SetsWrapPoint(kind)) {
      starts_[startCount_++] = lineBuffer.size();
      lineBuffer.append(text);
      return;
    }
    AppendAnyText(text, kind);
  }
  // Adds one blank as a token of its own.
  void AppendSpace() { AppendText(" ", tk::Unknown); }
  // Writes lineBuffer at the level (negative counts as 0), wrapping it, then clears it.
  // An empty buffer writes nothing; that is most calls (a line end right after a line end).
  void FlushLine(int level) {
    if (!lineBuffer.empty()) FlushText(level);
  }
  // Extra columns of continuation lines at the level.
  int ContinuationIndent(int level) const;
  // Writes one output line: its margin (leftm blanks and count blanks), text and lineEnd, handed
  // to the sink at once. False once a write failed (the abort state tells).
  bool WriteMargin(int count, std::string_view text);
  std::string MakeBreakLine(int length) const;
  // A break line at the outermost level when breakline is on.
  void WriteBreakLine();
  void ClearLine();
  // Writes lineBuffer at the level like FlushLine, with rest joined to its last line exactly as
  // it stands and that line ended by restLineEnd (no blank line after a wrap).
  void FlushLineJoined(int level, std::string_view rest, std::string_view restLineEnd);
  // Writes text and its line end as they are, bypassing lineBuffer.
  bool WriteLineAsIs(std::string_view text, std::string_view end);

  // Capacity of lineBuffer before AppendText flushes by itself (at least 2047 characters; a
  // longer single text is held whole).
  static constexpr std::size_t kCapacity = 2048;

  std::string lineBuffer;
  // The lowest position where continuation lines may align (after a wrap-point token), 0 for none.
  std::size_t firstWrapPoint = 0;
  bool trimPieces = true;
  // Off while the lines of a comment are written: a blank line there would become part of it.
  bool blankAfterWrapAllowed = true;
  // While on, a line that would read back as a break line is kept pending (the last flush of a
  // run writes it all the same).
  bool holdBreakShapedLines = true;
  // The last piece written held only whitespace (or nothing has been written yet).
  bool lastPieceBlank = true;
  // While on, lines are written without the left margin (the later lines of a comment, which
  // come out as they stand in the source).
  bool leftMarginOff = false;
  // The run's text is complete (its last source line is written): nothing more is written.
  bool closed = false;
  OutputSink* outputFile = nullptr;
  std::string lineEnd = "\n";
  // While a verbatim copy runs the right margin counts as 255.
  std::int16_t widthOverride = -1;

 private:
  friend struct RunState;
  static bool SetsWrapPoint(TokenKind kind) {
    return kind == tk::LParen || kind == tk::Colon || kind == tk::Equal || kind == tk::Assign;
  }
  // AppendText for every case: flushing first, marking a wrap point.
  void AppendAnyText(std::string_view text, TokenKind kind);
  void FlushText(int level);
  // The first token start at or after from, SIZE_MAX for none.
  std::size_t NextTokenStart(std::size_t from) const;
  int LineWidth() const;
  std::size_t ChooseBreak(std::size_t start, std::size_t end, std::size_t n, bool& last) const;
  bool WriteRaw(std::string_view text, const char* context);
  bool WriteLine(std::string_view text, const char* context);
  // WriteMargin for the last line of FlushLineJoined: text, the joined rest, its line end.
  bool WriteJoined(int count, std::string_view text);
  // leftm blanks plus count blanks.
  std::size_t MarginBlanks(int count) const;

  bool ReadsAsBreakLine(std::string_view text) const;
  void KeepBreakShapesJoined(std::size_t start, std::size_t& end, std::size_t n, bool& last) const;

  Engine& e_;
  const AbortState& abort_;
  // Where each token of lineBuffer begins, in order (a position may repeat after an empty text):
  // the only break points. The first startCount_ entries are in use; the vector only grows, so
  // that the usual token stores its start without a check for growth.
  std::vector<std::size_t> starts_;
  std::size_t startCount_ = 0;
  // The break line of WriteBreakLine, made again only when the filler or the width changes.
  std::string breakLine_;
  char breakFiller_ = 0;
  int breakWidth_ = -1;
  // Set while FlushLineJoined writes: the text joined to the last line and its line end.
  std::string_view joinedRest_;
  std::string_view joinedLineEnd_;
  bool joining_ = false;
};

}  // namespace pastel
