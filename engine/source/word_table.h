// Token kinds and the table of 100 spellings that both recognises and spells reserved words,
// directives and symbols; the character classes, SameText and Trim.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pastel {

using TokenKind = std::uint8_t;

// Kinds that the code names; the number is the index in the WordTable.
namespace tk {
constexpr TokenKind None = 0, Space = 1, Unknown = 2, Identifier = 3, StrLit = 4, NumLit = 5,
                    PComment = 6, BComment = 7, EndFile = 8, NewLine = 9, EndDot = 10;
constexpr TokenKind And = 11, Asm = 12, Array = 13, Begin = 14, Case = 15, Const = 16, Constructor = 17,
                    Destructor = 18, Div = 19, Do = 20, Downto = 21, Else = 22, End = 23, File = 24,
                    For = 25, Function = 26, Goto = 27, If = 28, Implementation = 29, In = 30,
                    Inherited = 31, Inline = 32, Interface = 33, Label = 34, Mod = 35, Nil = 36, Not = 37,
                    Object = 38, Of = 39, Or = 40, Packed = 41, Procedure = 42, Program = 43, Record = 44,
                    Repeat = 45, Set = 46, Shl = 47, Shr = 48, String = 49, Then = 50, To = 51, Type = 52,
                    Unit = 53, Until = 54, Uses = 55, Var = 56, While = 57, With = 58, Xor = 59;
constexpr TokenKind Absolute = 60, Assembler = 61, Export = 62, External = 63, Far = 64, Forward = 65,
                    Index = 66, Interrupt = 67, Near = 68, Private = 69, Public = 70, Resident = 71,
                    Virtual = 72;
constexpr TokenKind LParen = 73, RParen = 74, LBracket = 75, RBracket = 76, Colon = 77, Semicolon = 78,
                    Comma = 79, Period = 80, Plus = 81, Minus = 82, Star = 83, Slash = 84, Caret = 85,
                    At = 86, Dollar = 87, Hash = 88, Equal = 89, Less = 90, Greater = 91, Quote = 92;
constexpr TokenKind NotEqual = 93, LessEqual = 94, GreaterEqual = 95, Assign = 96, LParenDot = 97,
                    DotRParen = 98, DotDot = 99;
constexpr TokenKind FirstReserved = 10, LastReserved = 59, FirstDirective = 60, LastDirective = 72;
constexpr int Count = 100;
}  // namespace tk

constexpr bool IsReservedWord(TokenKind k) { return k >= 11 && k <= tk::LastReserved; }
constexpr bool IsDirective(TokenKind k) { return k >= tk::FirstDirective && k <= tk::LastDirective; }
constexpr bool IsComment(TokenKind k) { return k == tk::PComment || k == tk::BComment; }

// The initial spellings, in kind order.
extern const std::array<const char*, tk::Count> kInitialSpellings;

// Sets the bit that tells lower from upper case letters. The words hold letters only, and only a
// letter folds to a lower-case letter, so a folded character equals a word's letter exactly when
// it is that letter in either case.
constexpr char FoldCase(char c) { return static_cast<char>(c | 0x20); }

// The reserved words and directives (kinds 11..72), looked up by a hash of their length and their
// first, second and last letters: no two of them share a slot, so a lookup reads one slot, and
// most identifiers are turned away by its length without a look at the rest. A word is compared
// as two parts of equal width that cover it, overlapping in the middle: its first and last 8
// letters (words of 8 to 14 letters), 4 (4 to 7) or 2 (2 and 3), each part read as one number.
struct ReservedWordSlot {
  std::uint64_t head = 0;   // the folded first and last parts
  std::uint64_t tail = 0;
  std::uint8_t length = 0;  // 0: no word hashes here
  TokenKind kind = 0;
};
inline constexpr std::size_t kReservedWordSlots = 256;
inline constexpr std::size_t kLongestReservedWord = 14;  // "implementation"
// The slot of a word of length n >= 2; letter case does not change it.
constexpr std::size_t ReservedWordHash(const char* word, std::size_t n) {
  const auto first = static_cast<unsigned char>(FoldCase(word[0]));
  const auto second = static_cast<unsigned char>(FoldCase(word[1]));
  const auto last = static_cast<unsigned char>(FoldCase(word[n - 1]));
  return (first + second + last * 23u + n * 16u) & (kReservedWordSlots - 1);
}
// The width bytes from p, folded, as a number in the machine's byte order.
template <std::size_t Width>
constexpr std::uint64_t FoldedPart(const char* p) {
  using Part = std::conditional_t<Width == 8, std::uint64_t, std::conditional_t<Width == 4, std::uint32_t, std::uint16_t>>;
  if (std::is_constant_evaluated()) {
    std::array<char, Width> bytes{};
    for (std::size_t i = 0; i < Width; ++i) bytes[i] = FoldCase(p[i]);
    return std::bit_cast<Part>(bytes);
  }
  Part part;
  std::memcpy(&part, p, Width);
  return static_cast<Part>(part | static_cast<Part>(0x2020202020202020));
}
// The head and tail parts of a word of length n from 2 to 14.
constexpr std::pair<std::uint64_t, std::uint64_t> FoldedParts(const char* word, std::size_t n) {
  if (n >= 8) return {FoldedPart<8>(word), FoldedPart<8>(word + n - 8)};
  if (n >= 4) return {FoldedPart<4>(word), FoldedPart<4>(word + n - 4)};
  return {FoldedPart<2>(word), FoldedPart<2>(word + n - 2)};
}
extern const std::array<ReservedWordSlot, kReservedWordSlots> kReservedWords;

