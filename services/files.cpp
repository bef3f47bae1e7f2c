// File services: path parts, backup names, the program's side files, the text-file copy that
// replaces a file atomically, the backup rule, and the memory figures.
#include "services/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "services/abort.h"

namespace pastel {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kCopyChunk = 64 * 1024;
// A replacement written piece by piece starts each stretch of at least this size on its way to
// the disk once it is written.
constexpr std::size_t kWriteBackStep = 1u << 20;

// Writes all of data; 0 or the errno of the failed write.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A fresh name beside the files of dir for a file about to take another name: the process id and
// a serial number keep it apart from every other such name.
std::string StagingName(const std::string& dir) {
  static std::atomic<unsigned> serial{0};
  static const std::string process = std::to_string(::getpid());
  return dir + ".pastel-" + process + "-" + std::to_string(++serial);
}

// Gives the file open at fd (unnamed, or one with names already) the name path; 0 or errno
// (EEXIST when path exists).
int LinkUnnamed(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  // Kernels that keep AT_EMPTY_PATH to privileged callers link through the descriptor's entry.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Owns a file written beside the file it is to replace, until it is put in place; removes it
// otherwise. Where the file system allows it the file has no name until that moment (O_TMPFILE),
// so that a program killed meanwhile leaves nothing behind; elsewhere it is a named
// .pastel-XXXXXX file from the start.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Discard(); }

  // 0 or the errno of the failed creation.
  int Create(const std::string& directory) {
    dir = directory;
    fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      unnamed = true;
      return 0;
    }
    unnamed = false;
    std::string pattern = dir + ".pastel-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    path.assign(buf.data());
    return 0;
  }

  // The text is written: a named file is closed (0 or the errno of the failed close); an unnamed
  // one stays open, as its name is made from its descriptor.
  int EndWrite() {
    if (unnamed || fd < 0) return 0;
    const int rc = ::close(fd);
    fd = -1;
    return rc == 0 ? 0 : errno;
  }

  // Starts writing the file's data to the disk and returns without waiting for it. Replacing a
  // file by a rename makes ext4 write the new file's data at that moment, on the thread that
  // renames; started here, on the thread that made the text, that work is mostly done by then.
  // Only a hint: a file system that cannot do it changes nothing.
  void StartWriteBack(std::size_t from = 0, std::size_t size = 0) {
    if (fd >= 0) ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  }

  // Syncs the file's data to the disk; 0 or errno.
  int Sync() {
    if (fd >= 0) return ::fdatasync(fd) == 0 ? 0 : errno;
    const int reopened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reopened < 0) return errno;
    int err = ::fdatasync(reopened) == 0 ? 0 : errno;
    if (::close(reopened) != 0 && err == 0) err = errno;
    return err;
  }

  // Gives the file the name target in one step, replacing a file of that name; 0 or the errno of
  // the failed step. The file is no longer owned afterwards, whatever the outcome (a failed step
  // leaves target as it was). An unnamed file gets target itself when no file has that name
  // (targetMayBeMissing); otherwise it is named beside target first and renamed over it.
  int PutInPlace(const std::string& target, bool targetMayBeMissing) {
    if (!unnamed) {
      if (::rename(path.c_str(), target.c_str()) != 0) return errno;
      path.clear();
      return 0;
    }
    int err = targetMayBeMissing ? LinkUnnamed(fd, target) : EEXIST;
    if (err == EEXIST) {
      do {
        path = StagingName(dir);
        err = LinkUnnamed(fd, path);
      } while (err == EEXIST);
      if (err == 0) {
        err = ::rename(path.c_str(), target.c_str()) == 0 ? 0 : errno;
        if (err == 0) path.clear();
      } else {
        path.clear();
      }
    }
    Discard();
    return err;
  }

  // Gives an unnamed file a fresh name beside the files of its directory (a named file has one
  // already); 0 or errno. The file is still owned: Discard removes that name.
  int Name() {
    if (!path.empty()) return 0;
    if (!unnamed) return EBADF;
    int err = 0;
    do {
      path = StagingName(dir);
      err = LinkUnnamed(fd, path);
    } while (err == EEXIST);
    if (err != 0) path.clear();
    return err;
  }

  // The file's name was given to another file or taken by this one's place: nothing is removed.
  void Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    path.clear();
  }

  void Discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }

  int fd = -1;
  bool unnamed = false;
  std::string dir;   // where the file is made and named
  std::string path;  // the file's name, while it has one
};

}  // namespace

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.dir.assign(path.substr(0, nameStart));
  const std::string_view file = path.substr(nameStart);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name.assign(file);
  } else {
    parts.name.assign(file.substr(0, dot));
    parts.ext.assign(file.substr(dot));
  }
  return parts;
}

