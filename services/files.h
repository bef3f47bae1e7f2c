// Program files, path parts, backup naming and the file copy shared by the batch driver and
// the interactive Replace command.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <string_view>

namespace pastel {

class AbortState;
struct PendingCopy;

struct PathParts {
  std::string dir;   // up to and including the last '/'
  std::string name;  // between the directory and the extension
  std::string ext;   // from the last '.' of the final component, '.' included
};

// Splits a path; no length limits, no case changes.
PathParts SplitPath(std::string_view path);

// The extension of a backup: its second character (the first after the '.') becomes backupext.
// Extensions shorter than two characters are returned unchanged.
std::string BackupExtension(std::string_view ext, char backupext);

// dir + name + BackupExtension(ext).
std::string BackupPath(std::string_view source, char backupext);

// True when the path names a file (not a directory) that can be opened for reading.
bool FileExists(const std::string& path);

// True when the backup rule would find an existing backup of source: a regular file (not a
// symbolic link) at the backup path, or the backup path is the source path itself. An interface
// asks whether to replace the backup only when this holds and the paths differ.
bool BackupExists(const std::string& source, char backupext);

// Copies source over target, byte for byte, except that a final line without a line end gets
// the file's line end when the source holds no Ctrl-Z. The target is replaced atomically
// (temporary file in its directory, then rename) and keeps its permission bits; on any failure it
// is left as it was and the failure is reported through CheckIO ("Open ", "Read ", "Write ").
// A new target gets the source's permission bits with read and write for the owner added.
// Returns true when the copy succeeded (callers may also test the abort state).
bool CopyTextFile(const std::string& source, const std::string& target, AbortState& abort);

// True for a program directory of the system's layout, where an installed program lives:
// /bin, /sbin, /usr/bin, /usr/sbin, /usr/games, the same below /usr/local, anything below
// /usr/lib or /usr/libexec, and installBinDir (the build's own install directory; may be
// null). dir ends in '/'.
bool IsSystemProgramDirectory(const std::string& dir, const char* installBinDir);

// The directory of the running program and the names of its side files.
class ProgramFiles {
 public:
  // Takes the directory of /proc/self/exe (falling back to argv0), '/' included. A program in
  // a directory of its own that it may write (a build tree, a portable copy) keeps its side
  // files there. An installed program (in a system directory, see IsSystemProgramDirectory,
  // whoever runs it, root included; or in a directory it may not write) keeps them in the
  // user's directories (see SideFileDirectories), which are made when missing; when there is
  // no home to put them in, it has no side files (ProgramFileName gives "").
  void Locate(const char* argv0);
  void SetDirectory(std::string dir);  // for tests and tools; a final '/' is added when missing
  // The directory of ext's side file + "PASTEL" + ext, for example ProgramFileName(".INI").
  std::string ProgramFileName(std::string_view ext) const;
  const std::string& Directory() const { return progdir; }

 private:
  std::string progdir;
  std::string configdir;  // PASTEL.INI and PASTEL.CAP
  std::string statedir;   // PASTEL.LOG, PASTEL.TMP and any other side file
  bool sideless = false;  // an installed program without a home directory
};

// Where an installed program keeps its side files: $XDG_CONFIG_HOME/pastel/ (else
// HOME/.config/pastel/) for the preferences and the dictionary, $XDG_STATE_HOME/pastel/ (else
// HOME/.local/state/pastel/) for the log and the scratch file. Relative XDG values are ignored,
// as the XDG rules say. HOME is home when it is an absolute path, else the home directory of the
// user in the password database; never a shared directory such as /tmp. A directory with no
// base to stand on is "". home and the XDG values may be null.
struct SideDirectories {
  std::string config;
  std::string state;
};
SideDirectories SideFileDirectories(const char* xdgConfigHome, const char* xdgStateHome, const char* home);

// The home directory of the process's user in the password database; "" when it has none.
std::string PasswordHome();

// Opens a side file for writing without following a symbolic link at its name: made when it is
// missing (exclusively, so that a name planted meanwhile is refused, never written through),
// otherwise opened as it is, and emptied when truncate is set. The descriptor, or -1 with errno
// (ELOOP for a symbolic link).
int OpenSideFile(const std::string& path, bool truncate);

// The batch's log, opened with OpenSideFile.
class SideFileStream : public std::ostream {
 public:
  SideFileStream();
  ~SideFileStream() override;
  SideFileStream(const SideFileStream&) = delete;
  SideFileStream& operator=(const SideFileStream&) = delete;
  // 0 or the errno of the failed open; the file is emptied.
  int Open(const std::string& path);
  void close();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// A replacement text written to a temporary file beside the file it is to replace, not yet in
// place: made ahead (also on another thread), then put in place or dropped by ReplaceSource.
// Dropped unused, its temporary file is removed. The file has no name while it waits where the
// file system allows it (O_TMPFILE), so that a program killed meanwhile leaves nothing behind.
class PreparedReplacement {
 public:
  PreparedReplacement();
  PreparedReplacement(PreparedReplacement&&) noexcept;
  PreparedReplacement& operator=(PreparedReplacement&&) noexcept;
  ~PreparedReplacement();
  // False when the temporary file could not be made or written; ReplaceSource then reports
  // the failure, naming the target, and makes no backup.
  bool ok() const { return ok_; }

