#include "runctl/meaning/meaning.h"

#include <cstddef>
#include <algorithm>
#include <barrier>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "services/cores.h"

namespace pastel {
namespace {

constexpr char kCtrlZ = 0x1A;

// Units are characters (0..255) or one of these markers.
enum Marker : int {
  kGap = 256,  // blanks stood between two word characters, or the halves of a symbol such as :=
  kStrOpen,
  kStrClose,
  kComOpen,
  kComClose,
  kEnd,
};

enum class Context : unsigned char { Code, String, Comment };

// Sixteen bytes, so that a unit comes back from the lexer in registers.
struct Unit {
  Unit() = default;
  Unit(int c, std::size_t at, Context in, bool start = false) : code(c), context(in), tokenStart(start), offset(at) {}

  int code = kEnd;
  Context context = Context::Code;
  // A code character at which the formatter's scanner begins a new token even with no blank
  // before it (the x of 1x, $FFx, #8x, ^Gx): a break inserted there keeps the program.
  bool tokenStart = false;
  std::size_t offset = 0;  // where in the text the unit comes from
};

// The classes of a byte, looked up once per byte instead of tested by ranges: the lexer asks
// these questions of nearly every byte of both texts.
enum ByteClass : std::uint16_t {
  kBlankByte = 1,   // space, TAB to CR, NUL
  kTrimByte = 2,    // space, TAB to CR
  kDigitByte = 4,
  kLetterByte = 8,
  kWordByte = 16,   // letter, digit, underscore
  kHexByte = 32,
  kPairEndByte = 64,  // the second character of a two-character symbol: = . > )
  kCommentStopByte = 128,  // a blank or a character that may close a comment: } )
  kCodeOpenerByte = 256,   // a character that may open a comment or a string, or a literal element: { ( / ' " # ^
  kRunStopByte = 512,      // a code opener but ( and /, a control byte (line ends, TABs) or one above 0x7E
  kRunCheckByte = 2048,    // ( and /, which open a comment only with the right character after them
  kRunEndByte = 1024,      // a byte after which a run of the same code may end: no blank, no end of a pair
};

struct ByteTables {
  std::uint16_t classes[256] = {};
  unsigned char folded[256] = {};
};

constexpr ByteTables MakeByteTables() {
  ByteTables t;
  for (int c = 0; c < 256; ++c) {
    unsigned k = 0;
    const bool trim = c == ' ' || (c >= 9 && c <= 13);
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (trim || c == 0) k |= kBlankByte;
    if (trim) k |= kTrimByte;
    if (digit) k |= kDigitByte | kWordByte | kHexByte;
    if (letter) k |= kLetterByte | kWordByte;
    if (c == '_') k |= kWordByte;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) k |= kHexByte;
    if (c == '=' || c == '.' || c == '>' || c == ')') k |= kPairEndByte;
    if (trim || c == 0 || c == '}' || c == ')') k |= kCommentStopByte;
    const bool opener = c == '{' || c == '(' || c == '/' || c == '\'' || c == '"' || c == '#' || c == '^';
    if (opener) k |= kCodeOpenerByte;
    if ((opener && c != '(' && c != '/') || c < ' ' || c > '~') k |= kRunStopByte;
    if (c == '(' || c == '/') k |= kRunCheckByte;
    if (c > ' ' && c <= '~' && !opener && !(k & kPairEndByte)) k |= kRunEndByte;
    t.classes[c] = static_cast<std::uint16_t>(k);
    t.folded[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
  }
  return t;
}

constexpr ByteTables kBytes = MakeByteTables();

bool HasClass(unsigned char c, ByteClass k) { return (kBytes.classes[c] & k) != 0; }
bool IsBlank(unsigned char c) { return HasClass(c, kBlankByte); }
bool IsTrim(unsigned char c) { return HasClass(c, kTrimByte); }
bool IsDigitChar(unsigned char c) { return HasClass(c, kDigitByte); }
bool IsWordChar(unsigned char c) { return HasClass(c, kWordByte); }
bool IsHexChar(unsigned char c) { return HasClass(c, kHexByte); }
// The two-character symbols: written apart, their halves are other tokens. Most characters end
// none, which one look-up tells.
bool IsPair(int a, unsigned char b) {
  if (!HasClass(b, kPairEndByte)) return false;
  return (a == ':' && b == '=') || (a == '.' && b == '.') || (a == '<' && (b == '>' || b == '=')) ||
         (a == '>' && b == '=') || (a == '(' && b == '.') || (a == '.' && b == ')');
}
int Fold(unsigned char c) { return kBytes.folded[c]; }
// --- Eight bytes at a time ----------------------------------------------------------------------
//
// The long runs of plain bytes (indentation, the text of comments) are passed eight at a time:
// a mask flags (sets the high bit of) each byte of a word of eight that ends the run.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = kOnes * 0x80;

// Eight bytes are held with the first in the lowest byte, whatever the machine's byte order.
std::uint64_t InTextOrder(std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return x;
  } else {
    return __builtin_bswap64(x);
  }
}
std::uint64_t LoadEight(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return InTextOrder(x);
}

// How many bytes, in text order, come before the first flagged one (8 when none is).
unsigned BeforeFlagged(std::uint64_t mask) {
  return mask == 0 ? 8 : static_cast<unsigned>(std::countr_zero(mask)) / 8;
}

// Flags the bytes equal to c. (Seven bits are added at a time, so no carry crosses a byte.)
std::uint64_t EqualBytes(std::uint64_t x, unsigned char c) {
  const std::uint64_t z = x ^ (kOnes * c);
  return ~(((z & ~kHighs) + ~kHighs) | z) & kHighs;
}
// The position after the spaces from pos on.
std::size_t PassSpaces(const char* p, std::size_t pos, std::size_t n) {
  for (; pos + 8 <= n; pos += 8) {
    const unsigned spaces = BeforeFlagged(~EqualBytes(LoadEight(p + pos), ' ') & kHighs);
    if (spaces < 8) return pos + spaces;
  }
  while (pos < n && p[pos] == ' ') ++pos;
  return pos;
}

// The characters that may follow a caret in a control-character constant such as ^M.
bool IsCaretLetter(unsigned char c) { return (c >= 64 && c <= 95) || (c >= 'a' && c <= 'z'); }

// Reads one text as a stream of units: folded code characters with gap markers, string literals
// and folded comments, each bracketed by markers.
class Lexer {
 public:
  // Reads text from start on (past a byte-order mark that the caller has compared); the callers
  // pass text that ends before its first Ctrl-Z, each having looked for it once.
  Lexer(std::string_view text, char filler, std::size_t start = 0)
      : p_(text.data()), n_(text.size()), filler_(filler), pos_(start) {
    if (pos_ > n_) pos_ = n_;
    SkipBreakLines();
  }

  Unit Next() {
    if (hasPending_) {
      hasPending_ = false;
      return pending_;
    }
    switch (state_) {
      case State::String:
        return NextInString();
      case State::Comment:
        return NextInComment();
      case State::CommentClose:
        state_ = State::Code;
        return {kComClose, pos_, Context::Comment};
      case State::Code:
        break;
    }
    return NextInCode();
  }