// No length cut: extensions longer than three letters keep all their characters.
std::string BackupExtension(std::string_view ext, char backupext) {
  std::string result(ext);
  if (result.size() >= 2) result[1] = backupext;
  return result;
}

std::string BackupPath(std::string_view source, char backupext) {
  const PathParts parts = SplitPath(source);
  return parts.dir + parts.name + BackupExtension(parts.ext, backupext);
}

bool FileExists(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return isFile;
}

bool BackupExists(const std::string& source, char backupext) {
  const std::string backup = BackupPath(source, backupext);
  struct stat st {};
  return backup == source || (::lstat(backup.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

// A copy written to a temporary file beside its target and not yet put in place. Failures are
// kept as the context and error code that CheckIO reports, so that a caller may report them later.
struct PendingCopy {
  TempFile temp;
  std::string realTarget;  // the file finally replaced: through a symbolic link, the file it names
  std::string errorContext;
  int error = 0;
  bool synced = false;
  bool targetExisted = false;

  PendingCopy() = default;
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;

  bool Fail(std::string context, int code) {
    errorContext = std::move(context);
    error = code;
    temp.Discard();
    return false;
  }
};

namespace {

// True when the existing target may be replaced; otherwise the refusal's error code is set.
// A read-only target is refused as the program would fail to open it for writing, although a
// rename would otherwise replace it.
bool MayReplace(const struct stat& targetStat, const std::string& realTarget, int& refusal) {
  if (S_ISDIR(targetStat.st_mode)) {
    refusal = EISDIR;
    return false;
  }
  if (::access(realTarget.c_str(), W_OK) != 0) {
    refusal = errno;
    return false;
  }
  return true;
}

// Looks the target up: whether it exists and, through a symbolic link, the file it names.
// 0 or the errno of a failed look-up other than a missing file.
int LocateTarget(const std::string& target, std::string& realTarget, struct stat& targetStat, bool& exists) {
  realTarget = target;
  exists = false;
  if (::lstat(target.c_str(), &targetStat) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISLNK(targetStat.st_mode)) {
    exists = true;
    return 0;
  }
  if (::stat(target.c_str(), &targetStat) != 0) return errno == ENOENT ? 0 : errno;
  exists = true;
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    realTarget = resolved;
    std::free(resolved);
  }
  return 0;
}

// Creates the temporary file beside target that will replace it, with the owner and mode the
// replaced file ends up with (see CopyTextFile); newMode is the mode of a target that does not
// exist yet. A replacement of a source (not checkWritable) leaves the question whether the
// source may be replaced to ReplaceSource, which asks it under the source's lock.
bool PrepareTarget(const std::string& target, mode_t newMode, PendingCopy& copy, bool checkWritable = true) {
  const std::string openTarget = "Open " + target;
  struct stat targetStat {};
  bool targetExists = false;
  if (const int err = LocateTarget(target, copy.realTarget, targetStat, targetExists); err != 0) {
    return copy.Fail(openTarget, err);
  }
  int refusal = 0;
  if (targetExists && checkWritable && !MayReplace(targetStat, copy.realTarget, refusal)) {
    return copy.Fail(openTarget, refusal);
  }
  copy.targetExisted = targetExists;

  TempFile& temp = copy.temp;
  if (const int err = temp.Create(SplitPath(copy.realTarget).dir); err != 0) return copy.Fail(openTarget, err);
  mode_t mode = newMode;
  if (targetExists) {
    if (::fchown(temp.fd, targetStat.st_uid, targetStat.st_gid) != 0) {
      // Only the superuser may give a file away; an ordinary user's copy stays theirs.
    }
    mode = targetStat.st_mode & 07777;
  }
  ::fchmod(temp.fd, mode);
  return true;
}

// Writes a text-file copy: bytes unchanged; meanwhile it notes the line end of the first line
// and whether the text holds a Ctrl-Z, for the line end a final unterminated line receives.
class TextCopyWriter {
 public:
  explicit TextCopyWriter(int fd) : fd_(fd) {}

  // 0 or the errno of the failed write.
  int Feed(const char* data, std::size_t size) {
    if (size == 0) return 0;
    if (!firstLineEndSeen_) {
      if (const void* lf = std::memchr(data, '\n', size)) {
        const char* p = static_cast<const char*>(lf);
        firstLineEndSeen_ = true;
        crlf_ = p > data ? p[-1] == '\r' : last_ == '\r';
      }
    }
    if (!hasCtrlZ_ && std::memchr(data, kCtrlZ, size) != nullptr) hasCtrlZ_ = true;
    last_ = data[size - 1];
    total_ += size;
    return WriteAll(fd_, data, size);
  }

  // Ends a final line that has no line end; 0 or the errno of the failed write.
  int Finish() {
    if (total_ == 0 || last_ == '\n' || hasCtrlZ_) return 0;
    return crlf_ ? WriteAll(fd_, "\r\n", 2) : WriteAll(fd_, "\n", 1);
  }

 private:
  int fd_;
  bool firstLineEndSeen_ = false;
  bool crlf_ = false;
  bool hasCtrlZ_ = false;
  char last_ = 0;
  std::size_t total_ = 0;
};

// How a copy treats a final line without a line end: a text-file copy ends it, a backup keeps
// the file's bytes exactly.
enum class CopyKind { Text, ExactBytes };

// Writes the bytes of the file source into a temporary file beside target; nothing is synced
// or put in place yet.
bool PrepareCopy(const std::string& source, const std::string& target, PendingCopy& copy, CopyKind kind,
                 bool checkWritable = true) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return copy.Fail("Open " + source, errno);
  struct stat sourceStat {};
  if (::fstat(in, &sourceStat) != 0) sourceStat.st_mode = S_IRUSR | S_IWUSR;
  // A new target takes the source's mode, made readable and writable for the owner so that a
  // later run can replace it.
  if (!PrepareTarget(target, (sourceStat.st_mode & 0777) | S_IRUSR | S_IWUSR, copy, checkWritable)) {
    ::close(in);
    return false;
  }
  TextCopyWriter writer(copy.temp.fd);
  std::vector<char> buf(kCopyChunk);
  int readError = 0;
  int writeError = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    if (n == 0) break;
    writeError = writer.Feed(buf.data(), static_cast<std::size_t>(n));
    if (writeError != 0) break;
  }
  ::close(in);
  if (readError != 0) return copy.Fail("Read " + source, readError);
  if (writeError == 0 && kind == CopyKind::Text) writeError = writer.Finish();
  if (writeError == 0) writeError = copy.temp.EndWrite();
  if (writeError != 0) return copy.Fail("Write " + target, writeError);
  return true;
}

// Puts a prepared copy in place of its target, after syncing its data when asked. 0 or the
// errno of the failed step; the temporary file is gone either way.
int CommitCopy(PendingCopy& copy, bool sync) {
  int err = 0;
  if (sync && !copy.synced) err = copy.temp.Sync();
  if (err == 0) return copy.temp.PutInPlace(copy.realTarget, !copy.targetExisted);
  copy.temp.Discard();
  return err;
}

// Whether the backup made from the old file may be a second name of it (the fallback steps):
// an ordinary file that its owner may read and write, so that the backup stays replaceable by a
// later run. Otherwise the backup is a copy.
bool Linkable(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
}

// Gives the file named staged the name target: over an existing target when replace says so,
// else only where no file has that name (EEXIST otherwise). 0 or errno; staged keeps its name
// only on failure.
int PlaceFile(const std::string& staged, const std::string& target, bool replace) {
  if (replace) return ::rename(staged.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a second name, which is never made over an existing file.
  if (::link(staged.c_str(), target.c_str()) != 0) return errno;
  ::unlink(staged.c_str());
  return 0;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file is the one read and unchanged since: same device and inode, size and modification
// time. With nothing noted, only the inode of the file locked counts.
bool StillAsRead(const FileIdentity& read, const struct stat& locked, const struct stat& now) {
  if (!SameInode(locked, now)) return false;
  if (!read.known) return true;
  return read.device == now.st_dev && read.inode == now.st_ino && read.size == now.st_size &&
         read.modified.tv_sec == now.st_mtim.tv_sec && read.modified.tv_nsec == now.st_mtim.tv_nsec;
}

// A mode that lets the user write the file. The superuser may write any file: for that user a
// file that no one may write by its mode counts as read-only.
bool ModeLetsWrite(const std::string& path, const struct stat& st) {
  if (::access(path.c_str(), W_OK) != 0) return false;
  return ::geteuid() != 0 || (st.st_mode & 0222) != 0;
}

// Tests may hold every replacement just before its checks: when PASTEL_TEST_HOLD_BEFORE_REPLACE
// names a file (a FIFO), it is read to its end first, so that a test can change a source while a
// run holds its new text.
void HoldForTests() {
  static const char* const hold = std::getenv("PASTEL_TEST_HOLD_BEFORE_REPLACE");
  if (hold == nullptr || hold[0] == '\0') return;
  const int fd = ::open(hold, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[256];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
}

// The source while it is being replaced: open, with an exclusive flock held until the end.
class LockedSource {
 public:
  LockedSource() = default;
  LockedSource(const LockedSource&) = delete;
  LockedSource& operator=(const LockedSource&) = delete;
  ~LockedSource() {
    if (fd >= 0) ::close(fd);  // the lock goes with the descriptor
  }
  // 0 or errno.
  int Open(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return errno;
    }
    return ::fstat(fd, &st) == 0 ? 0 : errno;
  }
  int fd = -1;
  struct stat st {};
};

// A copy of the locked file's exact bytes beside target, with its owner and its mode made
// readable and writable for the owner, synced, then given the name target (over an existing one
// only when replace says so). 0 or errno; errorContext names the step that failed.
int CopyLockedFile(const LockedSource& from, const std::string& fromName, const std::string& target, bool replace,
                   std::string& errorContext, struct stat& made) {
  TempFile temp;
  errorContext = "Open " + target;
  if (const int err = temp.Create(SplitPath(target).dir); err != 0) return err;
  if (::fchown(temp.fd, from.st.st_uid, from.st.st_gid) != 0) {
    // Only the superuser may give a file away; an ordinary user's copy stays theirs.
  }
  ::fchmod(temp.fd, (from.st.st_mode & 07777) | S_IRUSR | S_IWUSR);
  errorContext = "Read " + fromName;
  std::vector<char> buf(kCopyChunk);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(from.fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    errorContext = "Write " + target;
    if (const int err = WriteAll(temp.fd, buf.data(), static_cast<std::size_t>(n)); err != 0) return err;
    at += n;
  }
  errorContext = "Write " + target;
  if (const int err = temp.Sync(); err != 0) return err;
  if (!replace && temp.unnamed) {
    // Named at once where no file has the name: no other name is ever made.
    const int err = LinkUnnamed(temp.fd, target);
    if (err == 0) {
      ::lstat(target.c_str(), &made);
      temp.Release();
    }
    return err;
  }
  if (const int err = temp.Name(); err != 0) return err;
  if (::lstat(temp.path.c_str(), &made) != 0) return errno;
  if (const int err = temp.EndWrite(); err != 0) return err;
  const int err = PlaceFile(temp.path, target, replace);
  if (err == 0) temp.Release();
  return err;
}

// Removes the file at path only when it is the one this run put there.
void RemoveMade(const std::string& path, const struct stat& made) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && SameInode(now, made)) ::unlink(path.c_str());
}

}  // namespace

