// The output line writer: collects one logical line with its token marks and writes it indented,
// wrapped into continuation lines where it is too long. The only code that writes output.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source/word_table.h"
#include "services/abort.h"

namespace pastel {

class Engine;
class OutputSink;

// The characters of one logical line, read like a string; the room grows only for a single text
// longer than the writer's capacity. They stand after a block of blanks that is never written,
// so that a line goes to a memory sink with its margin in one piece, and before room for a line
// end written after them.
class LineText {
 public:
  // Blanks kept before the text: a margin of up to this many columns is taken from them.
  static constexpr std::size_t kHeadBlanks = 256;
  // Room kept after the text for a line end of up to this many characters.
  static constexpr std::size_t kTail = 2;  // CR LF

  explicit LineText(std::size_t room);
  LineText(const LineText&) = delete;
  LineText& operator=(const LineText&) = delete;
  // Replaces the text.
  LineText& operator=(std::string_view text);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return text_; }
  const char* begin() const { return text_; }
  const char* end() const { return text_ + size_; }
  char operator[](std::size_t i) const { return text_[i]; }
  char front() const { return text_[0]; }
  char back() const { return text_[size_ - 1]; }
  std::string_view view() const { return {text_, size_}; }
  // For code that keeps or compares the line as a string.
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  friend bool operator==(const LineText& a, std::string_view b) { return a.view() == b; }

 private:
  friend class LineWriter;
  void Clear() { size_ = 0; }
  // Appends text that is known to fit the room.
  void AppendFitting(std::string_view text) {
    Copy(text_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  void Append(std::string_view text) {
    if (size_ + text.size() > room_) Grow(size_ + text.size());
    AppendFitting(text);
  }
  // Makes room for at least n characters, keeping the text.
  void Grow(std::size_t n);
  // Copies n characters: the short text of nearly every token in a few moves (two overlapping
  // ones), without the call of a library copy.
  static void Copy(char* to, const char* from, std::size_t n) {
    if (n > kShortText) {
      std::memcpy(to, from, n);
    } else {
      CopyShort(to, from, n);
    }
  }
  static constexpr std::size_t kShortText = 16;
  // Copy for n <= kShortText.
  static void CopyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
      CopyOverlapping<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
      CopyOverlapping<std::uint32_t>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  // n characters, sizeof(Word) <= n <= 2 * sizeof(Word): a word from the start, one from the end.
  template <typename Word>
  static void CopyOverlapping(char* to, const char* from, std::size_t n) {
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
  }

  std::unique_ptr<char[]> storage_;  // kHeadBlanks blanks, then room_ + kTail characters
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

class LineWriter {
 public:
  explicit LineWriter(Engine& engine);

  // Adds text as one token (flushing first if the buffer would exceed its capacity).
  void AppendText(std::string_view text, TokenKind kind) {
    if (abort_.IsAborted()) return;
    const std::size_t p = lineBuffer.size();
    // The usual token: it fits and its start has room.
    if (p + text.size() + 1 <= kCapacity && startCount_ < starts_.size()) {
      starts_[startCount_++] = p;
      if (SetsWrapPoint(kind)) MarkWrapPoint(p + text.size(), kind);
      lineBuffer.AppendFitting(text);
      return;
    }
    AppendAnyText(text, kind);
  }
  // Adds one blank as a token of its own.
  void AppendSpace() { AppendText(" ", tk::Unknown); }
  // AppendText, then AppendSpace when space: a token and the blank after it, in one step.
  // Inline, since it is the step of nearly every token: the usual token is short and fits with
  // room for a blank, and goes in as AppendText (and AppendSpace) would take it. The blank and
  // its start are written either way, beyond the line when not asked. False once the run is
  // aborted (only the unusual token writes, and so may fail).
  [[gnu::always_inline]] bool AppendToken(std::string_view text, TokenKind kind, bool space) {
    if (abort_.IsAborted()) return false;
    const std::size_t n = text.size();
    const std::size_t p = lineBuffer.size_;
    const std::size_t count = startCount_;
    // A line near the capacity takes the general way for every token (it is as good, only
    // slower): then the test of the room does not wait for the length.
    if (n > LineText::kShortText || p > kCapacity - LineText::kShortText - 2 || count + 2 > starts_.size()) {
      AppendAnyToken(text, kind, space);
      return !abort_.IsAborted();
    }
    char* const to = lineBuffer.text_ + p;
    LineText::CopyShort(to, text.data(), n);
    to[n] = ' ';
    std::size_t* const starts = starts_.data();
    starts[count] = p;
    starts[count + 1] = p + n;
    startCount_ = count + (space ? 2 : 1);
    lineBuffer.size_ = p + n + (space ? 1 : 0);
    if (SetsWrapPoint(kind)) MarkWrapPoint(p + n, kind);
    return true;
  }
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
  void ClearLine() {
    startCount_ = 0;
    lineBuffer.Clear();
    firstWrapPoint = 0;
  }
  // Writes lineBuffer at the level like FlushLine, with rest joined to its last line exactly as
  // it stands and that line ended by restLineEnd (no blank line after a wrap).
  void FlushLineJoined(int level, std::string_view rest, std::string_view restLineEnd);
  // Writes text and its line end as they are, bypassing lineBuffer.
  bool WriteLineAsIs(std::string_view text, std::string_view end);

  // Capacity of lineBuffer before AppendText flushes by itself (at least 2047 characters; a
  // longer single text is held whole).
  static constexpr std::size_t kCapacity = 2048;

  LineText lineBuffer{kCapacity};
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
  // Asked for every token: one look into a table of the kinds.
  static bool SetsWrapPoint(TokenKind kind) { return kWrapPointKinds[kind]; }
  static constexpr std::array<bool, 256> kWrapPointKinds = [] {
    std::array<bool, 256> t{};
    t[tk::LParen] = t[tk::Colon] = t[tk::Equal] = t[tk::Assign] = true;
    return t;
  }();
  // AppendText for every case: flushing first, marking a wrap point.
  void AppendAnyText(std::string_view text, TokenKind kind);
  // AppendToken for every case.
  void AppendAnyToken(std::string_view text, TokenKind kind, bool space);
  // Lowers firstWrapPoint to the end of a wrap-point token (after its blank, if one follows).
  void MarkWrapPoint(std::size_t end, TokenKind kind);
  void FlushText(int level);
  // FlushText for a line that does not fit (or joins a rest): n characters of lineBuffer,
  // cut into chunks.
  void WriteWrapped(int level, std::size_t n);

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
