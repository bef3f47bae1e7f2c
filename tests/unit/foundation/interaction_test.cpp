// The interaction services: batch behaviour, and dispatch to an installed form.
#include "services/interaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/scripted_form.h"

namespace pastel {
namespace {

// Batch-mode setup: output is captured in console, which interaction reaches through a raw
// pointer. Keep an instance where it was built, since a moved one would still point at the old
// stream. Declaring console before interaction makes it the last of the two to be destroyed.
struct BatchInteraction {
  BatchInteraction() {
    interaction.interactive = false;
    interaction.console = &console;
  }
  std::ostringstream console;
  Interaction interaction;
};

TEST(InteractionBatch, ShowMessagePrintsOneLineAndReturnsTheBatchAnswer) {
  const struct {
    const char* name;
    const char* text;
    std::uint16_t options;
    // Serves both as the argument and as the expected result. The cmNo row shows that the caller's
    // choice comes back, not simply the first button of the option set.
    std::uint16_t batchAnswer;
  } rows[] = {
      {"error box", "Right margin < 128 -- condition failed", Error | mfOKButton, cmOK},
      {"yes/no question", "Replace existing backup?", Warning | mfYesNo, cmYes},
      {"yes/no/cancel question", "Backup exists. Replace?", Warning | mfYesNoCancel, cmNo},
      {"empty text", "", Information | mfOKButton, cmOK},
  };
  for (const auto& row : rows) {
    // A new fixture per row starts with an empty console, so the exact comparison below sees this
    // row's output alone.
    BatchInteraction b;
    EXPECT_EQ(b.interaction.ShowMessage(row.text, row.options, row.batchAnswer), row.batchAnswer) << row.name;
    EXPECT_EQ(b.console.str(), std::string(row.text) + "\n") << row.name;
  }
}

TEST(InteractionBatch, InputTextAnswersOKAndKeepsTheText) {
  BatchInteraction b;
  std::string text = "WriteLn";
  // The batch answer is cmOK with the caller's string untouched, and unlike ShowMessage nothing is
  // printed.
  EXPECT_EQ(b.interaction.InputText("Capitalize", "WriteLn", text, 7), cmOK);
  EXPECT_EQ(text, "WriteLn");
  EXPECT_EQ(b.console.str(), "");
}

// Dots fall on indexes that leave remainder 1 when divided by 50. With 100 lines the loop passes 0
// to 100 and hits 1 and 51, giving two dots; with 101 lines the closing call passes 101 and gives
// a third. An empty file passes only index 0, which prints nothing.
TEST(InteractionBatch, ProgressPrintsADotForIndexes1And51And101UnlessSilent) {
  const struct {
    const char* name;
    bool silent;
    std::int32_t lines;
    const char* dots;
  } rows[] = {
      {"120 lines", false, 120, "..."},
      {"120 lines, silent", true, 120, ""},
      {"empty file", false, 0, ""},
      {"one line: the closing call with the count prints the dot", false, 1, "."},
      {"100 lines", false, 100, ".."},
      {"101 lines: the closing call with the count adds a dot", false, 101, "..."},
  };
  for (const auto& row : rows) {
    BatchInteraction b;
    b.interaction.silent = row.silent;
    b.interaction.ProgressOpen("Processing ...");
    // Every index as it is fetched, then the line count at the end of the file.
    for (std::int32_t i = 0; i <= row.lines; ++i) b.interaction.ProgressLine(i);
    b.interaction.ProgressClose();
    EXPECT_EQ(b.console.str(), row.dots) << row.name;
  }
}

// The range includes -49 and -99, which a remainder rounded towards minus infinity would also map
// to 1. They must stay silent, so take care when rewriting the dot condition.
TEST(InteractionBatch, NegativeIndexesPrintNoDot) {
  BatchInteraction b;
  for (std::int32_t i = -120; i < 0; ++i) b.interaction.ProgressLine(i);
  EXPECT_EQ(b.console.str(), "");
}

TEST(InteractionBatch, AnInstalledFormIsNotUsedInBatchMode) {
  BatchInteraction b;
  test::ScriptedForm form;
  // Only the pointer is set here; interactive stays false from the fixture, and that flag alone
  // must keep the form out of use.
  b.interaction.form = &form;
  EXPECT_EQ(b.interaction.ShowMessage("question", Confirmation | mfYesNo, cmNo), cmNo);
  b.interaction.ProgressOpen("Processing ...");
  b.interaction.ProgressLine(1);
  b.interaction.ProgressClose();
  EXPECT_TRUE(form.events.empty());
  // The message line comes from ShowMessage and the dot from index 1, so both services fell back
  // to the console.
  EXPECT_EQ(b.console.str(), "question\n.");
}

TEST(InteractionInteractive, EveryServiceGoesToTheForm) {
  std::ostringstream console;
  Interaction interaction;
  interaction.console = &console;
  test::ScriptedForm form;
  form.Install(interaction);
  // Used up in order by the first two messages. Each differs from the batch answer passed with its
  // question, which proves that the reply came from the form.
  form.answers = {cmNo, cmCancel};
  // The second entry pairs cmCancel with a text, to check that a cancelled input leaves the
  // caller's string as it was.
  form.inputAnswers = {{cmOK, "WriteLn"}, {cmCancel, "ignored"}};

  interaction.ProgressOpen("Processing ...");
  interaction.ProgressLine(0);
  EXPECT_EQ(interaction.ShowMessage("Stop processing?", Confirmation | mfYesNo, cmYes), cmNo);
  EXPECT_EQ(interaction.ShowMessage("Replace?", Warning | mfYesNoCancel, cmNo), cmCancel);
  // The scripted answers have run out, so the form replies by itself: cmYes here, although the
  // batch answer is cmNo.
  EXPECT_EQ(interaction.ShowMessage("unscripted question", Warning | mfYesNo, cmNo), cmYes);
  EXPECT_EQ(interaction.ShowMessage("unscripted note", Information | mfOKButton, cmOK), cmOK);
  std::string first = "writeln";
  EXPECT_EQ(interaction.InputText("Capitalize", "writeln", first, 7), cmOK);
  EXPECT_EQ(first, "WriteLn");
  std::string second = "Foo";
  EXPECT_EQ(interaction.InputText("Capitalize", "Foo", second, 3), cmCancel);
  EXPECT_EQ(second, "Foo");
  interaction.ProgressLine(51);
  interaction.ProgressClose();

  const std::vector<std::string> expected = {"open Processing ...",
                                             "line 0",
                                             "message Stop processing?",
                                             "message Replace?",
                                             "message unscripted question",
                                             "message unscripted note",
                                             "input writeln",
                                             "input Foo",
                                             "line 51",
                                             "close"};
  // One list across all services also checks their order. Index 0 appears in it although it earns
  // no dot in batch mode: the form receives indexes unfiltered.
  EXPECT_EQ(form.events, expected);
  // The size checks are ASSERTs because the lines after them index into the vectors.
  ASSERT_EQ(form.messages.size(), 4u);
  EXPECT_EQ(form.messages[1].options, Warning | mfYesNoCancel);
  ASSERT_EQ(form.prompts.size(), 2u);
  EXPECT_EQ(form.prompts[0].title, "Capitalize");
  EXPECT_EQ(form.prompts[0].text, "writeln");
  EXPECT_EQ(form.prompts[0].limit, 7);
  // Index 51 would have printed a dot in batch mode, so an empty console shows that nothing was
  // reported twice.
  EXPECT_EQ(console.str(), "");
}

TEST(InteractionInteractive, WithoutAFormBehavesAsBatch) {
  std::ostringstream console;
  Interaction interaction;
  interaction.console = &console;
  // A new Interaction is interactive by default. Without this precondition the test would merely
  // repeat the batch cases.
  ASSERT_TRUE(interaction.interactive);
  EXPECT_EQ(interaction.ShowMessage("no interface yet", Error | mfOKButton, cmOK), cmOK);
  std::string text = "x";
  EXPECT_EQ(interaction.InputText("Capitalize", "x", text, 1), cmOK);
  // No ProgressOpen comes first; the dot for index 1 does not depend on it.
  interaction.ProgressLine(1);
  EXPECT_EQ(console.str(), "no interface yet\n.");
}

}  // namespace
}  // namespace pastel
