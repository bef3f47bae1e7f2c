// The capitalisation dictionary: a table of spellings sorted under SameText, searched by
// binary search, extended one word at a time by insertion.
#include "engine/capitalisation/dictionary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    lines.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
    if (start == text.size()) break;
  }
  return lines;
}

}  // namespace

void Dictionary::ReserveDictionary(std::string name) {
  fileName = std::move(name);
  entries.clear();
  dictmodified = false;
  reserved = true;
  if (exitProgram == nullptr) exitProgram = ExitAtOnce;
}

void Dictionary::ReleaseDictionary() {
  ClearDictionary();
  entries.shrink_to_fit();
  reserved = false;
}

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

void Dictionary::SaveDictionary() {
  if (e_.abort.IsAborted() || !dictmodified) return;
  // Written beside the old file and renamed over it, so a failed write never loses the dictionary.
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
  bool ok = true;
  for (const std::string& entry : entries) {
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
  dictmodified = false;
}

void Dictionary::ClearDictionary() {
  if (dictcount() == 0) return;
  entries.clear();
  dictmodified = false;
}

bool Dictionary::FindWord(std::string& word, int low, int high) const {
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

bool Dictionary::LookupCapitalization(std::string& word, bool ask) {
  if (FindWord(word, 0, dictcount() + 1)) return true;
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
  dictmodified = true;
  for (std::size_t i = entries.size() - 1; i >= 1; --i) {
    if (SameText(entries[i], entries[i - 1]) > 0) break;
    std::swap(entries[i], entries[i - 1]);
  }
}

}  // namespace pastel
