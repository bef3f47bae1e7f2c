// Start-up and the batch driver. The driver looks at the command line before any user interface
// exists; with the option letter B it reformats in place every file that a file specification
// (every parameter that is no option parameter) matches, keeps a backup of each, writes
// PASTEL.LOG and a short report to the console, and returns true.
#include "runctl/batch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>
#include <string_view>
#include <utility>
#include <system_error>

#include "engine/engine.h"
#include "engine/source/source_lines.h"
#include "engine/source/word_table.h"
#include "runctl/cli.h"
#include "runctl/meaning/guard.h"
#include "services/abort.h"
#include "services/files.h"
#include "services/stop_signals.h"
#include "runctl/run_pool.h"

namespace pastel {

namespace {

constexpr char switchchar = '/';
// The exit status of a batch that left a source alone (not writable, changed meanwhile, no backup
// name of its own or a backup name that is not a regular file).
constexpr int kSourceLeftAlone = 2;

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetter(char a, char b) {
  return UpperAscii(a) == UpperAscii(b);
}

// DOS-style wildcard match of a whole name: '*' takes any run of characters (also none), '?'
// exactly one; letters compare without regard to case. Backtracks only to the last '*', which
// is enough because a later '*' can absorb whatever an earlier one would have taken.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The "MemAvail ... MaxAvail ..." line of the log and the console. The system makes its memory
// figures up anew for every read, which costs about as much as replacing a small file; within a
// few milliseconds the figure read last is still current, so a batch of small files reads it
// only that often.
class MemoryLines {
 public:
  std::string Line() {
    const Clock::time_point now = Clock::now();
    if (!read_ || now - readAt_ > kStillCurrent) {
      free_ = FreeMemory();
      readAt_ = now;
      read_ = true;
    }
    return "MemAvail " + std::to_string(free_) + " MaxAvail " + std::to_string(LargestFreeBlock(free_));
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kStillCurrent{5};
  bool read_ = false;
  Clock::time_point readAt_;
  long long free_ = 0;
};

// The batch log. It is emptied and written only while this run holds the lock on it, from the
// start of the batch to its end, so that two batches that share the program's directory take
// turns instead of writing into each other's log (and scratch file). Every write is checked; the
// first failure is kept, to be said when the log is closed.
class LogFile : public std::streambuf {
 public:
  LogFile() : stream_(this) { setp(buffer_.data(), buffer_.data() + buffer_.size() - 1); }
  ~LogFile() override { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the log, waits for its lock (saying so once on the console when another batch holds
  // it) and empties it; 0, or the errno of what failed. A stop signal ends the wait with EINTR.
  int Open(const std::string& path, std::ostream& console, const StopSignals& stop) {
    errno = 0;
    // Opened without emptying it (another batch may hold it) and never through a symbolic link.
    fd_ = OpenSideFile(path, false);
    if (fd_ < 0) return errno != 0 ? errno : EIO;
    bool said = false;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      if (code != EWOULDBLOCK && code != EINTR) return Fail(code);
      if (stop.Received() != 0) return Fail(EINTR);
      if (!said) {
        console << "LogFile -- " << path << " is in use by another batch, waiting\n" << std::flush;
        said = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) return Fail(errno);
    return 0;
  }
  std::ostream& stream() { return stream_; }
  // Writes what is buffered and closes the log (which lets its lock go); 0, or the errno of the
  // first write that failed.
  int Close() {
    if (fd_ < 0) return error_;
    Drain();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    fd_ = -1;
    return error_;
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      *pptr() = static_cast<char>(c);
      pbump(1);
    }
    return Drain() ? traits_type::not_eof(c) : traits_type::eof();
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  int Fail(int code) {
    ::close(fd_);
    fd_ = -1;
    return code;
  }
  // Writes the buffer out; false once a write has failed (the stream then stops writing).
  bool Drain() {
    const char* at = pbase();
    const char* const end = pptr();
    while (error_ == 0 && fd_ >= 0 && at < end) {
      const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(end - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 && errno != 0 ? errno : EIO;
        break;
      }
      at += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size() - 1);
    return error_ == 0;
  }

  std::array<char, 1 << 16> buffer_{};
  std::ostream stream_;
  int fd_ = -1;
  int error_ = 0;
};

// On this system a parameter that starts with the switch character may just as well be an
// absolute path ("/home/bob/src/*.pas" holds the letters B, S and R). An option parameter is
// therefore the switch character followed by nothing but letters and further switch characters,
// and it does not name anything that exists in the file system.
bool IsOptionParameter(std::string_view trimmed) {
  if (trimmed.size() < 2 || trimmed[0] != switchchar) return false;
  for (char c : trimmed) {
    const char u = UpperAscii(c);
    if (c != switchchar && (u < 'A' || u > 'Z')) return false;
  }
  std::error_code ec;
  return !std::filesystem::exists(std::filesystem::path(trimmed), ec);
}

std::size_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

// Once the workers have stopped: the replacements of the runs not taken up go unused, and the
// backups made ahead for them go with them.
void DropUnusedReplacements(std::vector<FileRun>& runs) {
  for (FileRun& run : runs) run.replacement = PreparedReplacement();
}

// A run asked to end the program at once (its dictionary was full): the workers stop first.
void EndProgramAtOnce(Engine& engine, RunPool& pool, std::vector<FileRun>& runs) {
  pool.Stop();
  DropUnusedReplacements(runs);
  if (engine.dictionary.exitProgram != nullptr) {
    engine.dictionary.exitProgram();
  } else {
    std::exit(0);
  }
}

// True when the source's name is the backup name it would get itself (LEDGER.~AS with '~'):
// formatting it in place would leave no copy of its old text. A name without an extension of
// two characters or more has no backup name at all, which is another matter.
bool IsItsOwnBackup(const std::string& source, char backupext) {
  return SplitPath(source).ext.size() >= 2 && BackupPath(source, backupext) == source;
}

// The meaning guard kept the source: the log and the console say so, silent or not.
void ReportNotReplaced(const std::string& source, int line, std::ostream& log, std::ostream& console) {
  const std::string text = NotReplacedMessage(source, line);
  log << text << "\n";
  console << text << "\n";
}

}  // namespace

std::string CollectOptions(const std::vector<std::string>& args) {
  std::string letters;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view trimmed = Trim(args[i]);
    if (!IsOptionParameter(trimmed)) continue;
    for (char c : trimmed) {
      if (c != switchchar) letters += UpperAscii(c);
    }
  }
  return letters;
}

std::vector<std::string> FileSpecifications(const std::vector<std::string>& args) {
  std::vector<std::string> specs;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!IsOptionParameter(Trim(args[i]))) specs.push_back(args[i]);
  }
  return specs;
}

std::vector<std::string> MatchFiles(const std::string& dir, const std::string& pattern) {
  std::error_code ignored;
  return MatchFiles(dir, pattern, ignored);
}

std::vector<std::string> MatchFiles(const std::string& dir, const std::string& pattern, std::error_code& error) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  error.clear();
  if (pattern.empty()) return names;
  std::error_code& ec = error;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden files do not match
    std::error_code statError;
    if (!it->is_regular_file(statError) || statError) continue;
    if (WildcardMatch(pattern, name)) names.push_back(std::move(name));
  }
  // std::string orders its characters as unsigned bytes, which is byte order of the names.
  std::sort(names.begin(), names.end());
  return names;
}

