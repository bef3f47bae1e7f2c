// The token record the scanner hands to the parser, and the lines of a comment token.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/source/word_table.h"

namespace pastel {

// The source lines of a comment (or of a blank line, with isBlank) and where it stood.
struct CommentLines {
  std::vector<std::string> lines;
  bool endsLine = false;    // only whitespace followed it on its last line
  bool startsLine = false;  // only whitespace preceded it on its first line
  bool isBlank = false;     // stands for a blank source line: one line " ", both flags true
};

// A plain value; copies share the comment lines and never free them early.
struct Token {
  TokenKind kind = tk::None;
  std::int32_t line = -1;  // 0-based line on which scanning stopped after the token
  std::int32_t col = -1;   // 1-based column just after the token
  std::int32_t depth = 0;  // parenDepth after the token, set when it becomes current
  std::string text;        // source spelling of words, numbers and literals; empty otherwise
  std::shared_ptr<CommentLines> comment;  // kinds 6 and 7 only
  bool unterminated = false;               // a string literal that ran to the end of its line
};

}  // namespace pastel
