// The abort state: kind names, the report text, where the report goes, CheckIO.
#include "services/abort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "services/interaction.h"
#include "support/scripted_form.h"

namespace pastel {
namespace {

TEST(ErrorKindName, NamesEveryKindAsReported) {
  const struct {
    ErrorKind kind;
    const char* name;
  } rows[] = {
      {ErrorKind::No, "No"},
      {ErrorKind::Silent, "Silent"},
      {ErrorKind::File_Err, "File_Err"},
      {ErrorKind::Nest_Error, "Nest_Error"},
      {ErrorKind::EOFError, "EOFError"},
      {ErrorKind::Unexpected_Token, "Unexpected_Token"},
      {ErrorKind::Unknown_Token, "Unknown_Token"},
      {ErrorKind::Memory, "Memory"},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(ErrorKindName(row.kind), row.name) << static_cast<int>(row.kind);
  }
  // The kinds count from zero, so the last of the eight is 7; a kind inserted before Memory breaks
  // this.
  EXPECT_EQ(static_cast<int>(ErrorKind::Memory), 7);
}

struct ReportCase {
  const char* name;
  ErrorKind kind;
  const char* text;
  std::optional<std::int32_t> lineIndex;  // none: no scanner attached
  const char* expected;
};

TEST(AbortReport, BuildsTheLineFromLineKindAndText) {
  const ReportCase rows[] = {
      {"no scanner", ErrorKind::File_Err, "Open /x/y -- IOResult = 2", std::nullopt,
       "Abort at line 0. File_Err -- Open /x/y -- IOResult = 2"},
      {"before the first line", ErrorKind::Nest_Error, "Stack overflow", -1,
       "Abort at line 0. Nest_Error -- Stack overflow"},
      {"first line", ErrorKind::Unknown_Token, "before character position 7", 0,
       "Abort at line 1. Unknown_Token -- before character position 7"},
      {"index 11 is line 12", ErrorKind::Unexpected_Token, "if -- In declare", 11,
       "Abort at line 12. Unexpected_Token -- if -- In declare"},
      {"beyond 32767 lines", ErrorKind::EOFError, "Error in expression", 40000,
       "Abort at line 40001. EOFError -- Error in expression"},
      {"memory", ErrorKind::Memory, "16380 max words in dictionary", 3,
       "Abort at line 4. Memory -- 16380 max words in dictionary"},
      {"empty text", ErrorKind::Memory, "", 3, "Abort at line 4. Memory -- "},
  };
  for (const ReportCase& row : rows) {
    AbortState abort;
    std::int32_t index = row.lineIndex.value_or(0);
    if (row.lineIndex) abort.lineIndex = &index;
    EXPECT_EQ(abort.Report(row.kind, row.text), row.expected) << row.name;
  }
}

TEST(Abort, BatchModeWritesOneLogLineAndNothingToTheConsole) {
  std::ostringstream log;
  std::ostringstream console;
  Interaction interaction;
  // With interactive off the report goes to batchLog. The console is attached only to show that
  // nothing reaches it.
  interaction.interactive = false;
  interaction.console = &console;
  AbortState abort;
  abort.interaction = &interaction;
  abort.batchLog = &log;
  std::int32_t index = 4;
  abort.lineIndex = &index;

  abort.Abort(ErrorKind::Nest_Error, "Stack underflow");

  EXPECT_EQ(log.str(), "Abort at line 5. Nest_Error -- Stack underflow\n");
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(abort.Aborted(), ErrorKind::Nest_Error);
  EXPECT_TRUE(abort.IsAborted());
}

TEST(Abort, InteractiveModeShowsOneErrorBoxAndLogsNothing) {
  std::ostringstream log;
  Interaction interaction;
  test::ScriptedForm form;
  // Installing the form makes it receive the message boxes, which it keeps in messages for the
  // checks below.
  form.Install(interaction);
  AbortState abort;
  abort.interaction = &interaction;
  abort.batchLog = &log;

  abort.Abort(ErrorKind::File_Err, "Cannot open input file");

  // An assertion that ends the test, because the next lines index messages[0].
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0].text, "Abort at line 0. File_Err -- Cannot open input file");
  EXPECT_EQ(form.messages[0].options, 0x0401);
  EXPECT_EQ(log.str(), "");
}

