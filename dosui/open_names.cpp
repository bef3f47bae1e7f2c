/*
 * Lists directories and decides what a typed name means, keeping no state between calls.
 * NormalDirectory gives directories a final '/', so that callers can append a name directly. The
 * file system calls made here report errors through error codes, so a directory that cannot be
 * opened adds no directory rows instead of throwing.
 */
#include "dosui/open_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "runctl/batch.h"

namespace pastel::dosui {

namespace fs = std::filesystem;

std::vector<DirectoryEntry> ListDirectory(const std::string& dir, const std::string& wildcard) {
  std::vector<DirectoryEntry> rows;
  const fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
  std::error_code ec;
  // If the path cannot be resolved, the result is empty and differs from the root, so ".." still
  // offers a way out.
  if (fs::weakly_canonical(base, ec) != fs::path("/")) rows.push_back({"..", true});
  std::vector<std::string> directories;
  fs::directory_iterator it(base, ec);
  if (!ec) {
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      // A separate error code lets one entry that cannot be examined be skipped without ending the
      // loop through ec.
      std::error_code statError;
      if (it->is_directory(statError) && !statError) directories.push_back(std::move(name));
    }
  }
  std::sort(directories.begin(), directories.end());
  for (std::string& name : directories) rows.push_back({std::move(name), true});
  for (std::string& name : MatchFiles(base.string(), wildcard)) rows.push_back({std::move(name), false});
  return rows;
}

std::string NormalDirectory(const std::string& dir) {
  std::error_code ec;
  // The ".." steps are removed from the text alone, without following links: /a/b/.. becomes /a/.
  fs::path path = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), ec).lexically_normal();
  std::string text = path.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

OpenChoice ResolveTypedName(const std::string& shownDirectory, const std::string& typed) {
  OpenChoice choice;
  if (typed.empty()) return choice;
  const std::string full = typed.front() == '/' ? typed : shownDirectory + typed;
  const std::size_t slash = typed.rfind('/');
  const std::string last = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (last.find_first_of("*?") != std::string::npos) {
    choice.kind = OpenChoice::Kind::Wildcard;
    const std::string dirPart = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
    choice.directory =
        NormalDirectory(dirPart.empty() ? shownDirectory : (dirPart.front() == '/' ? dirPart : shownDirectory + dirPart));
    choice.wildcard = last;
    return choice;
  }
  std::error_code ec;
  // An error here also gives false, so a name that does not exist is returned as a file.
  if (fs::is_directory(full, ec)) {
    choice.kind = OpenChoice::Kind::Directory;
    choice.directory = NormalDirectory(full);
    return choice;
  }
  choice.kind = OpenChoice::Kind::File;
  choice.path = full;
  return choice;
}

void RememberName(std::vector<std::string>& history, const std::string& name, std::size_t limit) {
  if (name.empty()) return;
  // Removing the name first moves a repeated one to the front. With a limit of 2, adding c to (a,
  // b) gives (c, a). The name must not refer to an element of history, which changes here.
  std::erase(history, name);
  history.insert(history.begin(), name);
  if (history.size() > limit) history.resize(limit);
}

}  // namespace pastel::dosui
