// The token scanner. It reads the normalised current line at `column` and yields one token per
// ScanToken; line ends become tokens only inside the scanner.
#include "engine/source/scanner.h"

#include <array>
#include <utility>

#include "engine/engine.h"

namespace pastel {

namespace {

// What the CommentStore keeps at most: enough for the comments that are alive at one time in
// ordinary code, and no line long enough to matter.
constexpr std::size_t kKeptRecords = 64;
constexpr std::size_t kKeptLines = 256;
constexpr std::size_t kKeptLineCapacity = 512;

}  // namespace

namespace {
thread_local bool commentStoreGone = false;
}  // namespace

CommentStore::~CommentStore() {
  for (CommentLines* comment : records_) delete comment;
  commentStoreGone = true;
}

CommentStore* CommentStore::Current() {
  if (commentStoreGone) return nullptr;
  thread_local CommentStore store;
  return &store;
}

CommentLines* CommentStore::Take() {
  CommentStore* store = Current();
  if (store == nullptr || store->records_.empty()) return new CommentLines;
  CommentLines* comment = store->records_.back();
  store->records_.pop_back();
  return comment;
}

void CommentStore::Give(CommentLines* comment) {
  CommentStore* store = Current();
  if (store == nullptr || store->records_.size() >= kKeptRecords) {
    delete comment;
    return;
  }
  for (std::string& line : comment->lines) {
    if (store->lines_.size() < kKeptLines && line.capacity() <= kKeptLineCapacity) {
      store->lines_.push_back(std::move(line));
    }
  }
  comment->lines.clear();
  comment->endsLine = comment->startsLine = comment->isBlank = false;
  store->records_.push_back(comment);
}

std::string CommentStore::TakeLine() {
  CommentStore* store = Current();
  if (store == nullptr || store->lines_.empty()) return {};
  std::string line = std::move(store->lines_.back());
  store->lines_.pop_back();
  line.clear();
  return line;
}

Scanner::Scanner(Engine& engine) : e_(engine), pos_(engine.pos) {}

void Scanner::ScanWord() {
  const std::string& line = pos_.currentLine;
  const auto begin = static_cast<std::size_t>(pos_.column - 1);
  const char* const data = line.data();
  const std::size_t size = line.size();
  std::size_t end = begin + 1;
  while (end < size && IsIdentChar(data[end])) ++end;
  text_.append(data + begin, end - begin);  // text_ is empty: ScanToken cleared it
  pos_.column = static_cast<std::int32_t>(end + 1);
}

void Scanner::ScanHexNumber() {
  text_.push_back('$');
  ++pos_.column;
  while (WithinLine() && IsHexDigit(Char())) {
    text_.push_back(Char());
    ++pos_.column;
  }
}

void Scanner::ScanNumber() {
  // Digits and dots run together, so 1..10 is one number. An e or E is an exponent only right
  // after a digit and before a digit or a signed digit: in 0..Emax it begins the name Emax.
  const std::string& line = pos_.currentLine;
  const auto at = [&](std::int32_t column) {
    return column >= 1 && column <= static_cast<std::int32_t>(line.size()) ? line[static_cast<std::size_t>(column - 1)]
                                                                           : '\0';
  };
  while (WithinLine()) {
    const char c = Char();
    // Dots pair up from the left as ".."; an odd dot left before ")" is the closing bracket ".)",
    // as in a(.1.), and not part of the number.
    if (c == '.') {
      std::int32_t run = 1;
      while (at(pos_.column + run) == '.') ++run;
      const bool bracketLeft = at(pos_.column + run) == ')' && run % 2 == 1;
      const std::int32_t taken = bracketLeft ? run - 1 : run;
      text_.append(static_cast<std::size_t>(taken), '.');
      pos_.column += taken;
      if (bracketLeft) break;
      continue;
    }
    if (IsDigit(c) || c == '.') {
      text_.push_back(c);
      ++pos_.column;
      continue;
    }
    if ((c == 'e' || c == 'E') && IsDigit(at(pos_.column - 1))) {
      const char after = at(pos_.column + 1);
      const bool signedDigit = (after == '+' || after == '-') && IsDigit(at(pos_.column + 2));
      if (IsDigit(after) || signedDigit) {
        text_.push_back(c);
        ++pos_.column;
        if (signedDigit) {
          text_.push_back(after);
          ++pos_.column;
        }
        continue;
      }
    }
    break;
  }
}

bool Scanner::OnlyWhitespaceBefore(std::size_t column) const {
  // From the column leftwards: a comment after code stops at the code's last character.
  const std::string& line = pos_.currentLine;
  for (std::size_t i = column; i > 0; --i) {
    if (!IsTrimChar(line[i - 1])) return false;
  }
  return true;
}

// Brace and paren-star comments. The object keeps one line per source line the comment spans.
void Scanner::ScanComment(bool brace) {
  comment_ = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment_->startsLine = OnlyWhitespaceBefore(before);
  const std::string_view closer = brace ? "}" : "*)";
  std::string text = CommentStore::TakeLine();
  for (;;) {
    // The rest of the line up to and with the closing bracket, or all of it.
    const std::string_view line(pos_.currentLine);
    const auto from = static_cast<std::size_t>(pos_.column - 1);
    const std::size_t close = from < line.size() ? line.find(closer, from) : std::string_view::npos;
    if (close != std::string_view::npos) {
      const std::size_t end = close + closer.size();
      text.append(line.substr(from, end - from));
      pos_.column = static_cast<std::int32_t>(end + 1);
      break;
    }
    if (from < line.size()) text.append(line.substr(from));
    comment_->lines.push_back(std::move(text));
    text = CommentStore::TakeLine();
    pos_.NextLine();
    if (pos_.atEnd) {
      // Still open at the end of the file: keep what was read, append nothing.
      comment_->endsLine = true;
      return;
    }
  }
  const auto after = static_cast<std::size_t>(pos_.column - 1);
  comment_->endsLine = after >= pos_.currentLine.size() ||
                       Trim(std::string_view(pos_.currentLine).substr(after)).empty();
  comment_->lines.push_back(std::move(text));
}

// A // comment runs to the end of its source line.
void Scanner::ScanLineComment() {
  comment_ = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment_->startsLine = OnlyWhitespaceBefore(before);
  comment_->endsLine = true;
  std::string text = CommentStore::TakeLine();
  text.assign(pos_.currentLine, before);
  comment_->lines.push_back(std::move(text));
  pos_.column = static_cast<std::int32_t>(pos_.currentLine.size()) + 1;
}

// A run of quote strings, # elements (#13, #$0D) and ^ elements with nothing between them.
void Scanner::ScanStringLiteral() {
  const std::string& line = pos_.currentLine;
  const auto length = static_cast<std::int32_t>(line.size());
  while (WithinLine()) {
    const char c = Char();
    if (c == '\'') {
      text_.push_back(c);
      ++pos_.column;
      for (;;) {
        if (!WithinLine()) {
          unterminated_ = true;
          break;
        }
        const char d = Char();
        if (d != '\'') {
          AppendUntilQuote();
        } else if (pos_.column < length && line[static_cast<std::size_t>(pos_.column)] == '\'') {
          text_.append("''");
          pos_.column += 2;
        } else {
          text_.push_back(d);
          ++pos_.column;
          break;
        }
      }
      if (unterminated_) return;
    } else if (c == '#') {
      text_.push_back(c);
      ++pos_.column;
      if (WithinLine() && Char() == '$') {
        text_.push_back('$');
        ++pos_.column;
        while (WithinLine() && IsHexDigit(Char())) {
          text_.push_back(Char());
          ++pos_.column;
        }
      } else {
        while (WithinLine() && IsDigit(Char())) {
          text_.push_back(Char());
          ++pos_.column;
        }
      }
    } else if (c == '^') {
      text_.push_back(c);
      ++pos_.column;
      if (WithinLine()) {
        text_.push_back(Char());
        ++pos_.column;
      }
    } else {
      return;
    }
  }
}

void Scanner::AppendUntilQuote() {
  const std::string& line = pos_.currentLine;
  const auto from = static_cast<std::size_t>(pos_.column - 1);
  std::size_t to = from;
  while (to < line.size() && line[to] != '\'') ++to;
  text_.append(line, from, to - from);
  pos_.column = static_cast<std::int32_t>(to + 1);
}

bool Scanner::CaretIsPointer() const {
  if (e_.formatter.typeDepth > 0) return true;
  const std::string& line = pos_.currentLine;
  const auto length = static_cast<std::int32_t>(line.size());
  if (!(pos_.column + 1 < length)) return true;
  const char next = line[static_cast<std::size_t>(pos_.column)];
  const char after = line[static_cast<std::size_t>(pos_.column + 1)];
  const bool nextQualifies = (next >= '@' && next <= '_') || (next >= 'a' && next <= 'z');
  const bool afterQualifies = after == ' ' || after == '#' || after == '\'' || after == ')' ||
                              after == '+' || after == ';' || after == '^';
  return !(nextQualifies && afterQualifies);
}

bool Scanner::LineIsBlank() const {
  // Within a line SkipWhite stops on a character that is not a blank, TAB or NUL: unless that is
  // another whitespace character the line has text, and the whole line need not be looked at.
  if (!crossedLine && !IsTrimChar(Char())) return false;
  return Trim(pos_.currentLine).empty();
}

namespace {

// How a token that starts with a given character is scanned.
enum class Lead : std::uint8_t { Symbol, Word, Digit, Dollar, Brace, Paren, Slash, Caret, Literal };

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (IsIdentStart(static_cast<char>(c))) t[static_cast<std::size_t>(c)] = Lead::Word;
    if (IsDigit(static_cast<char>(c))) t[static_cast<std::size_t>(c)] = Lead::Digit;
  }
  t['$'] = Lead::Dollar;
  t['{'] = Lead::Brace;
  t['('] = Lead::Paren;
  t['/'] = Lead::Slash;
  t['^'] = Lead::Caret;
  t['\''] = t['#'] = Lead::Literal;
  return t;
}();

}  // namespace