// The kind of a reserved word or directive spelled as text in any letter case, else .Unknown.
inline TokenKind FindReservedWord(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 2 || n > kLongestReservedWord) return tk::Unknown;
  const char* const word = text.data();
  const ReservedWordSlot& slot = kReservedWords[ReservedWordHash(word, n)];
  if (slot.length != n) return tk::Unknown;
  const auto [head, tail] = FoldedParts(word, n);
  return head == slot.head && tail == slot.tail ? slot.kind : tk::Unknown;
}

// The WordTable: spellings of kinds 0..99. Entries 10..72 are re-cased in place by the runs.
class WordTable {
 public:
  WordTable();
  const std::string& operator[](TokenKind k) const { return entries_[k]; }
  std::string& operator[](TokenKind k) { return entries_[k]; }

  // First kind whose spelling equals text under SameText, or 2 (.Unknown.).
  TokenKind LookupWord(std::string_view text) const {
    // Only identifier-shaped words are looked up: entries below the reserved words hold no such
    // word, and "end." holds a dot, so the first match is always a reserved word or directive.
    return FindReservedWord(text);
  }

 private:
  std::array<std::string, tk::Count> entries_;
};

// Exact lookups of the fixed symbols; inline, as one of them runs for every symbol scanned.
constexpr TokenKind LookupPair(char a, char b) {
  switch (a) {
    case '<': return b == '>' ? tk::NotEqual : b == '=' ? tk::LessEqual : tk::Unknown;
    case '>': return b == '=' ? tk::GreaterEqual : tk::Unknown;
    case ':': return b == '=' ? tk::Assign : tk::Unknown;
    case '(': return b == '.' ? tk::LParenDot : tk::Unknown;
    case '.': return b == ')' ? tk::DotRParen : b == '.' ? tk::DotDot : tk::Unknown;
    default: return tk::Unknown;
  }
}
// The kind of each one-character symbol by character value, .Unknown. for the others.
extern const std::array<TokenKind, 256> kSingleKinds;
inline TokenKind LookupSingle(char c) { return kSingleKinds[static_cast<unsigned char>(c)]; }

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsIdentStart(char c) { return IsLetter(c) || c == '_'; }
// One entry per character value: whether it may stand inside an identifier.
inline constexpr std::array<bool, 256> kIdentChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    t[static_cast<std::size_t>(c)] = IsIdentStart(ch) || IsDigit(ch);
  }
  return t;
}();
inline bool IsIdentChar(char c) { return kIdentChars[static_cast<unsigned char>(c)]; }
inline bool IsTrimChar(char c) { return (c >= 9 && c <= 13) || c == ' '; }
constexpr char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Compares case-insensitively (a..z only), the shorter text padded with blanks: <0, 0 or >0.
int SameText(std::string_view a, std::string_view b);
inline bool SameTextEq(std::string_view a, std::string_view b) { return SameText(a, b) == 0; }

// Removes leading and trailing TAB, LF, VT, FF, CR and space.
std::string_view Trim(std::string_view s);
// s without its trailing whitespace.
inline std::string_view TrimEnd(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsTrimChar(s[n - 1])) --n;
  return s.substr(0, n);
}
// True when s holds only whitespace (or nothing): Trim(s).empty(), decided at the first text.
inline bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (!IsTrimChar(c)) return false;
  }
  return true;
}

}  // namespace pastel
