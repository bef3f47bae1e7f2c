// The modern command line: option parsing (CLI11), the file search, the preference search, the
// formatting to a fixed point on several threads and the four modes.
#include "runctl/cli.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <dtl/dtl.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/settings/preference_text.h"
#include "engine/settings/settings.h"
#include "runctl/line_ranges.h"
#include "runctl/meaning/guard.h"
#include "runctl/version.h"
#include "runctl/tolerant.h"
#include "services/abort.h"
#include "services/cores.h"
#include "services/files.h"
#include "services/help_text.h"
#include "services/stop_signals.h"
#include "runctl/run_pool.h"

namespace pastel {

namespace {

namespace fs = std::filesystem;

// The pass that merely confirms the text counts as well, so a source may change in at most four
// passes and must come back unchanged from the fifth.
constexpr int kMaxPasses = 5;
// The statuses rise with severity because Files combines them with std::max: a run with outcomes
// 0, 1 and 2 exits with 2.
constexpr int kChanged = 1;
constexpr int kFailed = 2;

enum class Mode { None, Check, Diff, Write, Filter };

struct Options {
  Mode mode = Mode::None;
  std::vector<std::string> paths;
  std::string stdinFilename;
  std::string ini;
  std::vector<std::string> sets;
  std::vector<std::string> exts{"pas", "pp", "dpr", "lpr"};
  unsigned jobs = 0;
  bool quiet = false;
  bool verbose = false;
  std::vector<LineRange> lines;  // --lines: only the changes that touch them
  bool backup = false;    // --backup: the backup rule of the preferences under --write
  bool noBackup = false;  // --no-backup: what --write does without --backup
  std::vector<std::string> excludes;  // --exclude: globs left out of directory searches
  bool strict = false;  // an abort of the engine's reading fails the file (no tolerant reading)
};

// What became of one file; printed by the main thread in the files' order.
struct FileOutcome {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;   // 0, kChanged or kFailed
};

// Set on the thread whose dictionary found more lines than it can hold; the engine then goes on
// instead of ending the program, and the run reports it.
thread_local bool dictionaryFull = false;
void NoteDictionaryFull() { dictionaryFull = true; }

std::string TrimmedLines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Standard input may be read: a terminal is no editor's buffer and is not waited on.
bool CanReadInput(std::istream& in) {
  return !(&in == &std::cin && ::isatty(STDIN_FILENO) == 1) && in.good();
}

// The input, unchanged, to the output.
void GiveBack(std::istream& in, std::ostream& out) {
  std::copy(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
            std::ostreambuf_iterator<char>(out));
  out.flush();
}

// A new text made by a worker beside its source, waiting for the main thread to put it in place.
struct Prepared {
  bool replace = false;
  FileIdentity read;  // the source as it was read
  PreparedReplacement text;
};

// An argument list that is empty, or a program path ending in a slash, has no file name to offer,
// so messages fall back to a fixed one.
std::string ProgramName(const std::vector<std::string>& args) {
  const std::string name = args.empty() ? std::string() : fs::path(args[0]).filename().string();
  return name.empty() ? "pastel" : name;
}

// The preferences a source is formatted with, or why its preference file cannot be used.
struct PreferenceChoice {
  Settings settings;
  std::string error;   // "" or "PATH:LINE: ...", a line end included; or the usage error
  bool usage = false;  // the fault is the command line's (--set)
};

// The preferences of each source: the preference file chosen for it with the --set fields over
// it. Every file read passes the preference checks, in whichever form it is written.
class PreferenceChooser {
 public:
  // Both references must outlive the chooser. Prepare has to return "" before For is called,
  // because it sets fixed_ or own_, on which For builds its answers.
  PreferenceChooser(const Options& options, const ProgramFiles& files) : options_(options), files_(files) {}

  // "" or why the preferences cannot be used; usage is set for a fault of the command line.
  std::string Prepare(bool& usage) {
    usage = true;
    for (const std::string& pair : options_.sets) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) return "--set: expected field=value, not \"" + pair + "\"";
      Settings probe;
      const std::string error = SetSettingsField(probe, pair.substr(0, eq), pair.substr(eq + 1));
      if (!error.empty()) return "--set " + pair + ": " + error;
    }
    if (!options_.ini.empty()) {
      const PreferenceFileRead read = ReadPreferenceFile(options_.ini);
      if (read.unreadable) return "cannot read preference file " + options_.ini;
      usage = !read.error.empty() ? false : usage;
      if (!read.error.empty()) return read.error + "\n";
      fixed_ = PreferenceChoice{Overridden(read.settings), "", false};
      return CheckedSettings(fixed_->settings);
    }
    return "";
  }

  // For a source of that path (the name given to standard input included).
  const PreferenceChoice& For(const std::string& path) {
    if (fixed_) return *fixed_;
    // The sources of one directory share its search.
    const std::string dir = fs::path(path).parent_path().string();
    auto searched = fileOfDirectory_.find(dir);
    if (searched == fileOfDirectory_.end()) {
      searched = fileOfDirectory_.emplace(dir, FindPreferenceFile(dir.empty() ? "." : dir)).first;
    }
    std::string found = searched->second;
    bool own = false;
    if (found.empty()) {
      // The program's own, when it has one.
      found = files_.ProgramFileName(".INI");
      own = true;
    }
    auto cached = byFile_.find(found);
    if (cached == byFile_.end()) {
      PreferenceChoice choice;
      std::error_code ec;
      if (!own || fs::exists(found, ec)) {
        const PreferenceFileRead read = ReadPreferenceFile(found);
        choice.settings = read.settings;
        if (!read.error.empty()) choice.error = read.error + "\n";
      }
      if (choice.error.empty()) {
        choice.settings = Overridden(choice.settings);
        choice.error = CheckedSettings(choice.settings);
        choice.usage = !choice.error.empty();
      }
      cached = byFile_.emplace(found, std::move(choice)).first;
    }
    return cached->second;
  }

