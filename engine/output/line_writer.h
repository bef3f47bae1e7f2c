// The output line writer: collects one logical line with its token marks and writes it indented,
// wrapped into continuation lines where it is too long. The only code that writes output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source/word_table.h"

namespace pastel {

class Engine;
class OutputSink;

class LineWriter {
 public:
  explicit LineWriter(Engine& engine);

  // Adds text as one token (flushing first if the buffer would exceed its capacity).
  void AppendText(std::string_view text, TokenKind kind);
  // Adds one blank as a token of its own.
  void AppendSpace();
  // Writes lineBuffer at the level (negative counts as 0), wrapping it, then clears it.
  void FlushLine(int level);
  // Extra columns of continuation lines at the level.
  int ContinuationIndent(int level) const;
  // Writes leftm blanks and count blanks.
  bool WriteMargin(int count);
  std::string MakeBreakLine(int length) const;
  // A break line at the outermost level when breakline is on.
  void WriteBreakLine();
  void ClearLine();

  // Capacity of lineBuffer before AppendText flushes by itself (at least 2047 characters; a
  // longer single text is held whole).
  static constexpr std::size_t kCapacity = 2048;

  std::string lineBuffer;
  std::vector<std::uint8_t> tokenStart;  // 1 where a token begins: the only break points
  std::vector<std::uint8_t> wrapPoint;   // 1 where continuation lines may align
  std::size_t firstWrapPoint = 0;        // the lowest position marked in wrapPoint, 0 for none
  bool trimPieces = true;
  // Off while the lines of a comment are written: a blank line there would become part of it.
  bool blankAfterWrapAllowed = true;
  // While on, a line that would read back as a break line is kept pending (the last flush of a
  // run writes it all the same).
  bool holdBreakShapedLines = true;
  std::string lastPiece;
  OutputSink* outputFile = nullptr;
  std::string lineEnd = "\n";
  // While a verbatim copy runs the right margin counts as 255.
  std::int16_t widthOverride = -1;

 private:
  int LineWidth() const;
  std::size_t ChooseBreak(std::size_t start, std::size_t end, std::size_t n, bool& last) const;
  bool WriteRaw(std::string_view text, const char* context);
  bool WriteLine(std::string_view text, const char* context);
  bool ReadsAsBreakLine(std::string_view text) const;
  void KeepBreakShapesJoined(std::size_t start, std::size_t& end, std::size_t n, bool& last) const;

  Engine& e_;
};

}  // namespace pastel
