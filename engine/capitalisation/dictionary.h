// The capitalisation dictionary: identifier spellings kept sorted under SameText, read from
// PASTEL.CAP, extended by asking the user, and written back at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pastel {

class Engine;

class Dictionary {
 public:
  static constexpr int kMaxEntries = 16380;

  explicit Dictionary(Engine& engine) : e_(engine) {}

  void ReserveDictionary(std::string fileName);
  void ReleaseDictionary();
  void LoadDictionary();
  void SaveDictionary();
  void ClearDictionary();
  // True when word now carries a dictionary spelling (found, or asked and added).
  bool LookupCapitalization(std::string& word, bool ask);
  // Binary search between exclusive bounds (entries numbered from 1); on a match word takes
  // the entry's spelling.
  bool FindWord(std::string& word, int low, int high) const;
  void AskCapitalization(std::string& word);
  bool EnoughMemory(long long size, const std::string& what);
  void ReportDictionaryFull();

  // Ends the program at once (exit status 0); replaced in tests.
  void (*exitProgram)() = nullptr;

  std::vector<std::string> entries;  // entries[0] is entry 1
  int dictcount() const { return static_cast<int>(entries.size()); }
  bool dictmodified = false;
  std::string fileName;
  bool reserved = false;

 private:
  Engine& e_;
};

}  // namespace pastel
