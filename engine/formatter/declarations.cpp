// Declarations and types: interface and implementation, the name, constant, variable and type
// lists, type denoters with records, objects and variant parts, and constant values. Lines
// inside a list end only where these routines end them (and where the writer wraps).
#include "engine/engine.h"

namespace pastel {

using namespace tk;

// Both flags are set before the next declaration is parsed: inInterface stops BlankLine from
// setting blank lines round routine headings, inDeclare makes ParseItem refuse statement words.
void Formatter::InterfaceItem() {
  EndLine();
  inInterface = true;
  inDeclare = true;
  Step();
  EndLine();
}

void Formatter::ImplementationItem() {
  EndLine();
  inInterface = false;
  inDeclare = true;
  BlankLine(Implementation, BlankPosition::Before);
  e_.writer.WriteBreakLine();
  Step();
  EndLine();
  BlankLine(Implementation, BlankPosition::After);
}

// The word (uses or label) is stepped over before the block is pushed. Each pass takes one list up
// to its ';', and an identifier after that starts another.
void Formatter::NameList() {
  const TokenKind word = Current();
  Step();
  do {
    if (Aborted()) return;
    PushBlock(word);
    inDeclList = true;
    EmitUntil({Semicolon});
    Step();
    EndLine();
    PopBlock();
  } while (Current() == Identifier);
  inDeclList = false;
}

// A directive word used as a name begins an entry when the next significant token says so.
bool Formatter::DirectiveStartsEntry(TokenKind follower) const {
  if (!IsDirective(Current())) return false;
  const TokenKind next = e_.scanner.PeekKind(true);
  // Names may share one type, so a comma counts as well: "far, near: Integer" starts an entry at
  // "far".
  if (follower == Colon) return next == Colon || next == Comma;
  return next == follower;
}

// In "A: T = 5" the first stop is ':', and TypeDenoter then halts at '='. In "A = 5" the first
// stop is already '='. Either way the step before ConstValue writes the '='.
void Formatter::ConstantList() {
  Step();
  do {
    if (Aborted()) return;
    PushBlock(Const);
    inDeclList = true;
    EmitUntil({Colon, Equal});
    if (Current() == Colon) {
      Step();
      TypeDenoter();
    }
    Step();
    ConstValue();
    EmitUntil({Semicolon});
    Step();
    EndLine();
    PopBlock();
  } while (Current() == Identifier || IsDirective(Current()));
  inDeclList = false;
}

void Formatter::VariableList() {
  Step();
  do {
    if (Aborted()) return;
    PushBlock(Var);
    inDeclList = true;
    FieldEntry();
    // After a record's end, absolute and its variable continue the declaration up to its ';'
    // (after any other type the type denoter has taken them).
    if (Current() == Absolute) EmitUntil({Semicolon});
    Step();
    EndLine();
    PopBlock();
  } while (Current() == Identifier || DirectiveStartsEntry(Colon));
  inDeclList = false;
}

// Leaves the token that ends the type unwritten, because callers treat it differently:
// VariableList steps over it at once, FieldList only if it is a ';'.
void Formatter::FieldEntry() {
  EmitUntil({Colon});
  Step();
  TypeDenoter();
}

void Formatter::TypeSection() {
  if (Aborted()) return;
  ++typeDepth;
  Step();
  do {
    if (Aborted()) return;
    PushBlock(Type);
    // Stays set while an object type is parsed, so its method headings get no blank lines between
    // them.
    inDeclList = true;
    EmitUntil({Equal});
    Step();
    TypeDenoter();
    // "T = set of (A, B);" comes back from TypeDenoter on the ')'. This step writes it and the
    // next one writes the ';'.
    if (Current() == RParen) Step();
    Step();
    EndLine();
    PopBlock();
  } while (Current() == Identifier || DirectiveStartsEntry(Equal));
  inDeclList = false;
  --typeDepth;
}

void Formatter::TypeDenoter() {
  if (Aborted()) return;
  // Element types of arrays and sets nest without the block stack; bound them all the same.
  if (typeDepth >= kMaxTypeDepth) {
    e_.abort.Abort(ErrorKind::Nest_Error, "Stack overflow");
    return;
  }
  ++typeDepth;
  if (Current() == Packed) Step();
  switch (Current()) {
    case Array:
      Step();
      EmitUntil({Of});
      Step();
      TypeDenoter();
      break;
    case Set:
      Step();
      // The base type after of is a type of its own: an enumeration there is taken with its ')'.
      if (Current() == Of) Step();
      TypeDenoter();
      break;
    case Record:
      Step();
      EndLine();
      PushBlock(Record);
      FieldList();
      PopBlock();
      Step();
      break;
    case Object:
      ParamList();
      EndLine();
      PushBlock(Object);
      FieldList();
      PopBlock();
      Step();
      break;
    case Procedure:
      ParamList();
      break;
    case Function:
      ParamList();
      Step();
      Step();
      break;
    case LParen:
      EmitUntil({RParen});
      Step();
      break;
    case String:
      if (e_.scanner.PeekKind() == LBracket) EmitUntil({RBracket});
      EmitUntil({End, RParen, Semicolon, Equal});
      break;
    default:
      EmitUntil({End, RParen, Semicolon, Equal});
      break;
  }
  --typeDepth;
}

void Formatter::FieldList() {
  EndLine();
  do {
    if (Aborted()) return;
    const TokenKind k = Current();
    if (k == Private || k == Public) {
      Step();
      EndLine();
    } else if (k == Procedure || k == Function || k == Constructor || k == Destructor) {
      ParseItem();
      if (Aborted()) return;
      EndLine();
    } else if (k == Case) {
      VariantPart();
    } else if (IsReservedWord(k)) {
      // If the item consumes nothing, the next pass reaches ParseItem on the same token and its
      // stray-word guard aborts, which ends this loop.
      ParseItem();
    } else {
      FieldEntry();
      if (Current() == Semicolon) Step();
      EndLine();
    }
  } while (Current() != End && !AtEnd());
}

// Has no end of its own: it stops unwritten at the record's "end", or at the ')' of the arm that
// holds a nested part.
void Formatter::VariantPart() {
  EndLine();
  EmitUntil({Of});
  Step();
  if (Aborted()) return;
  do {
    EndLine();
    EmitUntil({Colon});
    Step();
    if (Aborted()) return;
    PushBlock(Case);
    if (Current() == Case) {
      VariantPart();
    } else {
      VariantFields();
    }
    PopBlock();
    EndLine();
  } while (Current() != End && Current() != RParen && !AtEnd());
}

void Formatter::VariantFields() {
  int n = 0;
  Step();
  // Ends the list at its ')': the ';' after it is taken too, but nothing else.
  auto close = [&] {
    Step();
    if (Current() == Semicolon) Step();
    EndLine();
    if (n >= 2) PopBlock();
  };
  while (!AtEnd()) {
    ++n;
    // The first field shares the line of its label, and the extra block starts with the second.
    // "1: (A: Integer; B: Byte);" gives "1: (A: Integer;" and then "B: Byte);" under the Case
    // block pushed here.
    if (n == 2) PushBlock(Case);
    if (Current() == RParen) {
      close();
      return;
    }
    if (Current() == Case) {
      VariantPart();
    } else {
      // Normally the name and its ':'. For "A, B: Byte" these steps write "A" and ",", and
      // TypeDenoter's default branch carries on through "B: Byte".
      Step();
      Step();
      TypeDenoter();
      if (Current() == Semicolon) Step();
      if (Current() != RParen) EndLine();
    }
    if (Current() == RParen) {
      close();
      return;
    }
  }
  if (n >= 2 && !Aborted()) PopBlock();
}

void Formatter::ConstValue() {
  if (Aborted()) return;
  if (Current() != LParen) {
    SkipExpression();
    return;
  }
  EndLine();
  Step();
  EndLine();
  PushBlock(LParen);
  while (!AtEnd()) {
    if (prevKind == LParen) EndLine();
    ConstValue();
    if (Aborted()) return;
    const TokenKind k = Current();
    if (k == Semicolon) {
      Step();
      EndLine();
      // Writes the next field's name, so the following pass starts at its ':' and SkipExpression
      // goes on to the value.
      Step();
      continue;
    }
    // SkipExpression runs over commas itself, so "(1, 2, 3)" never gets here. A comma is met only
    // after a bracketed value, as in "((1, 2), (3, 4))".
    if (k == Comma) {
      Step();
      EndLine();
      ConstValue();
      if (Current() == RParen) EndLine();
      break;
    }
    if (k == RParen) {
      // Ends the values' line inside the block. The ')' is flushed after PopBlock and so lines up
      // with its '('.
      EndLine();
      Step();
      break;
    }
    Step();
  }
  PopBlock();
  if (prevKind == Semicolon) EndLine();
}

// open counts the brackets opened here. In "(A + B) * 2)" it goes 0, 1, 0, and the last ')' is
// left for the caller that wrote its '('.
void Formatter::SkipExpression() {
  int open = 0;
  for (;;) {
    switch (Current()) {
      case EndFile:
        e_.abort.Abort(ErrorKind::EOFError, "Error in expression");
        return;
      case Semicolon:
      case End:
        return;
      // A field name in a record constant is read as an expression until its ':'; the value after
      // it may be bracketed again.
      case Colon:
        Step();
        ConstValue();
        return;
      case LParen:
        ++open;
        Step();
        break;
      case RParen:
        if (open == 0) return;
        --open;
        Step();
        break;
      default:
        Step();
        break;
    }
    if (Aborted()) return;
  }
}

}  // namespace pastel
