// The scanner alone: token kinds and texts for a table of inputs, comment objects, the caret
// rule, blank-line tokens, PeekKind, and the unknown-character abort.
#include <gtest/gtest.h>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// Feeds short Pascal texts to the scanner and checks the tokens, comment objects and positions it
// gives. The table tests let Scan run a text to its end and compare kinds and texts. Tests of an
// abort mostly go through FormatText instead, because the report with its line and column is what
// they check. Tests that need the scanner stopped midway drive it by hand: load the text into
// lines, point pos.source at them, call StartScan, and only then Advance, ScanToken or PeekKind.
// Scanner and formatter share the engine's state, so a test can set the type or parenthesis depth
// before it scans.
struct ScanCase {
  const char* name;
  const char* source;
  std::vector<std::pair<TokenKind, std::string>> tokens;  // text "" for kinds without text
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }


// "K" renders a token as kind:text for readable failures.
std::string Render(const std::vector<std::pair<TokenKind, std::string>>& tokens) {
  // The kind is written as its number, and a blank closes each entry, so an identifier a becomes
  // its kind number, then ":a ". Kinds without text leave nothing after the colon.
  std::string out;
  for (const auto& [kind, text] : tokens) out += std::to_string(kind) + ":" + text + " ";
  return out;
}

class ScannerTable : public EngineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScannerTable, KindsAndTexts) {
  const ScanCase& c = GetParam();
  std::vector<std::pair<TokenKind, std::string>> got;
  for (const Token& t : Scan(c.source)) {
    // The end token is left out of the comparison, so the rows do not list it.
    if (t.kind == tk::EndFile) break;
    // A comment keeps its text in its comment object, which is read only for comment kinds. Just
    // the last line is compared: that is the whole comment in a one-line case, while comments over
    // several lines have tests of their own.
    got.emplace_back(t.kind, IsComment(t.kind) ? t.comment->lines.back() : t.text);
  }
  EXPECT_EQ(Render(got), Render(c.tokens)) << c.source;
}

