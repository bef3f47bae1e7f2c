// Statements: which construct kinds are pushed around which statements, and where lines end.
// Expressions are not parsed: they are emitted token by token up to the word that closes them.
#include <array>
#include <cstdint>

#include "engine/engine.h"

namespace pastel {

using namespace tk;

namespace {

// What a token does to a simple item: ends it (the end of the file, else, end, until, a colon or
// a semicolon), opens or closes a bracket, or nothing; one look-up per token.
enum class InItem : std::uint8_t { Other, Ends, Opens, Closes };
constexpr std::array<InItem, 256> kInItem = [] {
  std::array<InItem, 256> t{};
  for (TokenKind k : {EndFile, Else, End, Until, Colon, Semicolon}) t[k] = InItem::Ends;
  for (TokenKind k : {LParen, LBracket, LParenDot}) t[k] = InItem::Opens;
  for (TokenKind k : {RParen, RBracket, DotRParen}) t[k] = InItem::Closes;
  return t;
}();

}  // namespace

void Formatter::CompoundStatement() {
  const bool mainBlock = blockDepth == 0;  // the program's block or a unit's initialisation
  inDeclare = false;
  e_.writer.WriteBreakLine();
  Step();
  do {
    PushBlock(Begin);
    ParseItem();
    if (Aborted()) return;
    PopBlock();
  } while (Current() != End && Current() != EndFile);
  if (Current() == EndFile) {
    EndLine();
    return;
  }
  if (mainBlock && CopyModuleTail()) {
    endedAtFileEnd = true;
    return;
  }
  Step();
  if (Current() == Semicolon || Current() == Period) {
    Step();
    if (Current() == EndFile) {
      // The closing line is written by FinishFile at level 0, with no blank line after it.
      endedAtFileEnd = true;
      return;
    }
  }
  EndLine();
}

void Formatter::IfStatement() {
  // The arms of an else-if chain are taken one after another by this loop instead of by a
  // recursive ParseItem each, so that a chain of any length needs the machine stack of one if
  // statement. Each arm is an item of its own all the same: its checks and blank lines are
  // those ParseItem gives an if statement, in the same order.
  std::int32_t arms = 0;
  for (;;) {
    EmitUntil({Then});
    if (arms > 0) {
      PushArmBlock(If);
    } else {
      PushBlock(If);
    }
    Step();
    PushBlock(Then);
    BranchStatement();
    if (Aborted()) return;
    PopBlock();
    if (Current() != Else) break;
    Step();
    if (Current() == If) {
      PushArmBlock(Else);
      if (Aborted() || !BeginItem(If)) return;
      ++arms;
      continue;
    }
    PushBlock(Else);
    BranchStatement();
    if (Aborted()) return;
    PopBlock();
    break;
  }
  for (; arms > 0; --arms) {
    PopArmBlock();  // the arm's if
    EndItem(If);
    if (Aborted()) return;
    PopArmBlock();  // the else before it
  }
  PopBlock();
}

void Formatter::BranchStatement(bool caseArm) {
  // A label is an item of its own, ended with its line; the statement it labels follows. After
  // the labels of a case arm, a statement that begins with a reserved word goes one level deeper,
  // as it does right after the arm's own labels.
  std::int64_t start = e_.advanceSerial;
  const auto wasLabel = [&] { return labelItemSerial_ == start && labelSerial_ == e_.advanceSerial; };
  ParseItem();
  while (!Aborted() && wasLabel() && Current() != Else && Current() != End && Current() != Until &&
         Current() != EndFile) {
    start = e_.advanceSerial;
    if (caseArm && IsReservedWord(Current())) {
      PushBlock(Case);
      ParseItem();
      if (Aborted()) return;
      PopBlock();
    } else {
      ParseItem();
    }
  }
}

void Formatter::DoStatement() {
  const TokenKind word = Current();
  EmitUntil({Do});
  Step();
  PushBlock(word);
  ParseItem();
  if (Aborted()) return;
  PopBlock();
}

void Formatter::CaseStatement() {
  EmitUntil({Of});
  Step();
  EndLine();
  PushBlock(Case);
  do {
    if (Current() == Else) {
      Step();
      while (Current() != End && !AtEnd()) {
        PushBlock(Case);
        ParseItem();
        if (Aborted()) return;
        PopBlock();
      }
      break;
    }
    EmitUntil({Colon});
    Step();
    if (IsReservedWord(Current())) {
      PushBlock(Case);
      ParseItem();
      if (Aborted()) return;
    } else {
      BranchStatement(true);
      if (Aborted()) return;
      PushBlock(Case);
    }
    PopBlock();
  } while (Current() != End && !AtEnd());
  PopBlock();
  if (Aborted()) return;
  Step();
  if (Current() == Semicolon) Step();
  EndLine();
}

void Formatter::RepeatStatement() {
  Step();
  do {
    PushBlock(Repeat);
    ParseItem();
    if (Aborted()) return;
    PopBlock();
  } while (Current() != Until && !AtEnd());
  Step();
  ParseItem();
}

void Formatter::SimpleItem() {
  if (Aborted()) return;
  const std::int64_t itemStart = e_.advanceSerial;
  // A label is one name or number before its colon.
  const TokenKind first = Current();
  const bool labelWord = first == Identifier || first == NumLit || IsDirective(first);
  int steps = 0;
  // Brackets opened since the item's first token: a colon inside them is no label.
  int open = 0;
  for (;;) {
    if (Aborted()) return;
    for (InItem role = kInItem[Current()]; role != InItem::Ends && !Aborted(); role = kInItem[Current()]) {
      if (role == InItem::Opens) ++open;
      // A closing bracket with nothing open (the rest of a construct begun elsewhere) is ignored.
      if (role == InItem::Closes && open > 0) --open;
      Step();
      ++steps;
    }
    const TokenKind stop = Current();
    if (stop == Semicolon) {
      Step();
      EndLine();
    } else if (stop == Colon) {
      Step();
      if (open > 0) continue;  // a width in a call, an index: the statement goes on
      EndLine();
      if (labelWord && steps == 1) {
        labelItemSerial_ = itemStart;
        labelSerial_ = e_.advanceSerial;
      }
    } else if (stop == End && e_.scanner.PeekKind(true) == Period) {
      if (EndsMainBlock() && CopyModuleTail()) return;
      Step();
      Step();
    }
    break;
  }
  if (Aborted()) return;
  if (Current() == End && blockDepth == 0) e_.abort.Abort(ErrorKind::Nest_Error, "unexpected end");
}

}  // namespace pastel