 private:
  // Works on its own copy of the record. Pairs are applied in command-line order, so the later of
  // two for the same field wins. Prepare has already turned away pairs without '=' or with an
  // error.
  Settings Overridden(Settings settings) const {
    for (const std::string& pair : options_.sets) {
      const std::size_t eq = pair.find('=');
      SetSettingsField(settings, pair.substr(0, eq), pair.substr(eq + 1));
    }
    return settings;
  }

  std::string CheckedSettings(const Settings& settings) const {
    if (options_.sets.empty()) return "";
    const std::string message = PreferenceCheckMessage(settings);
    return message.empty() ? "" : "--set: " + message;
  }

  const Options& options_;
  const ProgramFiles& files_;
  std::optional<PreferenceChoice> fixed_;
  std::map<std::string, PreferenceChoice> byFile_;
  std::map<std::string, std::string> fileOfDirectory_;
};

// "PATH:LINE: TEXT" and a line end: the form editors and CI annotators parse.
std::string FileMessage(const std::string& path, int line, const std::string& text) {
  return path + ":" + std::to_string(line) + ": " + text + "\n";
}

// A failure said as "PATH: TEXT" becomes "PATH:1: TEXT": no line of the file is at fault.
std::string AtLineOne(const std::string& path, const std::string& failure) {
  // The replacement's refusals come in the batch log's form, "PATH -- WHY".
  for (const std::string& lead : {path + ": ", path + " -- "}) {
    if (failure.compare(0, lead.size(), lead) == 0) return FileMessage(path, 1, failure.substr(lead.size()));
  }
  return failure + "\n";
}

// "PATH:LINE: Abort at line LINE. ..." from the engine's report "Abort at line LINE. ...".
std::string AbortLine(const std::string& path, const std::string& report) {
  std::string text = report;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string lead = "Abort at line ";
  std::string line = "1";
  if (text.compare(0, lead.size(), lead) == 0) {
    std::size_t end = lead.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > lead.size()) line = text.substr(lead.size(), end - lead.size());
  }
  if (text.empty()) text = "Abort";
  return path + ":" + line + ": " + text + "\n";
}

// The text formatted again and again until it stays as it is.
struct FixedPoint {
  std::string text;
  int passes = 0;
  bool stable = false;
  std::string abortReport;  // the engine's report when a pass aborted
  std::vector<CopiedStretch> copied;  // what the first pass copied unchanged where it could not read
};

// With tolerant set, a pass whose reading aborts is read again tolerantly (runctl/tolerant.h).
FixedPoint FormatToFixedPoint(Engine& engine, const std::string& original, const Settings& settings,
                              bool tolerant) {
  FixedPoint result;
  result.text = original;
  while (result.passes < kMaxPasses) {
    ++result.passes;
    FormatResult pass = FormatText(engine, result.text, settings);
    if (tolerant && IsReadingError(pass.kind)) {
      TolerantResult read = FormatTolerantly(engine, result.text, settings);
      if (read.formatted) {
        pass.kind = ErrorKind::No;
        pass.output = std::move(read.output);
        if (result.passes == 1) result.copied = std::move(read.copied);
      }
    }
    if (pass.kind != ErrorKind::No) {
      result.abortReport = pass.report.empty() ? std::string("Abort") : pass.report;
      return result;
    }
    if (pass.output == result.text) {
      result.stable = true;
      return result;
    }
    result.text = std::move(pass.output);
  }
  return result;
}

// Lines are returned without their '\n', and a '\r' stays part of its line, so a change of line
// ends shows in the diff. "a\nb\n" gives a and b; an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // A last line without a line end differs from the same line with one, and the diff says so
  // below it as diff(1) does.
  if (!text.empty() && text.back() != '\n') lines.back() += "\n\\ No newline at end of file";
  return lines;
}

// A path as git writes it in a diff header, after the a/ or b/ prefix: normalised (no "./", no
// "//"), relative to the current directory when it lies below it, without a leading '/'.
std::string DiffPath(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (normal.is_absolute()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec).lexically_normal();
    const fs::path relative = ec ? fs::path() : normal.lexically_relative(cwd);
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") normal = relative;
  }
  std::string text = normal.generic_string();
  text.erase(0, text.find_first_not_of('/'));
  return text;
}

// One name line of a diff header ("--- a/PATH"): a name with a quote, a backslash, a control
// character or a byte above 127 is written in double quotes with C escapes, as git does; a name
// with a blank ends in a TAB, so that patch(1) knows where it ends.
std::string DiffHeaderLine(const char* lead, const char* prefix, const std::string& path) {
  const std::string name = prefix + path;
  const bool quote = std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\';
  });
  std::string line = lead;
  if (!quote) {
    line += name;
    if (name.find(' ') != std::string::npos) line += '\t';
    return line + "\n";
  }
  line += '"';
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': line += "\\\""; break;
      case '\\': line += "\\\\"; break;
      case '\a': line += "\\a"; break;
      case '\b': line += "\\b"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\v': line += "\\v"; break;
      case '\f': line += "\\f"; break;
      case '\r': line += "\\r"; break;
      default:
        if (byte < 0x20 || byte >= 0x7f) {
          const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                                static_cast<char>('0' + (byte & 7)), '\0'};
          line += octal;
        } else {
          line += c;
        }
    }
  }
  return line + "\"\n";
}

