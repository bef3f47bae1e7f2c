// BuildLayoutSets: the fixed bases plus what the preferences add.
#include "engine/output/layout_sets.h"

namespace pastel {

using namespace tk;

// Turns the preferences into the sets and tables that say which tokens get blanks, line ends,
// blank lines or indentation. BuildLayoutSets starts each set from a constant base and then only
// adds kinds to it, through AddBoth, AddIf and the groups of BlockOpeners. At the end the four
// spacing sets are folded into the byte tables before and after, so a set changed later does not
// show there until the next build.
const KindSet& BlockOpeners(BlockKind kind) {
  // The rows stand in the order of BlockKind, whose value is the index and is not range-checked
  // here. The array is static, so the returned reference stays valid between calls.
  static const KindSet openers[kBlockKinds] = {
      {For, Repeat, While},
      {Constructor, Destructor, Function, Procedure},
      {Const, Label, Type, Uses, Var},
      {Case},
      {Begin},
  };
  return openers[kind];
}

namespace {

const KindSet kSpaceBeforeBase = {And, Div, Do, Downto, Else, In, Mod, Of, Or, Shl, Shr, Then, To, Xor, Absolute};
const KindSet kSpaceAfterBase = {And,       Array,    Begin, Case,      Const,   Constructor, Destructor,
                                 Div,       Do,       Downto, Else,     For,     Function,    Goto,
                                 If,        Implementation, In, Inherited, Interface, Label,  Mod,
                                 Not,       Object,   Of,    Or,        Packed,  Procedure,   Program,
                                 Record,    Shl,      Shr,   Then,      To,      Type,        Unit,
                                 Until,     Uses,     Var,   While,     With,    Xor,         Absolute,
                                 External};
// A preference cannot switch off a kind that a base holds: Begin stays in newlineBefore even when
// blocknlbefore of its row is false.
const KindSet kNewlineBeforeBase = {Begin, Case,      Const, Constructor, Destructor, End,   For,
                                    Function, If,     Implementation, Interface, Label, Procedure, Repeat,
                                    Type,  Until,     Uses,  Var,         While,      Private, Public};
const KindSet kNewlineAfterBase = {Begin, Const, Do,   Implementation, Interface, Label, Of,
                                   Repeat, Type, Uses, Var,            Private,   Public};
const KindSet kIndentBase = {Asm, Object, Record, LParen};
const KindSet kBlankBase = {Implementation};

void AddBoth(LayoutSets& l, bool on, std::initializer_list<TokenKind> kinds) {
  if (!on) return;
  for (TokenKind k : kinds) {
    l.spaceBefore.add(k);
    l.spaceAfter.add(k);
  }
}

void AddIf(KindSet& set, bool on, TokenKind k) {
  if (on) set.add(k);
}

}  // namespace

void LayoutSets::BuildLayoutSets(const Settings& s) {
  // Plain assignment drops what the previous build added, so a preference since turned off leaves
  // no trace.
  spaceBefore = kSpaceBeforeBase;
  spaceAfter = kSpaceAfterBase;
  newlineBefore = kNewlineBeforeBase;
  newlineAfter = kNewlineAfterBase;
  indentKinds = kIndentBase;
  blankBefore = kBlankBase;
  blankAfter = kBlankBase;

  AddBoth(*this, s.sparith, {Plus, Minus, Star, Slash});
  AddBoth(*this, s.spcompare, {Equal, Less, Greater, NotEqual, LessEqual, GreaterEqual});
  AddBoth(*this, s.sprange, {DotDot});
  AddIf(spaceBefore, s.spbeforeassign, Assign);
  AddIf(spaceBefore, s.spbeforecolon, Colon);
  AddIf(spaceBefore, s.spbeforesemi, Semicolon);
  AddIf(spaceBefore, s.spbeforecomma, Comma);
  AddIf(spaceAfter, s.spafterassign, Assign);
  AddIf(spaceAfter, s.spaftercolon, Colon);
  AddIf(spaceAfter, s.spaftersemi, Semicolon);
  AddIf(spaceAfter, s.spaftercomma, Comma);

  AddIf(blankBefore, s.blankwith, With);

  // A row applies to its whole group of openers: blockindent in row 3 puts Case into indentKinds,
  // in row 0 it puts For, Repeat and While there.
  for (int k = 0; k < kBlockKinds; ++k) {
    const BlockLayout& row = s.block[static_cast<std::size_t>(k)];
    const KindSet& openers = BlockOpeners(static_cast<BlockKind>(k));
    if (row.blockspbefore) spaceBefore.add(openers);
    if (row.blockspafter) spaceAfter.add(openers);
    if (row.blocknlbefore) newlineBefore.add(openers);
    if (row.blocknlafter) newlineAfter.add(openers);
    if (row.blockbefore) blankBefore.add(openers);
    if (row.blockafter) blankAfter.add(openers);
    if (row.blockindent) indentKinds.add(openers);
  }

  AddIf(blankBefore, s.ifblankbefore, If);
  AddIf(blankAfter, s.ifblankafter, If);
  AddIf(indentKinds, s.ifindent, If);
  AddIf(newlineBefore, s.thennlbefore, Then);
  AddIf(newlineAfter, s.thennlafter, Then);
  AddIf(indentKinds, s.thenindent, Then);
  AddIf(newlineBefore, s.elsenlbefore, Else);
  AddIf(newlineAfter, s.elsenlafter, Else);
  AddIf(indentKinds, s.elseindent, Else);

  lineWidth = static_cast<std::int16_t>(s.rightm - s.leftm);

  // Must follow the last change to the spacing sets. Do is in the bases of spaceAfter and
  // newlineAfter, so after[Do] is 1 | 2 = 3; it is in spaceBefore but not in newlineBefore, so
  // before[Do] is 1.
  for (std::size_t i = 0; i < after.size(); ++i) {
    const auto k = static_cast<TokenKind>(i);
    after[i] = static_cast<std::uint8_t>((spaceAfter.contains(k) ? kSpace : 0) | (newlineAfter.contains(k) ? kLineEnd : 0));
    before[i] = static_cast<std::uint8_t>((spaceBefore.contains(k) ? kSpace : 0) | (newlineBefore.contains(k) ? kLineEnd : 0));
  }
}

}  // namespace pastel