  // The file services' own record of the copy (defined with them).
  PendingCopy& pending() { return *copy_; }
  void SetOk(bool ok) { ok_ = ok; }

 private:
  std::unique_ptr<PendingCopy> copy_;
  bool ok_ = false;
};

// The batch's scratch file. Open makes it (or opens it as it is) when the first run starts; the
// last run's text then replaces what it held, written over it from the start on a thread of its
// own while the driver finishes the batch, and the file cut to the text's length.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // 0 or the errno of the failed open; nothing in the file changes yet.
  int Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Starts replacing the file's text by text (its pieces one after the other); at most once.
  void StartWrite(std::vector<std::string> text);
  bool Started() const { return writer_.joinable() || finished_; }
  // Waits for the write and closes the file: 0 or the errno of the failed step.
  int Finish();

 private:
  void Write();

  int fd_ = -1;
  std::vector<std::string> text_;
  std::thread writer_;
  int error_ = 0;
  bool finished_ = false;
};

// Writes text (its pieces one after the other) as CopyTextFile would copy a file holding it over
// target, into a temporary file beside target; with sync its data is synced to the disk at once.
PreparedReplacement PrepareReplacement(const std::vector<std::string>& text, const std::string& target, bool sync);

// The same, written piece by piece as the pieces become known (a run formatted in parts hands
// each part's text over as soon as it is known to be part of the output): Add in order, one call
// at a time, from any thread; then Finish, which does what PrepareReplacement does after the
// text is written. Dropped unfinished, the temporary file is removed.
class PiecewiseReplacement {
 public:
  explicit PiecewiseReplacement(const std::string& target);
  ~PiecewiseReplacement();
  PiecewiseReplacement(const PiecewiseReplacement&) = delete;
  PiecewiseReplacement& operator=(const PiecewiseReplacement&) = delete;
  void Add(std::string_view piece);
  PreparedReplacement Finish(bool sync);

