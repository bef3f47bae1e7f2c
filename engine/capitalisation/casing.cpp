// The case modes, the per-run spellings of reserved words, and the case of one identifier.
#include "engine/capitalisation/casing.h"

#include "engine/engine.h"

namespace pastel {

namespace {

char LowCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void MakeUpper(std::string& word) {
  for (char& c : word) c = UpCase(c);
}

// SameTextEq for two texts of the same length, lower written in lower case.
bool SameLetters(std::string_view word, std::string_view lower) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowCase(word[i]) != lower[i]) return false;
  }
  return true;
}

// halt, break, continue and exit, in any letter case (trailing blanks do not count).
bool IsControlWord(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  switch (word.size()) {
    case 4: return SameLetters(word, "halt") || SameLetters(word, "exit");
    case 5: return SameLetters(word, "break");
    case 8: return SameLetters(word, "continue");
    default: return false;
  }
}

}  // namespace

Casing::Casing(Engine& engine) : e_(engine), settings_(engine.settings) {}

void ApplyCase(std::string& word, CaseMode mode) {
  switch (mode) {
    case Upper:
      MakeUpper(word);
      break;
    case Lower:
      for (char& c : word) c = LowCase(c);
      break;
    case Cap: {
      // Upper case at the start and after each '_', lower case elsewhere, in one pass.
      bool partStart = true;
      for (char& c : word) {
        c = partStart ? UpCase(c) : LowCase(c);
        partStart = c == '_';
      }
      break;
    }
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
  } else if (s.identcase != AsIs) {
    ApplyCase(word, s.identcase);
  }
  if (s.upcasegoto && IsControlWord(word)) MakeUpper(word);
}

std::string_view Casing::CasedCopy(std::string_view word) {
  const Settings& s = e_.settings;
  // Every spelling a word can take (a dictionary's, an answer, a case mode's) has the same
  // letters up to their case, so whether it is a control word is told from the word itself.
  const bool control = s.upcasegoto && IsControlWord(word);
  if (s.usedict) {
    // The dictionary's spelling is written as the table holds it, without a copy.
    if (const std::string* spelling = e_.dictionary.KnownSpelling(word)) {
      if (!control) return *spelling;
      cased_.assign(*spelling);
    } else {
      cased_.assign(word);
      if (s.promptnew && e_.interaction.interactive) {
        e_.dictionary.AskCapitalization(cased_);
      } else {
        ApplyCase(cased_, s.identcase);
      }
    }
  } else {
    if (s.identcase == AsIs && !control) return word;
    cased_.assign(word);
    ApplyCase(cased_, s.identcase);
  }
  if (control) MakeUpper(cased_);
  return cased_;
}

}  // namespace pastel