  std::size_t Length() const { return n_; }
  // Whether the text ended inside a { } or (* *) comment.
  bool EndedInComment() const { return endedInComment_; }

  // The next unit begins at a caret whose reading depends on whether the formatter was inside
  // a type (see NextInCode). Next reads it as the pointer symbol unless ForceElement was called.
  bool AtAmbiguity() const {
    // The rarest condition first: this is asked before every unit of both texts.
    return lit_ == Lit::Chain && state_ == State::Code && !hasPending_ && hash_ == Hash::None &&
           pos_ + 1 < n_ && p_[pos_] == '^' && OpensCommentOrString(pos_ + 1);
  }
  void ForceElement() { forceElement_ = true; }

  // Passes over what both lexers would return next as the same units, one by one, without a
  // change of their state on the way: the rest of a word or name that both are inside, the
  // text of a comment up to a blank or a closing character, the characters of a string
  // literal. Most of two texts that read the same goes by here.
  static void PassCommonRun(Lexer& a, Lexer& b) {
    if (a.InWord() && b.InWord()) {
      PassCommonWord(a, b);
    } else if (a.InCommentText() && b.InCommentText()) {
      PassCommonCommentText(a, b);
    } else if (a.state_ == State::String && b.state_ == State::String) {
      PassCommonStringText(a, b);
    }
  }

  // --- The quick reading: both texts read side by side, by the codes of their units -------------
  //
  // Two texts read the same exactly when their lexers, each reading every caret the first way,
  // give the same codes one after the other to the end: the comparison of units then takes each
  // pair as equal, tries no other reading and says "same". (The context and the token start of a
  // unit come into it only where two codes differ.) So the quick reading (SameCodes) reads both
  // texts side by side, by the codes alone, and passes what both hold alike in loops of their own
  // below; where the codes differ, the comparison of units reads the texts again. These loops
  // leave the word or number being read (tok_, numberAfterE_) as it was: it decides only token
  // starts, which the codes do not hold.

  // Both lexers are in code with nothing waiting, having given the same codes so far (so the
  // same state of the code: whether the last was a word character, and the last code character
  // as far as pairs go, since letters pair with nothing). Passes, in both, what NextInCode would
  // give as the same folded characters and gaps, up to the end, a character that may open a
  // comment, a string or a literal element, or the first code that differs; there each stands
  // before the blanks it had passed, for Next to read them again (passing blanks and break lines
  // changes nothing but the position), except before a comment, a string or a # element, which
  // read the same with a blank before them or without.
  static void PassCommonCode(Lexer& a, Lexer& b) {
    if (a.state_ != State::Code || b.state_ != State::Code || a.hasPending_ || b.hasPending_ ||
        a.hash_ != Hash::None || b.hash_ != Hash::None) {
      return;
    }
    const char* const pa = a.p_;
    const char* const pb = b.p_;
    const std::size_t na = a.n_;
    const std::size_t nb = b.n_;
    std::size_t i = a.pos_;
    std::size_t j = b.pos_;
    bool prevWord = a.prevWord_;
    int lastA = a.lastCode_;
    int lastB = b.lastCode_;
    bool read = false;
    for (;;) {
      // No blank stands before i and j here. Where both texts go on with the same bytes of plain
      // code (letters in either case; no line end, no opener but a ( or / that opens no
      // comment), with the same spaces between them, both give the same
      // codes: the same bytes are read in the same state, since the last code characters differ
      // at most in the case of a letter, which pairs with nothing. The run is taken up to its
      // last byte that is no blank and ends no pair, after which the state is simply that of the
      // byte (the last code character, and whether it is a word character).
      {
        const std::size_t room = std::min(na - i, nb - j);
        std::size_t k = 0;
        std::size_t taken = 0;
        while (k < room) {
          const auto x = static_cast<unsigned char>(pa[i + k]);
          const auto y = static_cast<unsigned char>(pb[j + k]);
          const std::uint16_t kc = kBytes.classes[x];
          if (x != y && Fold(x) != Fold(y)) break;
          if ((kc & (kRunStopByte | kRunCheckByte)) != 0) {
            // A ( or / opens no comment in the run unless a * or / follows it in either text.
            if ((kc & kRunStopByte) != 0 || k + 1 >= room) break;
            const char second = x == '(' ? '*' : '/';
            if (pa[i + k + 1] == second || pb[j + k + 1] == second) break;
          }
          ++k;
          if ((kc & kRunEndByte) != 0) taken = k;
        }
        if (taken != 0) {
          i += taken;
          j += taken;
          lastA = static_cast<unsigned char>(pa[i - 1]);
          lastB = static_cast<unsigned char>(pb[j - 1]);
          prevWord = IsWordChar(static_cast<unsigned char>(lastA));
          read = true;
        }
      }
      const std::size_t fromA = i;
      const std::size_t fromB = j;
      i = a.PassBlanks(i);
      j = b.PassBlanks(j);
      if (i >= na || j >= nb) {
        i = fromA;
        j = fromB;
        break;
      }
      const auto ca = static_cast<unsigned char>(pa[i]);
      const auto cb = static_cast<unsigned char>(pb[j]);
      const std::uint16_t ka = kBytes.classes[ca];
      if (((ka | kBytes.classes[cb]) & kCodeOpenerByte) != 0 && (a.OpensAt(i) || b.OpensAt(j))) {
        // Only a caret is read otherwise after a blank: the rest open what they open either way.
        if (ca == '^' || cb == '^') {
          i = fromA;
          j = fromB;
        }
        break;
      }
      const bool word = (ka & kWordByte) != 0;
      // (Most characters end no pair, which the class of ca tells; cb is the same unless they differ.)
      const bool pairA = (ka & kPairEndByte) != 0 && IsPair(lastA, ca);
      const bool gapA = i != fromA && ((prevWord && word) || pairA);
      const bool gapB = j != fromB && ((prevWord && word) || (HasClass(cb, kPairEndByte) && IsPair(lastB, cb)));
      if (gapA != gapB || Fold(ca) != Fold(cb)) {
        i = fromA;
        j = fromB;
        break;
      }
      read = true;
      ++i;
      ++j;
      if (word) {
        // The rest of the word goes by in the run of the same code that follows.
        lastA = ca;
        lastB = cb;
        prevWord = true;
        continue;
      }
      // The same symbol character in both: a pair takes both its characters, unless a blank
      // kept them apart (then this one may pair with what follows).
      lastA = pairA && !gapA ? -1 : ca;
      lastB = lastA;
      prevWord = false;
    }
    a.pos_ = i;
    b.pos_ = j;
    if (read) {
      for (Lexer* lex : {&a, &b}) {
        lex->prevWord_ = prevWord;
        lex->lit_ = Lit::None;
      }
      a.lastCode_ = lastA;
      b.lastCode_ = lastB;
    }
  }

