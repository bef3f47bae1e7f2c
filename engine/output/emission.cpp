// EmitToken and WriteComment: the output spelling of each token and the blank or line end after it.
#include "engine/output/emission.h"

#include "engine/engine.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace pastel {

namespace {

bool IsWordChar(char c) { return IsIdentChar(c); }

// A WordTable entry holds at most this many characters.
constexpr std::size_t kMaxSpelling = 20;

// True when a token ending in last, followed directly by one beginning with next, would be read
// back as something else: two words as one word, two symbols as a pair symbol or a comment
// opener, two string literals (or a literal and a # or ^ element) as one literal, two carets as a literal. It is asked only
// for tokens that stood apart in the source: text that stood together there reads the same when
// it is written together again, and a blank put into it could split what a compiler reads as one.
bool WouldJoin(TokenKind current, char last, char next) {
  if (next == '\0') return false;
  if (IsWordChar(last) && IsWordChar(next)) return true;
  if (current == tk::StrLit && (next == '\'' || next == '#' || next == '^')) return true;
  // Carets written together may read as a control-character literal (^^) instead of pointers.
  if (last == '^' && next == '^') return true;
  const char pair[2] = {last, next};
  const std::string_view p(pair, 2);
  return p == "<>" || p == "<=" || p == ">=" || p == ":=" || p == "(." || p == ".)" || p == ".." ||
         p == "(*" || p == "//" || p == "*)";
}

}  // namespace

char Emitter::LookaheadFirstChar() const {
  const Token& t = e_.scanner.LookaheadToken;
  if (t.kind == tk::Identifier || t.kind == tk::StrLit || t.kind == tk::NumLit) {
    return t.text.empty() ? '\0' : t.text.front();
  }
  if (IsComment(t.kind)) {
    if (!t.comment || t.comment->isBlank || t.comment->lines.empty() || t.comment->lines.front().empty()) return '\0';
    return t.comment->lines.front().front();
  }
  if (t.kind >= tk::EndDot && t.kind < tk::Count) {
    const std::string& spelling = e_.words[t.kind];
    return spelling.empty() ? '\0' : spelling.front();
  }
  return '\0';
}

namespace {

// Where the output spelling of a token kind comes from.
enum class Spelling : std::uint8_t { None, Text, Identifier, Comment, LineEnd, Directive, Table };

constexpr std::array<Spelling, 256> kSpellings = [] {
  std::array<Spelling, 256> t{};
  for (int k = tk::EndDot; k < tk::Count; ++k) {
    t[static_cast<std::size_t>(k)] = IsDirective(static_cast<TokenKind>(k)) ? Spelling::Directive : Spelling::Table;
  }
  t[tk::Space] = t[tk::StrLit] = t[tk::NumLit] = Spelling::Text;
  t[tk::Identifier] = Spelling::Identifier;
  t[tk::PComment] = t[tk::BComment] = Spelling::Comment;
  t[tk::NewLine] = Spelling::LineEnd;
  return t;
}();

}  // namespace

void Emitter::EmitToken() {
  Scanner& sc = e_.scanner;
  if (e_.abort.IsAborted() || sc.emitted) return;
  sc.emitted = true;

  // The word table and identifiers first, on the short way: nearly every token is spelled from
  // one of them.
  const Token& t = sc.CurrentToken;
  const TokenKind k = t.kind;
  const Spelling how = kSpellings[k];
  if (how == Spelling::Table) {
    WriteFollowed(k, e_.words[k], true, false);
  } else if (how == Spelling::Identifier) {
    WriteFollowed(k, e_.casing.CasedIdentifier(t.text), true, false);
  } else {
    EmitOtherToken();
  }
}