bool CopyTextFile(const std::string& source, const std::string& target, AbortState& abort) {
  PendingCopy copy;
  if (!PrepareCopy(source, target, copy, CopyKind::Text)) {
    abort.CheckIO(copy.errorContext, copy.error);
    return false;
  }
  // The data is synced before the rename, so a crash leaves either the old or the new file,
  // never a partial one; the directory itself is not synced, which would double the cost of
  // every copy for the durability of the name alone.
  if (const int err = CommitCopy(copy, true); err != 0) {
    abort.CheckIO("Write " + target, err);
    return false;
  }
  return true;
}

bool IsSystemProgramDirectory(const std::string& dir, const char* installBinDir) {
  for (const char* system : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/games/", "/usr/local/bin/",
                             "/usr/local/sbin/", "/usr/local/games/"}) {
    if (dir == system) return true;
  }
  for (const char* below : {"/usr/lib/", "/usr/libexec/", "/usr/local/lib/", "/usr/local/libexec/"}) {
    if (dir.rfind(below, 0) == 0) return true;
  }
  if (installBinDir == nullptr || installBinDir[0] != '/') return false;
  std::string installed = std::filesystem::path(installBinDir).lexically_normal().string();
  if (installed.back() != '/') installed += '/';
  return dir == installed;
}

