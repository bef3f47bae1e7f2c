// The WordTable, the symbol lookups, SameText and Trim.
#include "engine/source/word_table.h"

#include <algorithm>

namespace pastel {

constexpr std::array<const char*, tk::Count> kInitialSpellings = {
    "",         " ",           ".Unknown.",      ".Identifier.", ".StrLit.", ".NumLit.",    ".PComment.",
    ".BComment.", ".EndFile.", ".NewLine.",      "end.",         "and",      "asm",         "array",
    "begin",    "case",        "const",          "constructor",  "destructor", "div",       "do",
    "downto",   "else",        "end",            "file",         "for",      "function",    "goto",
    "if",       "implementation", "in",          "inherited",    "inline",   "interface",   "label",
    "mod",      "nil",         "not",            "object",       "of",       "or",          "packed",
    "procedure", "program",    "record",         "repeat",       "set",      "shl",         "shr",
    "string",   "then",        "to",             "type",         "unit",     "until",       "uses",
    "var",      "while",       "with",           "xor",          "absolute", "assembler",   "export",
    "external", "far",         "forward",        "index",        "interrupt", "near",       "private",
    "public",   "resident",    "virtual",        "(",            ")",        "[",           "]",
    ":",        ";",           ",",              ".",            "+",        "-",           "*",
    "/",        "^",           "@",              "$",            "#",        "=",           "<",
    ">",        "'",           "<>",             "<=",           ">=",       ":=",          "(.",
    ".)",       "..",
};

WordTable::WordTable() {
  for (int k = 0; k < tk::Count; ++k) entries_[static_cast<std::size_t>(k)] = kInitialSpellings[static_cast<std::size_t>(k)];
}

namespace {

// Open-addressing table of the reserved words and directives, keyed by their lower-case
// spelling. The run spellings differ from these only in letter case, which the lookup ignores.
// The hash reads only the length and the first and last letters, so that an identifier that is
// no such word is mostly turned away without looking at the rest of it.
class WordIndex {
 public:
  static constexpr std::size_t kLongest = 14;  // "implementation"

  constexpr WordIndex() {
    for (int k = tk::FirstReserved + 1; k <= tk::LastDirective; ++k) {
      const std::string_view word = kInitialSpellings[static_cast<std::size_t>(k)];
      std::size_t slot = Hash(word);
      while (slots_[slot].kind != 0) slot = (slot + 1) & kMask;
      Slot& s = slots_[slot];
      s.length = static_cast<std::uint8_t>(word.size());
      for (std::size_t i = 0; i < word.size(); ++i) s.lower[i] = Fold(word[i]);
      s.kind = static_cast<TokenKind>(k);
    }
  }

  constexpr TokenKind Find(std::string_view text) const {
    const std::size_t n = text.size();
    if (n < 2 || n > kLongest) return tk::Unknown;
    const char first = Fold(text.front());
    const char last = Fold(text.back());
    for (std::size_t slot = Hash(text);; slot = (slot + 1) & kMask) {
      const Slot& s = slots_[slot];
      if (s.kind == 0) return tk::Unknown;
      if (s.length == n && s.lower[0] == first && s.lower[n - 1] == last && SameInner(s, text)) return s.kind;
    }
  }

 private:
  static constexpr std::size_t kSize = 256;
  static constexpr std::size_t kMask = kSize - 1;
  struct Slot {
    char lower[kLongest] = {};
    std::uint8_t length = 0;
    TokenKind kind = 0;
  };
  // Sets the bit that tells lower from upper case letters. The words hold letters only, and
  // only a letter folds to a lower-case letter, so a folded character equals a word's letter
  // exactly when it is that letter in either case.
  static constexpr char Fold(char c) { return static_cast<char>(c | 0x20); }
  // Letter case does not change the hash.
  static constexpr std::size_t Hash(std::string_view word) {
    const auto first = static_cast<unsigned char>(Fold(word.front()));
    const auto last = static_cast<unsigned char>(Fold(word.back()));
    return (first * 31u + last * 7u + word.size() * 101u) & kMask;
  }
  // The letters between the first and the last agree, ignoring case.
  static constexpr bool SameInner(const Slot& s, std::string_view text) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if (Fold(text[i]) != s.lower[i]) return false;
    }
    return true;
  }

  std::array<Slot, kSize> slots_{};
};

constexpr WordIndex kWordIndex;

}  // namespace

TokenKind WordTable::LookupWord(std::string_view text) const {
  // Only identifier-shaped words are looked up: entries below the reserved words hold no such
  // word, and "end." holds a dot, so the first match is always a reserved word or directive.
  return kWordIndex.Find(text);
}

// One slot per character value, filled from the symbol entries at compile time.
constexpr std::array<TokenKind, 256> kSingleKinds = [] {
  std::array<TokenKind, 256> t{};
  t.fill(tk::Unknown);
  for (int k = tk::LParen; k <= tk::Quote; ++k) {
    t[static_cast<unsigned char>(kInitialSpellings[static_cast<std::size_t>(k)][0])] = static_cast<TokenKind>(k);
  }
  return t;
}();

int SameText(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? UpCase(a[i]) : ' ');
    const auto cb = static_cast<unsigned char>(i < b.size() ? UpCase(b[i]) : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsTrimChar(s[b])) ++b;
  while (e > b && IsTrimChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace pastel
