#include "runctl/meaning/guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/settings/settings.h"
#include "runctl/meaning/meaning.h"

namespace pastel {

namespace {

// Formatted texts in pieces of this many bytes and more are joined on several threads.
constexpr std::size_t kJoinOnThreadsFrom = std::size_t{1} << 20;

std::optional<int> LineOf(const MeaningResult& result) {
  if (result.same || result.undecided) return std::nullopt;
  return static_cast<int>(result.originalLine);
}

}  // namespace

std::optional<int> MeaningDifference(std::string_view original, std::string_view formatted, char filler) {
  return LineOf(CompareMeaning(original, formatted, filler));
}

std::optional<int> MeaningDifference(std::string_view original, const std::vector<std::string>& formatted,
                                     char filler) {
  if (formatted.size() == 1) return MeaningDifference(original, formatted.front(), filler);
  std::size_t size = 0;
  for (const std::string& piece : formatted) size += piece.size();
  // The pieces are copied side by side into memory left uninitialised, each on a thread of its
  // own when the text is large: the copy and the first touch of its pages are most of the cost.
  const auto joined = std::make_unique_for_overwrite<char[]>(size);
  std::vector<std::thread> copies;
  std::size_t at = 0;
  for (const std::string& piece : formatted) {
    char* const to = joined.get() + at;
    at += piece.size();
    if (size >= kJoinOnThreadsFrom && &piece != &formatted.back()) {
      copies.emplace_back([to, &piece] { std::memcpy(to, piece.data(), piece.size()); });
    } else {
      std::memcpy(to, piece.data(), piece.size());
    }
  }
  for (std::thread& copy : copies) copy.join();
  return MeaningDifference(original, std::string_view(joined.get(), size), filler);
}

namespace {

// The stretches cover the original one after the other, each read the same as its piece, and
// every piece but the last ends with a line end (so that each piece begins a line, as its
// stretch does).
bool StretchesProveSame(std::string_view original, const std::vector<std::string>& formatted,
                        const std::vector<CheckedStretch>& checks) {
  if (checks.empty() || checks.size() != formatted.size()) return false;
  if (checks.front().from != 0 || checks.back().to != original.size()) return false;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (!checks[i].same) return false;
    if (i + 1 == checks.size()) break;
    if (checks[i].to != checks[i + 1].from || formatted[i].empty() || formatted[i].back() != '\n') return false;
  }
  return true;
}

}  // namespace

std::optional<int> MeaningDifference(std::string_view original, const std::vector<std::string>& formatted,
                                     const std::vector<CheckedStretch>& checks, char filler) {
  if (StretchesProveSame(original, formatted, checks)) return std::nullopt;
  return MeaningDifference(original, formatted, filler);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  out.clear();
  // Read straight into the string, grown when the file turns out longer than it was.
  std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  out.resize(size + 1);
  std::size_t have = 0;
  bool ok = true;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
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
  out.resize(have);
  return ok;
}

std::string NotReplacedMessage(const std::string& path, int line) {
  return path + " -- not replaced: the reformatted text reads differently at line " + std::to_string(line);
}

MeaningGuard MakeMeaningGuard(const Settings& settings) {
  return [&settings](const std::string& source, const std::string& scratch) -> std::optional<int> {
    std::string original;
    std::string formatted;
    if (!ReadWholeFile(source, original) || !ReadWholeFile(scratch, formatted)) return std::nullopt;
    return MeaningDifference(original, formatted, settings.filler);
  };
}

}  // namespace pastel
