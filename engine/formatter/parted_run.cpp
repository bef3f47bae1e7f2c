// Formatting one large source on several cores, each part confirmed by the part before it.
#include "engine/formatter/parted_run.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "engine/engine.h"

namespace pastel {

namespace {

// The end of a run whose formatting has stopped at the end of the source or at an abort: FinishFile
// unless it aborted.
PartedEnd EndRun(Engine& engine) {
  if (engine.abort.IsAborted()) return PartedEnd::AbortedFormatting;
  engine.formatter.FinishFile();
  return engine.abort.IsAborted() ? PartedEnd::AbortedFinishing : PartedEnd::Complete;
}

// True when line begins with a routine heading word at column 1.
bool StartsWithRoutineWord(std::string_view line) {
  if (line.empty()) return false;
  const char first = static_cast<char>(line.front() | 0x20);
  if (first != 'p' && first != 'f' && first != 'c' && first != 'd') return false;
  for (const char* word : {"procedure", "function", "constructor", "destructor"}) {
    const std::size_t n = std::char_traits<char>::length(word);
    if (line.size() > n && !IsIdentChar(line[n]) && SameTextEq(line.substr(0, n), word)) return true;
  }
  return false;
}

}  // namespace

TokenImage::TokenImage(const Token& t)
    : kind(t.kind),
      line(t.line),
      col(t.col),
      depth(t.depth),
      text(t.text),
      unterminated(t.unterminated),
      spaced(t.spaced),
      hasComment(static_cast<bool>(t.comment)) {
  if (!hasComment) return;
  commentLines = t.comment->lines;
  endsLine = t.comment->endsLine;
  startsLine = t.comment->startsLine;
  isBlank = t.comment->isBlank;
}

bool TokenImage::operator==(const TokenImage& o) const {
  // Texts are views into the same source lines (or the same constants): equal where they are
  // the same view.
  const auto same = [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); };
  if (kind != o.kind || line != o.line || col != o.col || depth != o.depth || !same(text, o.text) ||
      unterminated != o.unterminated || spaced != o.spaced || hasComment != o.hasComment ||
      endsLine != o.endsLine || startsLine != o.startsLine || isBlank != o.isBlank ||
      commentLines.size() != o.commentLines.size()) {
    return false;
  }
  for (std::size_t i = 0; i < commentLines.size(); ++i) {
    if (!same(commentLines[i], o.commentLines[i])) return false;
  }
  return true;
}

RunState RunState::Capture(const Engine& e) {
  RunState s;
  const Formatter& f = e.formatter;
  std::copy_n(f.BlockStack.begin(), f.blockDepth, s.blockStack.begin());
  s.blockDepth = f.blockDepth;
  s.armEntries = f.armEntries;
  s.indentLevel = f.indentLevel;
  s.inDeclare = f.inDeclare;
  s.inInterface = f.inInterface;
  s.inParamList = f.inParamList;
  s.inDeclList = f.inDeclList;
  s.prevKind = f.prevKind;
  s.typeDepth = f.typeDepth;
  s.endedAtFileEnd = f.endedAtFileEnd;
  s.itemRepeats = f.lastItemSerial_ == e.advanceSerial;
  const LineWriter& w = e.writer;
  s.lineBuffer = w.lineBuffer;
  s.starts.assign(w.starts_.begin(), w.starts_.begin() + static_cast<std::ptrdiff_t>(w.startCount_));
  s.firstWrapPoint = w.firstWrapPoint;
  s.trimPieces = w.trimPieces;
  s.blankAfterWrapAllowed = w.blankAfterWrapAllowed;
  s.holdBreakShapedLines = w.holdBreakShapedLines;
  s.lastPieceBlank = w.lastPieceBlank;
  s.closed = w.closed;
  s.widthOverride = w.widthOverride;
  s.current = TokenImage(e.scanner.CurrentToken);
  s.lookahead = TokenImage(e.scanner.LookaheadToken);
  s.emitted = e.scanner.emitted;
  s.lineIndex = e.pos.lineIndex;
  s.column = e.pos.column;
  s.parenDepth = e.pos.parenDepth;
  s.atEnd = e.pos.atEnd;
  s.currentLine = e.pos.currentLine.data();
  for (int k = 0; k < tk::Count; ++k) s.words[static_cast<std::size_t>(k)] = e.words[static_cast<TokenKind>(k)];
  return s;
}