TokenKind Scanner::ScanTokenAtColumn() {
  const std::string& line = pos_.currentLine;
  const char c = Char();
  const bool hasNext = pos_.column < static_cast<std::int32_t>(line.size());
  const char next = hasNext ? line[static_cast<std::size_t>(pos_.column)] : '\0';
  switch (kLeads[static_cast<unsigned char>(c)]) {
    case Lead::Word: {
      ScanWord();
      const TokenKind word = e_.words.LookupWord(text_);
      return word == tk::Unknown ? tk::Identifier : word;
    }
    case Lead::Dollar:
      ScanHexNumber();
      return tk::NumLit;
    case Lead::Digit:
      ScanNumber();
      return tk::NumLit;
    case Lead::Brace:
      ScanComment(true);
      return tk::BComment;
    case Lead::Paren:
      if (next != '*') break;
      ScanComment(false);
      return tk::PComment;
    case Lead::Slash:
      if (next != '/') break;
      ScanLineComment();
      return tk::BComment;
    case Lead::Caret:
      if (CaretIsPointer()) {
        ++pos_.column;
        return tk::Caret;
      }
      ScanStringLiteral();
      return tk::StrLit;
    case Lead::Literal:
      ScanStringLiteral();
      return tk::StrLit;
    case Lead::Symbol:
      break;
  }
  if (hasNext) {
    if (const TokenKind pair = LookupPair(c, next); pair != tk::Unknown) {
      pos_.column += 2;
      return pair;
    }
  }
  ++pos_.column;
  return LookupSingle(c);
}

