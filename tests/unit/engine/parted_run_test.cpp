// Formatting one source in parts on several threads: the output, abort and report are those of
// one engine, and the parts are really used where the states at the cuts agree.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// A unit with count routines of the shapes real code has between and around its headings:
// comments and blank lines before them, nested routines, methods with directives, sections
// between routines, an assembler body, a break line, and a heading-shaped line inside a comment
// (a cut there must not be taken).
std::string ManyRoutines(int count, int brokenRoutine = -1) {
  std::string text =
      "unit Parts;\n"
      "interface\n"
      "type\n"
      "  PShape = ^TShape;\n"
      "  TShape = object\n"
      "    constructor Init(X, Y: Integer);\n"
      "    procedure Draw; virtual;\n"
      "    destructor Done; virtual;\n"
      "  end;\n"
      "procedure Run(Count: Integer);\n"
      "function Twice(N: Integer): Integer;\n"
      "implementation\n"
      "const Limit = 10;\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        text += "\n{ Routine " + n + ": a comment before it }\n";
        text += "procedure P" + n + "(A, B: Integer; var C: LongInt);\n"
                "var I: Integer;\n"
                "begin\n"
                "  for I := A to B do if I mod 2 = 0 then C := C + I * " + n + " else C := C - 1;\n"
                "end;\n";
        break;
      case 1:
        text += "\n\nfunction F" + n + "(X: Real): Real;\n"
                "  procedure Inner;\n"
                "  begin\n"
                "    X := X / 2;\n"
                "  end;\n"
                "begin\n"
                "  Inner; F" + n + " := X + " + n + ";\n"
                "end;\n";
        break;
      case 2:
        text += "constructor TShape.Init(X, Y: Integer);\n"
                "begin\n"
                "  (* a comment that says\n"
                "procedure Fake" + n + ";\n"
                "     and is no heading *)\n"
                "  case X of 1: Y := 2; 2, 3: Y := 4; else Y := 0 end;\n"
                "end;\n";
        break;
      case 3:
        text += "(*------------------------------------------------*)\n"
                "destructor TShape.Done;\n"
                "begin\n"
                "  while Limit > 0 do begin repeat Draw until True; end;\n"
                "end;\n"
                "var Counter" + n + ": Integer;\n";
        break;
      case 4:
        text += "procedure TShape.Draw; assembler;\n"
                "asm\n"
                "  mov ax, 1\n"
                "  @End: ret\n"
                "end;\n";
        break;
      default:
        text += "function Twice(N: Integer): Integer;\n"
                "begin\n"
                "  with TShape do Twice := N * 2; { trailing comment }\n"
                "end;\n"
                "type TRow" + n + " = record A: array [1..Limit] of Byte; case B: Boolean of True: (C: Char); end;\n";
        break;
    }
    if (i == brokenRoutine) text += "procedure Broken;\nbegin\n  X := \x80;\nend;\n";
  }
  text += "\nprocedure Run(Count: Integer);\nbegin\n  writeln('done ', Count : 4, #13#10);\nend;\n\nend.\n";
  return text;
}

FormatResult InParts(const ProgramFiles& files, const std::string& text, const Settings& settings) {
  Engine engine(files);
  PartedRunOptions options;
  options.parts = 8;
  options.minPartBytes = 1;
  return FormatText(engine, text, settings, options);
}

struct PreferenceRow {
  const char* name;
  void (*apply)(Settings&);
};

void PrintTo(const PreferenceRow& row, std::ostream* os) { *os << row.name; }

const PreferenceRow kPreferenceRows[] = {
    {"defaults", [](Settings&) {}},
    {"narrow_margins",
     [](Settings& s) {
       s.rightm = 60;
       s.Minll = 20;
     }},
    {"kept_blank_lines_and_upper_case",
     [](Settings& s) {
       s.keepblank = true;
       s.identcase = Upper;
       s.reservedcase = Upper;
     }},
    {"capitalised_identifiers_padded_headings",
     [](Settings& s) {
       s.identcase = Cap;
       s.padfunc = true;
     }},
};

class PartedRunTable : public EngineTest, public ::testing::WithParamInterface<PreferenceRow> {};

TEST_P(PartedRunTable, GivesTheTextOfOneEngine) {
  Settings settings;
  GetParam().apply(settings);
  const std::string text = ManyRoutines(60);
  const FormatResult whole = FormatText(*engine, text, settings);
  const FormatResult parted = InParts(files, text, settings);
  ASSERT_EQ(whole.kind, ErrorKind::No) << whole.report;
  EXPECT_EQ(parted.kind, whole.kind);
  EXPECT_TRUE(parted.output == whole.output) << "the text differs";
  EXPECT_GT(parted.parts, 1) << "no part was handed over to";
}

