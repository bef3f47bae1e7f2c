// The case modes, the per-run spellings of reserved words, and the case of one identifier.
#include "engine/capitalisation/casing.h"

#include "engine/engine.h"

namespace pastel {

namespace {

char LowCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void MakeUpper(std::string& word) {
  for (char& c : word) c = UpCase(c);
}

// halt, break, continue and exit, in any letter case (trailing blanks do not count).
bool IsControlWord(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  switch (word.size()) {
    case 4: return SameTextEq(word, "halt") || SameTextEq(word, "exit");
    case 5: return SameTextEq(word, "break");
    case 8: return SameTextEq(word, "continue");
    default: return false;
  }
}

}  // namespace

void ApplyCase(std::string& word, CaseMode mode) {
  switch (mode) {
    case Upper:
      MakeUpper(word);
      break;
    case Lower:
      for (char& c : word) c = LowCase(c);
      break;
    case Cap:
      for (char& c : word) c = LowCase(c);
      if (!word.empty()) word[0] = UpCase(word[0]);
      for (std::size_t i = 0; i + 1 < word.size(); ++i) {
        if (word[i] == '_') word[i + 1] = UpCase(word[i + 1]);
      }
      break;
    default:  // AsIs, and any value outside the four modes
      break;
  }
}

void Casing::CaseReservedWords() {
  const Settings& s = e_.settings;
  for (int k = tk::FirstReserved; k <= tk::LastReserved; ++k) {
    ApplyCase(e_.words[static_cast<TokenKind>(k)], s.reservedcase);
  }
  if (s.reservedirectives) {
    for (int k = tk::FirstDirective; k <= tk::LastDirective; ++k) {
      ApplyCase(e_.words[static_cast<TokenKind>(k)], s.reservedcase);
    }
  }
  if (s.upcasegoto) MakeUpper(e_.words[tk::Goto]);
}

void Casing::CaseIdentifier(std::string& word) {
  const Settings& s = e_.settings;
  if (s.usedict) {
    const bool ask = s.promptnew && e_.interaction.interactive;
    if (!e_.dictionary.LookupCapitalization(word, ask)) ApplyCase(word, s.identcase);
  } else {
    ApplyCase(word, s.identcase);
  }
  if (s.upcasegoto && IsControlWord(word)) MakeUpper(word);
}

}  // namespace pastel