using namespace tk;
// A digit decides how dots are read: 1..10 is one number token, but a..b is three tokens. A dot
// that belongs to a closing bracket stays out of the number, so 1.) gives 1 and the bracket, and
// 1...) gives "1.." and the bracket. An exponent needs digits, so 1e splits into 1 and e. Text
// that runs to the line end, such as a // comment or an unterminated string, includes the one
// blank that normalising adds there, hence "// note " and "'abc ".
const ScanCase kScanCases[] = {
    {"end_dot", "end.", {{End, "end"}, {Period, ""}}},
    {"reserved_any_case", "BEGIN Begin begin Beginning",
     {{Begin, "BEGIN"}, {Begin, "Begin"}, {Begin, "begin"}, {Identifier, "Beginning"}}},
    {"directive_kind", "Virtual index", {{Virtual, "Virtual"}, {Index, "index"}}},
    {"range_number", "1..10 a..b", {{NumLit, "1..10"}, {Identifier, "a"}, {DotDot, ""}, {Identifier, "b"}}},
    {"reals", "1.5e-3 1E+5 2.3.4 2e8", {{NumLit, "1.5e-3"}, {NumLit, "1E+5"}, {NumLit, "2.3.4"}, {NumLit, "2e8"}}},
    {"dot_bracket_after_a_number", "a(.1.)", {{Identifier, "a"}, {LParenDot, ""}, {NumLit, "1"}, {DotRParen, ""}}},
    {"range_dots_before_a_bracket", "1..) 1...)",
     {{NumLit, "1.."}, {RParen, ""}, {NumLit, "1.."}, {DotRParen, ""}}},
    {"exponent_needs_digits", "0..Emax 1e 5E-x",
     {{NumLit, "0.."}, {Identifier, "Emax"}, {NumLit, "1"}, {Identifier, "e"}, {NumLit, "5"}, {Identifier, "E"},
      {Minus, ""}, {Identifier, "x"}}},
    {"hex", "$FF $ x", {{NumLit, "$FF"}, {NumLit, "$"}, {Identifier, "x"}}},
    {"paren_star_minimal", "(*) x", {{PComment, "(*)"}, {Identifier, "x"}}},
    {"brace_ends_at_first_close", "{ a (* b } c", {{BComment, "{ a (* b }"}, {Identifier, "c"}}},
    {"paren_star_ignores_brace", "(* a } b *) c", {{PComment, "(* a } b *)"}, {Identifier, "c"}}},
    {"line_comment", "x // note\ny", {{Identifier, "x"}, {BComment, "// note "}, {Identifier, "y"}}},
    {"doubled_quote", "'It''s'", {{StrLit, "'It''s'"}}},
    {"control_elements", "#13#10 'a'#9'b' #$0D#$0A", {{StrLit, "#13#10"}, {StrLit, "'a'#9'b'"}, {StrLit, "#$0D#$0A"}}},
    {"hash_takes_no_letters", "'ok'#8else", {{StrLit, "'ok'#8"}, {Else, "else"}}},
    {"mixed_literal", "'Don''t'#13#10^G;", {{StrLit, "'Don''t'#13#10^G"}, {Semicolon, ""}}},
    {"caret_literal", "c := ^M;", {{Identifier, "c"}, {Assign, ""}, {StrLit, "^M"}, {Semicolon, ""}}},
    {"caret_pointer", "p^.x; p^; p^ := 1",
     {{Identifier, "p"}, {Caret, ""}, {Period, ""}, {Identifier, "x"}, {Semicolon, ""},
      {Identifier, "p"}, {Caret, ""}, {Semicolon, ""}, {Identifier, "p"}, {Caret, ""}, {Assign, ""}, {NumLit, "1"}}},
    {"pairs", "<> <= >= := (. .) ..",
     {{NotEqual, ""}, {LessEqual, ""}, {GreaterEqual, ""}, {Assign, ""}, {LParenDot, ""}, {DotRParen, ""}, {DotDot, ""}}},
    {"tab_separates", "a\tb '\t'", {{Identifier, "a"}, {Identifier, "b"}, {StrLit, "'\t'"}}},
    {"unterminated_string", "s := 'abc\nx", {{Identifier, "s"}, {Assign, ""}, {StrLit, "'abc "}, {Identifier, "x"}}},
    {"no_pair_across_a_line_end", "a <\n> b :\n= (\n. .\n)",
     {{Identifier, "a"}, {Less, ""}, {Greater, ""}, {Identifier, "b"}, {Colon, ""}, {Equal, ""}, {LParen, ""},
      {Period, ""}, {Period, ""}, {RParen, ""}}},
    {"symbols_without_blanks", "a:=b[1];c(.2.)<>d..e",
     {{Identifier, "a"}, {Assign, ""}, {Identifier, "b"}, {LBracket, ""}, {NumLit, "1"}, {RBracket, ""},
      {Semicolon, ""}, {Identifier, "c"}, {LParenDot, ""}, {NumLit, "2"}, {DotRParen, ""}, {NotEqual, ""},
      {Identifier, "d"}, {DotDot, ""}, {Identifier, "e"}}},
    {"words_with_digits_and_underscores", "_a1 b_2c Do1 do_ end1", {{Identifier, "_a1"}, {Identifier, "b_2c"},
      {Identifier, "Do1"}, {Identifier, "do_"}, {Identifier, "end1"}}},
    {"break_lines_are_passed_over", "a\n(*----*)\n  (*-----*)  \n(*--x-*)\nb",
     {{Identifier, "a"}, {PComment, "(*--x-*)"}, {Identifier, "b"}}},
    {"blanks_and_tabs_between_tokens", "a \t          \t b\n\t\n        \nc",
     {{Identifier, "a"}, {Identifier, "b"}, {Identifier, "c"}}},
};
// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScannerTable, ::testing::ValuesIn(kScanCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, CommentSpanningLinesKeepsEveryLineAndItsFlags) {
  // The tokens x, :=, 1 and ; come first, which puts the comment at index 4.
  const auto tokens = Scan("x := 1; { one\n  two\n three } y");
  ASSERT_GE(tokens.size(), 5u);
  const Token& c = tokens[4];
  ASSERT_EQ(c.kind, tk::BComment);
  // The first two lines run to their line ends and so carry the added blank; the last stops at the
  // closing brace and has none.
  EXPECT_EQ(c.comment->lines, (std::vector<std::string_view>{"{ one ", "  two ", " three }"}));
  // Code stands before the opening brace and y follows the closing one, so the comment neither
  // starts nor ends a line.
  EXPECT_FALSE(c.comment->startsLine);
  EXPECT_FALSE(c.comment->endsLine);
  // A token's line is where it ends, counted from zero: the brace closes on the third line.
  EXPECT_EQ(c.line, 2);
}

