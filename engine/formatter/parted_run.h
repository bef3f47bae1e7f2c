// Formatting one large source on several cores. The source is cut into parts at lines where a
// top-level routine heading begins (procedure, function, constructor or destructor at column 1).
// Each part is formatted by an engine of its own, started from the state the run had at the
// first cut, as if the text before its cut were already done. A part counts only once the part
// before it reaches its cut in exactly the state it was started from: the formatter is
// deterministic, so from there on its output is the output of the whole run. A part whose start
// is not confirmed is dropped, and the part before it formats on past the cut. So the result is
// the one-engine result in every case; the cores only make it sooner where states agree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formatter/formatter.h"
#include "engine/source/token.h"

namespace pastel {

class Engine;
struct SourceLines;

// A token as it stands, its comment's lines included, without a share in the comment record
// (records belong to the thread of their engine).
struct TokenImage {
  TokenKind kind = tk::None;
  std::int32_t line = -1;
  std::int32_t col = -1;
  std::int32_t depth = 0;
  std::string_view text;
  bool unterminated = false;
  bool spaced = false;
  bool hasComment = false;
  std::vector<std::string_view> commentLines;
  bool endsLine = false;
  bool startsLine = false;
  bool isBlank = false;

  explicit TokenImage(const Token& t);
  TokenImage() = default;
  bool operator==(const TokenImage& other) const;
};

// What decides how a run goes on from a top-level item: the formatter's and the writer's state,
// the two tokens at hand and the scan position, and the spellings of the word table.
struct RunState {
  // Formatter.
  std::array<TokenKind, Formatter::kBlockStackSize> blockStack{};
  std::int32_t blockDepth = 0;
  std::int32_t armEntries = 0;
  std::int32_t indentLevel = 0;
  bool inDeclare = false;
  bool inInterface = false;
  bool inParamList = false;
  bool inDeclList = false;
  TokenKind prevKind = tk::None;
  std::int32_t typeDepth = 0;
  bool endedAtFileEnd = false;
  bool itemRepeats = false;  // the stray-word guard would stop the next item
  // Writer.
  std::string lineBuffer;
  std::vector<std::size_t> starts;
  std::size_t firstWrapPoint = 0;
  bool trimPieces = true;
  bool blankAfterWrapAllowed = true;
  bool holdBreakShapedLines = true;
  bool lastPieceBlank = true;
  bool closed = false;
  std::int16_t widthOverride = -1;
  // Scanner and scan position.
  TokenImage current;
  TokenImage lookahead;
  bool emitted = false;
  std::int32_t lineIndex = 0;
  std::int32_t column = 0;
  std::int32_t parenDepth = 0;
  bool atEnd = false;
  const char* currentLine = nullptr;
  // Word table.
  std::array<std::string, tk::Count> words;

  static RunState Capture(const Engine& e);
  // Gives e this state's formatter, writer and word table (not its tokens or position).
  void LoadInto(Engine& e) const;
  // Field by field; the block stack beyond blockDepth is zero in every captured state.
  bool operator==(const RunState& other) const = default;
};

// A part whose text is final: the source lines it was made from, [fromLine, toLine) (fromLine
// -1: from the start of the source; toLine -1: to its end), and the text it wrote for them.
struct FinishedPart {
  std::size_t index = 0;  // 0 for the first part, which the run's own engine formats
  std::int32_t fromLine = -1;
  std::int32_t toLine = -1;
  std::string_view text;
};

struct PartedRunOptions {
  int parts = 1;                       // engines at most, this one included
  std::size_t minPartBytes = 1u << 19;  // no part is cut smaller
  // Called on a part's own thread as soon as its text is final, while later parts may still
  // format (a check of each part's text can then run beside them). Called for every part that
  // ran, whether or not its text ends up in the output (see PartedResult::joinedParts); not
  // called at all when the run's engine writes to a sink other than memory.
  std::function<void(const FinishedPart&)> partFinished;
  // Called with the text of each part that makes the output, in the output's order, each as soon
  // as that part is done and known to be in it (the part before it handed over to it), on the
  // thread that called FormatInParts, while later parts may still format. Under the same
  // condition as partFinished. After an abort the text given is the output up to it.
  std::function<void(std::string_view text)> partJoined;
};

// Lines where a top-level routine heading begins at column 1, in order.
std::vector<std::int32_t> RoutineLines(const SourceLines& source);

// How a run formatted in parts ended.
enum class PartedEnd { AbortedFormatting, AbortedFinishing, Complete };
struct PartedResult {
  PartedEnd end = PartedEnd::Complete;
  int joined = 1;  // the parts whose text makes the output
  // Their indices, in order (the first is 0), as FinishedPart::index gave them.
  std::vector<std::size_t> joinedParts{0};
  // The text of the parts after the first, in order: it follows what engine's sink holds.
  std::vector<std::string> pieces;
};

// Formats the rest of a batch run started on engine (StartFile done, nothing asked, no
// dictionary), in parts on threads of their own, as FormatFile and then FinishFile would
// (FinishFile only when the formatting did not abort). The new text is what engine's sink
// receives followed by the result's pieces; progress, console text and an abort report reach
// engine's interaction and log in source order, and engine's abort state holds the kind.
PartedResult FormatInParts(Engine& engine, const SourceLines& source, const PartedRunOptions& options);
// The same on engine alone: FormatFile, then FinishFile unless the formatting aborted.
PartedResult FormatToEnd(Engine& engine);

class PartedRun;

// The later parts' engines, each on a thread of its own, made before the run's source is loaded
// so that their start overlaps the loading; Format then does what FormatInParts does, once.
class PartCrew {
 public:
  PartCrew(Engine& engine, int parts);
  ~PartCrew();
  PartCrew(const PartCrew&) = delete;
  PartCrew& operator=(const PartCrew&) = delete;
  PartedResult Format(const SourceLines& source, const PartedRunOptions& options);

 private:
  std::unique_ptr<PartedRun> run_;
};

}  // namespace pastel