void RunState::LoadInto(Engine& e) const {
  Formatter& f = e.formatter;
  std::copy_n(blockStack.begin(), blockDepth, f.BlockStack.begin());
  f.blockDepth = blockDepth;
  f.armEntries = armEntries;
  f.indentLevel = indentLevel;
  f.inDeclare = inDeclare;
  f.inInterface = inInterface;
  f.inParamList = inParamList;
  f.inDeclList = inDeclList;
  f.prevKind = prevKind;
  f.typeDepth = typeDepth;
  f.endedAtFileEnd = endedAtFileEnd;
  f.lastItemSerial_ = itemRepeats ? e.advanceSerial : -1;
  LineWriter& w = e.writer;
  w.lineBuffer = lineBuffer;
  if (w.starts_.size() < starts.size()) w.starts_.resize(starts.size());
  std::copy(starts.begin(), starts.end(), w.starts_.begin());
  w.startCount_ = starts.size();
  w.firstWrapPoint = firstWrapPoint;
  w.trimPieces = trimPieces;
  w.blankAfterWrapAllowed = blankAfterWrapAllowed;
  w.holdBreakShapedLines = holdBreakShapedLines;
  w.lastPieceBlank = lastPieceBlank;
  w.closed = closed;
  w.widthOverride = widthOverride;
  for (int k = 0; k < tk::Count; ++k) e.words[static_cast<TokenKind>(k)] = words[static_cast<std::size_t>(k)];
}

namespace {

// The first line after a line "implementation" (in a unit the routines that matter follow it),
// or 0.
std::int32_t ImplementationEnd(const SourceLines& source) {
  for (std::int32_t i = 0; i < source.count(); ++i) {
    const std::string_view line = source.Normalised(i);
    if (line.size() > 14 && (line.front() | 0x20) == 'i' && SameTextEq(Trim(line), "implementation")) return i + 1;
  }
  return 0;
}

bool IsRoutineLine(const SourceLines& source, std::int32_t i) { return StartsWithRoutineWord(source.Normalised(i)); }

}  // namespace

std::vector<std::int32_t> RoutineLines(const SourceLines& source) {
  std::vector<std::int32_t> lines;
  for (std::int32_t i = ImplementationEnd(source); i < source.count(); ++i) {
    if (IsRoutineLine(source, i)) lines.push_back(i);
  }
  return lines;
}

namespace {

// Cuts at routine headings, about evenly by bytes; the first one early, so that the other parts
// start soon (they wait for the state there).
std::vector<std::int32_t> ChooseCuts(const SourceLines& source, const PartedRunOptions& options) {
  std::vector<std::int32_t> cuts;
  if (options.parts < 2) return cuts;
  const auto parts = static_cast<std::size_t>(options.parts);
  const std::size_t size = source.text.size();
  const std::size_t first = std::min(size / (parts * 4), options.minPartBytes / 16);
  const std::size_t share = std::max((size - first) / (parts - 1), options.minPartBytes);
  const auto& spans = source.spans;
  auto from = static_cast<std::size_t>(ImplementationEnd(source));
  while (cuts.size() + 1 < parts) {
    // The first routine heading from the line that holds the target byte on.
    const std::size_t target = first + cuts.size() * share;
    const auto at = std::partition_point(spans.begin() + static_cast<std::ptrdiff_t>(from), spans.end(),
                                         [&](const SourceLines::Line& line) { return line.begin < target; });
    auto line = static_cast<std::int32_t>(at - spans.begin());
    while (line < source.count() && !IsRoutineLine(source, line)) ++line;
    if (line >= source.count()) break;
    cuts.push_back(line);
    from = static_cast<std::size_t>(line) + 1;
  }
  return cuts;
}

// One part: the lines from its cut to where a later part takes over (or to the end).
struct Part {
  std::int32_t cutLine = -1;  // -1 for the first part, which starts with the run
  std::unique_ptr<Engine> engine;
  MemorySink output;
  std::ostringstream console;
  std::ostringstream log;
  // Set under the run's lock.
  bool startKnown = false;  // start holds the state after the cut, or the part will not run
  std::optional<RunState> start;
  int handedTo = -1;  // the part that formats on from a later cut
  bool done = false;  // its formatting has ended (set under the run's lock)
  PartedEnd end = PartedEnd::Complete;
};

}  // namespace

