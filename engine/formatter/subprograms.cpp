// Subprograms: headings with their parameter lists and directives, and bodies with their local
// declarations and block.
#include "engine/engine.h"

namespace pastel {

using namespace tk;

void Formatter::SubprogramItem() {
  const TokenKind word = Current();
  if (!inInterface && !InBlock(Record) && !InBlock(Object)) e_.writer.WriteBreakLine();
  e_.emitter.EmitToken();
  HeadingName();
  ParamList();
  Step();
  if (word == Function && prevKind == Colon) {
    Step();
    Step();
  }

  const TokenKind k = Current();
  // inline with its parenthesised code; a bare "inline;" (a later dialect's modifier) is taken
  // like the other single directives, so that the body after it is not copied as machine code.
  const bool inlineCode = k == Inline && e_.scanner.PeekKind() == LParen;
  if (inlineCode) {
    InlineBlock();
  } else {
    if (k == Export || k == Far || k == Interrupt || k == Near || k == Inline) {
      Step();
      Step();
    }
    const TokenKind d = Current();
    if (d == External) {
      EmitUntil({Semicolon});
      Step();
    } else if (d == Assembler || d == Forward) {
      Step();
      Step();
    } else if (d == Virtual) {
      if (e_.scanner.LookaheadToken.kind == Semicolon) {
        Step();
        Step();
      } else {
        Step();
        const std::string& line = e_.writer.lineBuffer;
        if (line.empty() || line.back() != ' ') e_.writer.AppendSpace();
        EmitUntil({Semicolon});
        Step();
      }
    } else if (!inInterface && !inDeclList) {
      SubprogramBody(word);
    }
  }
  inDeclare = true;
}

void Formatter::HeadingName() {
  if (Aborted()) return;
  Scanner& sc = e_.scanner;
  while (!AtEnd()) {
    const TokenKind next = sc.LookaheadToken.kind;
    if (next == LParen || next == Colon || next == Semicolon) break;
    prevKind = Current();
    e_.emitter.EmitToken();
    sc.Advance();
  }
}

void Formatter::ParamList() {
  if (Aborted()) return;
  if (e_.scanner.PeekKind() != LParen) {
    Step();
    return;
  }
  inParamList = true;
  int open = 1;
  EmitUntil({LParen});
  while (open > 0 && !AtEnd()) {
    Step();
    if (Aborted()) return;
    if (Current() == LParen) ++open;
    if (Current() == RParen) --open;
  }
  inParamList = false;
  Step();
}

void Formatter::SubprogramBody(TokenKind w) {
  if (Aborted()) return;
  EndLine();
  inDeclare = true;
  PushBlock(w);
  while (Current() != Begin && Current() != EndFile) {
    ParseItem();
    if (Aborted()) return;
  }
  inDeclare = false;
  ParseItem();
  PopBlock();
  inDeclare = true;
}

}  // namespace pastel
