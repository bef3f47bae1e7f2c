// Token emission: writes CurrentToken into the line buffer in its output spelling and decides
// the blank or line end after it from the layout sets; writes comments back on their lines.
#pragma once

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
  Engine& e_;
};

}  // namespace pastel
