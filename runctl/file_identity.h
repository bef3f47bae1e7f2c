// Whether two paths name one file. Both interfaces keep one window per file, however the file
// was named: relative or absolute, through a link, with "." and ".." in it.
#pragma once

#include <sys/types.h>

#include <string>

namespace pastel {

// What makes a file the file it is: its device and inode while it exists; before it exists (or
// once it is gone) the path it would have, made absolute with links and "." and ".." resolved.
struct PathIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string canonical;  // only when the file does not exist

  bool operator==(const PathIdentity&) const = default;
};

PathIdentity IdentityOf(const std::string& path);

// Whether a and b name the same file, now.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace pastel
