// The word table, its lookups and comparisons, and the layout sets built from preferences.
#include <gtest/gtest.h>

#include "engine/output/layout_sets.h"
#include "engine/source/word_table.h"

namespace pastel {
namespace {

// A lookup needs the whole word in some letter case: "Begin" and "BEGIN" give Begin, while the
// prefix "beg" and the longer "begins" both give Unknown.
TEST(WordTable, LookupWord) {
  WordTable words;
  struct Row {
    const char* word;
    TokenKind kind;
  };
  for (const Row& r : {Row{"BEGIN", tk::Begin}, Row{"Begin", tk::Begin}, Row{"begin", tk::Begin},
                       Row{"begins", tk::Unknown}, Row{"beg", tk::Unknown}, Row{"end", tk::End},
                       Row{"Virtual", tk::Virtual}, Row{"asm", tk::Asm}, Row{"array", tk::Array},
                       Row{"xor", tk::Xor}, Row{"absolute", tk::Absolute}, Row{"implementation", tk::Implementation}}) {
    EXPECT_EQ(words.LookupWord(r.word), r.kind) << r.word;
  }
  words[tk::Begin] = "BEGIN";
  EXPECT_EQ(words.LookupWord("begin"), tk::Begin) << "lookups ignore the run's spellings";
}

// Each reserved word and directive is found in any letter case, and words that share its slot's
// length and first, second and last letters, or differ by one letter, a digit or an underscore,
// are not.
TEST(WordTable, LookupWordFindsEachWordAndNoNeighbour) {
  WordTable words;
  // The kind's number is also its index in kInitialSpellings. FirstReserved itself is left out and
  // LastDirective is included, so a word added between those bounds is tested without a change
  // here.
  for (int k = tk::FirstReserved + 1; k <= tk::LastDirective; ++k) {
    const std::string word = kInitialSpellings[static_cast<std::size_t>(k)];
    std::string upper = word;
    std::string mixed = word;
    for (std::size_t i = 0; i < word.size(); ++i) {
      upper[i] = UpCase(word[i]);
      // Upper-cases the letters at even positions, so "begin" is also tried as "BeGiN".
      if (i % 2 == 0) mixed[i] = UpCase(word[i]);
    }
    for (const std::string& spelling : {word, upper, mixed}) {
      EXPECT_EQ(words.LookupWord(spelling), static_cast<TokenKind>(k)) << spelling;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      for (const char other : {'q', '1', '_'}) {
        std::string changed = word;
        // The replacement has to differ from the letter it replaces: a 'q' becomes 'z', since
        // putting 'q' there would leave the word intact and the lookup would rightly succeed. The
        // test also relies on no such swap turning one word of the table into another.
        changed[i] = word[i] == other ? 'z' : other;
        EXPECT_EQ(words.LookupWord(changed), tk::Unknown) << changed;
      }
    }
    EXPECT_EQ(words.LookupWord(word + "s"), tk::Unknown) << word;
  }
  // Short texts, the empty text, and "implementation" with one letter too many or too few, where a
  // lookup working by length and letter positions could read outside the word. "FoR" is the one
  // entry that must be found.
  for (const char* other : {"fxr", "fr", "f", "", "implementations", "implementatio", "_", "far_", "FoR"}) {
    // Wrapped in a string_view so that the characters are compared; comparing the two pointers
    // would only compare addresses.
    const TokenKind expected = std::string_view(other) == "FoR" ? tk::For : tk::Unknown;
    EXPECT_EQ(words.LookupWord(other), expected) << other;
  }
}

// Samples spread over the table pin its numbering: a spelling inserted or dropped moves the later
// ones off their index, and the next sample fails.
TEST(WordTable, SpellingsInKindOrder) {
  EXPECT_STREQ(kInitialSpellings[10], "end.");
  EXPECT_STREQ(kInitialSpellings[27], "goto");
  EXPECT_STREQ(kInitialSpellings[53], "unit");
  EXPECT_STREQ(kInitialSpellings[72], "virtual");
  EXPECT_STREQ(kInitialSpellings[78], ";");
  EXPECT_STREQ(kInitialSpellings[92], "'");
  EXPECT_STREQ(kInitialSpellings[96], ":=");
  EXPECT_STREQ(kInitialSpellings[99], "..");
}

TEST(WordTable, SymbolLookups) {
  EXPECT_EQ(LookupPair(':', '='), tk::Assign);
  // The two characters "(*" open a Pascal comment and '}' closes one, so the symbol lookups must
  // not give a token for them.
  EXPECT_EQ(LookupPair('(', '*'), tk::Unknown);
  EXPECT_EQ(LookupSingle('}'), tk::Unknown);
  EXPECT_EQ(LookupSingle('^'), tk::Caret);
}

// The shorter text counts as padded with blanks, so "abc" equals "ABC  ". A tab sorts below a
// blank, which puts "ab" after "ab\t" but before "ab!".
TEST(WordTable, SameTextAndTrim) {
  EXPECT_EQ(SameText("abc", "ABC  "), 0);
  EXPECT_LT(SameText("abc", "abd"), 0);
  EXPECT_LT(SameText("ab", "ab!"), 0) << "the padding blank sorts below '!'";
  EXPECT_GT(SameText("ab", "ab\t"), 0);
  EXPECT_EQ(SameText("", ""), 0);
  EXPECT_EQ(Trim(" \t\r\n\v\fx y \t"), "x y");
  EXPECT_EQ(Trim("\t \r"), "");
}

TEST(LayoutSets, EveryPreferenceOffLeavesTheBases) {
  Settings s;
  s.sparith = s.spcompare = s.sprange = s.spbeforeassign = s.spafterassign = false;
  s.spaftercolon = s.spaftersemi = s.spaftercomma = false;
  s.ifindent = s.thennlbefore = s.thennlafter = s.thenindent = false;
  s.elsenlbefore = s.elsenlafter = s.elseindent = false;
  // The block rows must be reset too: by default kinds such as For and Repeat indent, and the
  // exact indentKinds check below allows four base kinds only.
  for (BlockLayout& row : s.block) row = BlockLayout{};
  LayoutSets l;
  l.BuildLayoutSets(s);
  EXPECT_EQ(l.spaceBefore.size(), 15u);
  EXPECT_EQ(l.indentKinds, (KindSet{tk::Asm, tk::Object, tk::Record, tk::LParen}));
  EXPECT_TRUE(l.newlineBefore.contains(tk::Begin) && l.newlineAfter.contains(tk::Begin));
  for (TokenKind k : {tk::LParen, tk::RParen, tk::LBracket, tk::RBracket, tk::Period, tk::Caret, tk::At}) {
    EXPECT_FALSE(l.spaceBefore.contains(k) || l.spaceAfter.contains(k)) << int(k);
  }
}

TEST(LayoutSets, Defaults) {
  LayoutSets l;
  Settings s;
  s.rightm = 80;
  s.leftm = 10;
  l.BuildLayoutSets(s);
  // The usable width is the right margin less the left one: 80 - 10 = 70.
  EXPECT_EQ(l.lineWidth, 70);
  EXPECT_TRUE(l.newlineBefore.contains(tk::Then) && l.newlineBefore.contains(tk::Else));
  EXPECT_TRUE(l.newlineAfter.contains(tk::Then) && l.newlineAfter.contains(tk::Else));
  for (TokenKind k : {tk::If, tk::Then, tk::Else, tk::For, tk::Repeat, tk::While, tk::Procedure, tk::Var, tk::Case,
                      tk::Begin}) {
    EXPECT_TRUE(l.indentKinds.contains(k)) << int(k);
  }
  EXPECT_EQ(l.blankBefore, (KindSet{tk::Implementation, tk::Constructor, tk::Destructor, tk::Function, tk::Procedure,
                                    tk::Const, tk::Label, tk::Type, tk::Uses, tk::Var}));
  EXPECT_EQ(l.blankAfter, l.blankBefore);
  s.blankwith = true;
  s.block[loops].blockspbefore = true;
  // The same object is built a second time, so BuildLayoutSets must take up settings changed since
  // the first call. With was not in the exact blankBefore set above and can only come from
  // blankwith.
  l.BuildLayoutSets(s);
  EXPECT_TRUE(l.blankBefore.contains(tk::With));
  EXPECT_TRUE(l.spaceBefore.contains(tk::While));
}

}  // namespace
}  // namespace pastel