  // Both lexers stand in code, nothing waiting and no blank before, at the same opener of a
  // comment or a string: each begins it as NextInCode does there (the opener continues no word
  // and ends any literal element), and both give the same open marker, which this returns
  // (else kEnd, with neither lexer changed).
  static int BeginCommonOpener(Lexer& a, Lexer& b) {
    if (a.state_ != State::Code || b.state_ != State::Code || a.hasPending_ || b.hasPending_ ||
        a.hash_ != Hash::None || b.hash_ != Hash::None || a.pos_ + 1 >= a.n_ || b.pos_ + 1 >= b.n_) {
      return kEnd;
    }
    const char c = a.p_[a.pos_];
    const char next = a.p_[a.pos_ + 1];
    if (c != b.p_[b.pos_]) return kEnd;
    Form form;
    if (c == '{') {
      form = Form::Brace;
    } else if ((c == '(' || c == '/') && next == (c == '(' ? '*' : '/') && b.p_[b.pos_ + 1] == next) {
      form = c == '(' ? Form::Paren : Form::Line;
    } else if (c == '\'' || c == '"') {
      for (Lexer* lex : {&a, &b}) {
        lex->tok_ = Tok::None;
        lex->lit_ = Lit::None;
        lex->BeginString(c);
      }
      return kStrOpen;
    } else {
      return kEnd;
    }
    for (Lexer* lex : {&a, &b}) {
      lex->tok_ = Tok::None;
      lex->lit_ = Lit::None;
      lex->BeginComment(form);
    }
    return kComOpen;
  }

  // After a unit that both gave alike: passes the comment or string text that both go on with
  // alike (see PassCommonRun).
  static void PassCommonText(Lexer& a, Lexer& b) {
    if (a.InCommentText() && b.InCommentText()) {
      PassCommonCommentText(a, b);
    } else if (a.state_ == State::String && b.state_ == State::String) {
      PassCommonStringText(a, b);
    }
  }

  // Both lexers stand right after the open markers of comments, having given the same codes so
  // far: where the two comments are the same bytes up to and with the characters that close them
  // (for line comments: up to the line ends), both pass them whole at once, codes unwritten.
  // The same bytes read in the same state give the same codes and leave the same state, and
  // inside a comment a line end looks for no break lines; after the comment both are in code.
  static void PassCommonComment(Lexer& a, Lexer& b) {
    if (a.form_ != b.form_ || a.state_ != State::Comment || b.state_ != State::Comment) return;
    const char* const pa = a.p_ + a.pos_;
    const char* const pb = b.p_ + b.pos_;
    const std::size_t room = std::min(a.n_ - a.pos_, b.n_ - b.pos_);
    const unsigned char closer = a.form_ == Form::Brace ? '}' : a.form_ == Form::Paren ? ')' : '\n';
    const bool lineComment = a.form_ == Form::Line;
    std::size_t i = 0;
    for (;;) {
      // On to the next byte that differs or may close the comment, eight bytes at a time.
      for (; i + 8 <= room; i += 8) {
        const std::uint64_t x = LoadEight(pa + i);
        const std::uint64_t differ = ~EqualBytes(x ^ LoadEight(pb + i), 0) & kHighs;
        const std::uint64_t closes = EqualBytes(x, closer) | (lineComment ? EqualBytes(x, '\r') : 0);
        if ((differ | closes) != 0) break;
      }
      while (i < room && pa[i] == pb[i] && pa[i] != static_cast<char>(closer) && !(lineComment && pa[i] == '\r')) ++i;
      if (i >= room || pa[i] != pb[i]) return;  // the comments differ (or one runs to its text's end)
      const bool closesA = a.ClosesCommentAt(a.pos_ + i);
      if (closesA != b.ClosesCommentAt(b.pos_ + i)) return;
      if (closesA) break;
      ++i;
    }
    for (Lexer* lex : {&a, &b}) {
      // A line comment ends before its line end, which code reads; the others take their closer.
      lex->pos_ += lineComment ? i : i + 1;
      lex->state_ = State::Code;
    }
  }

 private:
  // Whether the byte at i closes the comment begun at pos_ (a line comment: ends its line).
  bool ClosesCommentAt(std::size_t i) const {
    switch (form_) {
      case Form::Brace:
        return p_[i] == '}';
      case Form::Paren:
        // The search for "*)" starts at the "(" itself, so "(*)" is a whole comment.
        return p_[i] == ')' && i - 1 > commentStart_ && p_[i - 1] == '*';
      case Form::Line:
        break;
    }
    return IsLineEnd(i);
  }

  // The position after the blanks of the code from i on, as NextInCode passes them.
  std::size_t PassBlanks(std::size_t i) {
    while (i < n_) {
      const auto c = static_cast<unsigned char>(p_[i]);
      if (c == ' ') {
        i = i + 1 < n_ && p_[i + 1] == ' ' ? PassSpaces(p_, i, n_) : i + 1;
      } else if (IsBlank(c)) {
        pos_ = i;
        Consume();  // a line end looks for break lines
        i = pos_;
      } else {
        break;
      }
    }
    return i;
  }

  // The character at i (in code) opens a comment, a string or a literal element, or is one that
  // NextInCode reads on its own terms (# and ^).
  bool OpensAt(std::size_t i) const {
    const char c = p_[i];
    if (c == '(') return i + 1 < n_ && p_[i + 1] == '*';
    if (c == '/') return i + 1 < n_ && p_[i + 1] == '/';
    return HasClass(static_cast<unsigned char>(c), kCodeOpenerByte);
  }

  enum class State { Code, String, Comment, CommentClose };
  enum class Form { Brace, Paren, Line };
  enum class Hash { None, Start, Dec, Hex };
  enum class Tok { None, Word, Number, Hex };
  // After a literal element: none, one of a literal that began with a quote or #, or one of
  // a chain of caret elements that began a token.
  enum class Lit { None, Sure, Chain };

  unsigned char At(std::size_t i) const { return static_cast<unsigned char>(p_[i]); }

  // A CR ends a line of its own when the run of CRs it stands in is followed by text (an old line
  // end); before a LF or at the end of the text it is a blank, as the formatter reads it.
  bool IsLoneCr(std::size_t i) const {
    if (p_[i] != '\r') return false;
    while (i < n_ && p_[i] == '\r') ++i;
    return i < n_ && p_[i] != '\n';
  }
  bool IsLineEnd(std::size_t i) const { return p_[i] == '\n' || IsLoneCr(i); }

  std::size_t LineEnd(std::size_t from) const {
    if (from >= n_) return n_;
    const void* nl = std::memchr(p_ + from, '\n', n_ - from);
    const std::size_t lf = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p_) : n_;
    if (const void* cr = std::memchr(p_ + from, '\r', lf - from)) {
      const auto r = static_cast<std::size_t>(static_cast<const char*>(cr) - p_);
      if (IsLoneCr(r)) return r;
    }
    return lf;
  }

  bool IsBreakLine(std::size_t start, std::size_t end) const {
    while (start < end && IsTrim(At(start))) ++start;
    while (end > start && IsTrim(At(end - 1))) --end;
    if (end - start < 5) return false;
    if (p_[start] != '(' || p_[start + 1] != '*' || p_[end - 2] != '*' || p_[end - 1] != ')') {
      return false;
    }
    // The fillers between, eight at a time.
    const std::uint64_t fillers = kOnes * static_cast<unsigned char>(filler_);
    std::size_t i = start + 2;
    for (; i + 8 <= end - 2; i += 8) {
      if (LoadEight(p_ + i) != fillers) return false;
    }
    for (; i < end - 2; ++i) {
      if (p_[i] != filler_) return false;
    }
    return true;
  }

