// The capitalisation dictionary: a table of spellings sorted under SameText, searched by
// binary search, extended one word at a time by insertion.
#include "engine/capitalisation/dictionary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/engine.h"

namespace pastel {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr long long kTableBytes = 65520;
constexpr long long kReserve = 2000;

void ExitAtOnce() { std::exit(0); }

// The lines of a dictionary file: every line counts, a final line without a line end too,
// and an empty file holds one empty line.
std::vector<std::string> SplitDictionaryLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // The carriage return goes before the length is checked, so a line of exactly 255 characters
    // with a CR LF end is kept whole.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    lines.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
    // A final line end opens no further line: "a\nb\n" and "a\nb" both give two lines, while
    // "a\n\n" gives "a" and an empty one.
    if (start == text.size()) break;
  }
  return lines;
}

}  // namespace

void Dictionary::ReserveDictionary(std::string name) {
  fileName = std::move(name);
  entries.clear();
  DropIndex();
  dictmodified = false;
  reserved = true;
  if (exitProgram == nullptr) exitProgram = ExitAtOnce;
}

void Dictionary::ReleaseDictionary() {
  ClearDictionary();
  slots_ = {};
  keys_ = {};
  entries.shrink_to_fit();
  reserved = false;
}

// Only tests and reports; the caller decides how to abort. For the entry "Begin" LoadDictionary
// asks for 6, so FreeMemory() must exceed 2006.
bool Dictionary::EnoughMemory(long long size, const std::string& what) {
  if (FreeMemory() > size + kReserve) return true;
  e_.interaction.ShowMessage("Not enough memory for " + what, Error | mfOKButton, cmOK);
  return false;
}

void Dictionary::ReportDictionaryFull() {
  e_.interaction.ShowMessage("Dictionary overflow.  Maximum size is " + std::to_string(kMaxEntries) +
                                 " entries.  Delete some unused words and try again.",
                             Error | mfOKButton, cmOK);
}

void Dictionary::LoadDictionary() {
  // Called before every file: the entries may have been given from outside since the last one.
  DropIndex();
  if (dictcount() > 0) return;
  dictmodified = false;
  if (!EnoughMemory(kTableBytes, "dictionary.")) {
    e_.abort.Abort(ErrorKind::Memory, "dictionary");
    return;
  }
  entries.clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  for (std::string& line : SplitDictionaryLines(buffer.str())) {
    if (dictcount() >= kMaxEntries) {
      ReportDictionaryFull();
      (exitProgram != nullptr ? exitProgram : ExitAtOnce)();
      return;
    }
    if (!EnoughMemory(static_cast<long long>(line.size()) + 1, "dictionary entry.")) {
      e_.abort.Abort(ErrorKind::Memory, "dictionary");
      return;
    }
    entries.push_back(std::move(line));
  }
}

namespace {

// Holds the lock under which a save merges and replaces the dictionary file. The file itself is
// replaced by a rename (a lock on it would go with the old file), so the lock is taken on the
// folder that holds it.
class DictionaryLock {
 public:
  explicit DictionaryLock(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without a lock to be had the save goes on unlocked.
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~DictionaryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DictionaryLock(const DictionaryLock&) = delete;
  DictionaryLock& operator=(const DictionaryLock&) = delete;

 private:
  int fd_ = -1;
};

// The file's text as it stands now; empty when there is none.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The entries in memory merged with the file's lines, both in SameText order: every spelling of
// either, one for each word; where both hold a word, the spelling in memory (this program's
// latest answer) is kept.
std::vector<std::string> MergeEntries(const std::vector<std::string>& memory, const std::vector<std::string>& file) {
  std::vector<std::string> merged;
  merged.reserve(memory.size() + file.size());
  std::size_t m = 0;
  std::size_t f = 0;
  while (m < memory.size() || f < file.size()) {
    if (f == file.size()) {
      merged.push_back(memory[m++]);
    } else if (m == memory.size()) {
      merged.push_back(file[f++]);
    } else {
      const int order = SameText(memory[m], file[f]);
      if (order <= 0) {
        if (order == 0) ++f;
        merged.push_back(memory[m++]);
      } else {
        merged.push_back(file[f++]);
      }
    }
  }
  return merged;
}

}  // namespace

void Dictionary::SaveDictionary() {
  if (e_.abort.IsAborted() || !dictmodified) return;
  // Another program may have saved words since this one loaded the file: under the file's lock,
  // the words in memory are merged with the file as it stands now, so that none of either is
  // lost, and the merged table is written beside the old file and renamed over it (a failed
  // write never loses the dictionary).
  const DictionaryLock lock(fileName);
  const std::string onDisk = FileText(fileName);
  std::vector<std::string> merged =
      onDisk.empty() ? entries : MergeEntries(entries, SplitDictionaryLines(onDisk));
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) {
      close(fd);
      std::remove(temp.c_str());
    }
    e_.interaction.ShowMessage("Cannot open dictionary file to write.", Error | mfOKButton, cmOK);
    return;
  }
  // mkstemp makes the file for its owner alone; the dictionary keeps the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = true;
  for (const std::string& entry : merged) {
    ok = ok && std::fwrite(entry.data(), 1, entry.size(), f) == entry.size() && std::fputc('\n', f) != EOF;
  }
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), fileName.c_str()) != 0) {
    std::remove(temp.c_str());
    e_.interaction.ShowMessage("Cannot open dictionary file to write.", Error | mfOKButton, cmOK);
    return;
  }
  entries = std::move(merged);
  DropIndex();
  dictmodified = false;
}

