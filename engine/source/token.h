// The token record the scanner hands to the parser, and the lines of a comment token.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source/word_table.h"

namespace pastel {

// The source lines of a comment (or of a blank line, with isBlank) and where it stood. The lines
// are views into the run's normalised source lines (or constants), valid for the run.
struct CommentLines {
  std::vector<std::string_view> lines;
  bool endsLine = false;    // only whitespace followed it on its last line
  bool startsLine = false;  // only whitespace preceded it on its first line
  bool isBlank = false;     // stands for a blank source line: one line " ", both flags true
  int references = 0;       // held by CommentRef
};

// Comment records that are no longer referenced wait here for the next comments, so that
// scanning a comment seldom allocates. Only modest amounts are kept. Each thread has a store of
// its own (an engine keeps to one thread); once a thread's store is gone (objects that outlive it
// may still let go of comments), records are simply allocated and freed.
class CommentStore {
 public:
  ~CommentStore();
  // An empty record with no references.
  static CommentLines* Take();
  // Takes back a record whose last reference went.
  static void Give(CommentLines* comment);

 private:
  static CommentStore* Current();  // null once the thread's store is gone
  std::vector<CommentLines*> records_;
};

// A shared reference to the lines of one comment. An engine keeps to one thread, so the count
// needs no atomic operations; the record goes back to the CommentStore with the last reference.
class CommentRef {
 public:
  CommentRef() = default;
  static CommentRef Make() { return CommentRef(CommentStore::Take()); }
  CommentRef(const CommentRef& other) : p_(other.p_) {
    if (p_ != nullptr) ++p_->references;
  }
  CommentRef(CommentRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  CommentRef& operator=(const CommentRef& other) {
    CommentRef copy(other);
    swap(*this, copy);
    return *this;
  }
  CommentRef& operator=(CommentRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  friend void swap(CommentRef& a, CommentRef& b) noexcept { std::swap(a.p_, b.p_); }
  ~CommentRef() { reset(); }

  void reset() {
    if (p_ != nullptr && --p_->references == 0) CommentStore::Give(p_);
    p_ = nullptr;
  }
  CommentLines* get() const { return p_; }
  CommentLines* operator->() const { return p_; }
  CommentLines& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit CommentRef(CommentLines* p) : p_(p) { ++p_->references; }
  CommentLines* p_ = nullptr;
};

// The plain fields of a token. They stand apart from the comment so that making the lookahead
// current copies them as one block.
struct TokenValues {
  TokenKind kind = tk::None;
  bool unterminated = false;  // a string literal that ran to the end of its line
  bool spaced = false;  // blanks or a line end stood between it and the token before in the source
  std::int32_t line = -1;  // 0-based line on which scanning stopped after the token
  std::int32_t col = -1;   // 1-based column just after the token
  std::int32_t depth = 0;  // parenDepth after the token, set when it becomes current
  // Source spelling of words, numbers and literals, empty otherwise: a view into the run's
  // normalised source lines, valid for the run.
  std::string_view text;
};

// A plain value; copies share the comment lines and never free them early.
struct Token : TokenValues {
  CommentRef comment;  // kinds 6 and 7 only

  // The plain fields as one block and the comment by its pointer: cheaper than the three moves
  // of std::swap.
  friend void swap(Token& a, Token& b) noexcept {
    std::swap(static_cast<TokenValues&>(a), static_cast<TokenValues&>(b));
    swap(a.comment, b.comment);
  }
};

}  // namespace pastel