// With no closing brace the comment takes the rest of the text, both lines with their added blank.
// It still counts as ending its line, and the end token follows it instead of an abort.
TEST_F(EngineTest, CommentOpenAtEndOfFileKeepsItsLinesAndEnds) {
  const auto tokens = Scan("x { open\nstill open");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].comment->lines, (std::vector<std::string_view>{"{ open ", "still open "}));
  EXPECT_TRUE(tokens[1].comment->endsLine);
  EXPECT_EQ(tokens[2].kind, tk::EndFile);
}

TEST_F(EngineTest, UnterminatedLiteralIsMarked) {
  const auto tokens = Scan("s := 'abc\n");
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_TRUE(tokens[2].unterminated);
  // The same text with its closing quote shows that the mark comes from the missing quote and not
  // from the literal itself.
  EXPECT_FALSE(Scan("s := 'abc';")[2].unterminated);
}

TEST_F(EngineTest, CaretInsideATypeIsAlwaysThePointerSymbol) {
  // The depth is raised by hand, as the text holds no type declaration that would raise it. At
  // depth zero a caret can begin a literal, as ^M does after := in the table; here it must stay a
  // symbol with Char as a separate identifier.
  engine->formatter.typeDepth = 1;
  const auto tokens = Scan("^Char;");
  engine->formatter.typeDepth = 0;
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].kind, tk::Caret);
  EXPECT_EQ(tokens[1].kind, tk::Identifier);
}

TEST_F(EngineTest, BlankLinesBecomeTokensOnlyWithKeepBlank) {
  // The lines are blank, a;, blank, blank, b;. The two in the middle give tokens and the first
  // gives none, which makes the expected count 2.
  const std::string text = "\na;\n\n\nb;";
  Settings keep;
  keep.keepblank = true;
  int blanks = 0;
  // Ordinary tokens have no comment object, so the pointer is tested before isBlank is read.
  for (const Token& t : Scan(text, keep)) blanks += (t.comment && t.comment->isBlank) ? 1 : 0;
  EXPECT_EQ(blanks, 2) << "a blank first line never gives a token";
  // Blank-line tokens are of a comment kind, so finding no comment kind at all shows that none
  // were made.
  for (const Token& t : Scan(text)) EXPECT_FALSE(IsComment(t.kind));
}

// Whitespace other than blanks and TABs: a line of it is blank for keepblank; within a line a
// form feed is no token, and a NUL separates tokens like a blank.
TEST_F(EngineTest, OtherWhitespaceAndNuls) {
  Settings keep;
  keep.keepblank = true;
  int blanks = 0;
  std::vector<TokenKind> kinds;
  // The two middle lines hold a blank, a form feed and a TAB, and then a lone vertical tab. Both
  // count as blank, and neither may abort the scan, which the closing EndFile confirms.
  for (const Token& t : Scan("a;\n \f\t\r\n\v\nb;", keep)) {
    blanks += (t.comment && t.comment->isBlank) ? 1 : 0;
    kinds.push_back(t.kind);
  }
  EXPECT_EQ(blanks, 2) << "each line of whitespace is a blank line";
  EXPECT_EQ(kinds.back(), tk::EndFile);

  // The length is passed on without the array's closing NUL. Built from the bare pointer, the
  // string would stop at the first NUL and hold only "a".
  constexpr char kNuls[] = "a\0b \0\n\0\t\0\nc";
  const auto nul = Scan(std::string(kNuls, sizeof kNuls - 1), keep);
  ASSERT_EQ(nul.size(), 4u);
  EXPECT_EQ(nul[0].text, "a");
  EXPECT_EQ(nul[1].text, "b");
  // Only a NUL stands between a and b, so this shows that it sets the flag just as a blank would.
  EXPECT_TRUE(nul[1].spaced);
  EXPECT_EQ(nul[2].text, "c") << "a line of NULs and TABs is not blank text, yet holds no token";
  EXPECT_EQ(nul[3].kind, tk::EndFile);

  // Inside a line that also has text, the form feed is an unknown character. It is the third
  // character, and the report names the position after it, 4.
  const FormatResult r = FormatText(*engine, "x \f y", Settings{});
  EXPECT_EQ(r.kind, ErrorKind::Unknown_Token);
  EXPECT_EQ(r.report, "Abort at line 1. Unknown_Token -- before character position 4");
}