void Dictionary::ClearDictionary() {
  DropIndex();
  if (dictcount() == 0) return;
  entries.clear();
  dictmodified = false;
}

bool Dictionary::FindWord(std::string& word, int low, int high) const {
  // The match can only lie strictly between low and high. With 3 entries the bounds start as 0 and
  // 4: mid is 2, a smaller word makes high 2, mid is then 1, and a word smaller still makes high
  // 1, which ends the search. An empty dictionary starts with 0 and 1 and compares nothing.
  while (low + 1 < high) {
    const int mid = (low + high) / 2;
    const int order = SameText(word, entries[static_cast<std::size_t>(mid - 1)]);
    if (order == 0) {
      word = entries[static_cast<std::size_t>(mid - 1)];
      return true;
    }
    if (order < 0) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return false;
}

std::uint32_t Dictionary::MakeKey(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  // The buffer only grows, so that a lookup allocates nothing.
  if (key_.size() < word.size()) key_.resize(word.size());
  keySize_ = word.size();
  char* key = key_.data();
  // FNV-1a over the key's bytes, made as the key is written.
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = UpCase(word[i]);
    key[i] = c;
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return h;
}

void Dictionary::DropIndex() {
  indexState_ = IndexState::None;
  searchesWithoutIndex_ = 0;
}

void Dictionary::BuildIndex() {
  indexedData_ = entries.data();
  indexedCount_ = entries.size();
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (SameText(entries[i - 1], entries[i]) >= 0) {
      indexState_ = IndexState::Unsorted;
      return;
    }
  }
  std::size_t size = 16;
  while (size < 2 * entries.size()) size *= 2;
  slots_.assign(size, Slot{});
  keys_.clear();
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t h = MakeKey(entries[i]);
    std::size_t s = h & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = Slot{h, static_cast<std::int32_t>(i + 1), static_cast<std::uint32_t>(keys_.size()),
                     static_cast<std::uint32_t>(keySize_)};
    keys_.append(key_.data(), keySize_);
  }
  indexState_ = IndexState::Built;
}

int Dictionary::Find(std::string_view word) {
  if (indexState_ != IndexState::None && (indexedData_ != entries.data() || indexedCount_ != entries.size())) {
    DropIndex();
  }
  if (indexState_ == IndexState::None && ++searchesWithoutIndex_ > dictcount() / 8) BuildIndex();
  if (indexState_ != IndexState::Built) {
    int low = 0;
    int high = dictcount() + 1;
    while (low + 1 < high) {
      const int mid = (low + high) / 2;
      const int order = SameText(word, entries[static_cast<std::size_t>(mid - 1)]);
      if (order == 0) return mid - 1;
      if (order < 0) {
        high = mid;
      } else {
        low = mid;
      }
    }
    return -1;
  }
  const std::uint32_t h = MakeKey(word);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask; slots_[s].entry != 0; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.hash == h && slot.keySize == keySize_ &&
        std::memcmp(keys_.data() + slot.keyStart, key_.data(), keySize_) == 0) {
      return slot.entry - 1;
    }
  }
  return -1;
}

const std::string* Dictionary::KnownSpelling(std::string_view word) {
  const int entry = Find(word);
  return entry >= 0 ? &entries[static_cast<std::size_t>(entry)] : nullptr;
}

bool Dictionary::LookupCapitalization(std::string& word, bool ask) {
  if (const std::string* spelling = KnownSpelling(word)) {
    word = *spelling;
    return true;
  }
  if (!ask) return false;
  AskCapitalization(word);
  return true;
}

void Dictionary::AskCapitalization(std::string& word) {
  Interaction& ui = e_.interaction;
  std::string answer;
  do {
    answer = word;
    const std::uint16_t result = ui.InputText("Capitalize", word, answer, static_cast<int>(word.size()));
    // The run was stopped from outside while the prompt was open (the program is ending): no
    // further question, and the word stays as it is.
    if (e_.abort.IsAborted()) return;
    if (SameText(answer, word) != 0) {
      ui.ShowMessage("Cannot change spelling, only capitalization. ", Error | mfOKButton, cmOK);
    }
    if (result == cmCancel) {
      if (ui.ShowMessage("Stop processing?", Confirmation | mfYesNo, cmYes) == cmYes) {
        if (dictmodified) {
          if (ui.ShowMessage("Save changes to dictionary?", Confirmation | mfYesNo, cmYes) == cmYes) {
            SaveDictionary();
          } else {
            ClearDictionary();
          }
        }
        e_.abort.Abort(ErrorKind::Silent, "revert dictionary");
        return;
      }
      answer = ".";
    }
  } while (!answer.empty() && SameText(answer, word) != 0);

  if (!answer.empty()) word = answer;
  if (!EnoughMemory(static_cast<long long>(word.size()) + 1, "new entry.")) {
    e_.abort.Abort(ErrorKind::Memory, "new dictionary entry");
    return;
  }
  if (dictcount() >= kMaxEntries) {
    ReportDictionaryFull();
    e_.abort.Abort(ErrorKind::Memory, std::to_string(kMaxEntries) + " max words in dictionary");
    return;
  }
  entries.push_back(word);
  DropIndex();
  dictmodified = true;
  for (std::size_t i = entries.size() - 1; i >= 1; --i) {
    if (SameText(entries[i], entries[i - 1]) > 0) break;
    std::swap(entries[i], entries[i - 1]);
  }
}

}  // namespace pastel