  // Called at the start of a line: passes over every break line from here on, and over the
  // blanks that begin the line after them. Those blanks are read as blanks wherever a line end
  // is read (in code and in comments), so passing them here changes no unit, and each line's
  // indentation is looked at once instead of twice.
  [[gnu::noinline, gnu::flatten]] void SkipBreakLines() {
    // Most lines begin with spaces and then a character that is neither a blank nor the "(" of
    // a "(*", or are empty: those are no break lines, which the first byte after the spaces tells.
    const std::size_t start = PassSpaces(p_, pos_, n_);
    if (start + 1 < n_) {
      const unsigned char c = At(start);
      if (c == '\n' || (c == '(' ? p_[start + 1] != '*' : !IsTrim(c))) {
        pos_ = start;
        return;
      }
    }
    SkipBreakLinesFromHere();
  }

  // The rest of SkipBreakLines, for lines that may be break lines (and for other blanks).
  [[gnu::noinline]] void SkipBreakLinesFromHere() {
    while (pos_ < n_) {
      // Spaces first, eight at a time: they are most of an indentation, and no line end.
      std::size_t start = PassSpaces(p_, pos_, n_);
      while (start < n_ && !IsLineEnd(start) && IsTrim(At(start))) ++start;
      const bool mayBe = start + 1 < n_ && p_[start] == '(' && p_[start + 1] == '*';
      if (!mayBe) {
        pos_ = start;
        return;
      }
      const std::size_t end = LineEnd(pos_);
      if (!IsBreakLine(pos_, end)) {
        pos_ = start;
        return;
      }
      pos_ = end < n_ ? end + 1 : n_;
    }
  }

  bool OpensCommentOrString(std::size_t i) const {
    const char c = p_[i];
    const char d = i + 1 < n_ ? p_[i + 1] : '\0';
    return c == '{' || c == '\'' || (c == '(' && d == '*') || (c == '/' && d == '/');
  }

  // A line end in code looks for break lines; inside a comment a line shaped like one is
  // comment text.
  void Consume() {
    const char c = p_[pos_++];
    if ((c == '\n' || (c == '\r' && IsLoneCr(pos_ - 1))) && state_ != State::Comment) SkipBreakLines();
  }

  Unit EmitCode(unsigned char c, bool tokenStart = false) {
    const std::size_t at = pos_;
    Consume();
    prevWord_ = IsWordChar(c);
    lastCode_ = c;
    return {Fold(c), at, Context::Code, tokenStart};
  }

  // Whether c goes on with the word, number or hexadecimal number being read.
  bool Continues(unsigned char c) const {
    switch (tok_) {
      case Tok::Word:
        return IsWordChar(c);
      case Tok::Number: {
        // Digits and dots; an e or E right after a digit and before a digit or a signed digit
        // (an exponent), and then its sign. Any other e begins a word: 0..Emax, 2else.
        if (IsDigitChar(c) || c == '.') return true;
        if (c == '+' || c == '-') return numberAfterE_;
        if (c != 'e' && c != 'E') return false;
        const auto at = [this](std::size_t i) -> unsigned char { return i < n_ ? At(i) : 0; };
        const unsigned char after = at(pos_ + 1);
        return pos_ > 0 && IsDigitChar(At(pos_ - 1)) &&
               (IsDigitChar(after) || ((after == '+' || after == '-') && IsDigitChar(at(pos_ + 2))));
      }
      case Tok::Hex:
        return IsHexChar(c);
      case Tok::None:
        break;
    }
    return false;
  }

  // Passes over the blanks of the code from here on.
  void PassCodeBlanks() {
    while (pos_ < n_) {
      const unsigned char c = At(pos_);
      if (c == ' ') {
        ++pos_;  // the most common blank, with nothing to look for after it
      } else if (IsBlank(c)) {
        Consume();  // a line end looks for break lines
      } else {
        break;
      }
    }
  }

  Unit NextInCode() {
    const std::size_t blanksFrom = pos_;
    PassCodeBlanks();
    const bool blank = pos_ != blanksFrom;
    if (pos_ >= n_) return {kEnd, n_, Context::Code};
    const unsigned char c = At(pos_);
    const std::size_t at = pos_;
    if (blank) tok_ = Tok::None;

    // Inside a # element: #13 or #$0D.
    if (!blank && hash_ != Hash::None) {
      if (hash_ == Hash::Start && c == '$') {
        hash_ = Hash::Hex;
        return EmitCode(c);
      }
      if (hash_ == Hash::Hex ? IsHexChar(c) : IsDigitChar(c)) {
        if (hash_ == Hash::Start) hash_ = Hash::Dec;
        return EmitCode(c);
      }
    }
    // Right after a literal element a caret starts another element.
    const Lit lit = blank ? Lit::None : hash_ != Hash::None ? Lit::Sure : lit_;
    hash_ = Hash::None;
    lit_ = Lit::None;
    const bool continues = Continues(c);
    if (!continues) tok_ = Tok::None;

    const unsigned char next = pos_ + 1 < n_ ? At(pos_ + 1) : 0;
    switch (c) {
      case '{':
        return BeginComment(Form::Brace);
      case '(':
        if (next == '*') return BeginComment(Form::Paren);
        break;
      case '/':
        if (next == '/') return BeginComment(Form::Line);
        break;
      case '\'':
        return BeginString('\'');
      case '"':
        // Outside comments and string literals a double quote stands only in assembler text,
        // where the engine takes "..." whole: a brace in it opens no comment.
        return BeginString('"');
      case '#':
        hash_ = Hash::Start;
        return EmitCode(c);
      case '^': {
        bool element;
        if (lit != Lit::None) {
          element = pos_ + 1 < n_ && !IsBlank(next);
          // Inside a type every caret is a pointer, so a chain of carets that began a token
          // may be pointers instead. The two readings part where the next character opens a
          // comment or a string; which one the formatter took only it knows (it tracks the
          // type context), so the comparison tries both (AtAmbiguity).
          if (element && lit == Lit::Chain && OpensCommentOrString(pos_ + 1)) {
            element = forceElement_;
            forceElement_ = false;
          }
        } else {
          // At the start of a token a caret and a letter (or one of @[\]^_) begin a literal
          // when one of a few characters follows. The reading matters here only when that is
          // another element (caret, quote, #), since a caret inside a literal takes whatever
          // character comes after it.
          element = pos_ + 2 < n_ && IsCaretLetter(next) &&
                    (p_[pos_ + 2] == '^' || p_[pos_ + 2] == '\'' || p_[pos_ + 2] == '#');
        }
        if (element) {
          Consume();
          Consume();
          pending_ = {Fold(next), at + 1, Context::Code};
          hasPending_ = true;
          prevWord_ = IsWordChar(next);
          lastCode_ = -1;  // part of the literal: it pairs with nothing
          lit_ = lit == Lit::None ? Lit::Chain : lit;
          return {'^', at, Context::Code, true};
        }
        return EmitCode(c);
      }
      default:
        break;
    }
    if (continues) {
      numberAfterE_ = tok_ == Tok::Number && (c == 'e' || c == 'E');
    } else if (IsDigitChar(c)) {
      tok_ = Tok::Number;
      numberAfterE_ = false;
    } else if (IsWordChar(c)) {
      tok_ = Tok::Word;
    } else if (c == '$') {
      tok_ = Tok::Hex;
    }
    const bool pair = IsPair(lastCode_, c);
    if (blank && ((prevWord_ && IsWordChar(c)) || pair)) {
      pending_ = EmitCode(c, true);
      hasPending_ = true;
      // The blank kept the two apart: c begins a new token and may pair with what follows it.
      return {kGap, at, Context::Code};
    }
    Unit u = EmitCode(c, !continues && !pair);
    if (pair) lastCode_ = -1;  // a symbol takes both its characters: "..." is ".." and "."
    return u;
  }