// Tokens record whether blanks or a line end stood before them.
TEST_F(EngineTest, SpacedMarksBlanksAndLineEnds) {
  // The tokens are a, :=, b, c, d, ;, e and the end of the file. Two blanks precede c and a line
  // end precedes d, which gives the two true values in the middle.
  const auto tokens = Scan("a:=b  c\n\n  d;e");
  std::vector<bool> spaced;
  for (const Token& t : tokens) spaced.push_back(t.spaced);
  EXPECT_EQ(spaced, (std::vector<bool>{false, false, false, true, true, false, false, true}))
      << "the end of the file comes after the blank that ends the last line";
}

// A line loaded as stored, as verbatim copying loads it, may end in a letter: the word stops at
// the line end.
TEST_F(EngineTest, WordAtTheEndOfAStoredLine) {
  LoadSourceText("x\nabc", lines);
  engine->pos.source = &lines;
  engine->scanner.StartScan();
  std::int32_t index = 1;
  // Lines reached by NextLine are normalised and end in a blank that stops a word. Fetching this
  // one directly leaves that blank out, so the scanner has to stop at the end of the line by
  // itself.
  engine->pos.FetchLine(index);
  engine->pos.lineIndex = index;
  engine->pos.column = 1;
  // This guards the set-up: with a blank after abc the test would pass without reaching the case
  // it is for.
  ASSERT_EQ(engine->pos.currentLine, "abc");
  engine->scanner.ScanToken();
  EXPECT_EQ(engine->scanner.LookaheadToken.kind, tk::Identifier);
  EXPECT_EQ(engine->scanner.LookaheadToken.text, "abc");
  // Columns count from one, so the letters fill 1 to 3 and the token ends at 4, one past the last
  // letter.
  EXPECT_EQ(engine->scanner.LookaheadToken.col, 4);
}

// The brace is the third character, so position 4 is reported. The report counts lines from one,
// while Token.line counts from zero.
TEST_F(EngineTest, UnknownCharacterAbortsWithTheColumnAfterIt) {
  const FormatResult r = FormatText(*engine, "x }", Settings{});
  EXPECT_EQ(r.kind, ErrorKind::Unknown_Token);
  EXPECT_EQ(r.report, "Abort at line 1. Unknown_Token -- before character position 4");
}

struct AssemblerCase {
  const char* name;
  const char* source;
  ErrorKind kind;
  const char* report;  // the abort report, when the run aborts
};

void PrintTo(const AssemblerCase& c, std::ostream* os) { *os << c.name; }

class AssemblerTextTable : public EngineTest, public ::testing::WithParamInterface<AssemblerCase> {};

// Characters that begin no Pascal token are assembler text inside an asm block, and only there.
TEST_P(AssemblerTextTable, AbortsOnlyOutsideAsmBlocks) {
  const FormatResult r = FormatText(*engine, GetParam().source, Settings{});
  EXPECT_EQ(r.kind, GetParam().kind) << r.report;
  // Rows that abort pin the whole report, line and position included. Rows that succeed have no
  // report to compare and only check that the block reached the output.
  if (GetParam().kind != ErrorKind::No) {
    EXPECT_EQ(r.report, GetParam().report);
  } else {
    EXPECT_NE(r.output.find("asm"), std::string::npos) << r.output;
  }
}

