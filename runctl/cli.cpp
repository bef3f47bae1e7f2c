// The modern command line: option parsing (CLI11), the file search, the preference search, the
// formatting to a fixed point on several threads and the four modes.
#include "runctl/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <dtl/dtl.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "runctl/meaning/guard.h"
#include "services/abort.h"
#include "services/cores.h"
#include "services/files.h"
#include "services/stop_signals.h"
#include "runctl/run_pool.h"

#ifndef PASTEL_VERSION
#define PASTEL_VERSION "0"
#endif

namespace pastel {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxPasses = 5;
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
  bool noBackup = false;
};

// What became of one file; printed by the main thread in the files' order.
struct FileOutcome {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;   // 0, kChanged or kFailed
};

// A new text made by a worker beside its source, waiting for the main thread to put it in place.
struct Prepared {
  bool replace = false;
  FileIdentity read;  // the source as it was read
  PreparedReplacement text;
};

std::string ProgramName(const std::vector<std::string>& args) {
  const std::string name = args.empty() ? std::string() : fs::path(args[0]).filename().string();
  return name.empty() ? "pastel" : name;
}

// A preference record as PASTEL.INI holds it: nothing when the file cannot be read, the defaults
// when it does not begin with a record of this layout (as the programs read it; isRecord then
// false).
std::optional<Settings> ReadPreferenceRecord(const std::string& path, bool* isRecord = nullptr) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  Settings settings;
  const bool record = bytes.size() >= kSettingsFileSize && bytes.compare(0, 4, "3.00") == 0;
  if (record) {
    SettingsBytes fields{};
    std::memcpy(fields.data(), bytes.data(), fields.size());
    settings = DecodeSettings(fields);
  }
  if (isRecord != nullptr) *isRecord = record;
  return settings;
}

// The messages of the preference checks, as the option dialogs show them.
std::string ValidationMessage(const ProgramFiles& files, const Settings& settings) {
  Engine engine(files);
  std::ostringstream messages;
  engine.interaction.interactive = false;
  engine.interaction.console = &messages;
  engine.settings = settings;
  if (engine.prefs.ValidateSettings()) return "";
  std::string text = messages.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "invalid preferences" : text;
}

// The preferences of each source: the preference file chosen for it with the --set fields over it.
class PreferenceChooser {
 public:
  PreferenceChooser(const Options& options, const ProgramFiles& files) : options_(options), files_(files) {}

  // "" or why the preferences cannot be used (a usage error).
  std::string Prepare() {
    for (const std::string& pair : options_.sets) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) return "--set: expected field=value, not \"" + pair + "\"";
      Settings probe;
      const std::string error = SetSettingsField(probe, pair.substr(0, eq), pair.substr(eq + 1));
      if (!error.empty()) return "--set " + pair + ": " + error;
    }
    if (!options_.ini.empty()) {
      bool isRecord = false;
      const std::optional<Settings> record = ReadPreferenceRecord(options_.ini, &isRecord);
      if (!record) return "cannot read preference file " + options_.ini;
      if (!isRecord) return "--ini " + options_.ini + ": not a preference file (pastelprefs writes one)";
      fixed_ = Overridden(*record);
      return CheckedSettings(*fixed_);
    }
    own_ = ReadPreferenceRecord(files_.ProgramFileName(".INI")).value_or(Settings{});
    return CheckedSettings(Overridden(own_));
  }

  // For a source of that path (the name given to standard input included).
  Settings For(const std::string& path) {
    if (fixed_) return *fixed_;
    // The sources of one directory share its search.
    const std::string dir = fs::path(path).parent_path().string();
    auto searched = fileOfDirectory_.find(dir);
    if (searched == fileOfDirectory_.end()) {
      searched = fileOfDirectory_.emplace(dir, FindPreferenceFile(dir.empty() ? "." : dir)).first;
    }
    const std::string& found = searched->second;
    if (found.empty()) return Overridden(own_);
    auto cached = byFile_.find(found);
    if (cached == byFile_.end()) {
      cached = byFile_.emplace(found, Overridden(ReadPreferenceRecord(found).value_or(Settings{}))).first;
    }
    return cached->second;
  }

 private:
  Settings Overridden(Settings settings) const {
    for (const std::string& pair : options_.sets) {
      const std::size_t eq = pair.find('=');
      SetSettingsField(settings, pair.substr(0, eq), pair.substr(eq + 1));
    }
    return settings;
  }

  std::string CheckedSettings(const Settings& settings) const {
    if (options_.sets.empty()) return "";
    const std::string message = ValidationMessage(files_, settings);
    return message.empty() ? "" : "--set: " + message;
  }

  const Options& options_;
  const ProgramFiles& files_;
  std::optional<Settings> fixed_;
  Settings own_;
  std::map<std::string, Settings> byFile_;
  std::map<std::string, std::string> fileOfDirectory_;
};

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
};