void Scanner::ScanToken() {
  text_.clear();
  comment_.reset();
  unterminated_ = false;
  TokenKind kind = tk::Unknown;
  SkipWhite();

  if (pos_.atEnd) {
    kind = tk::EndFile;
  } else if (e_.settings.keepblank && LineIsBlank()) {
    kind = ScanBlankLine();
  } else if (crossedLine) {
    kind = tk::NewLine;
  } else {
    kind = ScanTokenAtColumn();
  }

  Token& t = LookaheadToken;
  t.kind = kind;
  t.line = pos_.lineIndex;
  t.col = pos_.column;
  t.comment = std::move(comment_);
  t.unterminated = unterminated_;
  t.spaced = skippedBlank_ | crossedLine;  // no branch: the two flags are stored together
  if (kind == tk::Unknown) AbortUnknownToken();
}

TokenKind Scanner::ScanBlankLine() {
  pos_.column = static_cast<std::int32_t>(pos_.currentLine.size()) + 1;
  comment_ = CommentRef::Make();
  comment_->isBlank = comment_->startsLine = comment_->endsLine = true;
  comment_->lines.emplace_back(" ");
  return tk::PComment;
}

void Scanner::AbortUnknownToken() {
  e_.abort.Abort(ErrorKind::Unknown_Token, "before character position " + std::to_string(pos_.column));
}