void ProgramFiles::Locate(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string path;
  if (!ec && !exe.empty()) {
    path = exe.string();
  } else if (argv0 != nullptr) {
    path = argv0;
  }
  progdir = SplitPath(path).dir;
  configdir = progdir;
  statedir = progdir;
  sideless = false;
  // A build tree or a portable copy keeps its side files beside the program, as ever; an
  // installed program uses the user's directories, also when it could write where it lies (run
  // as root).
#ifdef PASTEL_INSTALL_BINDIR
  const char* installBinDir = PASTEL_INSTALL_BINDIR;
#else
  const char* installBinDir = nullptr;
#endif
  if (!IsSystemProgramDirectory(progdir, installBinDir) &&
      ::access(progdir.empty() ? "." : progdir.c_str(), W_OK) == 0) {
    return;
  }
  const SideDirectories side = SideFileDirectories(std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_STATE_HOME"),
                                                   std::getenv("HOME"));
  for (const std::string* dir : {&side.config, &side.state}) {
    if (!dir->empty()) std::filesystem::create_directories(*dir, ec);
  }
  configdir = side.config;
  statedir = side.state;
  sideless = side.config.empty() || side.state.empty();
}

void ProgramFiles::SetDirectory(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  progdir = std::move(dir);
  configdir = progdir;
  statedir = progdir;
  sideless = false;
}