FixedPoint FormatToFixedPoint(Engine& engine, const std::string& original, const Settings& settings) {
  FixedPoint result;
  result.text = original;
  while (result.passes < kMaxPasses) {
    ++result.passes;
    FormatResult pass = FormatText(engine, result.text, settings);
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

std::string UnifiedDiff(const std::string& path, const std::string& before, const std::string& after) {
  const std::vector<std::string> a = SplitLines(before);
  const std::vector<std::string> b = SplitLines(after);
  dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
  diff.onHuge();
  diff.compose();
  diff.composeUnifiedHunks();
  std::ostringstream out;
  out << "--- a/" << path << "\n+++ b/" << path << "\n";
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

// The key of a file for taking it once: its device and inode, else its name.
std::string FileKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "name:" + path;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// A name for a backup path that other spellings of the same path share.
std::string BackupKey(const std::string& backup) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(backup, ec);
  return ec ? backup : absolute.lexically_normal().string();
}

class ModernRun {
 public:
  ModernRun(const Options& options, const ProgramFiles& files, std::string program,
            const EnginePreparation& prepare)
      : options_(options),
        files_(files),
        program_(std::move(program)),
        prepare_(prepare),
        prefs_(options, files) {}

  int Run(std::istream& in, std::ostream& out, std::ostream& err) {
    if (const std::string problem = prefs_.Prepare(); !problem.empty()) return UsageError(err, problem);
    if (options_.mode == Mode::Filter) return Filter(in, out, err);
    return Files(out, err);
  }

  int UsageError(std::ostream& err, const std::string& problem) const {
    err << program_ << ": " << problem << " (see " << program_ << " --help)\n";
    return kFailed;
  }

 private:
  int Filter(std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = options_.stdinFilename.empty() ? std::string("<stdin>") : options_.stdinFilename;
    const Settings settings = prefs_.For(options_.stdinFilename.empty() ? "./-" : options_.stdinFilename);
    Engine engine(files_);
    Prepare(engine);
    ReserveDictionary(engine, settings);
    std::string formatted;
    FileOutcome outcome = Format(engine, name, original, settings, formatted);
    err << outcome.err;
    // An editor's buffer is never emptied: without a result the input goes back as it came.
    out << (outcome.status == kFailed ? original : formatted);
    out.flush();
    return outcome.status == kFailed ? kFailed : 0;
  }

  int Files(std::ostream& out, std::ostream& err) {
    // SIGINT and SIGTERM stop the run once the file being replaced is done.
    const StopSignals stop;
    std::vector<std::string> sources;
    std::vector<FileOutcome> outcomes;
    // Each file is taken once, whatever names it is given under.
    std::unordered_set<std::string> taken;
    for (const std::string& path : options_.paths) {
      std::error_code ec;
      if (!fs::exists(path, ec)) {
        FileOutcome missing;
        missing.err =
            path + ": cannot read: " + (ec ? ec.message() : std::string(std::strerror(ENOENT))) + "\n";
        missing.status = kFailed;
        sources.push_back(path);
        outcomes.push_back(std::move(missing));
        continue;
      }
      for (FoundSource& found : SourcesUnder(path, options_.exts)) {
        if (!taken.insert(found.error.empty() ? FileKey(found.path) : "name:" + found.path).second) continue;
        FileOutcome outcome;
        if (!found.error.empty()) {
          outcome.err = found.path + ": cannot read: " + found.error + "\n";
          outcome.status = kFailed;
        }
        sources.push_back(std::move(found.path));
        outcomes.push_back(std::move(outcome));
      }
    }
    std::vector<Settings> settings;
    settings.reserve(sources.size());
    for (const std::string& source : sources) settings.push_back(prefs_.For(source));
    // A backup name belongs to the first source of the run that has it.
    std::vector<char> backupNameTaken(sources.size(), 0);
    if (options_.mode == Mode::Write && !options_.noBackup) {
      std::unordered_set<std::string> backupNames;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        backupNameTaken[i] = !backupNames.insert(BackupKey(BackupPath(sources[i], settings[i].backupext))).second;
      }
    }

    std::vector<Prepared> prepared(sources.size());
    const unsigned jobs = options_.jobs != 0 ? options_.jobs : static_cast<unsigned>(UsableCores());
    WorkerPool pool(files_, std::min<std::size_t>(jobs, std::max<std::size_t>(sources.size(), 1)),
                    [this](Engine& engine) { Prepare(engine); });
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
          ReserveDictionary(engine, settings[i]);
          outcomes[i] = OneFile(engine, sources[i], settings[i], prepared[i]);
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
                                                settings[i], options_.noBackup, backupNameTaken[i] != 0, note);
        if (!failure.empty()) {
          outcome.err += failure + "\n";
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

  void ReserveDictionary(Engine& engine, const Settings& settings) const {
    if (settings.usedict && !engine.dictionary.reserved) {
      engine.dictionary.ReserveDictionary(files_.ProgramFileName(".CAP"));
    }
  }

  // Formats original to its fixed point into formatted; the outcome tells whether it changed
  // or why it cannot be used (messages already in the outcome's err).
  FileOutcome Format(Engine& engine, const std::string& name, const std::string& original,
                     const Settings& settings, std::string& formatted) const {
    FileOutcome outcome;
    FixedPoint done = FormatToFixedPoint(engine, original, settings);
    if (!done.abortReport.empty()) {
      outcome.err = AbortLine(name, done.abortReport);
      outcome.status = kFailed;
      return outcome;
    }
    if (!done.stable) {
      outcome.err = name + ": unstable after " + std::to_string(kMaxPasses) + " passes\n";
      outcome.status = kFailed;
      return outcome;
    }
    if (const std::optional<int> line = MeaningDifference(original, done.text, settings.filler)) {
      outcome.err = NotReplacedMessage(name, *line) + "\n";
      outcome.status = kFailed;
      return outcome;
    }
    if (options_.verbose) {
      outcome.err = name + ": " + (done.text == original ? "unchanged" : "reformatted") + " (" +
                    std::to_string(done.passes) + (done.passes == 1 ? " pass" : " passes") + ")\n";
    }
    outcome.status = done.text == original ? 0 : kChanged;
    formatted = std::move(done.text);
    return outcome;
  }

  // Reads and formats one file; a text to be written waits in prepared until its turn comes.
  FileOutcome OneFile(Engine& engine, const std::string& path, const Settings& settings, Prepared& prepared) const {
    std::string original;
    // Noted before the read: the source must still be this file, unchanged, when it is replaced.
    const FileIdentity read = IdentifyFile(path);
    if (!ReadWholeFile(path, original)) {
      FileOutcome unreadable;
      unreadable.err = path + ": cannot read: " + std::strerror(errno) + "\n";
      unreadable.status = kFailed;
      return unreadable;
    }
    std::string formatted;
    FileOutcome outcome = Format(engine, path, original, settings, formatted);
    if (outcome.status != kChanged) return outcome;
    switch (options_.mode) {
      case Mode::Check:
        if (!options_.quiet) outcome.out = path + "\n";
        break;
      case Mode::Diff:
        if (!options_.quiet) outcome.out = UnifiedDiff(path, original, formatted);
        break;
      case Mode::Write:
        prepared.replace = true;
        prepared.read = read;
        // Synced as it is written when no backup will be made (the old text then has no copy).
        prepared.text = PrepareReplacement({formatted}, path,
                                           options_.noBackup || BackupExists(path, settings.backupext));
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
};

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
  if (ext.size() < 2) return false;
  ext = LowerAscii(ext.substr(1));
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

// Adds the sources below dir to found, and each directory that cannot be read with its error.
void SearchDirectory(const fs::path& dir, const std::vector<std::string>& exts,
                     std::vector<FoundSource>& found) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (IsHidden(it->path())) continue;
    std::error_code statError;
    if (it->is_symlink(statError)) {
      if (it->is_regular_file(statError) && HasExtension(it->path(), exts))
        found.push_back({it->path().string(), ""});
    } else if (it->is_directory(statError)) {
      SearchDirectory(it->path(), exts, found);
    } else if (it->is_regular_file(statError) && HasExtension(it->path(), exts)) {
      found.push_back({it->path().string(), ""});
    }
  }
  if (ec) found.push_back({dir.string(), ec.message()});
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
  app.add_flag("--version", version, "Show the version and exit");
  app.add_flag("--check", check,
               "List the files that would change; write nothing (exit status 1 when any would)");
  app.add_flag("--diff", diff,
               "Print a unified diff of each file that would change (exit status as --check)");
  app.add_flag("--write", write,
               "Reformat the files in place (meaning guard, backup rule of the preferences)");
  app.add_flag("--stdin", filter, "Format standard input to standard output (also: -)");
  app.add_option("--stdin-filename", options.stdinFilename,
                 "Name standard input in messages and choose its preference file as for that file")
      ->type_name("NAME");
  app.add_option("--ini", options.ini, "Use this preference file instead of searching for PASTEL.INI")
      ->type_name("FILE");
  app.add_option("--set", options.sets, "Set one preference field over the preference file (repeatable)")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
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
  app.add_flag("--no-backup", options.noBackup, "With --write: keep no backup of the files replaced");
  app.add_option("PATH", options.paths, "Files or directories (a directory is searched recursively)")
      ->type_name("");
  app.footer(
      "Parameter 1 must begin with -- or be -: otherwise the DOS-style command line applies.\n"
      "Exit status: 0 nothing to change, 1 some file would change (--check, --diff), 2 a file could not be "
      "read, formatted or written, is unstable or would read differently, or a usage error.");

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    const std::string help = app.help();
    out << help << (help.empty() || help.back() != '\n' ? "\n" : "");
    answered = true;
    return "";
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  if (version) {
    out << program << " " << PASTEL_VERSION << "\n";
    answered = true;
    return "";
  }
  // "-" among the paths asks for the filter.
  const auto dash = std::find(options.paths.begin(), options.paths.end(), "-");
  if (dash != options.paths.end()) {
    filter = true;
    options.paths.erase(dash);
  }
  const int modes = int{check} + int{diff} + int{write} + int{filter};
  if (modes > 1) return "choose one of --check, --diff, --write and -/--stdin";
  if (filter && !options.paths.empty()) return "standard input is formatted alone, without PATH";
  if (modes == 0 && !options.paths.empty()) return "say --check, --diff or --write for the files";
  if ((check || diff || write) && options.paths.empty()) return "no PATH given";
  if (!options.stdinFilename.empty() && !(filter || modes == 0))
    return "--stdin-filename goes with - or --stdin";
  if (options.quiet && options.verbose) return "--quiet and --verbose exclude each other";
  if (options.noBackup && !write) return "--no-backup goes with --write";
  options.mode = check ? Mode::Check : diff ? Mode::Diff : write ? Mode::Write : Mode::Filter;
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

bool IsModernCommandLine(const std::vector<std::string>& args) {
  return args.size() > 1 && (args[1] == "-" || args[1].rfind("--", 0) == 0);
}

std::vector<FoundSource> SourcesUnder(const std::string& path, const std::vector<std::string>& exts) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return {{path, ""}};
  std::vector<FoundSource> found;
  SearchDirectory(path, exts, found);
  std::sort(found.begin(), found.end(),
            [](const FoundSource& a, const FoundSource& b) { return a.path < b.path; });
  return found;
}

std::string FindPreferenceFile(const std::string& dir) {
  std::error_code ec;
  fs::path at = fs::absolute(dir, ec);
  if (ec) return "";
  at = at.lexically_normal();
  for (;;) {
    const fs::path candidate = at / "PASTEL.INI";
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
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
    return kFailed;
  }
  if (answered) return 0;
  ModernRun run(options, files, program, prepare);
  return run.Run(in, out, err);
}

}  // namespace pastel