INSTANTIATE_TEST_SUITE_P(Preferences, PartedRunTable, ::testing::ValuesIn(kPreferenceRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Replaces every from in text by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What stands outside the lines of the source: a byte-order mark before them, old CR line ends
// inside them, break-shaped lines inside comments (kept) and bytes after a Ctrl-Z (written after
// the text). The parts give the text of one engine all the same.
TEST_F(EngineTest, PartedRunKeepsWhatStandsAroundTheLines) {
  std::string text = ReplaceAll(ManyRoutines(60), "{ Routine ", "{ a table\n(*------*)\n  Routine ");
  text = ReplaceAll(text, "begin\n", "begin\r");
  const std::string afterEnd = "\x1A old copy\r\n  begin end.\n";
  text = std::string(kByteOrderMark) + text + afterEnd;
  const FormatResult whole = FormatText(*engine, text, Settings{});
  const FormatResult parted = InParts(files, text, Settings{});
  ASSERT_EQ(whole.kind, ErrorKind::No) << whole.report;
  EXPECT_EQ(parted.kind, whole.kind);
  EXPECT_TRUE(parted.output == whole.output) << "the text differs";
  EXPECT_GT(parted.parts, 1) << "no part was handed over to";
  EXPECT_TRUE(whole.output.starts_with(kByteOrderMark));
  EXPECT_TRUE(whole.output.ends_with(afterEnd));
  EXPECT_NE(whole.output.find("\n(*------*)\n  Routine "), std::string::npos) << "a line inside a comment was lost";
}

TEST_F(EngineTest, PartedRunReportsAnAbortInALaterPartAsOneEngineDoes) {
  const std::string text = ManyRoutines(60, 45);
  const FormatResult whole = FormatText(*engine, text, Settings{});
  const FormatResult parted = InParts(files, text, Settings{});
  ASSERT_EQ(whole.kind, ErrorKind::Unknown_Token);
  EXPECT_EQ(parted.kind, whole.kind);
  EXPECT_EQ(parted.report, whole.report);
  EXPECT_TRUE(parted.output == whole.output) << "the text up to the abort differs";
  EXPECT_GT(parted.parts, 1) << "the abort was not met in a later part";
}

// Each part is reported once its text is final, on its own thread: the reports of the parts
// that make the output give that output, piece by piece, and the source's lines one stretch
// after another, so that a caller may check each part as it is done; and the output's texts are
// handed over in order as soon as they are known, so that a caller may write them meanwhile.
TEST_F(EngineTest, FinishedPartsTileTheSourceAndTheOutput) {
  const std::string text = ManyRoutines(60);
  std::mutex mutex;
  std::map<std::size_t, FinishedPart> reported;
  std::map<std::size_t, std::string> texts;
  std::size_t reports = 0;
  Engine parted(files);
  PartedRunOptions options;
  options.parts = 8;
  options.minPartBytes = 1;
  std::string joinedInOrder;
  options.partJoined = [&](std::string_view piece) {
    const std::lock_guard lock(mutex);
    joinedInOrder += piece;
  };
  options.partFinished = [&](const FinishedPart& part) {
    const std::lock_guard lock(mutex);
    ++reports;
    reported[part.index] = part;
    texts[part.index] = std::string(part.text);
  };
  const FormatResult result = FormatText(parted, text, Settings{}, options);
  ASSERT_EQ(result.kind, ErrorKind::No) << result.report;
  ASSERT_GT(result.parts, 1) << "no part was handed over to";
  ASSERT_EQ(result.joinedParts.size(), static_cast<std::size_t>(result.parts));
  EXPECT_EQ(reports, reported.size()) << "a part was reported twice";

  std::string joined;
  std::int32_t nextLine = -1;
  for (const std::size_t index : result.joinedParts) {
    ASSERT_EQ(reported.count(index), 1u) << "part " << index << " was not reported";
    const FinishedPart& part = reported[index];
    EXPECT_EQ(part.fromLine, nextLine) << "part " << index;
    nextLine = part.toLine;
    joined += texts[index];
  }
  EXPECT_EQ(nextLine, -1) << "the last part does not reach the end";
  EXPECT_TRUE(joined == result.output) << "the parts' texts are not the output";
  EXPECT_TRUE(joinedInOrder == result.output) << "the texts handed over in order are not the output";
  EXPECT_TRUE(result.output == FormatText(*engine, text, Settings{}).output);
}

TEST(RoutineLines, AreHeadingsAtColumnOneAfterImplementation) {
  SourceLines s;
  LoadSourceText(
      "unit U;\n"                // 0
      "interface\n"              // 1
      "procedure A;\n"           // 2: before implementation
      "implementation\n"         // 3
      "PROCEDURE B;\n"           // 4
      "  procedure Nested;\n"    // 5: not at column 1
      "functionx := 1;\n"        // 6: a longer word
      "Function C: Integer;\n"   // 7
      "constructor T.Init;\n"    // 8
      "destructor T.Done;\n",    // 9
      s);
  EXPECT_EQ(RoutineLines(s), (std::vector<std::int32_t>{4, 7, 8, 9}));
}

}  // namespace
}  // namespace pastel::test
