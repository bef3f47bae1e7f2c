// Inputs and preference records that once hung the formatter, crashed it, or changed the text:
// each must end, and whatever is written must read back as the same tokens.
#include <gtest/gtest.h>
#include <pthread.h>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// The main check is that FormatText comes back at all: the bad byte stands where an argument's
// value after the colon is expected, with the bracket still open.
TEST_F(EngineTest, AbortInsideBracketsAfterAColonEnds) {
  // The colon inside brackets makes the simple item go on; an abort there must stop it.
  const FormatResult r = FormatText(*engine, "begin f(a: \x80); end.", Settings{});
  EXPECT_EQ(r.kind, ErrorKind::Unknown_Token);
}

// Five thousand nested array denoters must end in an ordinary abort, with Nest_Error and a report
// that speaks of the stack, and not in a crash of the process.
TEST_F(EngineTest, DeeplyNestedTypesAbortInsteadOfOverflowingTheStack) {
  std::string text = "type T = ";
  for (int i = 0; i < 5000; ++i) text += "array [1..2] of ";
  text += "Byte;";
  const FormatResult r = FormatText(*engine, text, Settings{});
  EXPECT_EQ(r.kind, ErrorKind::Nest_Error);
  EXPECT_NE(r.report.find("Stack overflow"), std::string::npos);
}

// A program whose statement part is one if statement with the given number of else-if arms.
std::string ElseIfChain(int arms) {
  std::string text = "program P;\nbegin\n  if X = 0 then Y := 0\n";
  for (int i = 1; i <= arms; ++i) text += "  else if X = " + std::to_string(i) + " then Y := 1\n";
  return text + "  else Y := 2;\nend.\n";
}

TEST_F(EngineTest, ElseIfChainsFormatUpToTheirBoundAndAbortBeyondIt) {
  const FormatResult longest = FormatText(*engine, ElseIfChain(Formatter::kMaxElseIfArms), Settings{});
  EXPECT_EQ(longest.kind, ErrorKind::No) << longest.report;
  const FormatResult beyond = FormatText(*engine, ElseIfChain(Formatter::kMaxElseIfArms + 1), Settings{});
  EXPECT_EQ(beyond.kind, ErrorKind::Nest_Error);
  EXPECT_NE(beyond.report.find("Stack overflow"), std::string::npos) << beyond.report;
}

TEST_F(EngineTest, TheLongestElseIfChainFormatsOnASmallThreadStack) {
  // The arms are taken by a loop: a chain needs no more of the machine stack than one if
  // statement, so the longest one formats on a thread with far less stack than the usual one.
  struct Job {
    Engine* engine;
    std::string text;
    ErrorKind kind = ErrorKind::Silent;
  } job{engine.get(), ElseIfChain(Formatter::kMaxElseIfArms)};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{512} * 1024), 0);
  pthread_t thread;
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->kind = FormatText(*j->engine, j->text, Settings{}).kind;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.kind, ErrorKind::No);
}

// The bad byte comes after the second "set", while the outer set type still waits for its element
// type, so both levels have to give up on the abort.
TEST_F(EngineTest, AbortedTypeDenoterDoesNotRecurse) {
  const FormatResult r = FormatText(*engine, "type T = set of set \x80 of", Settings{});
  EXPECT_EQ(r.kind, ErrorKind::Unknown_Token);
}

TEST_F(EngineTest, ACommentAfterAnAsmEndDoesNotMakeAMarkedRegionBeRead) {
  // Whether an else follows the comment is looked for no further than the region's marker.
  const std::string region = "{+e}\n{ x } ! not Pascal \"\n{-e}\n";
  const FormatResult r = FormatText(*engine, "begin\n  asm nop end {c}\n" + region + "end.\n", Settings{});
  ASSERT_EQ(r.kind, ErrorKind::No) << r.report;
  EXPECT_NE(r.output.find(region), std::string::npos) << r.output;
}

// mustContain is a piece of the expected output, searched for anywhere in it, so a row does not
// depend on how the rest is laid out.
struct JoinCase {
  const char* name;
  const char* source;
  const char* mustContain;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }


