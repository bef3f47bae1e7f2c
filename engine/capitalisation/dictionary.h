// The capitalisation dictionary: identifier spellings kept sorted under SameText, read from
// PASTEL.CAP, extended by asking the user, and written back at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
  // The entry FindWord finds for word over the whole table, or null; it stays valid until the
  // entries change.
  const std::string* KnownSpelling(std::string_view word);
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
  // FindWord over the whole table, through the index once it pays: the entry's position, or -1.
  int Find(std::string_view word);
  // Builds the index over the entries as they stand; a table out of strict SameText order gets
  // none (the binary search may then miss words the index would find).
  void BuildIndex();
  // The entries may have changed: the index is built afresh when it pays again.
  void DropIndex();
  // Sets key_ (its first keySize_ bytes) to word's SameText key (letters in upper case, trailing blanks left out: SameText
  // pads the shorter text with blanks) and returns the key's hash.
  std::uint32_t MakeKey(std::string_view word);

  Engine& e_;
  // A hash index over the entries by their SameText key: open addressing in a power-of-two
  // table at most half full, each slot the key's hash, where the key stands in keys_, and the
  // entry's position + 1 (0 for an empty slot). In a table in strict SameText order a word
  // matches at most one entry, the one the binary search finds, so the index finds the same
  // spelling with one hash and one comparison instead of a SameText per halving. It is built
  // once a file's lookups outnumber an eighth of the entries, so that building it never costs
  // more than the searches already made; entries changed from outside count from the next
  // LoadDictionary (called before every file) or as soon as the table is another.
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t entry = 0;
    std::uint32_t keyStart = 0;
    std::uint32_t keySize = 0;
  };
  enum class IndexState : std::uint8_t { None, Built, Unsorted };
  std::vector<Slot> slots_;
  std::string keys_;
  std::string key_;
  std::size_t keySize_ = 0;
  IndexState indexState_ = IndexState::None;
  int searchesWithoutIndex_ = 0;
  // The table the index was built over.
  const std::string* indexedData_ = nullptr;
  std::size_t indexedCount_ = 0;
};

}  // namespace pastel
