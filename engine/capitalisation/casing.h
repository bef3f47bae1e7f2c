// The case rules for reserved words, directives and identifiers.
#pragma once

#include <string>
#include <string_view>

#include "engine/settings/settings.h"

namespace pastel {

class Engine;

// Changes word in place: Upper, Lower, Cap (lower, first letter and letters after '_' upper);
// AsIs and any other value change nothing. Only a..z and A..Z change.
void ApplyCase(std::string& word, CaseMode mode);

class Casing {
 public:
  explicit Casing(Engine& engine);

  // Sets the run's spellings of reserved words (and directives when they are reserved) in the
  // WordTable; with upcasegoto, goto becomes GOTO.
  void CaseReservedWords();
  // Dictionary spelling, else identcase; with upcasegoto halt/break/continue/exit go upper case.
  void CaseIdentifier(std::string& word);
  // The same spelling for a word that is not to be changed in place: the word itself when no
  // rule can change it (the usual case, decided here without a call), else a cased copy that
  // lasts until the next call.
  std::string_view CasedIdentifier(std::string_view word) {
    const Settings& s = settings_;
    if (!s.usedict && s.identcase == AsIs && !(s.upcasegoto && MayBeControlWord(word))) return word;
    return CasedCopy(word);
  }

 private:
  // halt and exit have 4 letters, break 5, continue 8; a spelling may carry trailing blanks.
  // Their first letters are h, e, b and c in either case (setting bit 0x20 makes A..Z lower case).
  static bool MayBeControlWord(std::string_view word) {
    const std::size_t n = word.size();
    if (n < 4) return false;
    const char first = static_cast<char>(word.front() | 0x20);
    return (first == 'h' || first == 'e' || first == 'b' || first == 'c') &&
           (n == 4 || n == 5 || n == 8 || word.back() == ' ');
  }
  std::string_view CasedCopy(std::string_view word);
  // The spelling the user gives a word the dictionary lacks (kept apart from the usual path).
  std::string_view AskedSpelling(std::string_view word, bool control);

  Engine& e_;
  const Settings& settings_;
  // The buffer of the last cased copy.
  std::string cased_;
};

}  // namespace pastel
