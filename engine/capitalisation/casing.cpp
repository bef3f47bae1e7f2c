// The case modes, the per-run spellings of reserved words, and the case of one identifier.
#include "engine/capitalisation/casing.h"

#include <algorithm>
#include <array>

#include "engine/engine.h"

namespace pastel {

namespace {

// Each byte in upper case and in lower case (only a..z and A..Z change), so that casing a word
// costs one look-up per letter.
struct CaseTables {
  std::array<char, 256> upper{}, lower{};
};
constexpr CaseTables kCase = [] {
  CaseTables t;
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    t.upper[static_cast<std::size_t>(b)] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    t.lower[static_cast<std::size_t>(b)] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return t;
}();

void MakeUpper(std::string& word) {
  for (char& c : word) c = kCase.upper[static_cast<unsigned char>(c)];
}

// Writes word in the case of mode to out (word.size() bytes; out may be word itself): Upper,
// Lower, Cap (upper case at the start and after each '_', lower case elsewhere); AsIs and any
// value outside the four modes copy.
void CopyCased(std::string_view word, CaseMode mode, char* out) {
  const std::size_t n = word.size();
  switch (mode) {
    case Upper:
      for (std::size_t i = 0; i < n; ++i) out[i] = kCase.upper[static_cast<unsigned char>(word[i])];
      break;
    case Lower:
      for (std::size_t i = 0; i < n; ++i) out[i] = kCase.lower[static_cast<unsigned char>(word[i])];
      break;
    case Cap: {
      bool partStart = true;
      for (std::size_t i = 0; i < n; ++i) {
        const char c = (partStart ? kCase.upper : kCase.lower)[static_cast<unsigned char>(word[i])];
        out[i] = c;
        partStart = c == '_';
      }
      break;
    }
    default:
      if (out != word.data()) std::copy(word.begin(), word.end(), out);
      break;
  }
}

// SameTextEq for two texts of the same length, lower written in lower case.
bool SameLetters(std::string_view word, std::string_view lower) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (kCase.lower[static_cast<unsigned char>(word[i])] != lower[i]) return false;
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

void ApplyCase(std::string& word, CaseMode mode) { CopyCased(word, mode, word.data()); }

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

std::string_view Casing::AskedSpelling(std::string_view word, bool control) {
  std::string asked(word);
  e_.dictionary.AskCapitalization(asked);
  if (control) MakeUpper(asked);
  cased_ = std::move(asked);
  return cased_;
}

std::string_view Casing::CasedCopy(std::string_view word) {
  const Settings& s = e_.settings;
  // Every spelling a word can take (a dictionary's, an answer, a case mode's) has the same
  // letters up to their case, so whether it is a control word is told from the word itself;
  // a control word ends in upper case whatever spelling it had.
  const bool control = s.upcasegoto && MayBeControlWord(word) && IsControlWord(word);
  if (s.usedict) {
    if (const std::string* spelling = e_.dictionary.KnownSpelling(word)) {
      // The dictionary's spelling is written as the table holds it, without a copy.
      if (!control) return *spelling;
      word = *spelling;
    } else if (s.promptnew && e_.interaction.interactive) {
      return AskedSpelling(word, control);
    }
  } else if (s.identcase == AsIs && !control) {
    return word;
  }
  // Cased as it is copied into the buffer, which only grows.
  if (cased_.size() < word.size()) cased_.resize(word.size());
  CopyCased(word, control ? Upper : s.identcase, cased_.data());
  return {cased_.data(), word.size()};
}

}  // namespace pastel