std::string UnifiedDiff(const std::string& path, const std::string& before, const std::string& after) {
  const std::vector<std::string> a = SplitLines(before);
  const std::vector<std::string> b = SplitLines(after);
  dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
  diff.onHuge();
  diff.compose();
  diff.composeUnifiedHunks();
  std::ostringstream out;
  const std::string name = DiffPath(path);
  out << DiffHeaderLine("--- ", "a/", name) << DiffHeaderLine("+++ ", "b/", name);
  diff.printUnifiedFormat(out);
  return out.str();
}

// Puts text in place of path by the replacement every mode shares: without a backup, or with the
// backup rule of the preferences (an existing backup kept). "" or why the source was not
// replaced; note gets the backup line.
std::string ReplaceFile(const std::string& path, const FileIdentity& read, PreparedReplacement text,
                        const Settings& settings, bool noBackup, bool backupNameTaken, std::string& note) {
  ReplaceRequest request;
  request.source = path;
  request.read = read;
  request.backup = noBackup ? BackupWanted::None : BackupWanted::KeepExisting;
  request.backupext = settings.backupext;
  request.backupNameTaken = backupNameTaken;
  std::ostringstream log;
  AbortState abort;
  abort.batchLog = &log;
  const BackupOutcome outcome =
      ReplaceSource(request, std::move(text), abort, [&](const BackupOutcome& done) {
        note = done.keptExisting ? done.backupPath + " -- existing backup not replaced"
                                 : path + " saved as " + done.backupPath;
      });
  if (outcome.refused != Refusal::None) return outcome.message;
  if (!abort.IsAborted()) return "";
  // A failed step of the replacement is a file that could not be written, not a formatting abort:
  // it is said as the other file errors are, with the system's words for the error.
  if (abort.failedIOCode != 0) {
    return path + ": not replaced: " + abort.failedIO + ": " + std::strerror(abort.failedIOCode);
  }
  std::string report = log.str();
  while (!report.empty() && report.back() == '\n') report.pop_back();
  return path + ": " + report;
}

// A name for a backup path that other spellings of the same path share.
std::string BackupKey(const std::string& backup) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(backup, ec);
  return ec ? backup : absolute.lexically_normal().string();
}

class ModernRun {
 public:
  // Stores references to options, files and prepare, which must live until Run returns. Only the
  // program name is taken over.
  ModernRun(const Options& options, const ProgramFiles& files, std::string program,
            const EnginePreparation& prepare)
      : options_(options),
        files_(files),
        program_(std::move(program)),
        prepare_(prepare),
        prefs_(options, files) {}

  int Run(std::istream& in, std::ostream& out, std::ostream& err) {
    if (options_.mode == Mode::Filter) return Filter(in, out, err);
    try {
      bool usage = false;
      if (const std::string problem = prefs_.Prepare(usage); !problem.empty()) {
        return usage ? UsageError(err, problem) : (err << problem, kFailed);
      }
      return Files(in, out, err);
    } catch (const std::bad_alloc&) {
      err << program_ << ": out of memory\n";
      return kFailed;
    }
  }

  // Standard input in messages, and the path its preference file is found for.
  std::string StdinName() const {
    return options_.stdinFilename.empty() ? std::string("<stdin>") : options_.stdinFilename;
  }
  std::string StdinPreferencePath() const {
    return options_.stdinFilename.empty() ? std::string("./-") : options_.stdinFilename;
  }

  int UsageError(std::ostream& err, const std::string& problem) const {
    err << program_ << ": " << problem << " (see " << program_ << " --help)\n";
    return kFailed;
  }

 private:
  // An editor's buffer is never emptied: whatever fails, the input goes back as it came.
  int Filter(std::istream& in, std::ostream& out, std::ostream& err) {
    std::string original;
    FileOutcome outcome;
    std::string formatted;
    try {
      original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      bool usage = false;
      const std::string problem = prefs_.Prepare(usage);
      const PreferenceChoice* choice =
          problem.empty() ? &prefs_.For(StdinPreferencePath()) : nullptr;
      if (!problem.empty() || !choice->error.empty()) {
        const std::string& said = problem.empty() ? choice->error : problem;
        if (problem.empty() ? choice->usage : usage) {
          UsageError(err, said);
        } else {
          outcome.err = said;
        }
        outcome.status = kFailed;
      } else {
        const std::string name = StdinName();
        const Settings& settings = choice->settings;
        if (settings.usedict) outcome.err = LoadDictionary();
        if (!outcome.err.empty()) {
          outcome.status = kFailed;
        } else {
          Engine engine(files_);
          Prepare(engine);
          ReserveDictionary(engine, settings);
          outcome = Format(engine, name, original, settings, formatted);
        }
      }
    } catch (const std::bad_alloc&) {
      outcome.err = program_ + ": out of memory\n";
      outcome.status = kFailed;
    }
    err << outcome.err;
    err.flush();
    out << (outcome.status == kFailed ? original : formatted);
    out.flush();
    return outcome.status == kFailed ? kFailed : 0;
  }