std::string ProgramFiles::ProgramFileName(std::string_view ext) const {
  std::string upper(ext);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const bool config = upper == ".INI" || upper == ".CAP";
  const std::string& dir = config ? configdir : statedir;
  // Without a home an installed program has no place for side files: never the current
  // directory or the program's.
  if (sideless && dir.empty()) return "";
  std::string name = dir;
  name += "PASTEL";
  name += ext;
  return name;
}

std::string PasswordHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return "";
  return found->pw_dir;
}

SideDirectories SideFileDirectories(const char* xdgConfigHome, const char* xdgStateHome, const char* home) {
  std::string homeDir = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
  const bool needHome = !(xdgConfigHome != nullptr && xdgConfigHome[0] == '/') ||
                        !(xdgStateHome != nullptr && xdgStateHome[0] == '/');
  if (homeDir.empty() && needHome) homeDir = PasswordHome();
  if (!homeDir.empty() && homeDir[0] != '/') homeDir.clear();
  while (homeDir.size() > 1 && homeDir.back() == '/') homeDir.pop_back();
  if (homeDir == "/") homeDir.clear();  // the root directory is no home for side files
  const auto base = [&homeDir](const char* xdg, const char* fallback) {
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/pastel/";
    if (homeDir.empty()) return std::string();
    return homeDir + fallback + "/pastel/";
  };
  return {base(xdgConfigHome, "/.config"), base(xdgStateHome, "/.local/state")};
}

int OpenSideFile(const std::string& path, bool truncate) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
  for (;;) {
    const int fd = ::open(path.c_str(), flags | (truncate ? O_TRUNC : 0));
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    // A file made between the two opens is opened as it is, by the first, on the next round.
    if (made >= 0 || errno != EEXIST) return made;
  }
}

class SideFileStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) { setp(data_.data(), data_.data() + data_.size()); }
  ~Buffer() override { Close(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool Close() {
    bool ok = Flush();
    if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const int err = size == 0 || fd_ < 0 ? 0 : WriteAll(fd_, pbase(), size);
    setp(data_.data(), data_.data() + data_.size());
    return err == 0 && fd_ >= 0;
  }

  int fd_;
  std::vector<char> data_ = std::vector<char>(kCopyChunk);
};

SideFileStream::SideFileStream() : std::ostream(nullptr) { setstate(std::ios::badbit); }
SideFileStream::~SideFileStream() { close(); }

int SideFileStream::Open(const std::string& path) {
  close();
  const int fd = OpenSideFile(path, true);
  if (fd < 0) return errno != 0 ? errno : EIO;
  buffer_ = std::make_unique<Buffer>(fd);
  rdbuf(buffer_.get());
  clear();
  return 0;
}

void SideFileStream::close() {
  if (!buffer_) return;
  if (!buffer_->Close()) setstate(std::ios::badbit);
  rdbuf(nullptr);
  buffer_.reset();
}

PreparedReplacement::PreparedReplacement() : copy_(std::make_unique<PendingCopy>()) {}
PreparedReplacement::PreparedReplacement(PreparedReplacement&&) noexcept = default;
PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&&) noexcept = default;
PreparedReplacement::~PreparedReplacement() = default;

ScratchFile::~ScratchFile() { Finish(); }

int ScratchFile::Open(const std::string& path) {
  // Made if missing, for writing, never through a symbolic link; its old text goes only when
  // the new one is written.
  fd_ = OpenSideFile(path, false);
  return fd_ >= 0 ? 0 : errno;
}

void ScratchFile::StartWrite(std::vector<std::string> text) {
  if (fd_ < 0 || Started()) return;
  text_ = std::move(text);
  writer_ = std::thread([this] { Write(); });
}

