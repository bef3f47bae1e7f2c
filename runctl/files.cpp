// File services: path parts, backup names, the program's side files, the text-file copy that
// replaces a file atomically, the backup rule, and the memory figures.
#include "runctl/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "runctl/abort.h"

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

// Owns a temporary file until it is renamed into place; removes it otherwise.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Discard(); }

  // 0 or the errno of the failed creation.
  int Create(const std::string& dir) {
    std::string pattern = dir + ".pastel-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    path.assign(buf.data());
    return 0;
  }

  // 0 or the errno of the failed close.
  int Close() {
    if (fd < 0) return 0;
    const int rc = ::close(fd);
    fd = -1;
    return rc == 0 ? 0 : errno;
  }

  // 0 or the errno of the failed rename; afterwards the temporary name is gone either way.
  int RenameTo(const std::string& target) {
    if (::rename(path.c_str(), target.c_str()) != 0) return errno;
    path.clear();
    return 0;
  }

  void Discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }

  int fd = -1;
  std::string path;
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

bool CopyTextFile(const std::string& source, const std::string& target, AbortState& abort) {
  const std::string openTarget = "Open " + target;

  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    abort.CheckIO("Open " + source, errno);
    return false;
  }
  struct stat sourceStat {};
  if (::fstat(in, &sourceStat) != 0) sourceStat.st_mode = S_IRUSR | S_IWUSR;

  // The file that is finally replaced: through a symbolic link, the file it names, so the link
  // stays a link.
  std::string realTarget = target;
  struct stat targetStat {};
  bool targetExists = false;
  if (::stat(target.c_str(), &targetStat) == 0) {
    targetExists = true;
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      realTarget = resolved;
      std::free(resolved);
    }
  } else if (errno != ENOENT) {
    const int err = errno;
    ::close(in);
    abort.CheckIO(openTarget, err);
    return false;
  }
  int refusal = 0;
  if (targetExists && S_ISDIR(targetStat.st_mode)) {
    refusal = EISDIR;
  } else if (targetExists && ::access(realTarget.c_str(), W_OK) != 0) {
    // A read-only target is refused as the program would fail to open it for writing, although
    // the rename below would otherwise replace it.
    refusal = errno;
  }
  if (refusal != 0) {
    ::close(in);
    abort.CheckIO(openTarget, refusal);
    return false;
  }

  TempFile temp;
  if (const int err = temp.Create(SplitPath(realTarget).dir); err != 0) {
    ::close(in);
    abort.CheckIO(openTarget, err);
    return false;
  }
  // An existing target keeps its owner (where permitted) and mode; a new one takes the source's
  // mode, made readable and writable for the owner so that a later run can replace it.
  mode_t mode;
  if (targetExists) {
    if (::fchown(temp.fd, targetStat.st_uid, targetStat.st_gid) != 0) {
      // Only the superuser may give a file away; an ordinary user's copy stays theirs.
    }
    mode = targetStat.st_mode & 07777;
  } else {
    mode = (sourceStat.st_mode & 0777) | S_IRUSR | S_IWUSR;
  }
  ::fchmod(temp.fd, mode);

  // Bytes are copied unchanged. Meanwhile note the line end of the first line and whether the
  // text holds a Ctrl-Z, for the line end a final unterminated line receives.
  std::vector<char> buf(kCopyChunk);
  bool firstLineEndSeen = false;
  bool crlf = false;
  bool hasCtrlZ = false;
  char last = 0;
  std::size_t total = 0;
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
    const std::size_t size = static_cast<std::size_t>(n);
    if (!firstLineEndSeen) {
      if (const void* lf = std::memchr(buf.data(), '\n', size)) {
        const char* p = static_cast<const char*>(lf);
        firstLineEndSeen = true;
        crlf = p > buf.data() ? p[-1] == '\r' : last == '\r';
      }
    }
    if (!hasCtrlZ && std::memchr(buf.data(), kCtrlZ, size) != nullptr) hasCtrlZ = true;
    last = buf[size - 1];
    total += size;
    writeError = WriteAll(temp.fd, buf.data(), size);
    if (writeError != 0) break;
  }
  ::close(in);
  if (readError != 0) {
    abort.CheckIO("Read " + source, readError);
    return false;
  }
  const std::string writeTarget = "Write " + target;
  if (writeError == 0 && total > 0 && last != '\n' && !hasCtrlZ) {
    writeError = crlf ? WriteAll(temp.fd, "\r\n", 2) : WriteAll(temp.fd, "\n", 1);
  }
  if (writeError == 0 && ::fsync(temp.fd) != 0) writeError = errno;
  if (writeError == 0) writeError = temp.Close();
  if (writeError == 0) writeError = temp.RenameTo(realTarget);
  if (writeError != 0) {
    abort.CheckIO(writeTarget, writeError);
    return false;
  }
  // The data was synced before the rename, so a crash leaves either the old or the new file,
  // never a partial one; the directory itself is not synced, which would double the cost of
  // every copy for the durability of the name alone.
  return true;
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
}

void ProgramFiles::SetDirectory(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  progdir = std::move(dir);
}

std::string ProgramFiles::ProgramFileName(std::string_view ext) const {
  std::string name = progdir;
  name += "PASTEL";
  name += ext;
  return name;
}

BackupOutcome ApplyBackupRule(const std::string& source, const std::string& scratch, char backupext,
                              bool replaceExisting, AbortState& abort,
                              const std::function<void(const BackupOutcome&)>& afterBackup) {
  BackupOutcome outcome;
  outcome.backupPath = BackupPath(source, backupext);
  if (outcome.backupPath == source) {
    // The source is its own backup: it counts as an existing backup and is never copied onto
    // itself, whatever replaceExisting says.
    outcome.keptExisting = true;
  } else if (!replaceExisting && FileExists(outcome.backupPath)) {
    outcome.keptExisting = true;
  } else {
    if (!CopyTextFile(source, outcome.backupPath, abort)) return outcome;
    outcome.backupMade = true;
  }
  if (afterBackup) afterBackup(outcome);
  outcome.replaced = CopyTextFile(scratch, source, abort);
  return outcome;
}

long long FreeMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    long long kib = 0;
    if (fields >> kib) return kib * 1024;
    break;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<long long>(pages) * pageSize;
}

// The address space is not fragmented the way a DOS heap was: the largest block is the
// available memory, bounded by the process's address-space limit when one is set.
long long LargestFreeBlock() {
  long long largest = FreeMemory();
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const long long cap = static_cast<long long>(limit.rlim_cur);
    if (cap < largest) largest = cap;
  }
  return largest;
}

}  // namespace pastel