  int Files(std::istream& in, std::ostream& out, std::ostream& err) {
    // SIGINT and SIGTERM stop the run once the file being replaced is done.
    const StopSignals stop;
    std::vector<std::string> sources;
    std::vector<FileOutcome> outcomes;
    // Each file is taken once, whatever names it is given under.
    FilesTaken taken;
    for (const std::string& path : options_.paths) {
      std::error_code ec;
      if (path == "-") {
        // Standard input, once, as a source of the name --stdin-filename gives it.
        if (!taken.TakeName(path)) continue;
        stdinText_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        sources.push_back(path);
        outcomes.emplace_back();
        continue;
      }
      if (!fs::exists(path, ec)) {
        FileOutcome missing;
        missing.err =
            FileMessage(path, 1, "cannot read: " + (ec ? ec.message() : std::string(std::strerror(ENOENT))));
        missing.status = kFailed;
        sources.push_back(path);
        outcomes.push_back(std::move(missing));
        continue;
      }
      for (FoundSource& found : SourcesUnder(path, options_.exts, options_.excludes)) {
        if (!(found.error.empty() ? taken.Take(found.path) : taken.TakeName(found.path))) continue;
        FileOutcome outcome;
        if (!found.error.empty()) {
          outcome.err = FileMessage(found.path, 1, "cannot read: " + found.error);
          outcome.status = kFailed;
        }
        sources.push_back(std::move(found.path));
        outcomes.push_back(std::move(outcome));
      }
    }
    if (!options_.lines.empty() && sources.size() != 1) return UsageError(err, "--lines goes with one file");
    std::vector<Settings> settings;
    settings.reserve(sources.size());
    // Preferences that cannot be used stop the run before any file is looked at; each file
    // at fault is said once.
    std::vector<const PreferenceChoice*> refused;
    for (const std::string& source : sources) {
      const PreferenceChoice& choice = prefs_.For(source == "-" ? StdinPreferencePath() : source);
      if (!choice.error.empty() &&
          std::none_of(refused.begin(), refused.end(),
                       [&](const PreferenceChoice* seen) { return seen->error == choice.error; })) {
        refused.push_back(&choice);
      }
      settings.push_back(choice.settings);
    }
    if (!refused.empty()) {
      for (const PreferenceChoice* choice : refused) {
        if (choice->usage) {
          UsageError(err, choice->error);
        } else {
          err << choice->error;
        }
      }
      return kFailed;
    }
    // A dictionary that cannot be used stops the run before any file is looked at.
    if (std::any_of(settings.begin(), settings.end(), [](const Settings& s) { return s.usedict; })) {
      if (const std::string problem = LoadDictionary(); !problem.empty()) {
        err << problem;
        return kFailed;
      }
    }
    // A backup name belongs to the first source of the run that has it.
    std::vector<char> backupNameTaken(sources.size(), 0);
    if (options_.mode == Mode::Write && options_.backup) {
      std::unordered_set<std::string> backupNames;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        backupNameTaken[i] = !backupNames.insert(BackupKey(BackupPath(sources[i], settings[i].backupext))).second;
      }
    }

    std::vector<Prepared> prepared(sources.size());
    const unsigned jobs = options_.jobs != 0 ? options_.jobs : static_cast<unsigned>(UsableCores());
    // Each worker's engine is prepared with its first file, so that a lack of memory there is
    // that file's failure like any other.
    WorkerPool pool(files_, std::min<std::size_t>(jobs, std::max<std::size_t>(sources.size(), 1)), nullptr);
    pool.Begin(
        sources.size(),
        [&](std::size_t i) {
          std::error_code ec;
          const auto size = fs::file_size(sources[i], ec);
          return ec ? std::size_t{0} : static_cast<std::size_t>(size);
        },
        [&](Engine& engine, std::size_t i) {
          // Once a stop is asked for, the files not yet begun are not begun.
          if (outcomes[i].status == kFailed || stop.Received() != 0) return;
          try {
            thread_local const Engine* preparedEngine = nullptr;
            if (preparedEngine != &engine) {
              Prepare(engine);
              preparedEngine = &engine;
            }
            ReserveDictionary(engine, settings[i]);
            outcomes[i] = OneFile(engine, sources[i], settings[i], prepared[i]);
          } catch (const std::bad_alloc&) {
            // The file is left as it was; the engine's next run starts from its reset state.
            prepared[i] = Prepared{};
            outcomes[i] = FileOutcome{};
            outcomes[i].err = FileMessage(sources[i], 1, "out of memory");
            outcomes[i].status = kFailed;
          }
        });

