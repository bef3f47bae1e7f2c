// The token scanner. It reads the normalised current line at `column` and yields one token per
// ScanToken; line ends become tokens only inside the scanner.
#include "engine/source/scanner.h"

#include <array>
#include <utility>

#include "engine/engine.h"

namespace pastel {

namespace {

// What the CommentStore keeps at most: enough for the comments that are alive at one time in
// ordinary code.
constexpr std::size_t kKeptRecords = 64;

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
  comment->lines.clear();
  comment->endsLine = comment->startsLine = comment->isBlank = false;
  store->records_.push_back(comment);
}

Scanner::Scanner(Engine& engine) : e_(engine), pos_(engine.pos) {}

void Scanner::ScanWord() {
  const char* const data = pos_.currentLine.data();
  const std::size_t size = pos_.currentLine.size();
  auto end = static_cast<std::size_t>(pos_.column);  // the first character is a letter or '_'
  while (end < size && IsIdentChar(data[end])) ++end;
  pos_.column = static_cast<std::int32_t>(end + 1);
}

void Scanner::ScanHexNumber() {
  ++pos_.column;
  while (WithinLine() && IsHexDigit(Char())) ++pos_.column;
}

void Scanner::ScanNumber() {
  // Digits and dots run together, so 1..10 is one number. An e or E is an exponent only right
  // after a digit and before a digit or a signed digit: in 0..Emax it begins the name Emax.
  const std::string_view line = pos_.currentLine;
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
      pos_.column += bracketLeft ? run - 1 : run;
      if (bracketLeft) break;
      continue;
    }
    if (IsDigit(c)) {
      ++pos_.column;
      continue;
    }
    if ((c == 'e' || c == 'E') && IsDigit(at(pos_.column - 1))) {
      const char after = at(pos_.column + 1);
      const bool signedDigit = (after == '+' || after == '-') && IsDigit(at(pos_.column + 2));
      if (IsDigit(after) || signedDigit) {
        pos_.column += signedDigit ? 2 : 1;
        continue;
      }
    }
    break;
  }
}

bool Scanner::OnlyWhitespaceBefore(std::size_t column) const {
  // From the start of the line: a comment after code stops at the code's indentation, not after
  // the blanks that usually stand between the code and the comment.
  return IsBlankText(pos_.currentLine.substr(0, column));
}

// Brace and paren-star comments. The object keeps one line per source line the comment spans.
void Scanner::ScanComment(bool brace) {
  comment_ = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment_->startsLine = OnlyWhitespaceBefore(before);
  std::vector<std::string_view>& lines = comment_->lines;
  for (;;) {
    // The rest of the line up to and with the closing bracket, or all of it.
    const std::string_view line = pos_.currentLine;
    const auto from = static_cast<std::size_t>(pos_.column - 1);
    if (from < line.size()) {
      const std::size_t close = brace ? line.find('}', from) : line.find("*)", from);
      if (close != std::string_view::npos) {
        const std::size_t end = close + (brace ? 1 : 2);
        lines.push_back(line.substr(from, end - from));
        pos_.column = static_cast<std::int32_t>(end + 1);
        break;
      }
      lines.push_back(line.substr(from));
    } else {
      lines.emplace_back();
    }
    pos_.NextLineInComment();
    if (pos_.atEnd) {
      // Still open at the end of the file: keep what was read, append nothing.
      comment_->endsLine = true;
      return;
    }
  }
  const auto after = static_cast<std::size_t>(pos_.column - 1);
  comment_->endsLine = after >= pos_.currentLine.size() || IsBlankText(pos_.currentLine.substr(after));
}

// A // comment runs to the end of its source line.
void Scanner::ScanLineComment() {
  comment_ = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment_->startsLine = OnlyWhitespaceBefore(before);
  comment_->endsLine = true;
  comment_->lines.push_back(pos_.currentLine.substr(before));
  pos_.column = static_cast<std::int32_t>(pos_.currentLine.size()) + 1;
}

// A run of quote strings, # elements (#13, #$0D) and ^ elements with nothing between them.
void Scanner::ScanStringLiteral() {
  const std::string_view line = pos_.currentLine;
  const auto length = static_cast<std::int32_t>(line.size());
  while (WithinLine()) {
    const char c = Char();
    if (c == '\'') {
      ++pos_.column;
      for (;;) {
        if (!WithinLine()) {
          unterminated_ = true;
          break;
        }
        if (Char() != '\'') {
          SkipUntilQuote();
        } else if (pos_.column < length && line[static_cast<std::size_t>(pos_.column)] == '\'') {
          pos_.column += 2;
        } else {
          ++pos_.column;
          break;
        }
      }
      if (unterminated_) return;
    } else if (c == '#') {
      ++pos_.column;
      if (WithinLine() && Char() == '$') {
        ++pos_.column;
        while (WithinLine() && IsHexDigit(Char())) ++pos_.column;
      } else {
        while (WithinLine() && IsDigit(Char())) ++pos_.column;
      }
    } else if (c == '^') {
      ++pos_.column;
      if (WithinLine()) ++pos_.column;
    } else {
      return;
    }
  }
}

