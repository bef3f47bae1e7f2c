// The batch driver's workers: they make the runs of the files ahead of the driver, each with an
// engine of its own, and keep whatever a run prints, reports and writes until the driver takes
// it up in the files' order. A run done ahead changes no file: its new text waits in memory and
// in a temporary file beside its source.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/settings/settings.h"
#include "services/abort.h"
#include "services/files.h"

namespace pastel {

class Engine;

// How far a run got: it aborted while it started, during its main loop or while it finished,
// or it ran to its end.
enum class RunEnd { AbortedStarting, AbortedFormatting, AbortedFinishing, Complete };

struct FileRun {
  // Set by the driver before the run starts.
  std::string source;
  Settings settings;          // the preferences read for this run, in the batch's order
  char backupext = '~';       // from the preferences in force before this run read them
  bool replaceBackup = false;
  // No earlier file of the batch has the same backup name: a run whose text may replace the
  // source makes a missing backup at once (LinkBackupAhead), off the driver's way.
  bool linkBackupAhead = false;
  std::size_t sizeHint = 0;   // the file's size when the run was handed out

  // Set by the run.
  bool loaded = false;
  std::int32_t lineCount = 0;
  RunEnd end = RunEnd::AbortedStarting;
  ErrorKind abortKind = ErrorKind::No;
  bool exitRequested = false;  // the program was to end at once (a full dictionary)
  std::string console;         // progress dots and messages, as the run wrote them
  std::string log;             // its abort report, as the run wrote it
  // The text the run wrote, whole or up to its abort, in pieces one after the other (one per
  // part of a run formatted in parts).
  std::vector<std::string> output;
  PreparedReplacement replacement;  // the whole text beside the source, when the run is complete
  // The line of the source at which the complete run's text reads differently (the meaning
  // guard); the source is then not replaced and no replacement is prepared.
  std::optional<int> differsAt;

  bool done = false;  // guarded by the pool
};

class RunPool {
 public:
  // Workers for a batch of the given number of files, with engines like the driver's.
  RunPool(const Engine& driver, bool silent, std::size_t files);
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;
  ~RunPool();

  // Hands the runs out in order from a thread of its own, each once prepare(run) has set it up
  // (the preferences are read there, so each read comes after the one for the file before).
  // Runs are handed out ahead of the one the driver waits for only while few enough are waiting
  // and the sources they hold are small enough: this bounds the memory of a batch.
  void Begin(std::vector<FileRun>& runs, std::function<void(FileRun&)> prepare);
  // Returns once the run is done; the driver takes the runs up in order.
  void Take(FileRun& run);
  // Drops the runs not yet started and ends the threads once their runs are done.
  void Stop();

 private:
  void Dispatch(std::vector<FileRun>& runs, const std::function<void(FileRun&)>& prepare);
  void Work();

  const Engine& driver_;
  const bool silent_;
  std::size_t workers_ = 1;
  std::mutex mutex_;
  std::condition_variable queued_;    // a run was handed out, or the pool stops
  std::condition_variable finished_;  // a run is done
  std::condition_variable taken_;     // the driver took a run up, or the pool stops
  std::deque<FileRun*> queue_;
  std::size_t takenRuns_ = 0;
  std::size_t bytesAhead_ = 0;
  bool stopping_ = false;
  std::thread dispatcher_;
  std::vector<std::thread> threads_;
};

}  // namespace pastel
