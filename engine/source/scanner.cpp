// The token scanner. It reads the normalised current line at `column` and yields one token per
// ScanToken; line ends become tokens only inside the scanner.
#include "engine/source/scanner.h"

#include <utility>

#include "engine/engine.h"

namespace pastel {

Scanner::Scanner(Engine& engine) : e_(engine), pos_(engine.pos) {}

char Scanner::Char() const {
  return pos_.currentLine[static_cast<std::size_t>(pos_.column - 1)];
}

bool Scanner::WithinLine() const {
  return pos_.column >= 1 && pos_.column <= static_cast<std::int32_t>(pos_.currentLine.size());
}

void Scanner::SkipWhite() {
  crossedLine = false;
  const std::int32_t from = pos_.column;
  while (WithinLine() && (Char() == ' ' || Char() == '\t' || Char() == '\0')) ++pos_.column;
  skippedBlank_ = pos_.column != from;
  if (!WithinLine()) {
    pos_.NextLine();
    if (!pos_.atEnd) crossedLine = true;
  }
}

void Scanner::ScanWord() {
  const std::string& line = pos_.currentLine;
  const auto begin = static_cast<std::size_t>(pos_.column - 1);
  std::size_t end = begin + 1;
  while (end < line.size() && IsIdentChar(line[end])) ++end;
  text_.assign(line, begin, end - begin);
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

// Brace and paren-star comments. The object keeps one line per source line the comment spans.
void Scanner::ScanComment(bool brace) {
  comment_ = CommentRef::Make();
  const auto before = static_cast<std::size_t>(pos_.column - 1);
  comment_->startsLine = Trim(std::string_view(pos_.currentLine).substr(0, before)).empty();
  std::string text;
  for (;;) {
    // The rest of the line up to the closing bracket, or all of it.
    const std::string_view line(pos_.currentLine);
    const auto from = static_cast<std::size_t>(pos_.column - 1);
    const std::size_t close = from < line.size() ? (brace ? line.find('}', from) : line.find("*)", from))
                                                 : std::string_view::npos;
    if (close != std::string_view::npos) {
      text.append(line.substr(from, close - from));
      pos_.column = static_cast<std::int32_t>(close + 1);
      break;
    }
    if (from < line.size()) text.append(line.substr(from));
    comment_->lines.push_back(std::move(text));
    text.clear();
    pos_.NextLine();
    if (pos_.atEnd) {
      // Still open at the end of the file: keep what was read, append nothing.
      comment_->endsLine = true;
      return;
    }
  }
  if (brace) {
    text.push_back('}');
    pos_.column += 1;
  } else {
    text.append("*)");
    pos_.column += 2;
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
  comment_->startsLine = Trim(std::string_view(pos_.currentLine).substr(0, before)).empty();
  comment_->endsLine = true;
  comment_->lines.emplace_back(pos_.currentLine.substr(before));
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
          text_.push_back(d);
          ++pos_.column;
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

void Scanner::ScanToken() {
  text_.clear();
  comment_.reset();
  unterminated_ = false;
  TokenKind kind = tk::Unknown;
  SkipWhite();

  if (pos_.atEnd) {
    kind = tk::EndFile;
  } else if (e_.settings.keepblank && Trim(pos_.currentLine).empty()) {
    pos_.column = static_cast<std::int32_t>(pos_.currentLine.size()) + 1;
    kind = tk::PComment;
    comment_ = CommentRef::Make();
    comment_->isBlank = comment_->startsLine = comment_->endsLine = true;
    comment_->lines.emplace_back(" ");
  } else if (crossedLine) {
    kind = tk::NewLine;
  } else {
    const std::string& line = pos_.currentLine;
    const char c = Char();
    const bool hasNext = pos_.column < static_cast<std::int32_t>(line.size());
    const char next = hasNext ? line[static_cast<std::size_t>(pos_.column)] : '\0';
    if (IsIdentStart(c)) {
      ScanWord();
      kind = e_.words.LookupWord(text_);
      if (kind == tk::Unknown) kind = tk::Identifier;
    } else if (c == '$') {
      ScanHexNumber();
      kind = tk::NumLit;
    } else if (IsDigit(c)) {
      ScanNumber();
      kind = tk::NumLit;
    } else if (c == '{') {
      ScanComment(true);
      kind = tk::BComment;
    } else if (c == '(' && next == '*') {
      ScanComment(false);
      kind = tk::PComment;
    } else if (c == '/' && next == '/') {
      ScanLineComment();
      kind = tk::BComment;
    } else if (c == '^' && CaretIsPointer()) {
      kind = tk::Caret;
      ++pos_.column;
    } else if (c == '\'' || c == '#' || c == '^') {
      ScanStringLiteral();
      kind = tk::StrLit;
    } else if (hasNext && (kind = LookupPair(c, next)) != tk::Unknown) {
      pos_.column += 2;
    } else {
      kind = LookupSingle(c);
      ++pos_.column;
    }
  }

  Token& t = LookaheadToken;
  t.kind = kind;
  t.line = pos_.lineIndex;
  t.col = pos_.column;
  t.comment = std::move(comment_);
  t.unterminated = unterminated_;
  t.spaced = skippedBlank_ || crossedLine;
  if (kind == tk::Unknown) {
    e_.abort.Abort(ErrorKind::Unknown_Token, "before character position " + std::to_string(pos_.column));
  }
}

void Scanner::Advance() {
  if (e_.abort.IsAborted()) return;
  CurrentToken.comment.reset();
  swap(CurrentToken, LookaheadToken);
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