void ScratchFile::Write() {
  // The new text goes over the old one from the start, and the file is cut to its length after:
  // pages the old text already had are written again instead of being freed and made anew,
  // which a large text would otherwise wait for. A device (the scratch name may lead to one)
  // is only written.
  std::size_t at = 0;
  for (const std::string& piece : text_) {
    for (std::size_t done = 0; done < piece.size();) {
      const ssize_t n = ::pwrite(fd_, piece.data() + done, piece.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    at += piece.size();
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, static_cast<off_t>(at)) != 0) error_ = errno;
}

int ScratchFile::Finish() {
  if (fd_ < 0) return error_;
  if (!Started()) StartWrite({});
  writer_.join();
  finished_ = true;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  text_.clear();
  return error_;
}

class PiecewiseReplacement::Writer : public TextCopyWriter {
 public:
  using TextCopyWriter::TextCopyWriter;
};

PiecewiseReplacement::PiecewiseReplacement(const std::string& target) : target_(target) {
  PendingCopy& copy = prepared_.pending();
  if (PrepareTarget(target, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, copy, false)) {
    writer_ = std::make_unique<Writer>(copy.temp.fd);
  }
}

PiecewiseReplacement::~PiecewiseReplacement() = default;

void PiecewiseReplacement::Add(std::string_view piece) {
  if (!writer_ || error_ != 0) return;
  error_ = writer_->Feed(piece.data(), piece.size());
  // A long text starts on its way to the disk as it is written, so that Finish has only its
  // last stretch left to start (see TempFile::StartWriteBack).
  written_ += piece.size();
  if (error_ == 0 && written_ - writeBackFrom_ >= kWriteBackStep) {
    prepared_.pending().temp.StartWriteBack(writeBackFrom_, written_ - writeBackFrom_);
    writeBackFrom_ = written_;
  }
}

PreparedReplacement PiecewiseReplacement::Finish(bool sync) {
  if (!writer_) return std::move(prepared_);
  PendingCopy& copy = prepared_.pending();
  int err = error_ != 0 ? error_ : writer_->Finish();
  if (err == 0 && sync) {
    err = copy.temp.Sync();
    copy.synced = err == 0;
  } else if (err == 0) {
    copy.temp.StartWriteBack(writeBackFrom_);  // to the end
  }
  if (err == 0) err = copy.temp.EndWrite();
  writer_.reset();
  if (err != 0) {
    copy.Fail("Write " + target_, err);
    return std::move(prepared_);
  }
  prepared_.SetOk(true);
  return std::move(prepared_);
}

PreparedReplacement PrepareReplacement(const std::vector<std::string>& text, const std::string& target, bool sync) {
  PiecewiseReplacement replacement(target);
  for (const std::string& piece : text) replacement.Add(piece);
  return replacement.Finish(sync);
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity identity;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return identity;
  identity.known = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.modified = st.st_mtim;
  return identity;
}

bool FilesTaken::Take(const std::string& path) {
  const FileIdentity identity = IdentifyFile(path);
  if (!identity.known) return TakeName(path);
  return files_.insert({identity.device, identity.inode}).second;
}

bool FilesTaken::TakeName(const std::string& name) { return names_.insert(name).second; }

std::string RefusalMessage(const std::string& source, Refusal refusal) {
  switch (refusal) {
    case Refusal::ReadOnly: return source + ": read-only, not replaced";
    case Refusal::NoBackupName: return source + " -- no backup name of its own, not replaced";
    case Refusal::BackupNotRegular: return source + " -- backup name is not a regular file, not replaced";
    case Refusal::Changed: return source + " -- changed while it was being formatted, not replaced";
    case Refusal::None: break;
  }
  return "";
}

BackupOutcome ApplyBackupRule(const std::string& source, const std::string& scratch, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup) {
  ReplaceRequest request;
  request.source = source;
  request.read = IdentifyFile(source);
  request.backup = replaceExisting ? BackupWanted::ReplaceExisting : BackupWanted::KeepExisting;
  request.backupext = backupext;
  PreparedReplacement replacement;
  PendingCopy& copy = replacement.pending();
  replacement.SetOk(PrepareCopy(scratch, source, copy, CopyKind::Text, false));
  return ReplaceSource(request, std::move(replacement), abort, afterBackup);
}

BackupOutcome ApplyBackupRule(const std::string& source, PreparedReplacement replacement, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup) {
  ReplaceRequest request;
  request.source = source;
  request.backup = replaceExisting ? BackupWanted::ReplaceExisting : BackupWanted::KeepExisting;
  request.backupext = backupext;
  return ReplaceSource(request, std::move(replacement), abort, afterBackup);
}

namespace {

// In a directory with the sticky bit only the owner of a file, of the directory, or the
// superuser may replace the file: the system would refuse the new text's step, so nothing is made
// before it (a second name of the source made there could not be removed again either).
bool StickyForbids(const std::string& real, const struct stat& file) {
  const std::string dir = SplitPath(real).dir;
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && st.st_uid != me;
}

// The new text's file takes the owner and mode of the file it replaces as that file is now.
void MatchOwnerAndMode(TempFile& temp, const struct stat& source) {
  struct stat st {};
  const bool open = temp.fd >= 0;
  if ((open ? ::fstat(temp.fd, &st) : ::stat(temp.path.c_str(), &st)) != 0) return;
  if (st.st_uid != source.st_uid || st.st_gid != source.st_gid) {
    if ((open ? ::fchown(temp.fd, source.st_uid, source.st_gid) : ::chown(temp.path.c_str(), source.st_uid, source.st_gid)) != 0) {
      // Only the superuser may give a file away.
    }
  }
  if ((st.st_mode & 07777) != (source.st_mode & 07777)) {
    if (open) {
      ::fchmod(temp.fd, source.st_mode & 07777);
    } else {
      ::chmod(temp.path.c_str(), source.st_mode & 07777);
    }
  }
}

}  // namespace

BackupOutcome ReplaceSource(const ReplaceRequest& request, PreparedReplacement replacement, AbortState& abort,
                            const std::function<void(const BackupOutcome&)>& afterBackup) {
  BackupOutcome outcome;
  const std::string& source = request.source;
  const bool backupWanted = request.backup != BackupWanted::None;
  const bool replaceBackup = request.backup == BackupWanted::ReplaceExisting;
  if (backupWanted) outcome.backupPath = BackupPath(source, request.backupext);
  PendingCopy& pending = replacement.pending();
  TempFile& temp = pending.temp;
  const auto refuse = [&](Refusal why) {
    outcome.refused = why;
    outcome.message = RefusalMessage(source, why);
    return outcome;
  };

  HoldForTests();

  // The file to be replaced: through a symbolic link, the file it leads to.
  std::string real;
  struct stat found {};
  bool exists = false;
  if (const int err = LocateTarget(source, real, found, exists); err != 0) {
    abort.CheckIO("Open " + source, err);
    return outcome;
  }
  if (!exists) {
    // Gone since it was read: it does not come back.
    if (request.read.known) return refuse(Refusal::Changed);
    abort.CheckIO("Open " + source, ENOENT);
    return outcome;
  }
  LockedSource locked;
  if (const int err = locked.Open(real); err != 0) {
    abort.CheckIO("Open " + source, err);
    return outcome;
  }
  const struct stat& held = locked.st;
  if (!S_ISREG(held.st_mode)) {
    abort.CheckIO("Open " + source, S_ISDIR(held.st_mode) ? EISDIR : EINVAL);
    return outcome;
  }
  if (!ModeLetsWrite(real, held)) return refuse(Refusal::ReadOnly);

  // The backup name: one of the source's own, and a regular file where a file has it.
  struct stat backupStat {};
  bool backupExists = false;
  if (backupWanted) {
    const std::string& backup = outcome.backupPath;
    if (backup == source || backup == real || request.backupNameTaken) return refuse(Refusal::NoBackupName);
    if (::lstat(backup.c_str(), &backupStat) == 0) {
      if (!S_ISREG(backupStat.st_mode)) return refuse(Refusal::BackupNotRegular);
      backupExists = true;
    } else if (errno != ENOENT) {
      abort.CheckIO("Open " + backup, errno);
      return outcome;
    }
  }
  if (!StillAsRead(request.read, held, found)) return refuse(Refusal::Changed);
  if (!replacement.ok()) {
    // The new text could not be written: nothing is made, and the failure names the source.
    abort.CheckIO(pending.errorContext, pending.error);
    return outcome;
  }

  const bool makeBackup = backupWanted && (!backupExists || replaceBackup);
  outcome.keptExisting = backupWanted && !makeBackup;
  if (makeBackup && StickyForbids(real, held)) {
    // The source could not be replaced: nothing is made that the run could not remove again.
    abort.CheckIO("Write " + source, EPERM);
    return outcome;
  }
  // Without a backup made now, the old text keeps no other copy: the new text reaches the disk
  // before it takes the source's place. With one, the old file lives on under the backup name
  // whatever becomes of the source (on ext4 and btrfs a rename reaches the disk only with the
  // renamed file's data).
  if (!makeBackup && !pending.synced) {
    if (const int err = temp.Sync(); err != 0) {
      abort.CheckIO("Write " + source, err);
      return outcome;
    }
    pending.synced = true;
  }
  MatchOwnerAndMode(temp, held);
  if (const int err = temp.Name(); err != 0) {
    abort.CheckIO("Write " + source, err);
    return outcome;
  }
  const std::string staged = temp.path;
  struct stat newText {};
  if (::lstat(staged.c_str(), &newText) != 0) {
    abort.CheckIO("Write " + source, errno);
    return outcome;
  }
  if (const int err = temp.EndWrite(); err != 0) {
    abort.CheckIO("Write " + source, err);
    return outcome;
  }

  // The backup: the locked file itself under the backup name (no byte written: its bytes, owner,
  // mode and time stamp), or where that second name cannot be made, a synced copy of its bytes.
  struct stat made {};
  if (makeBackup) {
    const std::string& backup = outcome.backupPath;
    int err = EPERM;
    if (Linkable(held)) {
      // The name is made where no file has it; a backup to be replaced gives way first, so that
      // the old file never has a name of its own beside them (meanwhile the source holds it).
      if (backupExists && ::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        abort.CheckIO("Write " + backup, errno);
        return outcome;
      }
      err = LinkUnnamed(locked.fd, backup);
      if (err == 0) ::lstat(backup.c_str(), &made);
    }
    std::string context = "Write " + backup;
    if (err != 0 && err != EEXIST) err = CopyLockedFile(locked, source, backup, replaceBackup, context, made);
    if (err == EEXIST) {
      // A backup appeared meanwhile: it is kept, as any existing backup is, and the new text is
      // synced as it is for a kept backup.
      outcome.keptExisting = true;
      if (const int syncErr = pending.synced ? 0 : temp.Sync(); syncErr != 0) {
        abort.CheckIO("Write " + source, syncErr);
        return outcome;
      }
    } else if (err != 0) {
      abort.CheckIO(context, err);
      return outcome;
    } else {
      outcome.backupMade = true;
    }
  }
  // Whatever the run made goes again when the source is not replaced after all.
  const auto undoBackup = [&] {
    if (outcome.backupMade) RemoveMade(outcome.backupPath, made);
    outcome.backupMade = false;
  };

  // The last look before the new text goes in: the source's name still leads to the locked file,
  // and that file is as it was read.
  struct stat now {};
  struct stat nameNow {};
  if (::fstat(locked.fd, &now) != 0 || ::stat(real.c_str(), &nameNow) != 0 || !SameInode(now, nameNow) ||
      !StillAsRead(request.read, held, now)) {
    undoBackup();
    return refuse(Refusal::Changed);
  }
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) == 0) {
    // The new text has the source's name; the staged name holds the file it displaced, which
    // must be the one read: a save between the look and the exchange shows here, and is given
    // its name back.
    struct stat displaced {};
    if (::lstat(staged.c_str(), &displaced) != 0 || !StillAsRead(request.read, held, displaced)) {
      if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat back {};
        // A file saved again in the moment between the two exchanges keeps the staged name.
        if (::lstat(staged.c_str(), &back) == 0 && SameInode(back, newText)) ::unlink(staged.c_str());
      }
      temp.Release();
      undoBackup();
      return refuse(Refusal::Changed);
    }
    // The old file keeps the backup name alone (or goes, when no backup is made).
    ::unlink(staged.c_str());
  } else {
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // A file system that cannot exchange two names: the new text is renamed over the source.
      // A save by another program between the last look and this rename would be replaced
      // unseen; no step closes that moment there.
      err = ::rename(staged.c_str(), real.c_str()) == 0 ? 0 : errno;
    }
    if (err != 0) {
      undoBackup();
      abort.CheckIO("Write " + source, err);
      return outcome;  // the staged name goes with the temporary file
    }
  }
  temp.Release();
  if (afterBackup && backupWanted) afterBackup(outcome);
  outcome.replaced = true;
  return outcome;
}

