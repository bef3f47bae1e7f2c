// The seven layout sets and lineWidth, derived from the preferences each time they are applied.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "engine/settings/settings.h"
#include "engine/source/word_table.h"

namespace pastel {

// A set of token kinds: one bit for each of the 256 values of TokenKind, so a membership test
// needs no range check. Sets named at a call site (EmitUntil({Then})) fold into constants.
class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<TokenKind> kinds) {
    for (TokenKind k : kinds) add(k);
  }
  constexpr bool contains(TokenKind k) const { return (words_[k >> 6] >> (k & 63)) & 1u; }
  constexpr void add(TokenKind k) {
    if (k < tk::Count) words_[k >> 6] |= std::uint64_t{1} << (k & 63);
  }
  constexpr void add(const KindSet& other) {
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (std::uint64_t w : words_) n += static_cast<std::size_t>(std::popcount(w));
    return n;
  }
  bool operator==(const KindSet&) const = default;

 private:
  std::array<std::uint64_t, 4> words_{};
};

// The token kinds that open a block of each BlockKind.
const KindSet& BlockOpeners(BlockKind kind);

struct LayoutSets {
  KindSet spaceBefore, spaceAfter, newlineBefore, newlineAfter, indentKinds, blankBefore, blankAfter;
  std::int16_t lineWidth = 80;
  // The four spacing sets by kind, for the decision after every token in one look-up each:
  // after[k] holds kSpace when k is in spaceAfter and kLineEnd when in newlineAfter; before[k]
  // the same for spaceBefore and newlineBefore.
  static constexpr std::uint8_t kSpace = 1, kLineEnd = 2;
  std::array<std::uint8_t, 256> after{}, before{};

  // Rebuilds every set from its base and the preferences, and lineWidth = rightm - leftm.
  void BuildLayoutSets(const Settings& s);
};

}  // namespace pastel
