// Start-up and the batch driver: `pastel 'src/*.pas' /B` reformats every matching file in
// place, keeps a backup of each and writes PASTEL.LOG.
#pragma once

#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace pastel {

class Engine;

// Every character of each option parameter, upper-cased, except the '/' itself, in parameter
// order; args[0] is the program path. An option parameter, once trimmed of blanks, is '/' followed
// only by letters and further '/' (/B /S, /BS, /sb, /B/S, /XBS), and names nothing that exists in
// the file system, so that an absolute path is never read as options.
std::string CollectOptions(const std::vector<std::string>& args);

// The file specifications of a batch command line: every parameter from 1 on that is not an
// option parameter, in order (a shell that expands `*.PAS` hands over one name per file).
std::vector<std::string> FileSpecifications(const std::vector<std::string>& args);

// Names in dir matching pattern ('*' and '?', letter case ignored): regular files only, not
// names beginning with '.', in byte order.
std::vector<std::string> MatchFiles(const std::string& dir, const std::string& pattern);
// The same; error is set when the directory cannot be opened or read to its end (the names found
// until then are returned).
std::vector<std::string> MatchFiles(const std::string& dir, const std::string& pattern, std::error_code& error);

// True when the command line selected batch mode; the batch has then run to its end. SIGINT and
// SIGTERM during the batch stop it after the file being replaced; status is then 130 or 143
// (128 + the signal's number). Otherwise it is 2 when the batch failed: "Error in processing, see
// LogFile." was shown (also after a PASTEL.INI that fails the preference checks, which the log
// and the console name with the field at fault: no file is formatted from then on), the log could
// not be opened or written, a file specification matched nothing or its directory could not be
// read; and 0 when it did not.
bool RunBatch(Engine& engine, const std::vector<std::string>& args, std::ostream& console, int& status);
bool RunBatch(Engine& engine, const std::vector<std::string>& args, std::ostream& console);

// The start-up sequence shared by both programs. startInterface runs the user interface with
// the file to open (empty for none) and the command line (a toolkit may read its own options
// from it), and returns the exit status when the user quits: 0, or 1 when the interface cannot
// start (no terminal, no display). A batch run ends with the status of RunBatch.
using InterfaceStarter = int (*)(Engine& engine, const std::string& fileToOpen, int argc, char** argv);
int RunProgram(int argc, char** argv, InterfaceStarter startInterface);

}  // namespace pastel
