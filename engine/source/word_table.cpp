// The WordTable, the symbol lookups, SameText and Trim.
#include "engine/source/word_table.h"

#include <algorithm>
#include <tuple>

namespace pastel {

// Holds the initial spellings and derives two lookup tables from them at compile time: a hashed
// one for words and a byte-indexed one for single symbols. An entry's position is its TokenKind,
// so the order here must match the constants in the header. Recognition reads the derived tables,
// while each WordTable carries its own changeable copies for output. The text helpers at the end
// stand apart from the tables.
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

// Filled at compile time; two words in one slot stop the build.
constexpr std::array<ReservedWordSlot, kReservedWordSlots> kReservedWords = [] {
  std::array<ReservedWordSlot, kReservedWordSlots> slots{};
  // Starts one past FirstReserved because kind 10 is "end.", whose dot keeps it out of the word
  // lookup.
  for (int k = tk::FirstReserved + 1; k <= tk::LastDirective; ++k) {
    const std::string_view word = kInitialSpellings[static_cast<std::size_t>(k)];
    // The hash reads the second letter, and FindReservedWord turns away anything longer than the
    // limit, so a longer entry could never be found.
    if (word.size() < 2 || word.size() > kLongestReservedWord) throw "a reserved word of unexpected length";
    ReservedWordSlot& slot = slots[ReservedWordHash(word.data(), word.size())];
    if (slot.length != 0) throw "two reserved words share a slot";
    slot.length = static_cast<std::uint8_t>(word.size());
    // For "begin" the parts are "begi" and "egin", folded just as FindReservedWord folds the text
    // it looks up.
    std::tie(slot.head, slot.tail) = FoldedParts(word.data(), word.size());
    slot.kind = static_cast<TokenKind>(k);
  }
  return slots;
}();

// One slot per character value, filled from the symbol entries at compile time.
constexpr std::array<TokenKind, 256> kSingleKinds = [] {
  std::array<TokenKind, 256> t{};
  // Zero would mean None, so bytes that are no symbol need Unknown set explicitly.
  t.fill(tk::Unknown);
  // Stops at Quote, since the kinds after it have two characters and would overwrite entries such
  // as "<".
  for (int k = tk::LParen; k <= tk::Quote; ++k) {
    t[static_cast<unsigned char>(kInitialSpellings[static_cast<std::size_t>(k)][0])] = static_cast<TokenKind>(k);
  }
  return t;
}();

int SameText(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 128 up sort after ASCII. With the padding, "end" equals
    // "END " but sorts before "end.", as a blank (32) is less than a dot (46).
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
  // The result views the caller's characters, so it must not outlive them; all-blank text gives an
  // empty view.
  return s.substr(b, e - b);
}

}  // namespace pastel
