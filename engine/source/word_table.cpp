// The WordTable, the symbol lookups, SameText and Trim.
#include "engine/source/word_table.h"

#include <algorithm>

namespace pastel {

const std::array<const char*, tk::Count> kInitialSpellings = {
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

TokenKind WordTable::LookupWord(std::string_view text) const {
  // Words are only ever reserved words or directives; the word classes below them cannot
  // match an identifier-shaped text, so the search may start at the first reserved word.
  // Kind 10 ("end.") cannot equal a word either, because a word holds no dot.
  if (text.size() > 14) return tk::Unknown;  // longer than "implementation"
  for (int k = tk::FirstReserved; k <= tk::LastDirective; ++k) {
    if (SameText(text, entries_[static_cast<std::size_t>(k)]) == 0) return static_cast<TokenKind>(k);
  }
  return tk::Unknown;
}

TokenKind LookupPair(char a, char b) {
  for (int k = tk::NotEqual; k <= tk::DotDot; ++k) {
    const char* s = kInitialSpellings[static_cast<std::size_t>(k)];
    if (s[0] == a && s[1] == b) return static_cast<TokenKind>(k);
  }
  return tk::Unknown;
}

TokenKind LookupSingle(char c) {
  for (int k = tk::LParen; k <= tk::Quote; ++k) {
    if (kInitialSpellings[static_cast<std::size_t>(k)][0] == c) return static_cast<TokenKind>(k);
  }
  return tk::Unknown;
}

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