void Scanner::SkipUntilQuote() {
  const std::string_view line = pos_.currentLine;
  auto to = static_cast<std::size_t>(pos_.column - 1);
  while (to < line.size() && line[to] != '\'') ++to;
  pos_.column = static_cast<std::int32_t>(to + 1);
}

bool Scanner::CaretIsPointer() const {
  if (e_.formatter.typeDepth > 0) return true;
  const std::string_view line = pos_.currentLine;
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
  return IsBlankText(pos_.currentLine);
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
  const std::string_view line = pos_.currentLine;
  const auto start = static_cast<std::size_t>(pos_.column - 1);
  const char c = line[start];
  const bool hasNext = start + 1 < line.size();
  const char next = hasNext ? line[start + 1] : '\0';
  // Words, numbers and literals are spelled as they stand in the line, from start to the column.
  const auto spelling = [&] { return line.substr(start, static_cast<std::size_t>(pos_.column - 1) - start); };
  switch (kLeads[static_cast<unsigned char>(c)]) {
    case Lead::Word: {
      ScanWord();
      text_ = spelling();
      const TokenKind word = e_.words.LookupWord(text_);
      return word == tk::Unknown ? tk::Identifier : word;
    }
    case Lead::Dollar:
      ScanHexNumber();
      text_ = spelling();
      return tk::NumLit;
    case Lead::Digit:
      ScanNumber();
      text_ = spelling();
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
      text_ = spelling();
      return tk::StrLit;
    case Lead::Literal:
      ScanStringLiteral();
      text_ = spelling();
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
  const TokenKind single = LookupSingle(c);
  if (single == tk::Unknown && assemblerText) ScanAssemblerCharacter(c);
  return single;
}

// Assembler text knows characters Pascal does not: & before a name, strings in double quotes. A
// double-quoted string is taken whole, so that an end, a brace or a quote inside it is no token
// of its own; any other such character is a token of its own. Both come out as .Unknown.
void Scanner::ScanAssemblerCharacter(char c) {
  if (c != '"') return;
  const std::string_view line = pos_.currentLine;
  const std::size_t close = line.find('"', static_cast<std::size_t>(pos_.column - 1));
  pos_.column = close == std::string_view::npos ? static_cast<std::int32_t>(line.size()) + 1
                                                : static_cast<std::int32_t>(close) + 2;
}

void Scanner::ScanToken() { ScanNext(false); }

void Scanner::ScanNext(bool skipLineEnds) {
  text_ = {};
  comment_.reset();
  unterminated_ = false;
  TokenKind kind = tk::Unknown;
  bool skippedLineEnd = false;
  for (;;) {
    SkipWhite();
    if (pos_.atEnd) {
      kind = tk::EndFile;
    } else if (e_.settings.keepblank && LineIsBlank()) {
      kind = ScanBlankLine();
    } else if (!crossedLine) {
      kind = ScanTokenAtColumn();
    } else if (skipLineEnds) {
      skippedLineEnd = true;
      continue;
    } else {
      kind = tk::NewLine;
    }
    break;
  }

  Token& t = LookaheadToken;
  t.kind = kind;
  t.line = pos_.lineIndex;
  t.col = pos_.column;
  t.text = text_;
  t.comment = std::move(comment_);
  t.unterminated = unterminated_;
  // No branch: the flags are stored together.
  t.spaced = skippedBlank_ | crossedLine | skippedLineEnd;
  if (kind == tk::Unknown && !assemblerText) AbortUnknownToken();
}

void Scanner::RescanLookahead() {
  pos_.RestorePosition(CurrentToken.line, CurrentToken.col, pos_.parenDepth);
  ScanNext(true);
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
  ScanNext(true);
}

void Scanner::MakeLookaheadCurrent() {
  // The lookahead is scanned anew right after, so its comment can be moved; its other fields are
  // copied.
  Token& cur = CurrentToken;
  Token& next = LookaheadToken;
  cur.kind = next.kind;
  cur.line = next.line;
  cur.col = next.col;
  cur.depth = next.depth;
  cur.text = next.text;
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
  text_ = {};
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
