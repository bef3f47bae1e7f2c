// The output line writer. lineBuffer collects one logical line; FlushLine cuts it into chunks
// that fit between the indentation and the right margin, breaking only where a token begins.
#include "engine/output/line_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/output/output_sink.h"

namespace pastel {

namespace {

// Characters that never begin a continuation line.
bool IsNoBreakStart(char c) {
  switch (c) {
    case ')': case '*': case '+': case ',': case '-': case '.': case '/':
    case ':': case ';': case '@': case ']': case '^':
      return true;
    default:
      return false;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trim, with the usual piece (text at both ends) passed through at once. The result is a part
// of piece.
inline std::string_view TrimPiece(std::string_view piece) {
  if (!piece.empty() && !IsTrimChar(piece.front()) && !IsTrimChar(piece.back())) return piece;
  return Trim(piece);
}

}  // namespace

LineText::LineText(std::size_t room) { Grow(room); }

LineText& LineText::operator=(std::string_view text) {
  size_ = 0;
  Append(text);
  return *this;
}

void LineText::Grow(std::size_t n) {
  if (n <= room_) return;
  const std::size_t room = std::max(n, 2 * room_);
  auto storage = std::make_unique<char[]>(kHeadBlanks + room + kTail);
  std::memset(storage.get(), ' ', kHeadBlanks);
  char* text = storage.get() + kHeadBlanks;
  if (size_ > 0) std::memcpy(text, text_, size_);
  storage_ = std::move(storage);
  text_ = text;
  room_ = room;
}

LineWriter::LineWriter(Engine& engine) : e_(engine), abort_(engine.abort) {
  starts_.resize(kCapacity);
  ClearLine();
}

inline int LineWriter::LineWidth() const {
  if (widthOverride >= 0) return widthOverride;
  return e_.layout.lineWidth;
}

void LineWriter::AppendAnyText(std::string_view text, TokenKind kind) {
  if (e_.abort.IsAborted()) return;
  if (lineBuffer.size() + text.size() + 1 > kCapacity && !lineBuffer.empty()) {
    FlushLine(e_.formatter.indentLevel);
    if (e_.abort.IsAborted()) return;
  }
  const std::size_t p = lineBuffer.size();
  if (startCount_ == starts_.size()) starts_.push_back(p);
  starts_[startCount_++] = p;
  if (SetsWrapPoint(kind)) MarkWrapPoint(p + text.size(), kind);
  lineBuffer.Append(text);
}

void LineWriter::AppendAnyToken(std::string_view text, TokenKind kind, bool space) {
  AppendText(text, kind);
  if (space) AppendSpace();
}

void LineWriter::MarkWrapPoint(std::size_t end, TokenKind kind) {
  const std::size_t mark = end + (e_.layout.spaceAfter.contains(kind) ? 1 : 0);
  if (firstWrapPoint == 0 || mark < firstWrapPoint) firstWrapPoint = mark;
}

int LineWriter::ContinuationIndent(int level) const {
  const Settings& s = e_.settings;
  if (!s.wrappunct) return s.wrap;
  const auto n = static_cast<long long>(lineBuffer.size());
  if (s.wrap >= n) return s.wrap;
  const long long limit = static_cast<long long>(LineWidth()) - s.Minll - static_cast<long long>(level) * s.indent;
  if (limit < 1) return s.wrap;
  // The first marked position from 1 on, if it lies within the limit and inside the text.
  const auto first = static_cast<long long>(firstWrapPoint);
  if (first >= 1 && first <= limit && first < n) return static_cast<int>(first);
  return s.wrap;
}

// Where the chunk from start ends when the rest (up to n) does not fit in [start, end).
std::size_t LineWriter::ChooseBreak(std::size_t start, std::size_t end, std::size_t n, bool& last) const {
  // First non-blank position at or after start: a break at or before it would leave a chunk of
  // blanks only, which is never taken.
  std::size_t firstText = start;
  while (firstText < n && IsBlank(lineBuffer[firstText])) ++firstText;

  // 1. After the last comma or semicolon that fits (its chunk ends after it, so it must lie
  //    before end); else 2. before the last token that may begin a continuation line. One pass
  //    from the end finds both: a comma or semicolon never begins a continuation line.
  const std::size_t commaLimit = std::min(end, n);  // a comma or semicolon lies below this
  std::size_t beforeToken = 0;                      // the break of rule 2, 0 for none yet
  // The token starts from the last one at or before min(end, n - 1) back to start + 1.
  const auto first = starts_.begin();
  auto mark = std::upper_bound(first, first + static_cast<std::ptrdiff_t>(startCount_), std::min(end, n - 1));
  while (mark != first) {
    const std::size_t p = *--mark;
    if (p < start + 1) break;
    const char c = lineBuffer[p];
    if ((c == ',' || c == ';') && p < commaLimit) return p + 1;
    if (beforeToken == 0 && p > firstText && !IsNoBreakStart(c)) beforeToken = p;
  }
  if (beforeToken != 0) return beforeToken;
  // 3. After the first token that holds text: a token too long for the room is never cut.
  const std::size_t next = NextTokenStart(std::max(start + 1, firstText + 1));
  if (next < n) return next;
  last = true;
  return n;
}

std::size_t LineWriter::NextTokenStart(std::size_t from) const {
  const auto end = starts_.begin() + static_cast<std::ptrdiff_t>(startCount_);
  const auto mark = std::lower_bound(starts_.begin(), end, from);
  return mark == end ? SIZE_MAX : *mark;
}

bool LineWriter::WriteRaw(std::string_view text, const char* context) {
  const int code = outputFile != nullptr ? outputFile->Write(text) : 0;
  return code == 0 || !e_.abort.CheckIO(context, code);
}

bool LineWriter::WriteLine(std::string_view text, const char* context) {
  return WriteRaw(text, context) && WriteRaw(lineEnd, context);
}

inline std::size_t LineWriter::MarginBlanks(int count) const {
  const int left = leftMarginOff ? 0 : static_cast<int>(e_.settings.leftm);
  return static_cast<std::size_t>(std::max(0, left)) + static_cast<std::size_t>(std::max(0, count));
}

bool LineWriter::WriteMargin(int count, std::string_view text) {
  if (outputFile == nullptr) return true;
  bool marginFailed = false;
  const int code = outputFile->WriteLine(MarginBlanks(count), text, lineEnd, marginFailed);
  return code == 0 || !e_.abort.CheckIO(marginFailed ? "Write" : "Writeln", code);
}

bool LineWriter::WriteLineAsIs(std::string_view text, std::string_view end) {
  if (e_.abort.IsAborted()) return false;
  return WriteRaw(text, "Writeln") && WriteRaw(end, "Writeln");
}

bool LineWriter::WriteJoined(int count, std::string_view text) {
  if (outputFile == nullptr) return true;
  std::string line(text);
  line.append(joinedRest_);
  bool marginFailed = false;
  const int code = outputFile->WriteLine(MarginBlanks(count), line, joinedLineEnd_, marginFailed);
  return code == 0 || !e_.abort.CheckIO(marginFailed ? "Write" : "Writeln", code);
}

void LineWriter::FlushLineJoined(int level, std::string_view rest, std::string_view restLineEnd) {
  joinedRest_ = rest;
  joinedLineEnd_ = restLineEnd;
  joining_ = true;
  FlushLine(level);
  joining_ = false;
}

void LineWriter::FlushText(int level) {
  if (e_.abort.IsAborted()) return;
  if (closed) {
    ClearLine();
    return;
  }
  if (level < 0) level = 0;

  const char* const text = lineBuffer.data();
  std::size_t n = lineBuffer.size();
  while (n > 1 && text[n - 1] == ' ') --n;
  if (n == 0) return;
  // A line that would read back as a break line (a comment such as (*---*) that shared its source
  // line with code) would be dropped by the next run: it waits for the text that follows.
  // Only a line that ends in ')' (perhaps before control characters) can read as one.
  const char lastChar = text[n - 1];
  if (holdBreakShapedLines && !joining_ && (lastChar == ')' || IsTrimChar(lastChar)) &&
      ReadsAsBreakLine(std::string_view(text, n))) {
    return;
  }

  const Settings& s = e_.settings;
  const long long indentCols = static_cast<long long>(level) * s.indent;
  const long long avail = LineWidth() - indentCols;
  // The usual line fits at its indentation: it is written as one piece, as WriteWrapped would.
  if (avail >= s.Minll && static_cast<long long>(n) <= avail && !joining_) {
    const std::string_view chunk(text, n);
    lastPieceBlank = IsBlankText(chunk);
    const std::string_view piece = trimPieces ? TrimPiece(chunk) : chunk;
    const auto skipped = static_cast<std::size_t>(piece.data() - text);  // trimmed from its start
    const std::size_t blanks = MarginBlanks(static_cast<int>(indentCols));
    std::string* const out = outputFile != nullptr ? outputFile->MemoryText() : nullptr;
    if (out != nullptr && blanks <= LineText::kHeadBlanks + skipped && lineEnd.size() - 1 < LineText::kTail) {
      // To a memory sink the line goes in one append from the buffer itself: the blanks before
      // the buffer, and blanks in place of what was trimmed, are its margin; its line end is
      // written after it (a one-character end leaves its terminating NUL there, outside the
      // line). The buffer is cleared next.
      char* const start = lineBuffer.text_;
      for (std::size_t i = 0; i < skipped; ++i) start[i] = ' ';
      char* const after = start + skipped + piece.size();
      after[0] = lineEnd[0];
      after[1] = lineEnd.data()[1];
      out->append(start + skipped - blanks, blanks + piece.size() + lineEnd.size());
    } else if (!WriteMargin(static_cast<int>(indentCols), piece)) {
      return;
    }
    trimPieces = true;
    ClearLine();
    return;
  }
  WriteWrapped(level, n);
}

void LineWriter::WriteWrapped(int level, std::size_t n) {
  const Settings& s = e_.settings;
  const long long width = LineWidth();
  long long indentCols = static_cast<long long>(level) * s.indent;
  long long avail = width - indentCols;
  // Extra columns of the continuation lines; worked out only when the line does not fit.
  long long cont = 0;
  bool wrapped = false;
  std::size_t start = 0;
  bool last = false;
  while (!last) {
    if (avail < s.Minll) {
      avail = s.Minll;
      indentCols = width - s.Minll;
    }
    std::size_t end = 0;
    const long long room = static_cast<long long>(start) + avail;
    if (room >= static_cast<long long>(n)) {
      end = n;
      last = true;
    } else {
      if (!wrapped) cont = ContinuationIndent(level);
      wrapped = true;
      end = ChooseBreak(start, room <= static_cast<long long>(start) ? start : static_cast<std::size_t>(room), n, last);
      KeepBreakShapesJoined(start, end, n, last);
    }
    const std::string_view chunk = lineBuffer.view().substr(start, end - start);
    lastPieceBlank = IsBlankText(chunk);
    start = end;

    const int margin = static_cast<long long>(chunk.size()) > avail ? 0 : static_cast<int>(indentCols);
    const std::string_view piece = trimPieces ? TrimPiece(chunk) : chunk;
    if (last && joining_) {
      if (!WriteJoined(margin, piece)) return;
    } else if (!WriteMargin(margin, piece)) {
      return;
    }

    trimPieces = true;
    indentCols = static_cast<long long>(level) * s.indent + cont;
    avail = width - indentCols;
  }
  if (s.blankafterwrap && wrapped && blankAfterWrapAllowed && !joining_) {
    lastPieceBlank = true;
    if (!WriteLine(" ", "Writeln")) return;
  }
  ClearLine();
}

bool LineWriter::ReadsAsBreakLine(std::string_view text) const {
  // Most lines fail at their last character; only then is the whole line looked at.
  const std::string_view end = TrimEnd(text);
  if (end.size() < 5 || end.back() != ')') return false;
  const std::string_view t = Trim(end);
  if (t.size() < 5 || t[0] != '(' || t[1] != '*' || t[t.size() - 2] != '*' || t.back() != ')') return false;
  for (std::size_t i = 2; i + 2 < t.size(); ++i) {
    if (t[i] != e_.settings.filler) return false;
  }
  return true;
}

// Moves a break so that neither the chunk [start, end) nor the rest [end, n) alone reads back as a
// break line: such a chunk takes the next token too; for such a rest the break moves down to the
// one the rules choose below it, and the line stays whole only when no break there will do.
void LineWriter::KeepBreakShapesJoined(std::size_t start, std::size_t& end, std::size_t n, bool& last) const {
  const std::string_view line = lineBuffer.view();
  while (!last && ReadsAsBreakLine(line.substr(start, end - start))) {
    end = std::min(NextTokenStart(end + 1), n);
    last = end == n;
  }
  while (!last && ReadsAsBreakLine(line.substr(end, n - end))) {
    bool none = false;
    const std::size_t lower = end > start + 1 ? ChooseBreak(start, end - 1, n, none) : n;
    if (none || lower >= end || lower <= start || ReadsAsBreakLine(line.substr(start, lower - start))) {
      end = n;
      last = true;
      return;
    }
    end = lower;
  }
}

std::string LineWriter::MakeBreakLine(int length) const {
  // At least one filler character, so that the line is recognised as a break line when read again.
  const int k = std::max(1, length > 4 ? length - 4 : LineWidth() - 4);
  std::string line = "(*";
  line.append(static_cast<std::size_t>(k), e_.settings.filler);
  line.append("*)");
  return line;
}

void LineWriter::WriteBreakLine() {
  if (e_.formatter.blockDepth > 0 || !e_.settings.breakline || closed) return;
  // A control character as filler (only a damaged preference file holds one) could end the line
  // or the text when the output is read again, leaving a comment that was never in the source;
  // a TAB one would read back as blanks, not as a break line.
  const auto filler = static_cast<unsigned char>(e_.settings.filler);
  if (filler < ' ') return;
  if (e_.abort.IsAborted()) return;
  if (breakFiller_ != e_.settings.filler || breakWidth_ != LineWidth()) {
    breakLine_ = MakeBreakLine(0);
    breakFiller_ = e_.settings.filler;
    breakWidth_ = LineWidth();
  }
  WriteMargin(0, breakLine_);
}

}  // namespace pastel
