// File services: path parts, backup names, the program's side files, the text-file copy that
// replaces a file atomically, the backup rule, and the memory figures.
#include "services/files.h"

#include <fcntl.h>
#include <pwd.h>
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

// Gives the unnamed file open at fd the name path; 0 or errno (EEXIST when path exists).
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
  void StartWriteBack() {
    if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
  return backup == source || FileExists(backup);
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
  std::string linkableSource;  // the target's file, when a backup may share it (LinkableFile)
  // A backup made as a second name of the target's file while the copy waited (LinkBackupAhead);
  // the name goes again should the copy never be put in place.
  std::string backupMadeAhead;

  PendingCopy() = default;
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;
  ~PendingCopy() {
    if (!backupMadeAhead.empty()) ::unlink(backupMadeAhead.c_str());
  }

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
// exist yet.
bool PrepareTarget(const std::string& target, mode_t newMode, PendingCopy& copy) {
  const std::string openTarget = "Open " + target;
  struct stat targetStat {};
  bool targetExists = false;
  if (const int err = LocateTarget(target, copy.realTarget, targetStat, targetExists); err != 0) {
    return copy.Fail(openTarget, err);
  }
  int refusal = 0;
  if (targetExists && !MayReplace(targetStat, copy.realTarget, refusal)) return copy.Fail(openTarget, refusal);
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
bool PrepareCopy(const std::string& source, const std::string& target, PendingCopy& copy, CopyKind kind) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return copy.Fail("Open " + source, errno);
  struct stat sourceStat {};
  if (::fstat(in, &sourceStat) != 0) sourceStat.st_mode = S_IRUSR | S_IWUSR;
  // A new target takes the source's mode, made readable and writable for the owner so that a
  // later run can replace it.
  if (!PrepareTarget(target, (sourceStat.st_mode & 0777) | S_IRUSR | S_IWUSR, copy)) {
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

// The file itself when a backup may be a second name of it instead of a copy: an ordinary file
// that its owner may read and write (so that a backup stays replaceable by a later run). Empty
// otherwise.
std::string LinkableFile(const std::string& realFile) {
  struct stat st {};
  if (::stat(realFile.c_str(), &st) != 0) return {};
  const bool linkable = S_ISREG(st.st_mode) && (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
  return linkable ? realFile : std::string();
}

// Once a replacement is prepared: whether the backup of its target may share the target's file.
void NoteLinkableTarget(PendingCopy& copy) {
  if (copy.targetExisted) copy.linkableSource = LinkableFile(copy.realTarget);
}

// Makes the backup a second name of the source's file (see LinkableFile): no byte is written,
// and the backup keeps the source's exact bytes and time stamp. Once the source is replaced by
// its new text under a new file, the old file lives on under the backup name alone. False
// whenever the link cannot be made, so that the caller copies instead (and reports any failure
// as the copy does).
bool LinkBackup(const std::string& linkableSource, const std::string& backup) {
  if (linkableSource.empty()) return false;
  // Mostly there is no backup yet: the new name is made at once.
  if (::link(linkableSource.c_str(), backup.c_str()) == 0) return true;
  if (errno != EEXIST) return false;
  std::string realTarget;
  struct stat targetStat {};
  bool targetExists = false;
  int refusal = 0;
  if (LocateTarget(backup, realTarget, targetStat, targetExists) != 0) return false;
  if (targetExists && (!MayReplace(targetStat, realTarget, refusal) || realTarget == linkableSource)) return false;
  // The backup to be replaced gives way first, so that the old file never gets a name of its own
  // beside them; meanwhile the source still holds it. Should the link still fail, the caller's
  // copy makes the backup anew.
  if (targetExists && ::unlink(realTarget.c_str()) != 0) return false;
  return ::link(linkableSource.c_str(), realTarget.c_str()) == 0;
}

// A backup that cannot be a second name of the source's file is a copy of its exact bytes,
// synced before it takes the backup's name (the source is replaced only after it).
bool CopyBackup(const std::string& source, const std::string& backup, AbortState& abort) {
  PendingCopy copy;
  if (!PrepareCopy(source, backup, copy, CopyKind::ExactBytes)) {
    abort.CheckIO(copy.errorContext, copy.error);
    return false;
  }
  if (const int err = CommitCopy(copy, true); err != 0) {
    abort.CheckIO("Write " + backup, err);
    return false;
  }
  return true;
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
  if (PrepareTarget(target, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, copy)) writer_ = std::make_unique<Writer>(copy.temp.fd);
}

PiecewiseReplacement::~PiecewiseReplacement() = default;

void PiecewiseReplacement::Add(std::string_view piece) {
  if (writer_ && error_ == 0) error_ = writer_->Feed(piece.data(), piece.size());
}

PreparedReplacement PiecewiseReplacement::Finish(bool sync) {
  if (!writer_) return std::move(prepared_);
  PendingCopy& copy = prepared_.pending();
  int err = error_ != 0 ? error_ : writer_->Finish();
  if (err == 0 && sync) {
    err = copy.temp.Sync();
    copy.synced = err == 0;
  } else if (err == 0) {
    copy.temp.StartWriteBack();
  }
  if (err == 0) err = copy.temp.EndWrite();
  writer_.reset();
  if (err != 0) {
    copy.Fail("Write " + target_, err);
    return std::move(prepared_);
  }
  NoteLinkableTarget(copy);
  prepared_.SetOk(true);
  return std::move(prepared_);
}

PreparedReplacement PrepareReplacement(const std::vector<std::string>& text, const std::string& target, bool sync) {
  PiecewiseReplacement replacement(target);
  for (const std::string& piece : text) replacement.Add(piece);
  return replacement.Finish(sync);
}

bool LinkBackupAhead(PreparedReplacement& replacement, const std::string& backup) {
  if (!replacement.ok()) return false;
  PendingCopy& pending = replacement.pending();
  // Made only where no file has the name yet: an existing backup waits for the rule itself.
  if (pending.linkableSource.empty() || !pending.backupMadeAhead.empty()) return false;
  if (::link(pending.linkableSource.c_str(), backup.c_str()) != 0) return false;
  pending.backupMadeAhead = backup;
  return true;
}

BackupOutcome ApplyBackupRule(const std::string& source, const std::string& scratch, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup) {
  PreparedReplacement replacement;
  PendingCopy& copy = replacement.pending();
  replacement.SetOk(PrepareCopy(scratch, source, copy, CopyKind::Text));
  if (replacement.ok()) NoteLinkableTarget(copy);
  return ApplyBackupRule(source, std::move(replacement), backupext, replaceExisting, abort, afterBackup);
}

BackupOutcome ApplyBackupRule(const std::string& source, PreparedReplacement replacement, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup) {
  BackupOutcome outcome;
  outcome.backupPath = BackupPath(source, backupext);
  // The new text already waits beside the source. Meanwhile the backup can be a second name of
  // the source's file rather than a copy; a replacement that could not be prepared is reported
  // in its turn, after the backup step, as a failed copy over the source.
  PendingCopy& pending = replacement.pending();
  const bool prepared = replacement.ok();
  bool linked = false;
  if (outcome.backupPath == source) {
    // The source is its own backup: it counts as an existing backup and is never copied onto
    // itself, whatever replaceExisting says.
    outcome.keptExisting = true;
  } else if (prepared && pending.backupMadeAhead == outcome.backupPath) {
    // The backup was made while the new text waited: the source's old file under the backup name.
    pending.backupMadeAhead.clear();
    linked = true;
    outcome.backupMade = true;
  } else if (!replaceExisting && FileExists(outcome.backupPath)) {
    outcome.keptExisting = true;
  } else {
    linked = prepared && LinkBackup(pending.linkableSource, outcome.backupPath);
    if (!linked && !CopyBackup(source, outcome.backupPath, abort)) return outcome;
    outcome.backupMade = true;
  }
  if (afterBackup) afterBackup(outcome);
  if (!prepared) {
    abort.CheckIO(pending.errorContext, pending.error);
    return outcome;
  }
  // With a backup made by this run the old text is safe under the backup name whatever happens
  // to the source, so the new text needs no sync of its own: it replaces the source by a rename
  // over it (on ext4 and btrfs that rename reaches the disk only with the new text's data, so
  // there the source holds its old or its new text after a crash). Without a backup made now the
  // new text is synced before it takes the source's place.
  if (const int err = CommitCopy(pending, outcome.keptExisting); err != 0) {
    abort.CheckIO("Write " + source, err);
    // The source keeps its old file; a backup linked to it becomes a copy of its own, so that
    // later changes to the source do not reach it.
    if (linked) CopyBackup(source, outcome.backupPath, abort);
    return outcome;
  }
  outcome.replaced = true;
  return outcome;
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
