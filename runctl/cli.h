// The modern command line beside the DOS-style one, for editors and CI:
//
//   pastel --check PATH...   lists the files that would change (exit status 1 when any would)
//   pastel --diff PATH...    prints a unified diff of each file that would change (same status)
//   pastel --write PATH...   reformats in place: atomic replacement, meaning guard, no backups
//                            unless --backup asks for the backup rule
//   pastel - / --stdin       standard input to standard output (the filter form for editors),
//                            which gives its input back unchanged on every failure
//
// A PATH may be a directory, searched recursively for Pascal sources, or - for standard input
// (--check, --diff). --lines A-B applies only the changes that touch those lines. Texts are
// formatted to a fixed point (at most five passes). Preferences come from --ini FILE, else from
// the first PASTEL.INI in the file's directory or its parents (up to a directory holding .git),
// else from the program's own, with --set NAME=VALUE over them; a preference file is the record
// or NAME=VALUE text, and every one read passes the preference checks. The modern command line
// is chosen when any parameter is one of its options, wherever it stands; -h, --help and /?
// print the help. Exit status: 0 nothing to change, 1 some file would change (--check, --diff),
// 2 a file could not be read, formatted or written, or a usage error. Messages go to standard
// error in the PATH:LINE: form, results to standard output. A file the engine cannot read to its
// end is read tolerantly (runctl/tolerant.h) unless --strict is given.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace pastel {

class Engine;
class ProgramFiles;

// Called on each engine a run makes, before it formats anything. The program passes none;
// tests pass one that makes the engine drop or change a token.
using EnginePreparation = std::function<void(Engine&)>;

// True when arg is one of the modern command line's options: "-", "/?", anything that begins
// with "--", or the short options -h, -q, -v and -j (also grouped, -qv, and with a number, -j4).
bool IsModernOption(const std::string& arg);

// True when any parameter after args[0] is one of the modern options; otherwise the DOS-style
// command line applies (a file specification and / switches, or a file to open).
bool IsModernCommandLine(const std::vector<std::string>& args);

// Runs the modern command line; args[0] is the program path (its name is used in messages).
// Returns the exit status.
int RunModernCommandLine(const std::vector<std::string>& args, const ProgramFiles& files, std::istream& in,
                         std::ostream& out, std::ostream& err, const EnginePreparation& prepare = nullptr);

// One entry of the search of a PATH: a source, or a directory that could not be read.
struct FoundSource {
  std::string path;
  std::string error;  // "" for a source, else why the directory could not be read
};

// The files a PATH stands for: the file itself, or the files below a directory whose extension
// is one of exts (without the dot, letter case ignored), hidden directories and files skipped,
// links to directories not followed, in byte order of their paths; a directory below that
// cannot be read is an entry with its error, in its place in that order.
std::vector<FoundSource> SourcesUnder(const std::string& path, const std::vector<std::string>& exts);

// The same with the ignore rules: in a git work tree a directory is searched as `git ls-files`
// sees it (tracked files, and untracked ones that no .gitignore leaves out), and anywhere the
// paths that a .pastelignore (gitignore syntax, in the directory or one of its parents up to the
// work tree's top, or in a directory below) or one of the excludes (gitignore globs) match are
// left out; git does the matching. A PATH that is a file is always taken.
std::vector<FoundSource> SourcesUnder(const std::string& path, const std::vector<std::string>& exts,
                                      const std::vector<std::string>& excludes);

// The preference file for a source in directory dir: the first PASTEL.INI in dir or one of its
// parents, the search ending at a directory that holds .git (that one still searched); "" when
// there is none.
std::string FindPreferenceFile(const std::string& dir);

}  // namespace pastel