    // The files are taken up in order: each one written is replaced here, one after another.
    int status = 0;
    std::size_t done = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      pool.Take(i);
      if (stop.Received() != 0) break;
      FileOutcome& outcome = outcomes[i];
      if (prepared[i].replace) {
        std::string note;
        const std::string failure = ReplaceFile(sources[i], prepared[i].read, std::move(prepared[i].text),
                                                settings[i], !options_.backup, backupNameTaken[i] != 0, note);
        if (!failure.empty()) {
          outcome.err += AtLineOne(sources[i], failure);
          outcome.status = kFailed;
        } else {
          if (options_.verbose && !note.empty()) outcome.err += note + "\n";
          // Written: nothing is left to change.
          outcome.status = 0;
        }
      }
      out << outcome.out;
      // Standard error is tied to standard output: written to only when there is something to
      // say, so that a long list leaves in blocks rather than a line at a time.
      if (!outcome.err.empty()) err << outcome.err;
      status = std::max(status, outcome.status);
      ++done;
    }
    pool.Stop();
    if (stop.Received() != 0) {
      out.flush();
      err << program_ << ": stopped by " << stop.ReceivedName() << " (" << done << " of " << sources.size()
          << (sources.size() == 1 ? " file done)\n" : " files done)\n");
      return stop.ExitStatus();
    }
    if (options_.verbose)
      err << program_ << ": " << sources.size() << (sources.size() == 1 ? " file\n" : " files\n");
    return status;
  }

  void Prepare(Engine& engine) const {
    if (prepare_) prepare_(engine);
  }

  // The dictionary of the run, read once before any file is formatted: "" or why it cannot be
  // used (more lines than it holds, no memory for it), as PATH:LINE: TEXT.
  std::string LoadDictionary() {
    Engine engine(files_);
    std::ostringstream messages;
    engine.interaction.interactive = false;
    engine.interaction.console = &messages;
    const std::string path = files_.ProgramFileName(".CAP");
    engine.dictionary.ReserveDictionary(path);
    engine.dictionary.exitProgram = NoteDictionaryFull;
    dictionaryFull = false;
    engine.dictionary.LoadDictionary();
    if (dictionaryFull) {
      dictionaryFull = false;
      return FileMessage(path, Dictionary::kMaxEntries + 1, TrimmedLines(messages.str()));
    }
    if (engine.abort.IsAborted()) {
      return FileMessage(path, std::max(1, engine.dictionary.dictcount()), TrimmedLines(messages.str()));
    }
    dictionary_ = std::move(engine.dictionary.entries);
    return "";
  }

  // Each engine gets the run's dictionary; its messages are kept out of standard output.
  void ReserveDictionary(Engine& engine, const Settings& settings) const {
    if (settings.usedict && !engine.dictionary.reserved) {
      engine.dictionary.ReserveDictionary(files_.ProgramFileName(".CAP"));
      engine.dictionary.exitProgram = NoteDictionaryFull;
      engine.dictionary.entries = dictionary_;
    }
  }

  // Formats original to its fixed point into formatted; the outcome tells whether it changed
  // or why it cannot be used (messages already in the outcome's err).
  FileOutcome Format(Engine& engine, const std::string& name, const std::string& original,
                     const Settings& settings, std::string& formatted) const {
    FileOutcome outcome;
    std::ostringstream messages;
    engine.interaction.console = &messages;
    dictionaryFull = false;
    FixedPoint done = FormatToFixedPoint(engine, original, settings, !options_.strict);
    engine.interaction.console = nullptr;
    if (dictionaryFull) {
      dictionaryFull = false;
      outcome.err =
          FileMessage(engine.dictionary.fileName, Dictionary::kMaxEntries + 1, TrimmedLines(messages.str()));
      outcome.status = kFailed;
      return outcome;
    }
    if (!done.abortReport.empty()) {
      outcome.err = AbortLine(name, done.abortReport);
      outcome.status = kFailed;
      return outcome;
    }
    if (!done.stable) {
      outcome.err = FileMessage(name, 1, "unstable after " + std::to_string(kMaxPasses) + " passes");
      outcome.status = kFailed;
      return outcome;
    }
    // With --lines the whole text was formatted; only the changes in those lines are kept.
    if (!options_.lines.empty())
      done.text = ApplyChangesInLines(original, done.text, options_.lines, settings.filler);
    if (const std::optional<int> line = MeaningDifference(original, done.text, settings.filler)) {
      outcome.err = FileMessage(name, *line, "not replaced: the reformatted text reads differently");
      outcome.status = kFailed;
      return outcome;
    }
    if (!options_.quiet) {
      for (const CopiedStretch& stretch : done.copied) outcome.err += CopiedNote(name, stretch) + "\n";
    }
    if (options_.verbose) {
      // --check and --diff write nothing: what they found is what --write would do.
      const bool writes = options_.mode == Mode::Write || options_.mode == Mode::Filter;
      outcome.err += name + ": " +
                    (done.text == original ? "unchanged"
                     : writes              ? "reformatted"
                                           : "would reformat") +
                    " (" + std::to_string(done.passes) + (done.passes == 1 ? " pass" : " passes") + ")\n";
    }
    outcome.status = done.text == original ? 0 : kChanged;
    formatted = std::move(done.text);
    return outcome;
  }

  // Reads and formats one file; a text to be written waits in prepared until its turn comes.
  FileOutcome OneFile(Engine& engine, const std::string& path, const Settings& settings, Prepared& prepared) const {
    const bool isStdin = path == "-";
    const std::string name = isStdin ? StdinName() : path;
    std::string original;
    // Noted before the read: the source must still be this file, unchanged, when it is replaced.
    const FileIdentity read = isStdin ? FileIdentity{} : IdentifyFile(path);
    if (isStdin) {
      original = stdinText_;
    } else if (!ReadWholeFile(path, original)) {
      FileOutcome unreadable;
      unreadable.err = FileMessage(path, 1, std::string("cannot read: ") + std::strerror(errno));
      unreadable.status = kFailed;
      return unreadable;
    }
    std::string formatted;
    FileOutcome outcome = Format(engine, name, original, settings, formatted);
    if (outcome.status != kChanged) return outcome;
    switch (options_.mode) {
      case Mode::Check:
        if (!options_.quiet) outcome.out = name + "\n";
        break;
      case Mode::Diff:
        if (!options_.quiet) outcome.out = UnifiedDiff(name, original, formatted);
        break;
      case Mode::Write:
        prepared.replace = true;
        prepared.read = read;
        // Synced as it is written when no backup will be made (the old text then has no copy).
        prepared.text = PrepareReplacement({formatted}, path,
                                           !options_.backup || BackupExists(path, settings.backupext));
        break;
      case Mode::Filter:
      case Mode::None:
        break;
    }
    return outcome;
  }

  const Options& options_;
  const ProgramFiles& files_;
  const std::string program_;
  const EnginePreparation& prepare_;
  PreferenceChooser prefs_;
  std::vector<std::string> dictionary_;
  std::string stdinText_;  // standard input, when "-" is one of the sources
};