bool RunBatch(Engine& engine, const std::vector<std::string>& args, std::ostream& console) {
  int status = 0;
  return RunBatch(engine, args, console, status);
}

bool RunBatch(Engine& engine, const std::vector<std::string>& args, std::ostream& console, int& status) {
  status = 0;
  Interaction& interaction = engine.interaction;
  AbortState& abort = engine.abort;
  interaction.interactive = true;

  const std::string letters = CollectOptions(args);
  if (letters.find('B') == std::string::npos) return false;
  const bool silent = letters.find('S') != std::string::npos;
  const bool replacebackup = letters.find('R') != std::string::npos;
  interaction.silent = silent;
  interaction.interactive = false;
  interaction.console = &console;
  // SIGINT and SIGTERM stop the batch between two files (see the loop).
  const StopSignals stop;

  const std::string logPath = engine.files.ProgramFileName(".LOG");
  // The log is never written through a symbolic link; without it the batch does nothing, a
  // failure.
  LogFile logFile;
  if (const int code = logPath.empty() ? ENOENT : logFile.Open(logPath, console, stop); code != 0) {
    if (stop.Received() != 0) {
      status = stop.ExitStatus();
      return true;
    }
    console << "Cannot open Log File, IOResult = " << code << "\n" << std::flush;
    status = 2;
    return true;
  }
  std::ostream& log = logFile.stream();
  // The console lines of each file reach a terminal at once; into a file or a pipe they go in the
  // stream's own blocks, as standard output does.
  const bool toTerminal = &console != &std::cout || ::isatty(STDOUT_FILENO) == 1;
  const auto flush = [&] {
    if (toTerminal) console.flush();
  };
  MemoryLines memory;
  log << "*** " << memory.Line() << "\n";
  abort.batchLog = &log;

  // The preferences are read again before anything is looked at: a record that fails the
  // preference checks formats no file at all. The same holds for the read before each file.
  bool preferencesRefused = false;
  const auto refusePreferences = [&](const std::string& refusal) {
    log << refusal << "\n";
    console << refusal << "\n";
    flush();
    preferencesRefused = true;
  };
  engine.ApplySettings();
  if (!engine.prefs.refusal.empty()) refusePreferences(engine.prefs.refusal);

  // Every parameter that is no option parameter is a file specification: the files of each, in
  // order, one after the other; a file that two of them match is taken once, where it comes first.
  const std::string scratchPath = engine.files.ProgramFileName(".TMP");
  std::vector<std::string> sources;
  FilesTaken taken;
  // A specification that matches nothing, or whose directory cannot be read, is said in the log
  // and on the console, and the batch fails; the other specifications are taken all the same.
  bool specFailed = false;
  const auto reportSpec = [&](const std::string& line) {
    log << line << "\n";
    console << line << "\n";
    specFailed = true;
  };
  for (const std::string& spec : preferencesRefused ? std::vector<std::string>() : FileSpecifications(args)) {
    const PathParts specParts = SplitPath(spec);
    std::error_code dirError;
    const std::vector<std::string> names = MatchFiles(specParts.dir, specParts.name + specParts.ext, dirError);
    const bool missing = dirError == std::errc::no_such_file_or_directory || dirError == std::errc::not_a_directory;
    if (dirError && !missing) {
      reportSpec("Cannot open directory " + (specParts.dir.empty() ? std::string("./") : specParts.dir) +
                 ", IOResult = " + std::to_string(dirError.value()));
    } else if (names.empty()) {
      reportSpec("No file matches " + spec);
    }
    for (const std::string& name : names) {
      std::string source = specParts.dir + name;
      // Each file is taken once, whatever names it has among the matches.
      if (!taken.Take(source)) continue;
      sources.push_back(std::move(source));
    }
  }
  flush();

  // The runs are made ahead by workers; everything the user sees and every change to the files
  // happens here, file by file in order, as if each run were made at its turn.
  std::vector<FileRun> runs(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    runs[i].source = std::move(sources[i]);
    runs[i].replaceBackup = replacebackup;
  }
  RunPool pool(engine, silent, runs.size());
  // Each run reads the preferences in its turn: the read for a file comes after the search and
  // after the read for every earlier file, before the file is loaded.
  char backupext = engine.settings.backupext;  // fixed before each run re-reads the preferences
  std::set<std::string> backupNames;           // of the runs handed out so far
  pool.Begin(runs, [&](FileRun& next) {
    next.backupext = backupext;
    next.backupNameTaken = !backupNames.insert(BackupPath(next.source, next.backupext)).second;
    engine.ApplySettings();
    next.settings = engine.settings;
    next.preferencesRefused = engine.prefs.refusal;
    backupext = next.settings.backupext;
    next.sizeHint = FileSize(next.source);
  });
  ScratchFile scratch;
  bool refused = false;  // a source was left alone (see ReplaceSource)
  std::vector<std::string> lastOutput;  // the text of the last run taken up: what the scratch file holds

  for (FileRun& run : runs) {
    // A file once begun is finished; a stop request is looked at only before the next one.
    if (stop.Received() != 0) break;
    const std::string& source = run.source;
    log << "\n"
        << "SourceFileName: " << source << "\n";
    const std::string memoryLine = memory.Line();
    console << memoryLine << "\n";
    flush();
    log << memoryLine << "\n";
    pool.Take(run);
    // Preferences changed since the last file into a record the checks refuse: this file and the
    // rest are left alone. (What the run's preparation found is read only once the run is taken.)
    if (!run.preferencesRefused.empty()) {
      refusePreferences(run.preferencesRefused);
      break;
    }
    // A file that is its own backup is never formatted in place, silent or not.
    if (IsItsOwnBackup(source, run.backupext)) {
      const std::string line = source + " -- is its own backup, skipped";
      log << line << "\n";
      console << line << "\n";
      flush();
      run.replacement = PreparedReplacement();
      continue;
    }
    if (!run.loaded) {
      log << "Cannot open source file.\n";
      abort.Abort(ErrorKind::File_Err, "Cannot open input file");
      break;
    }
    if (!silent) {
      console << source << " " << run.lineCount << " lines";
      flush();
    }
    // The scratch file is made when the first run starts; its text is written once it is known
    // which run came last.
    if (!scratch.IsOpen()) {
      if (abort.CheckIO("Open " + scratchPath, scratch.Open(scratchPath))) {
        if (!silent) console << "\n";
        flush();
        break;
      }
    }
    console << run.console;
    flush();
    log << run.log;
    if (!silent) console << "\n";
    flush();
    lastOutput = std::move(run.output);
    if (run.exitRequested) EndProgramAtOnce(engine, pool, runs);
    // The last file's text is the scratch file's whatever follows: it is written meanwhile.
    if (&run == &runs.back()) scratch.StartWrite(std::move(lastOutput));
    if (run.end == RunEnd::AbortedStarting || run.end == RunEnd::AbortedFormatting) {
      abort.abortKind = run.abortKind;
      break;
    }
    // An abort while the run finishes costs this file its replacement, not the batch.
    if (run.end == RunEnd::AbortedFinishing) continue;
    if (run.differsAt) {
      ReportNotReplaced(source, *run.differsAt, log, console);
      flush();
      continue;
    }

    // The replacement every mode shares; the backup line is logged once the backup step is done.
    ReplaceRequest request;
    request.source = source;
    request.read = run.read;
    request.backup = replacebackup ? BackupWanted::ReplaceExisting : BackupWanted::KeepExisting;
    request.backupext = run.backupext;
    request.backupNameTaken = run.backupNameTaken;
    const BackupOutcome outcome =
        ReplaceSource(request, std::move(run.replacement), abort, [&](const BackupOutcome& done) {
          const std::string line = done.keptExisting ? done.backupPath + " -- existing backup not replaced "
                                                     : source + " saved as " + done.backupPath;
          log << line << "\n";
          if (!silent) console << line << "\n";
          flush();
        });
    if (abort.IsAborted()) break;
    if (outcome.refused != Refusal::None) {
      // The source is left as it is; the batch goes on, and its exit status tells.
      log << outcome.message << "\n";
      console << outcome.message << "\n";
      flush();
      refused = true;
    }
  }
  pool.Stop();
  DropUnusedReplacements(runs);
  if (scratch.IsOpen()) {
    // A failure here costs no source anything, but the scratch file lacks text: the log says so.
    scratch.StartWrite(std::move(lastOutput));
    abort.CheckIO("Write " + scratchPath, scratch.Finish());
  }
  errno = 0;  // no pending error status survives the batch
  if (stop.Received() != 0) {
    const std::string line = std::string("Stopped by ") + stop.ReceivedName() + ".";
    log << line << "\n";
    console << line << "\n";
    status = stop.ExitStatus();
  } else if (refused) {
    status = kSourceLeftAlone;
  }

  if (abort.IsAborted() || preferencesRefused) console << "Error in processing, see LogFile.\n";
  if (status == 0 && (abort.IsAborted() || specFailed || preferencesRefused)) status = 2;
  engine.dictionary.ReleaseDictionary();
  log << "*** " << memory.Line() << "\n";
  abort.batchLog = nullptr;
  log.flush();
  if (const int code = logFile.Close(); code != 0) {
    console << "Cannot write Log File, IOResult = " << code << "\n";
    if (status == 0) status = 2;
  }
  console << "PASTEL -- done\n"
          << "LogFile -- " << logPath << "\n"
          << std::flush;
  return true;
}

int RunProgram(int argc, char** argv, InterfaceStarter startInterface) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back();

  ProgramFiles files;
  files.Locate(args[0].c_str());
  if (IsModernCommandLine(args)) return RunModernCommandLine(args, files, std::cin, std::cout, std::cerr);
  Engine engine(files);
  engine.interaction.console = &std::cout;
  engine.ApplySettings();
  engine.dictionary.ReserveDictionary(files.ProgramFileName(".CAP"));

  if (int status = 0; RunBatch(engine, args, std::cout, status)) return status;

  // Exactly one parameter names the file to open, as given: the file system tells case apart.
  const std::string fileToOpen = args.size() == 2 ? args[1] : std::string();
  const int status = startInterface(engine, fileToOpen, argc, argv);
  engine.dictionary.ReleaseDictionary();
  return status;
}

}  // namespace pastel
