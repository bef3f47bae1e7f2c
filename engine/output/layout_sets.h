// The seven layout sets and lineWidth, derived from the preferences each time they are applied.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

#include "engine/settings/settings.h"
#include "engine/source/word_table.h"

namespace pastel {

class KindSet {
 public:
  KindSet() = default;
  KindSet(std::initializer_list<TokenKind> kinds) {
    for (TokenKind k : kinds) bits_.set(k);
  }
  bool contains(TokenKind k) const { return k < tk::Count && bits_.test(k); }
  void add(TokenKind k) { bits_.set(k); }
  void add(const KindSet& other) { bits_ |= other.bits_; }
  std::size_t size() const { return bits_.count(); }
  bool operator==(const KindSet&) const = default;

 private:
  std::bitset<tk::Count> bits_;
};

// The token kinds that open a block of each BlockKind.
const KindSet& BlockOpeners(BlockKind kind);

struct LayoutSets {
  KindSet spaceBefore, spaceAfter, newlineBefore, newlineAfter, indentKinds, blankBefore, blankAfter;
  std::int16_t lineWidth = 80;

  // Rebuilds every set from its base and the preferences, and lineWidth = rightm - leftm.
  void BuildLayoutSets(const Settings& s);
};

}  // namespace pastel