// Changes A to Z and nothing else, so the result does not depend on the locale and the bytes of a
// UTF-8 name survive.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 1 && name[0] == '.' && name != "..";
}

bool HasExtension(const fs::path& file, const std::vector<std::string>& exts) {
  std::string ext = file.extension().string();
  // The extension includes its dot, so a name ending in "." yields just "." and is refused before
  // the dot is cut off.
  if (ext.size() < 2) return false;
  ext = LowerAscii(ext.substr(1));
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

// Adds the sources below dir to found, and each directory that cannot be read with its error.
// sawIgnoreFile, when given, is set when a directory searched holds a .pastelignore.
void SearchDirectory(const fs::path& dir, const std::vector<std::string>& exts,
                     std::vector<FoundSource>& found, bool* sawIgnoreFile = nullptr) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (sawIgnoreFile != nullptr && it->path().filename() == ".pastelignore") *sawIgnoreFile = true;
    if (IsHidden(it->path())) continue;
    std::error_code statError;
    if (it->is_symlink(statError)) {
      if (it->is_regular_file(statError) && HasExtension(it->path(), exts))
        found.push_back({it->path().string(), ""});
    } else if (it->is_directory(statError)) {
      SearchDirectory(it->path(), exts, found, sawIgnoreFile);
    } else if (it->is_regular_file(statError) && HasExtension(it->path(), exts)) {
      found.push_back({it->path().string(), ""});
    }
  }
  if (ec) found.push_back({dir.string(), ec.message()});
}

// The parameters before a "--" that ends the options.
std::vector<std::string> OptionParameters(const std::vector<std::string>& args) {
  std::vector<std::string> options;
  for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) options.push_back(args[i]);
  return options;
}