  // The last unit was a character of a word or name in the code and none waits: the word
  // characters that follow come back unchanged, each with no token start.
  bool InWord() const { return state_ == State::Code && !hasPending_ && tok_ == Tok::Word && hash_ == Hash::None; }
  // Inside a comment's text, no folded blank waiting.
  bool InCommentText() const { return state_ == State::Comment && !pendingBlank_; }

  // What NextInCode does for each word character that goes on with the word, for the common run.
  static void PassCommonWord(Lexer& a, Lexer& b) {
    std::size_t i = a.pos_;
    std::size_t j = b.pos_;
    // Equal folded letters are both word characters when one of them is.
    const std::size_t room = std::min(a.n_ - i, b.n_ - j);
    for (std::size_t k = 0; k < room; ++k) {
      const unsigned char ca = a.At(i);
      const unsigned char cb = b.At(j);
      if (!IsWordChar(ca) || (ca != cb && Fold(ca) != Fold(cb))) break;
      ++i;
      ++j;
    }
    if (i == a.pos_) return;
    for (auto [lex, end] : {std::pair{&a, i}, std::pair{&b, j}}) {
      lex->pos_ = end;
      lex->lastCode_ = lex->At(end - 1);
      lex->numberAfterE_ = false;
    }
  }

  // What NextInComment does for each character that is neither a blank nor one that may close
  // the comment, and for the blanks between such characters in both texts (a blank in each).
  static void PassCommonCommentText(Lexer& a, Lexer& b) {
    for (;;) {
      std::size_t i = a.pos_;
      std::size_t j = b.pos_;
      const std::size_t end = i + std::min(a.n_ - i, b.n_ - j);
      while (i < end) {
        const unsigned char c = a.At(i);
        if (c != b.At(j) || HasClass(c, kCommentStopByte)) break;
        ++i;
        ++j;
      }
      a.pos_ = i;
      b.pos_ = j;
      if (!a.AtCommentBlank() || !b.AtCommentBlank()) return;
      const std::size_t blankA = a.pos_;
      const std::size_t blankB = b.pos_;
      a.PassCommentBlanks();
      b.PassCommentBlanks();
      // The same character after the blanks: both give a blank and go on.
      if (a.CommentTextGoesOn() && b.CommentTextGoesOn() && a.At(a.pos_) == b.At(b.pos_)) continue;
      // Otherwise each is left with its blank waiting, as NextInComment leaves it.
      a.pendingBlank_ = true;
      a.blankAt_ = blankA;
      b.pendingBlank_ = true;
      b.blankAt_ = blankB;
      return;
    }
  }

  // At a blank inside a comment (a line comment's line end ends it instead).
  bool AtCommentBlank() const { return pos_ < n_ && IsBlank(At(pos_)) && !(form_ == Form::Line && IsLineEnd(pos_)); }
  void PassCommentBlanks() {
    while (AtCommentBlank()) Consume();
  }
  // A character of the comment's text follows that is neither a blank nor one that may close it.
  bool CommentTextGoesOn() const {
    return pos_ < n_ && !HasClass(At(pos_), kCommentStopByte);
  }

  // What NextInString does for each character of the literal.
  static void PassCommonStringText(Lexer& a, Lexer& b) {
    while (a.strPos_ < a.strEnd_ && b.strPos_ < b.strEnd_ && a.p_[a.strPos_] == b.p_[b.strPos_]) {
      ++a.strPos_;
      ++b.strPos_;
    }
  }

  Unit BeginComment(Form form) {
    lastCode_ = -1;
    form_ = form;
    commentStart_ = pos_;
    pendingBlank_ = false;
    prevWord_ = false;
    state_ = State::Comment;
    return {kComOpen, pos_, Context::Comment};
  }

  [[gnu::noinline]] Unit NextInComment() {
    for (;;) {
      if (pos_ >= n_) {
        state_ = State::Code;
        endedInComment_ = form_ != Form::Line;
        return {kComClose, n_, Context::Comment};
      }
      const unsigned char c = At(pos_);
      if (form_ == Form::Line && IsLineEnd(pos_)) {
        state_ = State::Code;
        return {kComClose, pos_, Context::Comment};
      }
      if (IsBlank(c)) {
        if (!pendingBlank_) {
          pendingBlank_ = true;
          blankAt_ = pos_;
        }
        Consume();
        continue;
      }
      if (pendingBlank_) {
        pendingBlank_ = false;
        return {' ', blankAt_, Context::Comment};
      }
      const std::size_t at = pos_;
      Consume();
      // The search for "*)" starts at the "(" itself, so "(*)" is a whole comment.
      if ((form_ == Form::Brace && c == '}') ||
          (form_ == Form::Paren && c == ')' && at - 1 > commentStart_ && p_[at - 1] == '*')) {
        state_ = State::CommentClose;
      }
      return {c, at, Context::Comment};
    }
  }

  // A literal in quotes up to its closing quote or its line end; a doubled single quote stands for
  // one.
  [[gnu::noinline]] Unit BeginString(char quote) {
    const std::size_t start = pos_;
    const std::size_t lineEnd = LineEnd(pos_);
    std::size_t i = start + 1;
    strClosed_ = false;
    lastCode_ = -1;
    while (i < lineEnd) {
      if (p_[i] == quote) {
        if (quote == '\'' && i + 1 < lineEnd && p_[i + 1] == '\'') {
          i += 2;
          continue;
        }
        strClosed_ = true;
        ++i;
        break;
      }
      ++i;
    }
    if (!strClosed_) {
      while (i > start + 1 && IsBlank(At(i - 1))) --i;
    }
    strPos_ = start;
    strEnd_ = i;
    prevWord_ = false;
    state_ = State::String;
    return {kStrOpen, start, Context::String};
  }

  [[gnu::noinline]] Unit NextInString() {
    if (strPos_ < strEnd_) {
      const unsigned char c = At(strPos_);
      return {c, strPos_++, Context::String};
    }
    state_ = State::Code;
    pos_ = strEnd_;
    lit_ = strClosed_ ? Lit::Sure : Lit::None;
    return {kStrClose, strEnd_, Context::String};
  }

  const char* p_;
  std::size_t n_;
  char filler_;
  bool forceElement_ = false;
  std::size_t pos_ = 0;
  State state_ = State::Code;

  bool hasPending_ = false;
  Unit pending_;