void Emitter::EmitOtherToken() {
  const Token& t = e_.scanner.CurrentToken;
  const TokenKind k = t.kind;
  const Spelling how = kSpellings[k];
  if (how == Spelling::Text) {
    // An unterminated literal holds the rest of its source line: nothing may follow it there.
    WriteFollowed(k, t.text, true, k == tk::StrLit && t.unterminated);
  } else if (how == Spelling::Directive) {
    std::string& word = e_.words[k];
    if (!e_.settings.reservedirectives) {
      e_.casing.CaseIdentifier(word);
      if (word.size() > kMaxSpelling) word.resize(kMaxSpelling);
    }
    WriteFollowed(k, word, true, false);
  } else {
    if (how == Spelling::Comment) {
      if (t.comment) WriteComment(*t.comment);
    } else if (how == Spelling::LineEnd) {
      e_.writer.FlushLine(e_.formatter.indentLevel);
    }
    WriteFollowed(k, {}, false, false);
  }
}

// Inline in both callers: on the short way of EmitToken it is most of the work per token.
[[gnu::always_inline]] inline void Emitter::WriteFollowed(TokenKind k, std::string_view spelling, bool spelled,
                                                         bool endsSourceLine) {
  const Scanner& sc = e_.scanner;
  LineWriter& w = e_.writer;
  const Formatter& f = e_.formatter;

  // What follows the token: a line end, a blank, or nothing.
  const LayoutSets& l = e_.layout;
  const unsigned wanted = l.after[k] | l.before[sc.LookaheadToken.kind];
  const bool lineEnd = (wanted & LayoutSets::kLineEnd) != 0 && !f.inParamList && !f.inDeclList;
  const bool space = !endsSourceLine && !lineEnd && (wanted & LayoutSets::kSpace) != 0;
  // The usual token and the blank after it go into the line together.
  if (spelled ? !w.AppendToken(spelling, k, space) : e_.abort.IsAborted()) return;

  if (endsSourceLine || lineEnd) {
    w.FlushLine(f.indentLevel);
  } else if (space) {
    if (!spelled) w.AppendSpace();
  } else if (sc.LookaheadToken.spaced && !w.lineBuffer.empty() &&
             WouldJoin(k, w.lineBuffer.back(), LookaheadFirstChar())) {
    // Two tokens written with nothing between them must not read back as one. Only tokens that
    // stood apart in the source are kept apart (see WouldJoin).
    w.AppendSpace();
  }

  if (e_.settings.padfunc && (f.inDeclList || f.inInterface)) {
    if (k == tk::Destructor) w.AppendText(" ", tk::Unknown);
    if (k == tk::Procedure) w.AppendText("  ", tk::Unknown);
    if (k == tk::Function) w.AppendText("   ", tk::Unknown);
  }
}

void Emitter::WriteComment(const CommentLines& comment) {
  LineWriter& w = e_.writer;
  const int level = e_.formatter.indentLevel;
  if (comment.startsLine) w.FlushLine(level);
  if (comment.lines.size() == 1) {
    w.AppendText(comment.lines.front(), tk::Unknown);
    if (comment.endsLine) w.FlushLine(level);
    return;
  }
  w.FlushLine(level);
  // Only after the last line may a blank line follow a line too wide for the margins. The first
  // line starts at the left margin; the others are written as they stand in the source, without
  // it, so that a second run finds them where the first left them. Those lines stand inside the
  // comment, where a line shaped like a break line is comment text: it is written at once.
  const bool savedHold = w.holdBreakShapedLines;
  for (std::size_t i = 0; i < comment.lines.size(); ++i) {
    w.AppendText(comment.lines[i], tk::Unknown);
    w.trimPieces = false;
    w.blankAfterWrapAllowed = i + 1 == comment.lines.size();
    w.leftMarginOff = i > 0;
    w.holdBreakShapedLines = savedHold && i == 0;
    w.FlushLine(0);
  }
  w.holdBreakShapedLines = savedHold;
  w.leftMarginOff = false;
  w.blankAfterWrapAllowed = true;
}

}  // namespace pastel
