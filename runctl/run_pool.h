// The one pool of workers of the batch driver and the modern command line. In the batch they make
// the runs of the files ahead of the driver, each with an engine of its own, and keep whatever a
// run prints, reports and writes until the driver takes it up in the files' order. A run done
// ahead changes no file: its new text waits in memory and in a temporary file beside its source.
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
  // An earlier file of the batch has the same backup name: this one has none of its own.
  bool backupNameTaken = false;
  std::size_t sizeHint = 0;   // the file's size when the run was handed out
  // Why the preferences read for this run were refused (settings then holds the last accepted
  // record); the driver formats neither this file nor any after it.
  std::string preferencesRefused;

  // Set by the run.
  FileIdentity read;  // the source as the run began to read it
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
};

// Workers, each with an engine of its own, that make the items of a list ahead of the thread
// that takes them up one by one in the list's order: the batch driver's runs and the modern
// command line's files. Items are handed out in order from a thread of the pool's own, each once
// prepare(item) has set it up and told its size; they are handed out ahead of the one taken next
// only while few enough are waiting and their sizes are small enough (this bounds the memory).
class WorkerPool {
 public:
  using Setup = std::function<void(Engine&)>;             // each worker's engine, once made
  using Prepare = std::function<std::size_t(std::size_t)>;  // on the pool's thread, in order
  using Job = std::function<void(Engine&, std::size_t)>;    // on a worker
  WorkerPool(const ProgramFiles& files, std::size_t workers, Setup setup);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void Begin(std::size_t items, Prepare prepare, Job job);
  // Returns once the item is done; items are taken up in order.
  void Take(std::size_t item);
  // Drops the items not yet started and returns once every worker is done with the items it
  // began and with its engine; the threads end on their own. Workers end by themselves once
  // every item is handed out and none is left for them.
  void Stop();
  std::size_t Workers() const { return workers_; }

 private:
  void Dispatch();
  // A worker's thread: makes the items handed out, on an engine of its own, until the pool stops.
  void Work();
  void WorkOn();

  const ProgramFiles& files_;
  const Setup setup_;
  Prepare prepare_;
  Job job_;
  std::size_t workers_ = 1;
  std::size_t items_ = 0;
  std::mutex mutex_;
  std::condition_variable queued_;    // an item was handed out, or the pool stops
  std::condition_variable finished_;  // an item is done
  std::condition_variable taken_;     // an item was taken up, or the pool stops
  std::deque<std::size_t> queue_;
  std::vector<std::size_t> sizes_;  // of the items handed out
  std::vector<char> done_;
  std::size_t takenItems_ = 0;
  std::size_t bytesAhead_ = 0;
  std::size_t workersLeft_ = 0;  // workers past their last step with the pool
  bool begun_ = false;
  bool handedOut_ = false;  // every item has been handed out
  bool stopping_ = false;
  std::thread dispatcher_;
  std::vector<std::thread> threads_;
};

// The batch driver's workers: the runs of the files, made ahead on engines like the driver's.
class RunPool {
 public:
  RunPool(const Engine& driver, bool silent, std::size_t files);

  // Hands the runs out in order, each once prepare(run) has set it up (the preferences are read
  // there, so each read comes after the one for the file before).
  void Begin(std::vector<FileRun>& runs, std::function<void(FileRun&)> prepare);
  // Returns once the run is done; the driver takes the runs up in order.
  void Take(FileRun& run);
  void Stop() { pool_.Stop(); }

 private:
  std::vector<FileRun>* runs_ = nullptr;
  std::function<void(FileRun&)> prepare_;
  WorkerPool pool_;
};

}  // namespace pastel