// Inside double quotes neither end nor a brace has its Pascal meaning, and an unclosed quote stops
// at the line end, so the end on the next line still closes the block. The last two rows show that
// the tolerance stops with the block's own end: in asm nop end"x" the quote is character 12,
// reported as 13.
const AssemblerCase kAssemblerCases[] = {
    {"ampersand_in_asm", "begin\nasm mov bx, &x end;\nend.", ErrorKind::No, ""},
    {"double_quotes_in_asm", "begin\nasm mov ax, \"ab\" end;\nend.", ErrorKind::No, ""},
    {"end_inside_double_quotes", "begin\nasm db \"end\" end;\nend.", ErrorKind::No, ""},
    {"brace_inside_double_quotes", "begin\nasm db \"{\" end;\nend.", ErrorKind::No, ""},
    {"unclosed_double_quote_runs_to_the_line_end", "begin\nasm db \"ab\nend;\nend.", ErrorKind::No, ""},
    {"ampersand_outside_asm", "begin\nx := &y;\nend.", ErrorKind::Unknown_Token,
     "Abort at line 2. Unknown_Token -- before character position 7"},
    {"double_quote_right_after_the_end", "begin\nasm nop end\"x\";\nend.", ErrorKind::Unknown_Token,
     "Abort at line 2. Unknown_Token -- before character position 13"},
    {"ampersand_in_the_next_statement", "begin\nasm nop end;\n&x;\nend.", ErrorKind::Unknown_Token,
     "Abort at line 3. Unknown_Token -- before character position 2"},
};
INSTANTIATE_TEST_SUITE_P(Table, AssemblerTextTable, ::testing::ValuesIn(kAssemblerCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, EveryByteReachesTheEndOrOneAbort) {
  // Control characters, high bytes, a lone brace, unterminated strings and comments.
  const std::vector<std::string> inputs = {std::string("a\x01b"), "\xC3\xA9", "}", "'abc", "{ open", "(* open",
                                           "", "\x1A", std::string(1, '\0'), "#", "^", "$", "//"};
  for (const std::string& in : inputs) {
    const auto tokens = Scan(in);
    const bool aborted = engine->abort.IsAborted();
    // An abort may leave the list without an end token, even empty, so emptiness is tested before
    // back() is called. Without an abort the last token must be EndFile, for the empty input too.
    EXPECT_TRUE(aborted || (!tokens.empty() && tokens.back().kind == tk::EndFile)) << "input " << in;
  }
}

TEST_F(EngineTest, PeekKindLooksPastCommentsAndChangesNothing) {
  LoadSourceText("a { c } (x) b", lines);
  engine->pos.source = &lines;
  // A depth other than zero shows both ways of going wrong: counting the peeked parenthesis would
  // give 4, and clearing the depth would give 0.
  engine->pos.parenDepth = 3;
  engine->scanner.StartScan();
  engine->scanner.Advance();  // a current, { c } lookahead
  const std::int32_t line = engine->pos.lineIndex;
  const std::int32_t column = engine->pos.column;
  EXPECT_EQ(engine->scanner.PeekKind(), tk::LParen);
  EXPECT_EQ(engine->pos.lineIndex, line);
  EXPECT_EQ(engine->pos.column, column);
  EXPECT_EQ(engine->pos.parenDepth, 3) << "PeekKind leaves the parenthesis depth alone";
  // The peek has read past the comment, yet the lookahead token must still own its comment object
  // and lines, because the next Advance will make it current.
  EXPECT_EQ(engine->scanner.LookaheadToken.kind, tk::BComment);
  ASSERT_TRUE(engine->scanner.LookaheadToken.comment);
  EXPECT_EQ(engine->scanner.LookaheadToken.comment->lines.front(), "{ c }");
}

TEST_F(EngineTest, PeekKindGivesLineEndAfterACommentThatEndsItsLine) {
  LoadSourceText("a {c}\n(", lines);
  engine->pos.source = &lines;
  engine->scanner.StartScan();
  engine->scanner.Advance();
  // The comment is the last thing on its line, so the plain call stops there and gives NewLine.
  // With true it goes on to the next line and finds the parenthesis, which also shows that the
  // first call moved nothing.
  EXPECT_EQ(engine->scanner.PeekKind(), tk::NewLine);
  EXPECT_EQ(engine->scanner.PeekKind(true), tk::LParen);
}

TEST_F(EngineTest, LineAndColumnAreTheEndOfTheToken) {
  const auto tokens = Scan("  begin\n  x := 10;");
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].line, 0);
  // Two blanks and five letters fill columns 1 to 7, so begin ends at 8. On the next line x is in
  // column 3 and := in 5 and 6, which gives 4 and 7.
  EXPECT_EQ(tokens[0].col, 8);
  EXPECT_EQ(tokens[1].line, 1);
  EXPECT_EQ(tokens[1].col, 4);
  EXPECT_EQ(tokens[2].col, 7);
}

}  // namespace
}  // namespace pastel::test
