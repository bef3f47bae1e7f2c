// The workers of the batch driver and the modern command line.
#include "runctl/run_pool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <malloc.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/formatter/parted_run.h"
#include "engine/output/output_sink.h"
#include "engine/source/source_lines.h"
#include "runctl/meaning/guard.h"
#include "runctl/meaning/meaning.h"
#include "services/cores.h"

namespace pastel {

namespace {

// Runs made ahead hold their source, its lines and their new text: at most this much source
// is handed out beyond the file the driver waits for.
constexpr std::size_t kBytesAhead = 4u << 20;
// ... and at most this many runs per worker: small files are made well ahead, so that a worker
// held up on one file does not keep the driver waiting.
constexpr std::size_t kRunsAheadPerWorker = 8;

// A full dictionary ends the program at once. A worker cannot end it for the driver, which
// may still be reporting earlier files: it notes the request and the driver ends the program
// when it reaches this run.
thread_local bool exitRequested = false;
void RequestExit() { exitRequested = true; }

// A worker keeps the room of a source up to this size for its next runs.
constexpr std::size_t kKeptSourceRoom = 1u << 20;

// A large run's new text goes into memory whose pages are made present beforehand.
constexpr std::size_t kPopulateFrom = 1u << 20;

// Work is done beside a run on threads of its own only where another core can take it: on one
// core the threads would only take turns with the run.
bool SpareCores() { return UsableCores() > 1; }

// Makes the pages of [data, data + size) present, so that the text written there later does not
// wait for each page at its first touch (a large part of a large run's time here): on a thread of
// its own where another core can take it, else at once.
std::thread Populate(char* data, std::size_t size) {
  if (!SpareCores()) {
    MakePagesPresent(data, size);
    return {};
  }
  return std::thread([data, size] { MakePagesPresent(data, size); });
}

// A source of at least twice this size is formatted in parts of at least this size, on as many
// cores as there are parts (at most kMaxParts).
constexpr std::size_t kMinPartBytes = 384u << 10;
// Sources from this size on are written beside themselves while the meaning guard compares.
constexpr std::size_t kGuardBesideWriteFrom = 1u << 20;
// Sources from this size on are read for the meaning guard while they are formatted.
constexpr std::size_t kReadAheadFrom = 1u << 20;
constexpr std::size_t kMaxParts = 16;

// Parts for a source of size bytes (as the file system tells before it is read).
int PartsFor(std::size_t size, const Settings& settings) {
  // A dictionary run may learn spellings as it goes: it keeps to one engine.
  if (settings.usedict) return 1;
  const std::size_t parts = std::min({size / kMinPartBytes, UsableCores(), kMaxParts});
  return static_cast<int>(std::max<std::size_t>(parts, 1));
}

// The kept backup is the only case in which the new text is synced before it replaces the
// source: the driver checks again when it applies the rule.
bool BackupWillBeKept(const FileRun& run) {
  const std::string backup = BackupPath(run.source, run.backupext);
  return backup == run.source || (!run.replaceBackup && BackupExists(run.source, run.backupext));
}

// The source's bytes as they stand on disk, for the meaning guard. A large source is read on a
// thread of its own while it is formatted, so that the guard need not wait for the read.
class OriginalText {
 public:
  OriginalText(const std::string& source, std::size_t sizeHint) : source_(source) {
    if (sizeHint >= kReadAheadFrom && SpareCores()) reader_ = std::jthread([this] { read_ = ReadFileBytes(source_, text_, false); });
  }
  // The bytes, or nothing when the source cannot be read. Any thread may ask; the first to ask
  // waits for the read (or makes it), the others wait for the first.
  std::optional<std::string_view> Get() {
    std::call_once(got_, [this] {
      if (reader_.joinable()) {
        reader_.join();
      } else {
        read_ = ReadFileBytes(source_, text_, !SpareCores());
      }
    });
    if (!read_) return std::nullopt;
    return text_.view();
  }

