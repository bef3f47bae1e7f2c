// Token emission through whole small runs: spacing from the layout sets, line ends, comments,
// padding, fused words, and the at-most-once rule.
#include <gtest/gtest.h>

#include <functional>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// Runs small sources through the engine and compares the complete output, line ends included. Each
// table row gives a source, an optional change to the settings and the expected text, and
// EmissionTable formats it with a fresh engine. Two further tests step outside the table: one
// drives scanner, writer and emitter by hand to look at the line buffer, the other makes several
// runs on one engine to show what it keeps between them.
struct EmitCase {
  // Also becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  // Null leaves the settings as the test body sets them up.
  std::function<void(Settings&)> prefs;
  const char* source;
  const char* expected;
};

// GoogleTest finds this by argument lookup and prints the row's name in failure reports instead of
// the raw bytes of the struct.
void PrintTo(const EmitCase& c, std::ostream* os) { *os << c.name; }



class EmissionTable : public EngineTest, public ::testing::WithParamInterface<EmitCase> {};

TEST_P(EmissionTable, Output) {
  const EmitCase& c = GetParam();
  Settings s;
  s.breakline = false;
  // Calling an empty std::function throws, so rows with nullptr have to be skipped here. The
  // change comes after breakline is set, so a row could turn it on again.
  if (c.prefs) c.prefs(s);
  EXPECT_EQ(Format(c.source, s), c.expected);
}

// Some rows turn on small details. A closing quote already separates words, so 'LIB'index gets no
// blank. An open literal ends with its source line, which pushes the semicolon after it onto a
// line of its own. In 0..Emax the E belongs to the name and is not read as an exponent. The wide
// comment gets its blank line, a single space, only after its last line.
const EmitCase kEmitCases[] = {
    {"arithmetic_and_assignment", nullptr, "begin a:=b+1 end.", "begin\n  a := b + 1\nend.\n"},
    {"comparison_and_then", nullptr, "begin if x>0 then y:=1 end.",
     "begin\n  if x > 0\n    then\n      y := 1\nend.\n"},
    {"no_space_around_brackets_dots_carets", nullptr, "begin f(x);a[i].b:=c^.d end.",
     "begin\n  f(x);\n  a[i].b := c^.d\nend.\n"},
    {"every_preference_off_keeps_only_the_base",
     [](Settings& s) {
       // With these flags off, the blanks left inside a statement are those that keep words apart:
       // a:=b+1 closes up, but x div y cannot.
       s.sparith = s.spcompare = s.sprange = s.spbeforeassign = s.spafterassign = false;
       s.spaftercolon = s.spaftersemi = s.spaftercomma = false;
     },
     "begin a:=b+1; c:=x div y; f(a,b) end.", "begin\n  a:=b+1;\n  c:=x div y;\n  f(a,b)\nend.\n"},
    {"parameter_list_on_one_line", nullptr, "procedure P(a:Integer;b:Char);begin end;begin end.",
     "procedure P(a: Integer; b: Char);\n  begin\n  end;\n\nbegin\nend.\n"},
    {"comment_after_code_stays", nullptr, "begin x := 1; { note }\ny := 2 end.",
     "begin\n  x := 1; { note }\n  y := 2\nend.\n"},
    {"multi_line_comment_keeps_inner_indentation", nullptr, "begin\n        { one\n          two }\nx end.",
     "begin\n{ one\n          two }\n  x\nend.\n"},
    {"padding_aligns_method_names", [](Settings& s) { s.padfunc = true; },
     "type T = object constructor Init; destructor Done; procedure Run; function F: Integer; end;",
     "type\n  T = object\n    constructor Init;\n    destructor  Done;\n    procedure   Run;\n    function    F: Integer;\n  end;\n\n"},
    {"no_padding_outside_declarations", [](Settings& s) { s.padfunc = true; }, "procedure Run; begin end; begin end.",
     "procedure Run;\n  begin\n  end;\n\nbegin\nend.\n"},
    {"words_never_fuse", nullptr, "procedure P; external 'LIB' index 5;",
     "procedure P; external 'LIB'index 5;\n"},
    {"identifiers_never_fuse", nullptr, "library Foo; begin end.", "library Foo;\nbegin\nend.\n"},
    {"unterminated_literal_ends_its_line", nullptr, "begin s := 'abc\n; x := 1 end.",
     "begin\n  s := 'abc\n  ;\n  x := 1\nend.\n"},
    {"directive_cased_as_identifier", [](Settings& s) { s.reservedirectives = false; s.identcase = Upper; },
     "procedure P; far; forward;", "procedure P; FAR; FORWARD;\n"},
    {"directive_cased_as_reserved_word", [](Settings& s) { s.reservedcase = Upper; },
     "procedure P; far; forward;", "PROCEDURE P; FAR; FORWARD;\n"},
    {"range_with_a_name_starting_with_e", nullptr, "var a: array[0..Emax] of Byte;",
     "var\n  a: array [0..Emax] of Byte;\n\n"},
    {"no_blank_line_inside_a_wide_comment", [](Settings& s) { s.blankafterwrap = true; s.rightm = 40; },
     "begin\n{ a comment line that is much wider than forty columns\n  second line that is also far too wide for it }\nx end.",
     "begin\n{ a comment line that is much wider than forty columns\n  second line that is also far too wide for it }\n \n  x\nend.\n"},
    {"bare_inline_modifier_keeps_the_body_formatted", nullptr,
     "function F: Integer; inline;\nbegin F:=1 end;\nbegin end.",
     "function F: Integer; inline;\n  begin\n    F := 1\n  end;\n\nbegin\nend.\n"},
    {"crlf_source_gives_crlf_output", nullptr, "begin\r\nx\r\nend.\r\n", "begin\r\n  x\r\nend.\r\n"},
};
// Names the tests after their rows, where the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(Table, EmissionTable, ::testing::ValuesIn(kEmitCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, EmitTokenWritesATokenOnce) {
  LoadSourceText("x y", lines);
  // The scanner reads through this pointer, so it is set before StartScan.
  engine->pos.source = &lines;
  engine->scanner.StartScan();
  engine->scanner.Advance();
  engine->writer.ClearLine();
  engine->emitter.EmitToken();
  // Without the once-only rule this second call would put another x into the buffer.
  engine->emitter.EmitToken();
  EXPECT_EQ(engine->writer.lineBuffer, "x ");
}

TEST_F(EngineTest, ReservedWordSpellingsCarryOverBetweenRuns) {
  Settings upper;
  upper.breakline = false;
  upper.reservedcase = Upper;
  // Copied from upper so that breakline stays off; only the case mode differs.
  Settings asIs = upper;
  asIs.reservedcase = AsIs;
  Settings lower = upper;
  lower.reservedcase = Lower;
  EXPECT_EQ(Format("begin end.", upper), "BEGIN\nEND.\n");
  // The source is in lower case, so the capitals can only come from the run before. This makes the
  // order of the three runs part of the test.
  EXPECT_EQ(Format("begin end.", asIs), "BEGIN\nEND.\n") << "as is keeps the previous run's spelling";
  EXPECT_EQ(Format("BEGIN END.", lower), "begin\nend.\n");
}

}  // namespace
}  // namespace pastel::test