class NoJoinTable : public EngineTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(NoJoinTable, TokensStayApart) {
  Settings s;
  s.breakline = false;
  // With these optional blanks switched off, a blank between two tokens has to come from the rule
  // that keeps them apart.
  s.sparith = s.spcompare = s.sprange = s.spaftercolon = false;
  const std::string out = Format(GetParam().source, s);
  EXPECT_NE(out.find(GetParam().mustContain), std::string::npos) << out;
}

// Joined, most of these pairs would read back as something else: 'a' 'b' as one literal with a
// doubled quote, #1 2 as #12, ( * as the start of a comment. The last row goes the other way:
// (.3.) has no blanks in the source and must not gain one.
const JoinCase kJoinCases[] = {
    {"two_literals", "begin s := 'a' 'b' end.", "'a' 'b'"},
    {"literal_and_control_element", "begin s := 'a' #9 end.", "'a' #9"},
    {"literal_and_caret_element", "begin s := 'a' ^M end.", "'a' ^M"},
    {"control_element_and_number", "begin s := #1 2 end.", "#1 2"},
    {"paren_and_star", "begin x := ( * 2) end.", "( *"},
    {"slashes", "begin x := a / / b end.", "/ /"},
    {"less_and_greater", "begin x := a < > b end.", "< >"},
    {"colon_and_equals", "begin f(x : = b) end.", ": ="},
    {"dots", "begin x := a . . b end.", ". ."},
    {"words", "library Foo; begin end.", "library Foo"},
    {"adjacent_in_the_source_stay_adjacent", "begin a(.3.) := 1 end.", "(.3.)"},
};
INSTANTIATE_TEST_SUITE_P(Table, NoJoinTable, ::testing::ValuesIn(kJoinCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, NulBytesInLiteralsAndCommentsAreKept) {
  Settings s;
  s.breakline = false;
  // The explicit length is needed because a string built from a plain character pointer stops at
  // the first NUL; the two searched pieces below give theirs for the same reason.
  const std::string source("begin s := 'a\0b'; { c\0d } end.", 31);
  const std::string out = Format(source, s);
  EXPECT_NE(out.find(std::string("'a\0b'", 5)), std::string::npos);
  EXPECT_NE(out.find(std::string("{ c\0d }", 7)), std::string::npos);
}

TEST_F(EngineTest, BreakLinesAlwaysReadBackAsBreakLines) {
  Settings narrow;
  narrow.rightm = 3;
  narrow.Minll = 1;
  const std::string out = Format("begin end.", narrow);
  // The five characters are wider than the right margin of 3: one filler character has to remain,
  // since (**) is not recognised as a break line.
  EXPECT_EQ(out.substr(0, out.find('\n')), "(*-*)");

  Settings control;
  control.filler = '\n';
  EXPECT_EQ(Format("begin end.", control), "begin\nend.\n") << "no break line made of line ends";
}

}  // namespace
}  // namespace pastel::test

namespace pastel::test {
namespace {

TEST_F(EngineTest, CommentShapedLikeABreakLineNeverStandsAlone) {
  // Alone on an output line it would be dropped as a break line by the next run.
  Settings s;
  s.breakline = false;
  // The comment first stands before a statement on its own line, then ends the line of begin. In
  // both cases it must move directly in front of y := 2.
  for (const char* source : {"begin\n  x := 1;\n  (*---*) y := 2;\nend.", "begin (*---*)\n  y := 2;\nend."}) {
    const std::string out = Format(source, s);
    EXPECT_NE(out.find("(*---*)y := 2;"), std::string::npos) << out;
    EXPECT_EQ(Format(out, s), out) << "the second run keeps the comment";
  }
}

TEST_F(EngineTest, RegionThatLeavesACommentOpenIsCopiedUntilItCloses) {
  Settings s;
  s.breakline = false;
  // The {-e} falls inside the open comment and so does not end the copying. x:=1; therefore keeps
  // its spelling, and formatting resumes after the *), where y:=2 gains its blanks and
  // indentation.
  const std::string out = Format("begin\n{+e}\n(* open\n{-e}\nx:=1; *)\ny:=2\nend.", s);
  EXPECT_EQ(out, "begin\n{+e}\n(* open\n{-e}\nx:=1; *)\n  y := 2\nend.\n");
}

}  // namespace
}  // namespace pastel::test
