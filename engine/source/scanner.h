// The token scanner: turns the run's source lines into tokens, two at a time
// (CurrentToken and LookaheadToken). It yields tokens and decides nothing about layout.
#pragma once

#include <cstdint>
#include <string>

#include "engine/source/source_lines.h"
#include "engine/source/token.h"

namespace pastel {

class Engine;

class Scanner {
 public:
  explicit Scanner(Engine& engine);

  // Scans one token from the scan position into LookaheadToken; aborts on an unknown character.
  void ScanToken();
  // Skips blanks and TABs, crossing at most one line end (crossedLine).
  void SkipWhite();
  // LookaheadToken becomes current and a new lookahead is scanned; nothing once aborted.
  void Advance();
  // Kind of the first token from LookaheadToken on that is not a comment; changes nothing.
  // A comment that ends its line gives .NewLine. unless skipLineEnds asks to look past it.
  TokenKind PeekKind(bool skipLineEnds = false);
  // Opens progress, fetches line 0, scans the first token, cases the reserved words and
  // loads the dictionary when it is used.
  void StartScan();
  // Closes progress and saves the dictionary when it is used and prompted.
  void FinishScan();

  // Resumes scanning at the end of a token record.
  void RestorePosition(const Token& t);

  Token CurrentToken;
  Token LookaheadToken;
  bool emitted = false;
  bool crossedLine = false;

 private:
  void ScanWord();
  void ScanHexNumber();
  void ScanNumber();
  void ScanComment(bool brace);
  void ScanLineComment();
  void ScanStringLiteral();
  bool CaretIsPointer() const;
  char Char() const;
  bool WithinLine() const;

  Engine& e_;
  ScanPosition& pos_;
  std::string& text_ = LookaheadToken.text;  // the token being scanned is built in place
  CommentRef comment_;
  bool unterminated_ = false;
  bool skippedBlank_ = false;  // the last SkipWhite passed over blanks
};

}  // namespace pastel
