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
  // the blanks that usually stand between the code and the comment. The indentation goes eight
  // blanks at a time.
  const std::string_view before = pos_.currentLine.substr(0, column);
  return IsBlankText(before.substr(SkipBlankGroups(before.data(), 0, before.size())));
}

bool Scanner::IsBlankLine(std::string_view line) {
  // A normalised line ends in the blank appended after its text, so the character before that
  // blank tells at once whether it has text; a line with whitespace there is looked at whole.
  if (line.size() >= 2 && !IsTrimChar(line[line.size() - 2])) return false;
  return IsBlankText(line);
}

// Brace and paren-star comments. The object keeps one line per source line the comment spans.
void Scanner::ScanComment(bool brace) {
  CommentRef& comment = LookaheadToken.comment;
  comment = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment->startsLine = OnlyWhitespaceBefore(before);
  std::vector<std::string_view>& lines = comment->lines;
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
      comment->endsLine = true;
      return;
    }
  }
  const auto after = static_cast<std::size_t>(pos_.column - 1);
  comment->endsLine = after >= pos_.currentLine.size() || IsBlankText(pos_.currentLine.substr(after));
}

// A // comment runs to the end of its source line.
void Scanner::ScanLineComment() {
  CommentRef& comment = LookaheadToken.comment;
  comment = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment->startsLine = OnlyWhitespaceBefore(before);
  comment->endsLine = true;
  comment->lines.push_back(pos_.currentLine.substr(before));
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
          LookaheadToken.unterminated = true;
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
      if (LookaheadToken.unterminated) return;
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

namespace {

// How a token that starts with a given character is scanned.
// White: whitespace that is no blank, TAB or NUL, which the skip before a token passes over; a
// token of its own, unless keepblank takes its line as blank.
// Single: a symbol that begins no pair, or no Pascal token at all; PairStart: one that may
// begin a pair of characters.
enum class Lead : std::uint8_t { Single, PairStart, White, Word, Digit, Dollar, Brace, Paren, Slash, Caret, Literal };

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (IsIdentStart(static_cast<char>(c))) t[static_cast<std::size_t>(c)] = Lead::Word;
    if (IsDigit(static_cast<char>(c))) t[static_cast<std::size_t>(c)] = Lead::Digit;
  }
  for (int c = 9; c <= 13; ++c) t[static_cast<std::size_t>(c)] = Lead::White;
  t['<'] = t['>'] = t[':'] = t['.'] = Lead::PairStart;
  t['$'] = Lead::Dollar;
  t['{'] = Lead::Brace;
  t['('] = Lead::Paren;
  t['/'] = Lead::Slash;
  t['^'] = Lead::Caret;
  t['\''] = t['#'] = Lead::Literal;
  return t;
}();

}  // namespace

[[gnu::always_inline]] inline TokenKind Scanner::ScanTokenAt(const char* data, std::size_t size, std::size_t start) {
  const char c = data[start];
  const Lead lead = kLeads[static_cast<unsigned char>(c)];
  if (lead == Lead::Word) {
    std::size_t end = start + 1;
    if (!IsIdentChar(data[size - 1])) {
      // The line ends in a character that ends any word (a normalised line ends in its appended
      // blank), so the scan needs no bound.
      while (IsIdentChar(data[end])) ++end;
    } else {
      while (end < size && IsIdentChar(data[end])) ++end;
    }
    pos_.column = static_cast<std::int32_t>(end + 1);
    // Words are spelled as they stand in the line.
    const std::string_view word = std::string_view(data + start, end - start);
    LookaheadToken.text = word;
    const TokenKind reserved = FindReservedWord(word);
    return reserved == tk::Unknown ? tk::Identifier : reserved;
  }
  // A symbol of one character, or a character that begins no Pascal token.
  const auto single = [&] {
    pos_.column = static_cast<std::int32_t>(start + 2);
    const TokenKind kind = LookupSingle(c);
    if (kind == tk::Unknown && assemblerText) ScanAssemblerCharacter(c);
    return kind;
  };
  if (lead == Lead::Single) return single();
  // A NUL stands for the line end: no pair ends in one.
  const char next = start + 1 < size ? data[start + 1] : '\0';
  if (lead == Lead::PairStart || (lead == Lead::Paren && next != '*')) {
    if (const TokenKind pair = LookupPair(c, next); pair != tk::Unknown) {
      pos_.column = static_cast<std::int32_t>(start + 3);
      return pair;
    }
    return single();
  }
  if (lead == Lead::White) {
    if (e_.settings.keepblank && IsBlankLine(pos_.currentLine)) return ScanBlankLine();
    return single();
  }
  if (lead == Lead::Slash && next != '/') return single();
  return ScanOtherToken(start);
}

