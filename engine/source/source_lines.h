// The source line store and the scan position that walks it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace pastel {

// An allocator whose new elements are left uninitialised: a text or a line table made at its full
// size is then written once, by the threads that fill it, and its pages are first touched there.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The lines of a loaded source file, whole (no length limit). The text is held once: each line is
// a view into it as read, and its normalised form (trailing whitespace gone, one blank appended)
// is made in place where it can be, as the blank overwrites the line end or the first trailing
// blank. An empty line reads as " ".
struct SourceLines {
  // The file's bytes up to a Ctrl-Z, then one blank (room for the last line's appended blank).
  // The lines are read from these bytes only.
  // Once loaded, the bytes after each line's text may differ from the file's: a blank stands
  // where its normalised form ends.
  std::vector<char, UninitialisedAllocator<char>> text;
  struct Line {
    std::size_t begin;         // in text
    std::size_t length;        // as read, without the line end
    std::size_t normalLength;  // normalised; kMoved set: the form is kept in moved, not text
  };
  static constexpr std::size_t kMoved = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
  std::vector<Line, UninitialisedAllocator<Line>> spans;
  // Normalised lines whose appended blank would overwrite a character of the line as read (a TAB
  // or other whitespace after the text): line index and start in movedText, by line.
  std::vector<std::pair<std::int32_t, std::size_t>> moved;
  std::string movedText;
  std::int32_t maxLength = 0;  // longest line read, before empty lines became " "
  bool crlf = false;           // the first line ended in CR LF: output uses CR LF too
  // The text began with a UTF-8 byte-order mark: its three bytes stand in text before line 0,
  // and the output begins with them.
  bool byteOrderMark = false;
  // The bytes from a Ctrl-Z to the end of the file, the Ctrl-Z first, when text follows it (a
  // Ctrl-Z that ends the file, as DOS editors write it, perhaps with further Ctrl-Zs, blanks or
  // line ends after it, leaves this empty). They are never read as source: the output ends with them, unchanged.
  std::string afterEnd;
  // The lines ended by a lone CR (one followed by text: an old line end), in order.
  std::vector<std::int32_t> loneCrEnds;

  std::int32_t count() const { return static_cast<std::int32_t>(spans.size()); }
  std::string_view operator[](std::int32_t i) const {
    const Line& line = spans[static_cast<std::size_t>(i)];
    if (line.length == 0) return " ";
    return std::string_view(text.data() + line.begin, line.length);
  }
  // Line i normalised: a view that stays valid while the lines are loaded.
  std::string_view Normalised(std::int32_t i) const {
    const Line& line = spans[static_cast<std::size_t>(i)];
    if ((line.normalLength & kMoved) == 0) return std::string_view(text.data() + line.begin, line.normalLength);
    return MovedLine(i);
  }
  // Copies of all lines, for callers that want strings.
  std::vector<std::string> Lines() const;
  // Line i exactly as read (an empty line is empty), and the line end that followed it in the
  // file: "\r\n", "\n", "\r", or nothing for a last line without one.
  std::string_view AsRead(std::int32_t i) const {
    const Line& line = spans[static_cast<std::size_t>(i)];
    return std::string_view(text.data() + line.begin, line.length);
  }
  std::string_view LineEndAfter(std::int32_t i) const;

 private:
  std::string_view MovedLine(std::int32_t i) const;
};

// The UTF-8 byte-order mark that may begin a text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads a file into lines; 0 on success or the errno of the failed open. LF and CR LF end lines,
// and so does a CR followed by text (after any further CRs): an old line end in the middle of a
// line. CRs before a LF or at the end of the text stay part of their line, as trailing
// whitespace. A Ctrl-Z ends the text (what follows it is kept in afterEnd); a byte-order mark at
// the start is no part of the first line. A large file is read and split on
// several threads.
int LoadSource(const std::string& path, SourceLines& source);
// The same rules for text already in memory; threads > 1 splits it on that many threads whatever
// its size (0: as LoadSource would).
void LoadSourceText(std::string_view text, SourceLines& source, int threads = 0);

class Interaction;

// The scan position of a run: the current normalised line, its index and the next column.
// currentLine is a view into the run's SourceLines (or a constant), so loading a line copies nothing.
class ScanPosition {
 public:
  explicit ScanPosition(Interaction& interaction) : interaction_(interaction) {}

  // The stored text of a line; past the end reports progress with the index and returns "".
  std::string_view LineText(std::int32_t index) const;
  // Loads line index as stored (not normalised) into currentLine, skipping break lines (index
  // moves past them).
  void FetchLine(std::int32_t& index);
  // True when text is a break line "(*" filler... "*)" made with the current filler.
  bool IsBreakLine(std::string_view text) const;
  // Column 1 of the next line that is not a break line.
  void NextLine();
  // Column 1 of the next line, whatever it holds: inside a comment a line shaped like a break
  // line is comment text (break lines stand only outside comments).
  void NextLineInComment();
  // Back to the end of a token: line, column and parenDepth come from the record. The line is
  // loaded as it is: a token ends on a break-shaped line only when that line closes a comment.
  void RestorePosition(std::int32_t line, std::int32_t col, std::int32_t depth);
  // Column 1 of line index in code: break lines from there on are passed over, as NextLine
  // passes them.
  void RestoreLineInCode(std::int32_t index, std::int32_t depth);

  const SourceLines* source = nullptr;  // the run's lines
  char filler = '-';                    // break-line filler of the run
  std::string_view currentLine;
  std::int32_t lineIndex = -1;
  std::int32_t column = 1;  // 1-based
  bool atEnd = false;
  std::int32_t parenDepth = 0;  // shared with the scanner: ( minus ) made current

 private:
  // The first line from index on that is not a break line (index moves past break lines), or
  // false when none is left.
  bool FindLine(std::int32_t& index) const;
  // Line index is a break line, which scanning passes over.
  bool IsBreakLineAt(std::int32_t index) const;
  // Loads line index normalised, skipping break lines like FetchLine.
  void LoadNormalised(std::int32_t& index);
  // Column 1 of the next line; in code break lines are passed over, in a comment they are text.
  void StepToNextLine(bool inCode);

  Interaction& interaction_;
};

}  // namespace pastel