 private:
  class Writer;
  std::string target_;
  PreparedReplacement prepared_;
  std::unique_ptr<Writer> writer_;  // none when the temporary file could not be made
  int error_ = 0;                   // the first failed write
  std::size_t written_ = 0;         // bytes of the pieces added
  std::size_t writeBackFrom_ = 0;   // the write to the disk is started up to here
};

// What a run read: the identity and state of the file when the run began to read it. The file
// that is to be replaced must still be that file, unchanged, when its new text takes its place.
struct FileIdentity {
  bool known = false;  // false: nothing was noted (the file was missing), nothing is compared
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
};
// The identity of the file that path names now (through a symbolic link, the file it leads to).
FileIdentity IdentifyFile(const std::string& path);

// Taking each file once, whatever names it is given under: two hard links, a name given twice or
// spelt two ways, a symbolic link and the file it leads to. A file is known by the device and
// inode its name leads to when it is looked at; a name that cannot be looked at is known by its
// spelling only. A name whose file was replaced (by a rename over it) between two looks leads to
// another inode, so it counts as another file.
class FilesTaken {
 public:
  // Whether the file path names now is met for the first time; from here on it is taken.
  bool Take(const std::string& path);
  // The same for a name that is to be known by its spelling only (one already found unreadable).
  bool TakeName(const std::string& name);

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
  std::set<std::string> names_;
};

// Whether and how the replacement keeps the source's old text under its backup name.
enum class BackupWanted {
  None,             // no backup (the modern --no-backup)
  KeepExisting,     // a backup is made unless one exists; an existing one is kept
  ReplaceExisting,  // a backup is made, replacing an existing one (batch R, the interfaces' Yes)
};

// Why a source was left alone without any step failing.
enum class Refusal {
  None,
  ReadOnly,          // "PATH: read-only, not replaced"
  NoBackupName,      // "PATH -- no backup name of its own, not replaced"
  BackupNotRegular,  // "PATH -- backup name is not a regular file, not replaced"
  Changed,           // "PATH -- changed while it was being formatted, not replaced"
};
std::string RefusalMessage(const std::string& source, Refusal refusal);

struct ReplaceRequest {
  std::string source;
  FileIdentity read;  // the file the new text was made from
  BackupWanted backup = BackupWanted::KeepExisting;
  char backupext = '~';
  // Another source of the same run has already taken this source's backup name.
  bool backupNameTaken = false;
};

struct BackupOutcome {
  std::string backupPath;     // empty when no backup is wanted
  bool keptExisting = false;  // an existing backup was left untouched
  bool backupMade = false;    // the source's old file now has the backup name
  bool replaced = false;      // the new text was put in place of source
  Refusal refused = Refusal::None;
  std::string message;        // RefusalMessage when refused
};

// The one way any mode puts a new text in place of a source (the batch, the modern command line
// with and without backups, the interfaces' Replace). The source (through a symbolic link, the
// file it leads to) is opened and locked (flock, exclusive) for the whole replacement, so that
// another run of the program waits for it; a run that then finds it changed leaves it alone.
// The source is left alone, with the refusal in the outcome and no abort, when: its mode does not
// let the user write it (for the superuser: no write bit at all); a backup is wanted and the
// source has no backup name of its own (the backup path is the source, or another source of the
// run took it); the backup name is a symbolic link or anything but a regular file (never
// followed, never counted as a backup, never replaced); it is no longer the file that was read
// (device, inode, size, modification time). An existing backup is never removed or replaced
// unless ReplaceExisting asks for it.
//
// The backup is made first: the locked file itself under the backup name (a second name: no byte
// written, its exact bytes, owner, mode and time stamp), or where that name cannot be made or the
// owner may not both read and write the file, a synced copy of its bytes. The new text, prepared
// beside the source as an unnamed file, is then named beside it and, after a last look at the
// source, exchanged with it in one step (renameat2 RENAME_EXCHANGE): the source's name then holds
// the new text and the new text's name the file that was displaced. Only when that file is the
// one read, unchanged, does the replacement stand; otherwise the two are exchanged back, the
// backup the run made is removed and nothing is lost. The displaced name then goes: the old file
// lives on under the backup name. Where the file system cannot exchange two names the new text is
// renamed over the source after the last look. The new text is synced before it replaces the
// source only when no backup is made (kept or not wanted). Failures abort through CheckIO,
// naming the file whose step failed, and remove what the run made.
// afterBackup, when given, runs once the backup step is done (a backup made or an existing one
// kept), so that callers can report it.
BackupOutcome ReplaceSource(const ReplaceRequest& request, PreparedReplacement replacement, AbortState& abort,
                            const std::function<void(const BackupOutcome&)>& afterBackup = {});

// The same rule for the new text in the file scratch (copied as CopyTextFile does), for the
// interfaces: a backup is made unless one exists and replaceExisting is false. The source must
// still be the file it is when the rule starts.
BackupOutcome ApplyBackupRule(const std::string& source, const std::string& scratch, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup = {});
// ... or with the new text prepared beside source by PrepareReplacement; nothing compared.
BackupOutcome ApplyBackupRule(const std::string& source, PreparedReplacement replacement, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup = {});

// Makes the pages of [data, data + size) present at once, zero-filled where none was, so that
// the first write to each does not fault: one request costs less than a fault for each page. What
// the pages hold already stays. A kernel without the request leaves them to their first touch.
void MakePagesPresent(void* data, std::size_t size);

// The bytes of a whole file, as read into memory made present beforehand (not filled first).
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};
// Reads the whole file at path (on, when it grew meanwhile); false when it cannot be opened or a
// read fails. With present, the memory is made present first (see MakePagesPresent): cheaper,
// unless other threads change or fault the memory map meanwhile, which then wait.
bool ReadFileBytes(const std::string& path, FileBytes& out, bool present);

// Free memory as the system reports it (MemAvailable), in bytes; for the logs and reserve tests.
long long FreeMemory();
long long LargestFreeBlock();
// The same, given the free memory just read.
long long LargestFreeBlock(long long freeMemory);

}  // namespace pastel
