// Token emission: writes CurrentToken into the line buffer in its output spelling and decides
// the blank or line end after it from the layout sets; writes comments back on their lines.
#pragma once

#include <string_view>

#include "engine/source/word_table.h"

namespace pastel {

class Engine;
struct CommentLines;

class Emitter {
 public:
  explicit Emitter(Engine& engine) : e_(engine) {}

  // Writes CurrentToken at most once, then its following blank or line end, then padding.
  void EmitToken();
  void WriteComment(const CommentLines& comment);

 private:
  // The first character that will be written for the lookahead token, or 0.
  char LookaheadFirstChar() const;
  // EmitToken for the tokens not spelled from the word table or as identifiers.
  [[gnu::noinline]] void EmitOtherToken();
  // Writes the token of kind k spelled so (when spelled), then the blank or line end after it
  // (never one when endsSourceLine), then padding.
  void WriteFollowed(TokenKind k, std::string_view spelling, bool spelled, bool endsSourceLine);
  Engine& e_;
};

}  // namespace pastel