// -h (also grouped, -qh), --help or /? among the options.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : OptionParameters(args)) {
    if (arg == "--help" || arg == "/?") return true;
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && IsModernOption(arg) &&
        arg.find('h') != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The nearest of dir and its parents that holds name, up to and including stopAt (or the root
// directory when stopAt is ""); "" when none does.
std::string EnclosingDirectoryWith(const fs::path& dir, const char* name, const std::string& stopAt) {
  std::error_code ec;
  for (fs::path at = dir;; at = at.parent_path()) {
    if (fs::exists(at / name, ec)) return at.string();
    if ((!stopAt.empty() && at == fs::path(stopAt)) || !at.has_relative_path()) return "";
  }
}

// True when a program git is found on the PATH.
bool GitAvailable() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/git";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Standard input is to be formatted to standard output: - or --stdin without a mode that reads
// files. Such a line gives its input back on every failure, a usage error included.
bool AsksForFilter(const std::vector<std::string>& args) {
  bool filter = false;
  for (const std::string& arg : OptionParameters(args)) {
    if (arg == "--check" || arg == "--diff" || arg == "--write") return false;
    if (arg == "-" || arg == "--stdin") filter = true;
  }
  return filter;
}

// Runs git with args in dir; its standard output in out. False when git cannot be run or fails
// (its standard error then in error).
bool RunGit(const std::string& dir, const std::vector<std::string>& args, std::string& out, std::string& error) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
  }
  std::vector<std::string> argv{"git", "-C", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Standard error is read on a thread of its own, so that neither pipe fills while the other waits.
  std::thread errors([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buf, sizeof buf)) != 0;) {
      if (n > 0) error.append(buf, static_cast<std::size_t>(n));
      else if (errno != EINTR) break;
    }
  });
  char buf[65536];
  for (ssize_t n; (n = ::read(outPipe[0], buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  errors.join();
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  if (spawned != 0) {
    error = std::string("cannot run git: ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) items.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

// The search of a directory as git sees it: in a git work tree, the files `git ls-files` lists
// (tracked ones, and untracked ones no .gitignore rule leaves out); elsewhere every file. Then
// the paths that the .pastelignore files (gitignore syntax, read like .gitignore from the
// directory of the nearest one above down) or an --exclude glob match are left out, git doing
// the matching. Outside a work tree git needs a repository to match in: an empty one, made for
// the search in a private temporary directory and removed after it.
void GitListing(const std::string& dir, const std::string& workTree, const std::string& ignoreTop,
                const std::vector<std::string>& excludes, const std::vector<std::string>& exts,
                std::vector<FoundSource>& found) {
  std::vector<std::string> gitDir;
  std::string scratchRepository;
  std::string out;
  std::string error;
  if (workTree.empty()) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "pastel-git-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) {
      found.push_back({dir, "cannot apply the ignore rules: no temporary directory"});
      return;
    }
    scratchRepository = pattern;
    if (!RunGit(scratchRepository, {"init", "-q", "--bare", "."}, out, error)) {
      fs::remove_all(scratchRepository, ec);
      found.push_back({dir, "cannot apply the ignore rules without git" + (error.empty() ? "" : ": " + error)});
      return;
    }
    std::error_code absoluteError;
    const std::string top = ignoreTop.empty() ? fs::absolute(dir, absoluteError).lexically_normal().string() : ignoreTop;
    gitDir = {"--git-dir=" + scratchRepository, "--work-tree=" + top};
  }
  const auto git = [&](std::vector<std::string> args, std::string& listing) {
    args.insert(args.begin(), gitDir.begin(), gitDir.end());
    error.clear();
    return RunGit(dir, args, listing, error);
  };
  std::string listed;
  std::string left;
  bool ok = workTree.empty() ? git({"ls-files", "-z", "--others", "--", "."}, listed)
                             : git({"ls-files", "-z", "--cached", "--others", "--exclude-standard", "--", "."}, listed);
  if (ok) {
    std::vector<std::string> args{"ls-files", "-z", "--others", "--ignored", "--exclude-per-directory=.pastelignore"};
    if (!workTree.empty()) args.insert(args.begin() + 2, "--cached");
    for (const std::string& glob : excludes) args.push_back("--exclude=" + glob);
    args.insert(args.end(), {"--", "."});
    ok = git(args, left);
  }
  if (!scratchRepository.empty()) {
    std::error_code ec;
    fs::remove_all(scratchRepository, ec);
  }
  if (!ok) {
    while (!error.empty() && error.back() == '\n') error.pop_back();
    found.push_back({dir, "git ls-files failed" + (error.empty() ? "" : ": " + error)});
    return;
  }
  const std::vector<std::string> leftOut = SplitNul(left);
  const std::unordered_set<std::string> skipped(leftOut.begin(), leftOut.end());
  for (const std::string& relative : SplitNul(listed)) {
    if (skipped.count(relative) != 0) continue;
    const fs::path file = fs::path(dir) / relative;
    // As in the search without git: hidden files and directories are skipped, and only files
    // with one of the extensions (a link counts when it leads to such a file).
    bool hidden = false;
    for (const fs::path& part : fs::path(relative)) hidden = hidden || IsHidden(part);
    std::error_code statError;
    if (hidden || !HasExtension(file, exts) || !fs::is_regular_file(file, statError)) continue;
    found.push_back({file.string(), ""});
  }
}

// Fills options from the command line; "" or the usage error. Help and version are answered
// on out (answered set).
std::string ParseOptions(const std::vector<std::string>& args, const std::string& program, Options& options,
                         std::ostream& out, bool& answered) {
  CLI::App app{
      "Reformats Turbo Pascal 7 sources. Without --check, --diff or --write: standard input to "
      "standard output (also with - or --stdin).\nThe DOS-style command line (" +
          program + " 'src/*.pas' /B ...) stays as it was.",
      program};
  app.set_help_flag("-h,--help", "Show this help and exit");
  bool version = false;
  bool check = false;
  bool diff = false;
  bool write = false;
  bool filter = false;
  std::string exts;
  std::vector<std::string> lines;
  app.add_flag("--version", version, "Show the version and exit");
  app.add_flag("--check", check,
               "List the files that would change; write nothing (exit status 1 when any would)");
  app.add_flag("--diff", diff,
               "Print a unified diff of each file that would change (exit status as --check)");
  app.add_flag("--write", write,
               "Reformat the files in place (meaning guard; no backups unless --backup)");
  app.add_flag("--stdin", filter, "Format standard input to standard output (also: -)");
  app.add_option("--stdin-filename", options.stdinFilename,
                 "Name standard input in messages and choose its preference file as for that file")
      ->type_name("NAME");
  app.add_option("--ini", options.ini, "Use this preference file instead of searching for PASTEL.INI")
      ->type_name("FILE");
  app.add_option("--set", options.sets, "Set one preference field over the preference file (repeatable)")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  app.add_option("--lines", lines,
                 "Format the whole file but apply only the changes that touch lines A to B (repeatable; "
                 "one file or standard input)")
      ->allow_extra_args(false)
      ->type_name("A-B");
  app.add_option("--ext", exts,
                 "Extensions searched in directories, comma-separated (default pas,pp,dpr,lpr)")
      ->type_name("LIST");
  app.add_option("-j,--jobs", options.jobs, "Files formatted at once (default: the usable cores)")
      ->check(CLI::Validator(
          [](const std::string& value) {
            return value.find_first_not_of("0123456789") == std::string::npos &&
                           value.find_first_not_of('0') != std::string::npos
                       ? std::string()
                       : "expected a whole number from 1 up, not \"" + value + "\"";
          },
          "", "at least 1"))
      ->type_name("N");
  app.add_flag("-q,--quiet", options.quiet, "Only the exit status and errors (no list, no diff)");
  app.add_flag("-v,--verbose", options.verbose, "A line for each file on standard error");
  app.add_flag("--backup", options.backup,
               "With --write: keep a backup of each file replaced, by the backup rule of the preferences "
               "(MAIN.PAS keeps its old text in MAIN.~AS; an existing backup is kept)");
  app.add_flag("--no-backup", options.noBackup, "With --write: keep no backup (the default)");
  app.add_option("--exclude", options.excludes,
                 "Leave out the paths below a directory that match GLOB (gitignore syntax; repeatable)")
      ->allow_extra_args(false)
      ->type_name("GLOB");
  app.add_flag("--strict", options.strict,
               "Fail a file the engine cannot read to its end, instead of copying what it cannot read unchanged");
  app.add_option("PATH", options.paths, "Files or directories (a directory is searched recursively)")
      ->type_name("");
  app.footer(
      "This command line is meant when any parameter is one of its options (--..., -h, -q, -v, -j, -), "
      "wherever it stands; otherwise the DOS-style command line applies. -h, --help and /? show this help.\n"
      "Exit status: 0 nothing to change, 1 some file would change (--check, --diff), 2 a file could not be "
      "read, formatted or written, is unstable or would read differently, or a usage error.");

  // The help is answered wherever it is asked for, whatever else the line holds.
  if (AsksForHelp(args)) {
    const std::string help = WrapHelp(app.help());
    out << help << (help.empty() || help.back() != '\n' ? "\n" : "");
    answered = true;
    return "";
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  if (version) {
    out << program << " " << ProgramVersion() << "\n";
    answered = true;
    return "";
  }
  // "-" among the paths is standard input: a source of --check and --diff, else the filter.
  const bool dash = std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
  if (dash && write) return "--write cannot replace standard input (- alone formats it to standard output)";
  if (dash && !check && !diff) {
    filter = true;
    options.paths.erase(std::remove(options.paths.begin(), options.paths.end(), "-"), options.paths.end());
  }
  const int modes = int{check} + int{diff} + int{write} + int{filter};
  if (modes > 1) return "choose one of --check, --diff, --write and -/--stdin";
  if (filter && !options.paths.empty()) return "standard input is formatted alone, without PATH";
  if (modes == 0 && !options.paths.empty()) return "say --check, --diff or --write for the files";
  if ((check || diff || write) && options.paths.empty()) return "no PATH given";
  if (!options.stdinFilename.empty() && !(filter || modes == 0 || dash))
    return "--stdin-filename goes with - or --stdin";
  if (options.quiet && options.verbose) return "--quiet and --verbose exclude each other";
  if (options.noBackup && !write) return "--no-backup goes with --write";
  if (options.backup && !write) return "--backup goes with --write";
  if (options.backup && options.noBackup) return "--backup and --no-backup exclude each other";
  options.mode = check ? Mode::Check : diff ? Mode::Diff : write ? Mode::Write : Mode::Filter;
  for (const std::string& text : lines) {
    LineRange range;
    if (const std::string error = ParseLineRange(text, range); !error.empty()) return "--lines: " + error;
    options.lines.push_back(range);
  }
  if (!options.lines.empty() && options.paths.size() > 1) return "--lines goes with one file";
  if (!exts.empty()) {
    options.exts.clear();
    std::stringstream list(exts);
    for (std::string ext; std::getline(list, ext, ',');) {
      if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
      if (ext.empty()) return "--ext " + exts + ": empty extension";
      options.exts.push_back(LowerAscii(ext));
    }
  }
  return "";
}

}  // namespace

bool IsModernOption(const std::string& arg) {
  if (arg == "-" || arg == "/?" || arg.rfind("--", 0) == 0) return true;
  // The short options alone or grouped (-q, -qv, -j4, -vj 4).
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::size_t at = 1;
  while (at < arg.size() && (arg[at] == 'h' || arg[at] == 'q' || arg[at] == 'v')) ++at;
  if (at < arg.size() && arg[at] == 'j') {
    ++at;
    while (at < arg.size() && arg[at] >= '0' && arg[at] <= '9') ++at;
  }
  return at == arg.size();
}

bool IsModernCommandLine(const std::vector<std::string>& args) {
  return std::any_of(args.begin() + std::min<std::size_t>(args.size(), 1), args.end(), IsModernOption);
}

std::vector<FoundSource> SourcesUnder(const std::string& path, const std::vector<std::string>& exts) {
  return SourcesUnder(path, exts, {});
}

std::vector<FoundSource> SourcesUnder(const std::string& path, const std::vector<std::string>& exts,
                                      const std::vector<std::string>& excludes) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return {{path, ""}};
  std::vector<FoundSource> found;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  const std::string workTree = ec ? std::string() : EnclosingDirectoryWith(absolute, ".git", "");
  const std::string ignoreFile = ec ? std::string() : EnclosingDirectoryWith(absolute, ".pastelignore", workTree);
  // Outside a work tree git is asked only when there are rules: an --exclude, or a .pastelignore
  // above the directory or met in the search.
  // Without git a work tree is searched as any directory, unless rules ask for git.
  bool sawIgnoreFile = false;
  const bool useWorkTree = !workTree.empty() && GitAvailable();
  if (!useWorkTree && ignoreFile.empty() && excludes.empty()) {
    SearchDirectory(path, exts, found, &sawIgnoreFile);
  }
  if (useWorkTree || !ignoreFile.empty() || !excludes.empty() || sawIgnoreFile) {
    found.clear();
    GitListing(path, workTree, ignoreFile, excludes, exts, found);
  }
  std::sort(found.begin(), found.end(),
            [](const FoundSource& a, const FoundSource& b) { return a.path < b.path; });
  return found;
}

std::string FindPreferenceFile(const std::string& dir) {
  std::error_code ec;
  fs::path at = fs::absolute(dir, ec);
  if (ec) return "";
  // Resolves ".." in the text of the path, because parent_path merely drops the last part and
  // would climb from a/.. to a.
  at = at.lexically_normal();
  for (;;) {
    const fs::path candidate = at / "PASTEL.INI";
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
    // The directory holding .git is itself searched before the climb stops. With /w/p/.git, a
    // start in /w/p/src looks there and in /w/p, but not in /w. The root has no relative part and
    // ends the loop as well.
    if (fs::exists(at / ".git", ec) || !at.has_relative_path()) return "";
    at = at.parent_path();
  }
}

int RunModernCommandLine(const std::vector<std::string>& args, const ProgramFiles& files, std::istream& in,
                         std::ostream& out, std::ostream& err, const EnginePreparation& prepare) {
  const std::string program = ProgramName(args);
  Options options;
  bool answered = false;
  const std::string problem = ParseOptions(args, program, options, out, answered);
  if (!problem.empty()) {
    err << program << ": " << problem << " (see " << program << " --help)\n";
    err.flush();
    // An editor that filters its buffer through a misspelt line keeps the buffer.
    if (AsksForFilter(args) && CanReadInput(in)) GiveBack(in, out);
    return kFailed;
  }
  if (answered) return 0;
  ModernRun run(options, files, program, prepare);
  return run.Run(in, out, err);
}

}  // namespace pastel
