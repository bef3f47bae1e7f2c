// What the "Open Source File" dialog lists and what a typed name means, without a screen: the
// directories and the files of a directory that match the wildcard (letter case ignored), and
// the choice a typed name makes (a new wildcard, another directory, or a file to open).
#pragma once

#include <string>
#include <vector>

namespace pastel::dosui {

// The wildcard the dialog starts with; it matches .pas, .PAS, .Pas ...
inline constexpr const char* kSourceWildcard = "*.PAS";

// One row of the dialog's list.
struct DirectoryEntry {
  std::string name;
  bool directory = false;
  bool operator==(const DirectoryEntry&) const = default;
};

// The rows for dir: ".." (unless dir is the root), the directories in byte order, then the
// regular files matching wildcard ('*' and '?', letter case ignored) in byte order; names that
// begin with '.' are left out.
std::vector<DirectoryEntry> ListDirectory(const std::string& dir, const std::string& wildcard);

// What a name typed in the dialog asks for.
struct OpenChoice {
  enum class Kind { Nothing, Wildcard, Directory, File };
  Kind kind = Kind::Nothing;
  std::string directory;  // Wildcard, Directory: the directory to list, ending in '/'
  std::string wildcard;   // Wildcard: the new wildcard
  std::string path;       // File: the path to open, as typed when absolute, else dir + name
};

// Resolves typed against the directory shown (which ends in '/'). A name with '*' or '?' in its
// last component is a wildcard (its directory part, if any, is listed); a name of an existing
// directory changes to it; anything else is a file.
OpenChoice ResolveTypedName(const std::string& shownDirectory, const std::string& typed);

// The directory as the dialog shows it: absolute, without "." and ".." steps, ending in '/'.
std::string NormalDirectory(const std::string& dir);

// The typed-name history: the newest first, no repeats, at most limit entries.
void RememberName(std::vector<std::string>& history, const std::string& name, std::size_t limit = 16);

}  // namespace pastel::dosui