  // Code state.
  bool prevWord_ = false;  // the last unit was a word character of the code
  int lastCode_ = -1;      // the last code character, when no comment or string came after it
  Lit lit_ = Lit::None;    // the last unit ended a literal element
  Hash hash_ = Hash::None;
  Tok tok_ = Tok::None;  // the word or number that the last code character belongs to
  bool numberAfterE_ = false;

  // Comment state.
  Form form_ = Form::Brace;
  std::size_t commentStart_ = 0;
  bool pendingBlank_ = false;
  std::size_t blankAt_ = 0;
  bool endedInComment_ = false;

  // String state.
  std::size_t strPos_ = 0;
  std::size_t strEnd_ = 0;
  bool strClosed_ = false;
};

struct Place {
  std::size_t line = 1;
  std::size_t col = 1;
};

Place PlaceOf(std::string_view text, std::size_t offset) {
  Place place;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  while (i < offset) {
    const void* nl = std::memchr(text.data() + i, '\n', offset - i);
    if (!nl) break;
    i = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
    ++place.line;
    lineStart = i;
  }
  place.col = offset - lineStart + 1;
  return place;
}

std::string Excerpt(std::string_view text, std::size_t offset, std::size_t length) {
  if (offset >= length) return "(end of text)";
  std::size_t start = offset;
  for (int back = 0; back < 12 && start > 0 && text[start - 1] != '\n'; ++back) --start;
  std::size_t end = offset;
  while (end < length && end - offset < 24 && text[end] != '\n' && text[end] != '\r') ++end;
  std::string out = "\"";
  static const char* const kHex = "0123456789ABCDEF";
  for (std::size_t i = start; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

const char* Reason(const Unit& a, const Unit& b) {
  if (a.code == kEnd) return "the formatted text has more";
  if (b.code == kEnd) return "the formatted text ends early";
  if (a.context == Context::String || b.context == Context::String) return "string literals differ";
  if (a.context == Context::Comment || b.context == Context::Comment) return "comments differ";
  if (a.code == kGap) return "tokens joined";
  if (b.code == kGap) return "token split";
  return "code differs";
}

// A place where a caret could be read either way, with everything needed to go on from there
// with the other reading.
struct ChoicePoint {
  Lexer lexA;
  Lexer lexB;
  Unit a;
  Unit b;
  bool prevCode;
  bool inOriginal;  // the caret is in the original (else in the formatted text)
};

// How often the comparison goes back to try the other reading of a caret.
constexpr int kMaxRetries = 64;

// How a comparison of two texts ended, besides its result.
struct Ending {
  // Neither text ended inside a comment (when they read the same).
  bool inCode = false;
  // How often it went back to read a caret the other way.
  int retries = 0;
};

// Whether the two texts give the same codes to the end, read side by side (see the quick reading
// of Lexer): what both hold alike is passed by the loops of the quick reading, every other unit
// is taken from Next in both and compared. When true, the comparison of units says "same" with
// no caret read the other way, and the lexers tell whether a text ended inside a comment.
bool SameCodes(Lexer& lexA, Lexer& lexB) {
  for (;;) {
    Lexer::PassCommonCode(lexA, lexB);
    int a = Lexer::BeginCommonOpener(lexA, lexB);
    if (a == kEnd) {
      a = lexA.Next().code;
      if (a != lexB.Next().code) return false;
    }
    if (a == kEnd) return true;
    if (a == kComOpen) Lexer::PassCommonComment(lexA, lexB);
    Lexer::PassCommonText(lexA, lexB);
  }
}

// The comparison of two texts, each read from its start on: first by their codes alone, and
// where those differ unit by unit, for the place and the reason or for the other reading of a
// caret (CompareUnits).
MeaningResult CompareUnits(std::string_view original, std::string_view formatted, char filler, Ending& ending,
                           std::size_t startA, std::size_t startB);

// Whether the codes are compared first (else only unit by unit, for the tests of the quick reading).
enum class Reading { Quick, UnitByUnit };

MeaningResult CompareTexts(std::string_view original, std::string_view formatted, char filler, Ending& ending,
                           std::size_t startA = 0, std::size_t startB = 0, Reading reading = Reading::Quick) {
  if (reading == Reading::Quick) {
    Lexer lexA(original, filler, startA);
    Lexer lexB(formatted, filler, startB);
    if (SameCodes(lexA, lexB)) {
      ending.inCode = !lexA.EndedInComment() && !lexB.EndedInComment();
      ending.retries = 0;
      return {};
    }
  }
  return CompareUnits(original, formatted, filler, ending, startA, startB);
}

// The comparison unit by unit.
MeaningResult CompareUnits(std::string_view original, std::string_view formatted, char filler, Ending& ending,
                           std::size_t startA, std::size_t startB) {
  Lexer lexA(original, filler, startA);
  Lexer lexB(formatted, filler, startB);
  Unit a;
  Unit b;
  bool prevCode = false;  // the last original unit taken was a code character
  std::vector<ChoicePoint> choices;
  const auto pullA = [&] {
    if (lexA.AtAmbiguity()) choices.push_back({lexA, lexB, a, b, prevCode, true});
    a = lexA.Next();
  };
  const auto pullB = [&] {
    if (lexB.AtAmbiguity()) choices.push_back({lexA, lexB, a, b, prevCode, false});
    b = lexB.Next();
  };

  MeaningResult furthest;
  std::size_t furthestOffset = 0;
  int retries = 0;
  pullA();
  pullB();
  for (;;) {
    if (a.code == b.code) {
      if (a.code == kEnd) {
        ending.inCode = !lexA.EndedInComment() && !lexB.EndedInComment();
        ending.retries = retries;
        return {};
      }
      prevCode = a.context == Context::Code && a.code < 256;
      Lexer::PassCommonRun(lexA, lexB);
      pullA();
      pullB();
      continue;
    }
    if (b.code == kGap && prevCode && a.context == Context::Code && a.code < 256 && a.tokenStart) {
      pullB();  // the break falls between two tokens
      continue;
    }
    if (furthest.same || a.offset > furthestOffset) {
      const Place pa = PlaceOf(original, a.offset);
      const Place pb = PlaceOf(formatted, b.offset);
      furthest.same = false;
      furthest.originalLine = pa.line;
      furthest.message = "original " + std::to_string(pa.line) + ":" + std::to_string(pa.col) +
                         ", formatted " + std::to_string(pb.line) + ":" + std::to_string(pb.col) +
                         ": " + Reason(a, b) + ": " + Excerpt(original, a.offset, lexA.Length()) +
                         " vs " + Excerpt(formatted, b.offset, lexB.Length());
      furthestOffset = a.offset;
    }
    // Go back to the last caret read as a pointer and read it as a literal element instead.
    ending.retries = retries;
    if (choices.empty()) return furthest;
    if (++retries > kMaxRetries) {
      furthest.undecided = true;
      return furthest;
    }
    const ChoicePoint c = choices.back();
    choices.pop_back();
    lexA = c.lexA;
    lexB = c.lexB;
    a = c.a;
    b = c.b;
    prevCode = c.prevCode;
    if (c.inOriginal) {
      lexA.ForceElement();
      a = lexA.Next();
      pullB();
    } else {
      lexB.ForceElement();
      b = lexB.Next();
    }
  }
}


// --- Large texts, read in pieces on several threads ---------------------------------------------
//
// A large text is cut before lines that open a routine, at the same headings in both texts, and
// the pieces are compared at the same time. When every piece reads the same, with the first
// reading of every caret, the whole texts read the same and one pass would say so too; in every
// other case the whole texts are compared again in one pass, for the place, the message and
// whether the check could decide. Why a piece read from its start reads as one pass reads it:
//
// - A cut follows a line end, and the line after it opens with a word: no token, string literal
//   (it ends at its line end at the latest) or line comment runs across it, and no break line
//   is skipped across it.
// - A piece that ends inside a { } or (* *) comment does not count as reading the same, so the
//   one pass is in code at every cut that counts.
// - In code after a blank, nothing read before is left over in the lexer except whether the last
//   code character was a word character (then a gap comes before the heading's first letter).
//   That follows from the last unit read, which is the same in both texts where they have read
//   the same so far: both have the gap or neither has, and either way the comparison has left
//   the same state once it has taken the heading's first letter.
// - The one pass goes back only where the texts differ; a piece that needed to go back to read a
//   caret the other way does not count, because the one pass would have gone back further, and
//   could have run out of tries.
// - A Ctrl-Z ends both texts before they are cut.

bool IsWordByte(unsigned char c) { return IsWordChar(c); }

// The heading of the routine that the line at start opens, folded, blanks left out, up to its
// parameters or its end ("proceduretview.draw"); empty when the line opens none.
std::string RoutineHeading(std::string_view text, std::size_t start) {
  static constexpr std::string_view kOpeners[] = {"procedure", "function", "constructor", "destructor"};
  std::size_t i = start;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool opens = false;
  for (std::string_view opener : kOpeners) {
    if (text.size() - i <= opener.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < opener.size() && match; ++k) {
      match = Fold(static_cast<unsigned char>(text[i + k])) == opener[k];
    }
    if (match && !IsWordByte(static_cast<unsigned char>(text[i + opener.size()]))) {
      opens = true;
      break;
    }
  }
  if (!opens) return {};
  std::string heading;
  for (; i < text.size() && heading.size() < 96; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '(' || c == ';' || c == ':' || c == '{') break;
    if (IsWordByte(c) || c == '.') heading += static_cast<char>(Fold(c));
  }
  return heading;
}

// The start of the line after offset (text.size() when there is none).
std::size_t NextLineStart(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  const void* nl = std::memchr(text.data() + offset, '\n', text.size() - offset);
  return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
}

struct Cut {
  std::size_t original;
  std::size_t formatted;
};

// A line that opens a routine: where it starts and a hash of its heading.
struct HeadingLine {
  std::size_t offset;
  std::uint64_t hash;
};

// Every line of text in [from, to) that opens a routine, in order; from is a line start.
std::vector<HeadingLine> HeadingLines(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<HeadingLine> lines;
  for (std::size_t line = from; line < to; line = NextLineStart(text, line)) {
    std::size_t i = line;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    const int first = Fold(static_cast<unsigned char>(text[i]));
    if (first != 'p' && first != 'f' && first != 'c' && first != 'd') continue;
    const std::string heading = RoutineHeading(text, line);
    if (heading.empty()) continue;
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : heading) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    lines.push_back({line, hash});
  }
  return lines;
}

