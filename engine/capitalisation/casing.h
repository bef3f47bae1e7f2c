// The case rules for reserved words, directives and identifiers.
#pragma once

#include <string>

#include "engine/settings/settings.h"

namespace pastel {

class Engine;

// Changes word in place: Upper, Lower, Cap (lower, first letter and letters after '_' upper);
// AsIs and any other value change nothing. Only a..z and A..Z change.
void ApplyCase(std::string& word, CaseMode mode);

class Casing {
 public:
  explicit Casing(Engine& engine) : e_(engine) {}

  // Sets the run's spellings of reserved words (and directives when they are reserved) in the
  // WordTable; with upcasegoto, goto becomes GOTO.
  void CaseReservedWords();
  // Dictionary spelling, else identcase; with upcasegoto halt/break/continue/exit go upper case.
  void CaseIdentifier(std::string& word);

 private:
  Engine& e_;
};

}  // namespace pastel
