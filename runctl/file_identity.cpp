#include "runctl/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace pastel {

PathIdentity IdentityOf(const std::string& path) {
  PathIdentity identity;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  // The folders that exist are resolved as they stand; the rest of the path is taken as written,
  // with "." and ".." worked out.
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error) canonical = std::filesystem::absolute(path, error).lexically_normal();
  identity.canonical = canonical.string();
  return identity;
}

bool SameFile(const std::string& a, const std::string& b) { return a == b || IdentityOf(a) == IdentityOf(b); }

}  // namespace pastel