void Scanner::Advance() {
  if (e_.abort.IsAborted()) return;
  MakeLookaheadCurrent();
  emitted = false;
  ++e_.advanceSerial;
  if (CurrentToken.kind == tk::LParen) ++pos_.parenDepth;
  if (CurrentToken.kind == tk::RParen) --pos_.parenDepth;
  CurrentToken.depth = pos_.parenDepth;
  bool lineEnd = false;
  do {
    ScanToken();
    lineEnd = lineEnd || LookaheadToken.kind == tk::NewLine;
  } while (LookaheadToken.kind == tk::NewLine);
  if (lineEnd) LookaheadToken.spaced = true;
}

void Scanner::MakeLookaheadCurrent() {
  // The lookahead is scanned anew right after, so its text and comment can be moved; its other
  // fields are copied.
  Token& cur = CurrentToken;
  Token& next = LookaheadToken;
  cur.kind = next.kind;
  cur.line = next.line;
  cur.col = next.col;
  cur.depth = next.depth;
  cur.text = std::move(next.text);
  cur.comment = std::move(next.comment);
  cur.unterminated = next.unterminated;
  cur.spaced = next.spaced;
}

TokenKind Scanner::PeekKind(bool skipLineEnds) {
  if (!IsComment(LookaheadToken.kind)) return LookaheadToken.kind;
  Token saved = LookaheadToken;
  while (IsComment(LookaheadToken.kind) || (skipLineEnds && LookaheadToken.kind == tk::NewLine)) ScanToken();
  const TokenKind result = LookaheadToken.kind;
  // parenDepth stays as it is: the scanned records carry no depth of their own.
  pos_.RestorePosition(saved.line, saved.col, pos_.parenDepth);
  LookaheadToken = std::move(saved);
  return result;
}

void Scanner::RestorePosition(const Token& t) { pos_.RestorePosition(t.line, t.col, t.depth); }

void Scanner::StartScan() {
  e_.interaction.ProgressOpen("Processing ...");
  pos_.lineIndex = -1;
  pos_.NextLine();
  text_.clear();
  comment_.reset();
  CurrentToken = Token{};
  ScanToken();
  e_.casing.CaseReservedWords();
  if (e_.settings.usedict) e_.dictionary.LoadDictionary();
}

void Scanner::FinishScan() {
  e_.interaction.ProgressClose();
  if (e_.settings.usedict && e_.settings.promptnew) e_.dictionary.SaveDictionary();
}

}  // namespace pastel