 private:
  const std::string& source_;
  FileBytes text_;
  bool read_ = false;
  std::once_flag got_;
  std::jthread reader_;  // the last member: joined before the others go
};

// Each part of a run formatted in parts is checked against its stretch of the source as soon as
// its text is final, on the part's own thread while later parts still format; the guard then
// only has to see that the joined parts' checks cover the whole text.
class PartChecks {
 public:
  PartChecks(OriginalText& original, const SourceLines& lines, char filler, int parts)
      : original_(original), lines_(lines), filler_(filler), checks_(static_cast<std::size_t>(parts)) {}

  std::function<void(const FinishedPart&)> Hook() {
    return [this](const FinishedPart& part) { Check(part); };
  }
  // The checks of the parts whose text makes the output, in order.
  std::vector<CheckedStretch> Joined(const std::vector<std::size_t>& parts) const {
    std::vector<CheckedStretch> joined;
    for (const std::size_t part : parts) joined.push_back(part < checks_.size() ? checks_[part] : CheckedStretch{});
    return joined;
  }

 private:
  void Check(const FinishedPart& part) {
    const std::optional<std::string_view> original = original_.Get();
    if (!original || part.index >= checks_.size()) return;
    // The source's bytes up to a line are those the engine loaded: its line table tells where
    // the stretch lies in the file as read again.
    const auto at = [&](std::int32_t line, std::size_t otherwise) {
      return line < 0 || line >= lines_.count() ? otherwise : lines_.spans[static_cast<std::size_t>(line)].begin;
    };
    CheckedStretch& check = checks_[part.index];
    check.from = at(part.fromLine, 0);
    check.to = at(part.toLine, original->size());
    check.same = StretchReadsTheSame(*original, check.from, check.to, part.text, filler_);
  }