// Where about parts stretches of text begin, each at a line start, and where the last ends.
std::vector<std::size_t> StretchStarts(std::string_view text, std::size_t parts) {
  std::vector<std::size_t> starts{0};
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t at = NextLineStart(text, std::max(text.size() / parts * part, starts.back()));
    if (at >= text.size()) break;
    starts.push_back(at);
  }
  starts.push_back(text.size());
  return starts;
}

// The heading lines found stretch by stretch, one after the other.
std::vector<HeadingLine> Joined(std::vector<std::vector<HeadingLine>>& found) {
  std::vector<HeadingLine> lines = std::move(found.front());
  for (std::size_t i = 1; i < found.size(); ++i) lines.insert(lines.end(), found[i].begin(), found[i].end());
  return lines;
}

// The heading lines in [from, to) with this hash: none, the offset of the one, or npos for more.
std::size_t OnlyLine(const std::vector<HeadingLine>& lines, std::size_t from, std::size_t to, std::uint64_t hash) {
  auto it = std::lower_bound(lines.begin(), lines.end(), from,
                             [](const HeadingLine& l, std::size_t at) { return l.offset < at; });
  std::size_t found = 0;
  std::size_t count = 0;
  for (; it != lines.end() && it->offset < to; ++it) {
    if (it->hash != hash) continue;
    if (++count > 1) return std::string_view::npos;
    found = it->offset;
  }
  return count == 1 ? found : std::string_view::npos - 1;
}

// Where the two texts are cut: about parts pieces of the original, each cut before a routine
// heading that the formatted text has near the same share of its length. A heading that is
// there more than once near that place in either text (Init, Done, the methods of an object
// type) is passed over, since its copies could be paired wrongly. (Two headings that share a
// hash only make a cut wrong, which the comparison of the pieces finds.)
std::vector<Cut> FindCuts(std::string_view original, std::string_view formatted, std::size_t parts,
                          const std::vector<HeadingLine>& linesA, const std::vector<HeadingLine>& linesB) {
  std::vector<Cut> cuts;
  Cut last{0, 0};
  const std::size_t windowA = original.size() / (2 * parts) + 1;
  const std::size_t windowB = formatted.size() / (2 * parts) + 1;
  const auto around = [](std::size_t at, std::size_t window, std::size_t size, std::size_t floor) {
    return std::pair{std::max(at > window ? at - window : 0, floor), std::min(size, at + window)};
  };
  auto candidate = linesA.begin();
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t target = std::max(original.size() / parts * part, last.original + 1);
    const std::size_t limit = original.size() / parts * (part + 1);
    while (candidate != linesA.end() && candidate->offset < target) ++candidate;
    for (; candidate != linesA.end() && candidate->offset < limit; ++candidate) {
      const std::size_t at = candidate->offset;
      const auto [fromA, toA] = around(at, windowA, original.size(), last.original + 1);
      if (OnlyLine(linesA, fromA, toA, candidate->hash) != at) continue;
      // The same heading in the formatted text, near the same share of its length.
      const auto share = static_cast<std::size_t>(static_cast<double>(at) / static_cast<double>(original.size()) *
                                                  static_cast<double>(formatted.size()));
      const auto [fromB, toB] = around(share, windowB, formatted.size(), last.formatted + 1);
      const std::size_t line = OnlyLine(linesB, fromB, toB, candidate->hash);
      if (line >= formatted.size()) continue;
      last = {at, line};
      cuts.push_back(last);
      ++candidate;
      break;
    }
  }
  return cuts;
}

// True when piece i between the cuts reads the same in both texts, without going back to read a
// caret the other way, and ends in code unless it is the last.
bool PieceReadsTheSame(std::string_view original, std::string_view formatted, char filler,
                       const std::vector<Cut>& cuts, std::size_t i) {
  const Cut begin = i == 0 ? Cut{0, 0} : cuts[i - 1];
  const Cut end = i == cuts.size() ? Cut{original.size(), formatted.size()} : cuts[i];
  Ending ending;
  const MeaningResult r = CompareTexts(original.substr(begin.original, end.original - begin.original),
                                       formatted.substr(begin.formatted, end.formatted - begin.formatted), filler,
                                       ending);
  return r.same && ending.retries == 0 && (ending.inCode || i == cuts.size());
}

