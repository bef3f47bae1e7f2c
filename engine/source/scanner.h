// The token scanner: turns the run's source lines into tokens, two at a time
// (CurrentToken and LookaheadToken). It yields tokens and decides nothing about layout.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
  // LookaheadToken becomes current and a new lookahead is scanned; nothing once aborted.
  void Advance();
  // Kind of the first token from LookaheadToken on that is not a comment; changes nothing.
  // A comment that ends its line gives .NewLine. unless skipLineEnds asks to look past it.
  TokenKind PeekKind(bool skipLineEnds = false);
  // PeekKind(true) that does not look past a comment for which stop(token) is true: it gives
  // that comment's kind instead.
  template <class Stop>
  TokenKind PeekKindUntil(Stop stop) {
    if (!IsComment(LookaheadToken.kind) || stop(LookaheadToken)) return LookaheadToken.kind;
    Token saved = LookaheadToken;
    do {
      ScanToken();
    } while ((IsComment(LookaheadToken.kind) && !stop(LookaheadToken)) || LookaheadToken.kind == tk::NewLine);
    const TokenKind result = LookaheadToken.kind;
    pos_.RestorePosition(saved.line, saved.col, pos_.parenDepth);
    LookaheadToken = std::move(saved);
    return result;
  }
  // Opens progress, fetches line 0, scans the first token, cases the reserved words and
  // loads the dictionary when it is used.
  void StartScan();
  // Closes progress and saves the dictionary when it is used and prompted.
  void FinishScan();

  // Resumes scanning at the end of a token record.
  void RestorePosition(const Token& t);
  // Scans the lookahead again from the end of CurrentToken (after assemblerText changed).
  void RescanLookahead();

  Token CurrentToken;
  Token LookaheadToken;
  bool emitted = false;
  // While on, the text scanned is assembler text: a character that begins no Pascal token is
  // a token of kind .Unknown. instead of an abort (see ScanAssemblerCharacter).
  bool assemblerText = false;

 private:
  // ScanToken; with skipLineEnds a line end is passed over instead of becoming a .NewLine. token
  // (the lookahead of Advance is never one), and the token after it counts as spaced.
  void ScanNext(bool skipLineEnds);
  // CurrentToken takes the lookahead's values; the lookahead is left to be scanned anew.
  void MakeLookaheadCurrent();
  // Scans the token that starts at data[start], within the line of the given size and not
  // blank, and returns its kind. Words and symbols, nearly all tokens, are scanned here; the
  // others in ScanOtherToken.
  TokenKind ScanTokenAt(const char* data, std::size_t size, std::size_t start);
  TokenKind ScanOtherToken(std::size_t start);
  void ScanHexNumber();
  void ScanNumber();
  void ScanComment(bool brace);
  void ScanLineComment();
  void ScanStringLiteral();
  // Moves the scan column to the next quote or the line end.
  void SkipUntilQuote();
  // A blank line kept as a comment of its own: takes the whole line.
  TokenKind ScanBlankLine();
  // Kept out of ScanToken, which runs for every token, as it needs a text built.
  void AbortUnknownToken();
  // The rest of a token of assembler text that begins with c, which is no Pascal symbol.
  void ScanAssemblerCharacter(char c);
  // The line holds only whitespace.
  static bool IsBlankLine(std::string_view line);
  bool CaretIsPointer() const;
  // Only whitespace stands in the current line before the 0-based index column.
  bool OnlyWhitespaceBefore(std::size_t column) const;
  char Char() const { return pos_.currentLine[static_cast<std::size_t>(pos_.column - 1)]; }
  bool WithinLine() const {
    return pos_.column >= 1 && pos_.column <= static_cast<std::int32_t>(pos_.currentLine.size());
  }

  // Blanks, TABs and NULs stand between tokens.
  static bool IsSkipped(char c) { return kSkippedChars[static_cast<unsigned char>(c)]; }
  static constexpr std::array<bool, 256> kSkippedChars = [] {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t[0] = true;
    return t;
  }();
  // The index of the first of data[i, size) that does not begin eight blanks in a row.
  static std::size_t SkipBlankGroups(const char* data, std::size_t i, std::size_t size) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
    for (std::uint64_t group = 0; i + 8 <= size; i += 8) {
      std::memcpy(&group, data + i, 8);
      if (group != kEightBlanks) break;
    }
    return i;
  }

  Engine& e_;
  ScanPosition& pos_;
};

}  // namespace pastel