  OriginalText& original_;
  const SourceLines& lines_;
  const char filler_;
  std::vector<CheckedStretch> checks_;  // by part; each written by its part's thread alone
};

// The meaning guard on a complete run: the source as it is on disk against the run's text, with
// the checks of its parts when it was formatted in parts. A source that cannot be read again
// lets the replacement go ahead (its own steps report).
std::optional<int> GuardedDifference(const FileRun& run, OriginalText& original,
                                     const std::vector<CheckedStretch>& partChecks) {
  const std::optional<std::string_view> text = original.Get();
  if (!text) return std::nullopt;
  if (!partChecks.empty()) return MeaningDifference(*text, run.output, partChecks, run.settings.filler);
  return MeaningDifference(*text, run.output, run.settings.filler);
}

// Makes one run on the worker's engine; lines hold the source meanwhile (the worker's, so that
// their room serves the next run too and is not given back while the driver waits).
void MakeRun(Engine& worker, FileRun& run, SourceLines& lines) {
  // A large source's later parts start their engines while it loads.
  const int parts = PartsFor(run.sizeHint, run.settings);
  std::optional<PartCrew> crew;
  if (parts > 1) crew.emplace(worker, parts);
  // Noted before any read: the source must still be this file, unchanged, when it is replaced.
  run.read = IdentifyFile(run.source);
  OriginalText original(run.source, run.sizeHint);
  if (LoadSource(run.source, lines) != 0) return;
  run.loaded = true;
  run.lineCount = lines.count();

  std::ostringstream console;
  std::ostringstream log;
  worker.interaction.console = &console;
  worker.abort.batchLog = &log;
  worker.fixedSettings = &run.settings;
  exitRequested = false;

  MemorySink output;
  std::thread populate;
  if (parts > 1) {
    // The first part is short: the others write text of their own.
    output.out.reserve(kMinPartBytes);
  } else {
    // The new text is about as long as the old one: one allocation instead of copies as it grows.
    output.out.reserve(lines.text.size() + lines.text.size() / 4 + 256);
    if (lines.text.size() >= kPopulateFrom) populate = Populate(output.out.data(), output.out.capacity());
  }
  std::vector<std::string> laterParts;
  std::optional<PartChecks> partChecks;
  std::vector<CheckedStretch> joinedChecks;
  // A run in parts writes its new text beside the source part by part, as the parts are done.
  std::optional<PiecewiseReplacement> written;
  worker.formatter.StartFile(lines, output);
  if (!worker.abort.IsAborted()) {
    // A batch run never asks for a new word's spelling and never saves the dictionary.
    worker.settings.promptnew = false;
    PartedRunOptions options;
    options.parts = parts;
    options.minPartBytes = kMinPartBytes;
    if (crew) {
      options.partFinished = partChecks.emplace(original, lines, run.settings.filler, parts).Hook();
      written.emplace(run.source);
      options.partJoined = [&written](std::string_view text) { written->Add(text); };
    }
    PartedResult done = crew ? crew->Format(lines, options) : FormatToEnd(worker);
    laterParts = std::move(done.pieces);
    if (partChecks && done.end == PartedEnd::Complete) joinedChecks = partChecks->Joined(done.joinedParts);
    switch (done.end) {
      case PartedEnd::AbortedFormatting: run.end = RunEnd::AbortedFormatting; break;
      case PartedEnd::AbortedFinishing: run.end = RunEnd::AbortedFinishing; break;
      case PartedEnd::Complete: run.end = RunEnd::Complete; break;
    }
  }
  if (populate.joinable()) populate.join();
  run.abortKind = worker.abort.Aborted();
  run.exitRequested = exitRequested;
  run.console = std::move(console).str();
  run.log = std::move(log).str();
  run.output.clear();
  run.output.push_back(std::move(output.out));
  for (std::string& piece : laterParts) run.output.push_back(std::move(piece));
  worker.interaction.console = nullptr;
  worker.abort.batchLog = nullptr;
  worker.fixedSettings = nullptr;
  if (run.end == RunEnd::Complete) {
    const bool sync = BackupWillBeKept(run);
    if (written) {
      // When the guard keeps the source, the replacement is dropped unused and its temporary
      // file removed.
      run.differsAt = GuardedDifference(run, original, joinedChecks);
      PreparedReplacement replacement = written->Finish(sync);
      if (!run.differsAt) run.replacement = std::move(replacement);
    } else if (lines.text.size() >= kGuardBesideWriteFrom && SpareCores()) {
      // A large text is written beside its source while the guard compares; when the guard
      // keeps the source, the replacement is dropped unused and its temporary file removed.
      PreparedReplacement replacement;
      std::thread write([&] { replacement = PrepareReplacement(run.output, run.source, sync); });
      run.differsAt = GuardedDifference(run, original, joinedChecks);
      write.join();
      if (!run.differsAt) run.replacement = std::move(replacement);
    } else {
      run.differsAt = GuardedDifference(run, original, joinedChecks);
      if (!run.differsAt) run.replacement = PrepareReplacement(run.output, run.source, sync);
    }
  }
}

// The batch's threads allocate from arenas of their own, which the C library makes usable in
// small steps as they grow: each step changes the process's memory map and waits for the page
// faults of every other thread, and a run of tens of files takes hundreds of them. Arenas made
// with room for many runs, large blocks kept in them instead of mapped and unmapped for every
// run, and no memory handed back while the batch goes on make a batch's threads change the map
// only a few times. Room that is never touched costs no memory.
void PrepareAllocatorForThreads() {
  constexpr int kArenaRoom = 16 << 20;
  ::mallopt(M_TOP_PAD, kArenaRoom);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

WorkerPool::WorkerPool(const ProgramFiles& files, std::size_t workers, Setup setup)
    : files_(files), setup_(std::move(setup)), workers_(std::max<std::size_t>(workers, 1)) {
  PrepareAllocatorForThreads();
  for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Begin(std::size_t items, Prepare prepare, Job job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    items_ = items;
    prepare_ = std::move(prepare);
    job_ = std::move(job);
    sizes_.assign(items, 0);
    done_.assign(items, 0);
    begun_ = true;
  }
  dispatcher_ = std::thread([this] { Dispatch(); });
}

void WorkerPool::Dispatch() {
  for (std::size_t i = 0; i < items_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      taken_.wait(lock, [&] {
        return stopping_ || i == takenItems_ ||
               (i - takenItems_ < kRunsAheadPerWorker * workers_ && bytesAhead_ < kBytesAhead);
      });
      if (stopping_) return;
    }
    const std::size_t size = prepare_(i);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      sizes_[i] = size;
      bytesAhead_ += size;
      queue_.push_back(i);
    }
    queued_.notify_one();
  }
  // Workers with nothing left to make end now, while the driver still takes up the last items.
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    handedOut_ = true;
  }
  queued_.notify_all();
}