// True when the texts, cut into about parts pieces, read the same piece by piece (and so as a
// whole). One thread per part first gathers the heading lines of its stretch of both texts; once
// all are there the cuts are chosen, and each thread compares its piece.
bool ReadTheSameInPieces(std::string_view original, std::string_view formatted, char filler, std::size_t parts) {
  const std::vector<std::size_t> startsA = StretchStarts(original, parts);
  const std::vector<std::size_t> startsB = StretchStarts(formatted, parts);
  std::vector<std::vector<HeadingLine>> foundA(startsA.size() - 1);
  std::vector<std::vector<HeadingLine>> foundB(startsB.size() - 1);
  std::vector<Cut> cuts;
  std::vector<char> same;
  std::barrier headingsFound(static_cast<std::ptrdiff_t>(parts), [&]() noexcept {
    cuts = FindCuts(original, formatted, parts, Joined(foundA), Joined(foundB));
    same.assign(cuts.size() + 1, 0);
  });
  const auto work = [&](std::size_t i) {
    if (i < foundA.size()) foundA[i] = HeadingLines(original, startsA[i], startsA[i + 1]);
    if (i < foundB.size()) foundB[i] = HeadingLines(formatted, startsB[i], startsB[i + 1]);
    headingsFound.arrive_and_wait();
    if (!cuts.empty() && i < same.size()) same[i] = PieceReadsTheSame(original, formatted, filler, cuts, i);
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  for (std::size_t i = 1; i < parts; ++i) threads.emplace_back(work, i);
  work(0);
  for (std::thread& t : threads) t.join();
  return !cuts.empty() && std::all_of(same.begin(), same.end(), [](char s) { return s != 0; });
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the byte-order mark that begins text, or 0.
std::size_t MarkLength(std::string_view text) { return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

std::string_view UpToCtrlZ(std::string_view text) {
  const std::size_t z = text.find(kCtrlZ);
  return z == std::string_view::npos ? text : text.substr(0, z);
}

// The bytes from the first Ctrl-Z on (at z, npos when there is none), when text follows it;
// otherwise empty (a Ctrl-Z followed by nothing but Ctrl-Zs, blanks and line ends only marks the
// end, as in DOS text files).
std::string_view AfterCtrlZ(std::string_view text, std::size_t z) {
  if (z == std::string_view::npos) return {};
  const std::string_view rest = text.substr(z);
  return rest.find_first_not_of("\x1A\r\n\t ") == std::string_view::npos ? std::string_view() : rest;
}

MeaningResult CompareUpToCtrlZ(std::string_view original, std::string_view formatted, char filler,
                               const MeaningSplit& split, Reading reading);

MeaningResult CompareWhole(std::string_view original, std::string_view formatted, char filler,
                           const MeaningSplit& split, Reading reading) {
  // Each text is searched for its Ctrl-Z once.
  const std::size_t zA = original.find(kCtrlZ);
  const std::size_t zB = formatted.find(kCtrlZ);
  MeaningResult result = CompareUpToCtrlZ(original.substr(0, zA), formatted.substr(0, zB), filler, split, reading);
  // The bytes after a Ctrl-Z in mid-file are no program text, but they are the file's: the
  // formatted text must end with them, unchanged.
  const std::string_view tailA = AfterCtrlZ(original, zA);
  const std::string_view tailB = AfterCtrlZ(formatted, zB);
  if (!result.same || tailA == tailB) return result;
  const auto placeOf = [](std::string_view text, std::string_view tail) {
    return PlaceOf(text, tail.empty() ? UpToCtrlZ(text).size() : static_cast<std::size_t>(tail.data() - text.data()));
  };
  const Place pa = placeOf(original, tailA);
  const Place pb = placeOf(formatted, tailB);
  result.same = false;
  result.originalLine = pa.line;
  result.message = "original " + std::to_string(pa.line) + ":" + std::to_string(pa.col) + ", formatted " +
                   std::to_string(pb.line) + ":" + std::to_string(pb.col) + ": the text after the Ctrl-Z differs";
  return result;
}

// The texts up to (without) their first Ctrl-Z.
MeaningResult CompareUpToCtrlZ(std::string_view original, std::string_view formatted, char filler,
                               const MeaningSplit& split, Reading reading) {
  // A byte-order mark is no part of the program, but one text may not gain or lose it; the
  // text after it begins the first line.
  const std::size_t markA = MarkLength(original);
  const std::size_t markB = MarkLength(formatted);
  if ((markA == 0) != (markB == 0)) {
    MeaningResult differs;
    differs.same = false;
    differs.originalLine = 1;
    differs.message = std::string("original 1:1, formatted 1:1: ") +
                      (markA != 0 ? "the formatted text lost the byte-order mark" : "the formatted text gained a byte-order mark");
    return differs;
  }
  const std::size_t cores = split.threads != 0 ? split.threads : UsableCores();
  if (original.size() >= split.from && cores > 1 && split.minPiece > 0) {
    const std::size_t parts = std::min({cores, original.size() / split.minPiece, std::size_t{32}});
    if (parts > 1) {
      if (ReadTheSameInPieces(original, formatted, filler, parts)) return {};
    }
  }
  Ending ending;
  return CompareTexts(original, formatted, filler, ending, markA, markB, reading);
}

}  // namespace

MeaningResult CompareMeaning(std::string_view original, std::string_view formatted, char filler,
                             const MeaningSplit& split) {
  return CompareWhole(original, formatted, filler, split, Reading::Quick);
}

MeaningResult CompareMeaningUnitByUnit(std::string_view original, std::string_view formatted, char filler) {
  MeaningSplit onePass;
  onePass.threads = 1;
  return CompareWhole(original, formatted, filler, onePass, Reading::UnitByUnit);
}

bool QuickReadingFindsSame(std::string_view original, std::string_view formatted, char filler) {
  original = UpToCtrlZ(original);
  formatted = UpToCtrlZ(formatted);
  const std::size_t markA = MarkLength(original);
  const std::size_t markB = MarkLength(formatted);
  if ((markA == 0) != (markB == 0)) return false;
  Lexer lexA(original, filler, markA);
  Lexer lexB(formatted, filler, markB);
  return SameCodes(lexA, lexB);
}

bool StretchReadsTheSame(std::string_view original, std::size_t from, std::size_t to, std::string_view piece,
                         char filler) {
  if (from > to || to > original.size() || (from > 0 && original[from - 1] != '\n')) return false;
  const std::string_view stretch = original.substr(from, to - from);
  if (stretch.find(kCtrlZ) != std::string_view::npos || piece.find(kCtrlZ) != std::string_view::npos) return false;
  Ending ending;
  const MeaningResult result = CompareTexts(stretch, piece, filler, ending);
  return result.same && ending.retries == 0 && (ending.inCode || to == original.size());
}

MeaningResult CompareMeaning(std::string_view original, std::string_view formatted, char filler) {
  return CompareMeaning(original, formatted, filler, MeaningSplit{});
}

}  // namespace pastel