TokenKind Scanner::ScanOtherToken(std::size_t start) {
  // Numbers and literals are spelled as they stand in the line, from start to the column.
  const std::string_view line = pos_.currentLine;
  const auto spelling = [&] { return line.substr(start, static_cast<std::size_t>(pos_.column - 1) - start); };
  switch (kLeads[static_cast<unsigned char>(line[start])]) {
    case Lead::Dollar:
      ScanHexNumber();
      LookaheadToken.text = spelling();
      return tk::NumLit;
    case Lead::Digit:
      ScanNumber();
      LookaheadToken.text = spelling();
      return tk::NumLit;
    case Lead::Brace:
      ScanComment(true);
      return tk::BComment;
    case Lead::Paren:
      ScanComment(false);
      return tk::PComment;
    case Lead::Slash:
      ScanLineComment();
      return tk::BComment;
    case Lead::Caret:
      if (CaretIsPointer()) {
        ++pos_.column;
        return tk::Caret;
      }
      ScanStringLiteral();
      LookaheadToken.text = spelling();
      return tk::StrLit;
    case Lead::Literal:
      ScanStringLiteral();
      LookaheadToken.text = spelling();
      return tk::StrLit;
    case Lead::Word:
    case Lead::Single:
    case Lead::PairStart:
    case Lead::White:
      break;
  }
  return tk::Unknown;  // not reached: ScanTokenAt takes words and symbols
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

[[gnu::always_inline]] inline void Scanner::ScanNext(bool skipLineEnds) {
  ScanPosition& pos = pos_;
  // The scan functions fill in the spelling, the comment and the flag of the tokens that have them.
  Token& t = LookaheadToken;
  t.text = {};
  t.comment.reset();
  t.unterminated = false;
  TokenKind kind = tk::Unknown;
  bool spaced = false;  // blanks or a line end were passed over
  for (;;) {
    // Blanks, TABs and NULs before the token; runs of blanks (indentation, the room before a
    // trailing comment) go eight at a time.
    const char* const data = pos.currentLine.data();
    const std::size_t size = pos.currentLine.size();
    // A column before the line (below 1) gives an index past any line, as one past it does.
    auto i = static_cast<std::size_t>(static_cast<std::int64_t>(pos.column) - 1);
    if (i < size && IsSkipped(data[i])) {
      if (++i < size && data[i] == ' ') i = SkipBlankGroups(data, i, size);
      while (i < size && IsSkipped(data[i])) ++i;
      pos.column = static_cast<std::int32_t>(i + 1);
      spaced = true;
    }
    // About one token in five ends its line.
    if (i >= size) [[unlikely]] {
      // Past the line: column 1 of the next one, a line end crossed unless none is left.
      pos.NextLine();
      if (pos.atEnd) {
        kind = tk::EndFile;
      } else if (e_.settings.keepblank && IsBlankLine(pos.currentLine)) {
        spaced = true;
        kind = ScanBlankLine();
      } else if (skipLineEnds) {
        spaced = true;
        continue;
      } else {
        spaced = true;
        kind = tk::NewLine;
      }
      break;
    }
    kind = pos.atEnd ? tk::EndFile : ScanTokenAt(data, size, i);
    break;
  }

  t.kind = kind;
  t.line = pos.lineIndex;
  t.col = pos.column;
  t.spaced = spaced;
  if (kind == tk::Unknown && !assemblerText) AbortUnknownToken();
}

void Scanner::ScanToken() { ScanNext(false); }

void Scanner::RescanLookahead() {
  pos_.RestorePosition(CurrentToken.line, CurrentToken.col, pos_.parenDepth);
  ScanNext(true);
}

TokenKind Scanner::ScanBlankLine() {
  pos_.column = static_cast<std::int32_t>(pos_.currentLine.size()) + 1;
  CommentRef& comment = LookaheadToken.comment;
  comment = CommentRef::Make();
  comment->isBlank = comment->startsLine = comment->endsLine = true;
  comment->lines.emplace_back(" ");
  return tk::PComment;
}

void Scanner::AbortUnknownToken() {
  e_.abort.Abort(ErrorKind::Unknown_Token, "before character position " + std::to_string(pos_.column));
}

inline void Scanner::MakeLookaheadCurrent() {
  // The lookahead is scanned anew right after, so its comment can be moved; its plain fields
  // are copied as one block.
  static_cast<TokenValues&>(CurrentToken) = LookaheadToken;
  if (LookaheadToken.comment || CurrentToken.comment) CurrentToken.comment = std::move(LookaheadToken.comment);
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