void WorkerPool::Take(std::size_t item) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[item] != 0; });
    ++takenItems_;
    bytesAhead_ -= sizes_[item];
  }
  taken_.notify_one();
}

void WorkerPool::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  taken_.notify_all();
  if (dispatcher_.joinable()) dispatcher_.join();
  // A thread's own end takes the system a while after its last step: the pool waits only until
  // every worker is past its last step with the pool's state (its engine gone too), and lets the
  // threads end on their own meanwhile.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return workersLeft_ == workers_; });
  }
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
}

void WorkerPool::Work() {
  WorkOn();
  // Told under the lock: once the pool sees every worker gone it may go, and this thread touches
  // nothing of it after the lock is let go.
  const std::lock_guard<std::mutex> lock(mutex_);
  ++workersLeft_;
  finished_.notify_all();
}

void WorkerPool::WorkOn() {
  Engine worker(files_);
  if (setup_) setup_(worker);
  for (;;) {
    std::size_t item = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || handedOut_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = queue_.front();
      queue_.pop_front();
    }
    job_(worker, item);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_[item] = 1;
    }
    finished_.notify_all();
  }
}

namespace {

// The driver takes a core of its own: it puts every file in place, one after another, and a
// worker on its core would hold the whole batch up whenever the two take turns.
std::size_t BatchWorkers(std::size_t files) {
  const std::size_t cores = UsableCores();
  return std::max<std::size_t>(1, std::min(cores > 1 ? cores - 1 : 1, files));
}

// Each worker keeps the lines of its sources, so that their room serves its next runs too and is
// not given back while the driver waits.
thread_local SourceLines workerLines;

}  // namespace

RunPool::RunPool(const Engine& driver, bool silent, std::size_t files)
    : pool_(driver.files, BatchWorkers(files), [&driver, silent](Engine& worker) {
        // The spellings start as the driver's (the same in a program; a test may make the
        // driver's engine misspell a symbol to see the meaning guard stop the replacement).
        worker.words = driver.words;
        worker.interaction.interactive = false;
        worker.interaction.silent = silent;
        if (driver.dictionary.reserved) worker.dictionary.ReserveDictionary(driver.dictionary.fileName);
        worker.dictionary.exitProgram = RequestExit;
      }) {}

void RunPool::Begin(std::vector<FileRun>& runs, std::function<void(FileRun&)> prepare) {
  runs_ = &runs;
  prepare_ = std::move(prepare);
  pool_.Begin(
      runs.size(),
      [this](std::size_t i) {
        FileRun& run = (*runs_)[i];
        prepare_(run);
        return run.sizeHint;
      },
      [this](Engine& worker, std::size_t i) {
        MakeRun(worker, (*runs_)[i], workerLines);
        // The room of a large source goes back once the driver has the run; a modest one is kept.
        if (workerLines.text.capacity() > kKeptSourceRoom) workerLines = SourceLines{};
      });
}

void RunPool::Take(FileRun& run) { pool_.Take(static_cast<std::size_t>(&run - runs_->data())); }

}  // namespace pastel
