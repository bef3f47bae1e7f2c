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
  static bool MayBeControlWord(std::string_view word) {
    const std::size_t n = word.size();
    return n == 4 || n == 5 || n == 8 || (n > 0 && word.back() == ' ');
  }
  std::string_view CasedCopy(std::string_view word);

  Engine& e_;
  const Settings& settings_;
  std::string cased_;
};

}  // namespace pastel