class PartedRun {
 public:
  // Starts the later parts' threads at once: each makes its engine, then waits for the source.
  PartedRun(Engine& main, std::size_t parts) : main_(main), parts_(std::max<std::size_t>(parts, 1)) {
    for (std::size_t i = 1; i < parts_.size(); ++i) threads_.emplace_back([this, i] { RunPart(i); });
  }
  ~PartedRun() {
    {
      const std::lock_guard lock(mutex_);
      cutsKnown_ = true;  // a run that never formats lets its threads go
      sampleKnown_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  PartedResult Run(const SourceLines& source, const PartedRunOptions& options) {
    source_ = &source;
    options_ = &options;
    std::vector<std::int32_t> cuts = ChooseCuts(source, options);
    if (cuts.size() + 1 > parts_.size()) cuts.resize(parts_.size() - 1);
    used_ = cuts.size() + 1;
    for (std::size_t i = 0; i < cuts.size(); ++i) parts_[i + 1].cutLine = cuts[i];
    {
      const std::lock_guard lock(mutex_);
      cutsKnown_ = true;
    }
    changed_.notify_all();
    FormatPart(0, main_);
    if (const auto* sink = dynamic_cast<const MemorySink*>(main_.writer.outputFile)) {
      MarkDone(0);
      firstText_ = sink->out;
      ReportFinished(0, sink->out);
      // Meanwhile the later parts format; this thread hands their texts over as they are done.
      HandOverInOrder();
    }
    {
      // A first part that met no cut at the top level leaves the others nothing to start from.
      const std::lock_guard lock(mutex_);
      if (!sampleKnown_) {
        sampleKnown_ = true;
        changed_.notify_all();
      }
    }
    for (std::thread& t : threads_) t.join();
    return Join();
  }

 private:
  // Asked before each top-level item of a part: stops it at a cut where the part that starts
  // there was started in exactly the state this part has reached.
  class Gate : public Formatter::ItemGate {
   public:
    Gate(PartedRun& run, std::size_t part, Engine& engine) : run_(run), part_(part), engine_(engine), next_(part + 1) {}
    bool StopBefore() override {
      const std::int32_t line = engine_.scanner.CurrentToken.line;
      auto& parts = run_.parts_;
      const std::size_t used = run_.used_;
      // Cuts passed inside an item are no places to hand over.
      while (next_ < used && parts[next_].cutLine < line) ++next_;
      if (next_ == used || parts[next_].cutLine != line) return false;
      const std::size_t cut = next_++;
      const RunState here = RunState::Capture(engine_);
      if (!run_.sampleKnown()) run_.PublishSample(here);
      const std::optional<RunState>& start = run_.StartOf(cut);
      if (!start || !(*start == here)) return false;
      run_.parts_[part_].handedTo = static_cast<int>(cut);
      return true;
    }

   private:
    PartedRun& run_;
    const std::size_t part_;
    Engine& engine_;
    std::size_t next_;
  };

  bool sampleKnown() {
    const std::lock_guard lock(mutex_);
    return sampleKnown_;
  }
  void PublishSample(const RunState& state) {
    const std::lock_guard lock(mutex_);
    sample_ = state;
    sampleKnown_ = true;
    changed_.notify_all();
  }
  // The state a part has after its cut, once it is known (none: the part does not run).
  const std::optional<RunState>& StartOf(std::size_t part) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return parts_[part].startKnown; });
    return parts_[part].start;
  }

  void FormatPart(std::size_t index, Engine& engine) {
    Gate gate(*this, index, engine);
    engine.formatter.FormatFile(&gate);
    Part& part = parts_[index];
    if (part.handedTo < 0) part.end = EndRun(engine);
  }

  // A later part: waits for the state of the first cut, takes it over at its own cut, and
  // formats from there.
  void RunPart(std::size_t index) {
    Part& part = parts_[index];
    part.engine = std::make_unique<Engine>(main_.files);
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return cutsKnown_; });
    }
    std::optional<RunState> sample;
    if (index < used_) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return sampleKnown_; });
      sample = sample_;
    }
    if (sample) {
      StartAtCut(part, *sample);
    } else {
      part.engine.reset();
    }
    {
      const std::lock_guard lock(mutex_);
      part.startKnown = true;
    }
    changed_.notify_all();
    if (!part.engine) return;
    FormatPart(index, *part.engine);
    MarkDone(index);
    ReportFinished(index, part.output.out);
    // The engine's comments belong to this thread's store until it ends.
    part.engine->scanner.CurrentToken.comment.reset();
    part.engine->scanner.LookaheadToken.comment.reset();
  }

  void MarkDone(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      parts_[index].done = true;
    }
    changed_.notify_all();
  }

  // Hands the caller the text of each part of the output in order, each as soon as it is done,
  // following the parts from the first to the one each handed over to.
  void HandOverInOrder() {
    if (!options_->partJoined) return;
    for (int next = 0; next >= 0;) {
      const auto at = static_cast<std::size_t>(next);
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return parts_[at].done; });
      }
      const Part& part = parts_[at];
      options_->partJoined(at == 0 ? firstText_ : std::string_view(part.output.out));
      next = part.handedTo;
    }
  }

  // Tells the caller that a part's text is final, when it asked to know and the first part's
  // text is in memory (so that every part's is).
  void ReportFinished(std::size_t index, std::string_view text) {
    if (!options_->partFinished || (index > 0 && !MainSinkInMemory())) return;
    const Part& part = parts_[index];
    FinishedPart finished;
    finished.index = index;
    finished.fromLine = part.cutLine;
    finished.toLine = part.handedTo >= 0 ? parts_[static_cast<std::size_t>(part.handedTo)].cutLine : -1;
    finished.text = text;
    options_->partFinished(finished);
  }
  bool MainSinkInMemory() const { return dynamic_cast<const MemorySink*>(main_.writer.outputFile) != nullptr; }

  // Sets a fresh engine up as the run would stand before the routine heading at the cut, had
  // everything before it been formatted into sample's state.
  void StartAtCut(Part& part, const RunState& sample) {
    Engine& e = *part.engine;
    e.interaction.interactive = false;
    e.interaction.silent = true;  // the part before reports the lines read up to here
    e.interaction.console = &part.console;
    e.abort.batchLog = &part.log;
    e.settings = main_.settings;
    e.layout.BuildLayoutSets(e.settings);
    e.abort.Abort(ErrorKind::No, "");
    e.pos.source = source_;
    e.pos.filler = e.settings.filler;
    e.writer.lineEnd = main_.writer.lineEnd;
    e.writer.outputFile = &part.output;
    part.output.out.reserve(ExpectedBytes(part));
    sample.LoadInto(e);
    // The heading is the first token of its line, after a line end: scanned from the line's
    // start it is the lookahead, then current, as Advance leaves them.
    e.pos.RestorePosition(part.cutLine, 1, sample.parenDepth);
    e.scanner.CurrentToken = Token{};
    e.scanner.ScanToken();
    e.scanner.LookaheadToken.spaced = true;
    e.scanner.Advance();
    sample.LoadInto(e);  // the stray-word guard as it stood, now that Advance has counted
    e.interaction.silent = main_.interaction.silent;
    part.start = RunState::Capture(e);
  }

  // About the size of a part's new text, from its cut to the next: room for it from the start.
  std::size_t ExpectedBytes(const Part& part) const {
    const auto begin = [&](std::int32_t line) { return source_->spans[static_cast<std::size_t>(line)].begin; };
    const std::size_t from = begin(part.cutLine);
    const Part* next = &part + 1;
    const std::size_t to = next < parts_.data() + used_ ? begin(next->cutLine) : source_->text.size();
    const std::size_t bytes = to > from ? to - from : 0;
    return bytes + bytes / 4 + 4096;
  }

  // Follows the parts from the first, each to the one it handed over to, and gives their text,
  // console text and log to the main engine.
  PartedResult Join() {
    std::ostream* console = main_.interaction.console;
    std::ostream* log = main_.abort.batchLog;
    std::size_t at = 0;
    PartedResult result;
    while (parts_[at].handedTo >= 0) {
      ++result.joined;
      at = static_cast<std::size_t>(parts_[at].handedTo);
      result.joinedParts.push_back(at);
      Part& part = parts_[at];
      result.pieces.push_back(std::move(part.output.out));
      if (console != nullptr) *console << part.console.str();
      if (log != nullptr) *log << part.log.str();
    }
    const Part& last = parts_[at];
    if (at != 0) main_.abort.abortKind = last.engine->abort.Aborted();
    result.end = last.end;
    return result;
  }

  Engine& main_;
  const SourceLines* source_ = nullptr;
  const PartedRunOptions* options_ = nullptr;
  std::string_view firstText_;  // the first part's text, in the run's own sink
  std::vector<Part> parts_;
  std::size_t used_ = 0;  // parts with a cut (the first included), once the cuts are chosen
  bool cutsKnown_ = false;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool sampleKnown_ = false;
  std::optional<RunState> sample_;  // the run's state at the first cut met at the top level
};


PartedResult FormatToEnd(Engine& engine) {
  engine.formatter.FormatFile();
  PartedResult result;
  result.end = EndRun(engine);
  return result;
}

PartedResult FormatInParts(Engine& engine, const SourceLines& source, const PartedRunOptions& options) {
  PartCrew crew(engine, options.parts);
  return crew.Format(source, options);
}

PartCrew::PartCrew(Engine& engine, int parts)
    : run_(std::make_unique<PartedRun>(engine, static_cast<std::size_t>(std::max(parts, 1)))) {}

PartCrew::~PartCrew() = default;

PartedResult PartCrew::Format(const SourceLines& source, const PartedRunOptions& options) {
  return run_->Run(source, options);
}

}  // namespace pastel