void MakePagesPresent(void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = (at + page - 1) & ~(page - 1);
  const auto end = (at + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

bool ReadFileBytes(const std::string& path, FileBytes& out, bool present) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // One byte over the size, so that the end of the file is seen in the room made for it.
  std::size_t room = (::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0) + 1;
  out.data = std::make_unique_for_overwrite<char[]>(room);
  if (present) MakePagesPresent(out.data.get(), room);
  std::size_t have = 0;
  bool ok = true;
  for (;;) {
    if (have == room) {
      // A file that grew meanwhile: twice the room, the bytes read so far kept.
      auto more = std::make_unique_for_overwrite<char[]>(room * 2);
      std::memcpy(more.get(), out.data.get(), have);
      out.data = std::move(more);
      room *= 2;
    }
    const ssize_t got = ::read(fd, out.data.get() + have, room - have);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  out.size = have;
  return ok;
}

long long FreeMemory() {
  // The file stays open: the figure is read for every file of a batch, and each read from its
  // start gives the current figures.
  static const int meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (meminfo >= 0) {
    char buf[4096];
    const ssize_t n = ::pread(meminfo, buf, sizeof buf - 1, 0);
    if (n > 0) {
      buf[n] = '\0';
      if (const char* field = std::strstr(buf, "MemAvailable:")) {
        char* end = nullptr;
        const long long kib = std::strtoll(field + 13, &end, 10);
        if (end != field + 13) return kib * 1024;
      }
    }
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<long long>(pages) * pageSize;
}

// The address space is not fragmented the way a DOS heap was: the largest block is the
// available memory, bounded by the process's address-space limit when one is set.
long long LargestFreeBlock() { return LargestFreeBlock(FreeMemory()); }

long long LargestFreeBlock(long long freeMemory) {
  // The limit is the process's own, set before it started: it is read once.
  static const long long cap = [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1LL;
    return static_cast<long long>(limit.rlim_cur);
  }();
  return cap >= 0 && cap < freeMemory ? cap : freeMemory;
}

}  // namespace pastel