TEST(Abort, SilentAndNoRecordTheKindWithoutAReport) {
  for (const ErrorKind kind : {ErrorKind::Silent, ErrorKind::No}) {
    std::ostringstream log;
    std::ostringstream console;
    Interaction interaction;
    test::ScriptedForm form;
    form.Install(interaction);
    interaction.console = &console;
    AbortState abort;
    abort.interaction = &interaction;
    abort.batchLog = &log;
    // Starts from another kind, so the checks show that Abort really overwrites it. Passing No
    // therefore clears an earlier abort, and passing Silent leaves IsAborted true without any
    // text.
    abort.abortKind = ErrorKind::Memory;

    abort.Abort(kind, "ignored");

    EXPECT_EQ(abort.Aborted(), kind) << ErrorKindName(kind);
    EXPECT_EQ(abort.IsAborted(), kind == ErrorKind::Silent);
    EXPECT_TRUE(form.messages.empty());
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(console.str(), "");
  }
}

// The first abort does not block later ones: the last kind wins, and both reports stay in the log
// in the order of the calls.
TEST(Abort, ALaterAbortReplacesTheKindAndReportsAgain) {
  std::ostringstream log;
  AbortState abort;
  abort.batchLog = &log;
  abort.Abort(ErrorKind::Nest_Error, "Stack overflow");
  abort.Abort(ErrorKind::Memory, "dictionary");
  EXPECT_EQ(abort.Aborted(), ErrorKind::Memory);
  EXPECT_EQ(log.str(),
            "Abort at line 0. Nest_Error -- Stack overflow\n"
            "Abort at line 0. Memory -- dictionary\n");
}

// Both the log and the interaction are optional. With neither attached the report has nowhere to
// go, but callers can still read the kind.
TEST(Abort, WithoutLogOrInterfaceTheKindIsStillRecorded) {
  AbortState abort;
  abort.Abort(ErrorKind::Unknown_Token, "before character position 1");
  EXPECT_EQ(abort.Aborted(), ErrorKind::Unknown_Token);
}

TEST(CheckIO, SuccessLeavesTheStateAlone) {
  std::ostringstream log;
  AbortState abort;
  abort.batchLog = &log;
  // CheckIO returns true for a failure, so callers leave on true. Code 0 means success: it neither
  // writes a report nor touches the recorded kind.
  EXPECT_FALSE(abort.CheckIO("Open /x/y", 0));
  EXPECT_EQ(abort.Aborted(), ErrorKind::No);
  EXPECT_EQ(log.str(), "");
}

// The text is the context, " -- IOResult = " and the code in decimal, placed after the usual line
// and kind. A path with a blank in it is not quoted.
TEST(CheckIO, AFailureAbortsWithFileErrAndTheCode) {
  const struct {
    const char* context;
    int code;
    const char* expected;
  } rows[] = {
      {"Open /x/y", 2, "Abort at line 0. File_Err -- Open /x/y -- IOResult = 2\n"},
      {"Writeln", 28, "Abort at line 0. File_Err -- Writeln -- IOResult = 28\n"},
      {"Read /a b/c.pas", 21, "Abort at line 0. File_Err -- Read /a b/c.pas -- IOResult = 21\n"},
  };
  for (const auto& row : rows) {
    std::ostringstream log;
    AbortState abort;
    abort.batchLog = &log;
    EXPECT_TRUE(abort.CheckIO(row.context, row.code)) << row.context;
    EXPECT_EQ(abort.Aborted(), ErrorKind::File_Err);
    EXPECT_EQ(log.str(), row.expected);
  }
}

}  // namespace
}  // namespace pastel
