// A preference file written through the option dialogs' OK reads back as the record that was
// saved, and the dialogs opened again show what was typed: every control of every dialog is
// changed, saved through run control into a temporary program directory, and read by a fresh
// engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dosui/dialogs/dialog_forms.h"
#include "engine/engine.h"
#include "runctl/commands.h"
#include "support/scripted_form.h"

namespace pastel::dosui {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr OptionDialog kAllDialogs[] = {OptionDialog::General, OptionDialog::Spaces, OptionDialog::IfStatements,
                                        OptionDialog::BlockStructure, OptionDialog::CapitalizationRules};

class DialogReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-dialogs-XXXXXX";
    dir = mkdtemp(pattern);
    files.SetDirectory(dir);
    engine = Fresh();
  }
  void TearDown() override {
    engine.reset();
    fs::remove_all(dir);
  }
  std::unique_ptr<Engine> Fresh() {
    auto e = std::make_unique<Engine>(files);
    form.Install(e->interaction);
    e->ApplySettings();
    return e;
  }

  std::string dir;
  ProgramFiles files;
  test::ScriptedForm form;
  std::unique_ptr<Engine> engine;
};

// Every check box flipped, each case group moved on by one item, every input line typed anew.
DialogValues Edited(const DialogForm& form, DialogValues values) {
  for (std::size_t i = 0; i < form.controls.size(); ++i) {
    const Control& c = form.controls[i];
    ControlValue& v = values[i];
    switch (c.kind) {
      case ControlKind::CheckBox: v.checked = !v.checked; break;
      case ControlKind::RadioGroup: v.selected = (v.selected + 1) % 4; break;
      case ControlKind::InputLine: {
        // What the user leaves in each input line of General, found by the label left of it;
        // all of it passes the checks.
        const std::string& label = form.controls[i - 1].text;
        const char* const texts[][2] = {{"Scratch File Extension", ".ABC"}, {"Backup Extension Char", "$"},
                                        {"Indent Spaces", "4"},            {"Line Wrap Indent", "12"},
                                        {"Minimum Line Length", "20"},     {"Left Margin", "5"},
                                        {"Right Margin", "100"},           {"Filler", "="}};
        const auto* found = std::find_if(std::begin(texts), std::end(texts),
                                         [&](const auto& t) { return label == t[0]; });
        EXPECT_NE(found, std::end(texts)) << "no text for the input line after '" << label << "'";
        if (found != std::end(texts)) v.text = (*found)[1];
        break;
      }
      default: break;
    }
  }
  return values;
}

TEST_F(DialogReadBack, EveryDialogsChangesReadBackAsSaved) {
  const std::string ini = files.ProgramFileName(".INI");
  for (const OptionDialog d : kAllDialogs) {
    const DialogForm& dialog = DialogFormOf(d);
    SCOPED_TRACE(dialog.title);
    const DialogValues typed = Edited(dialog, ShowValues(dialog, engine->settings));
    Settings edited = engine->settings;
    StoreValues(dialog, typed, edited);
    ASSERT_NE(edited, engine->settings) << "the edit changed nothing";
    ASSERT_TRUE(SaveDialogSettings(*engine, edited));
    EXPECT_TRUE(form.messages.empty());
    const std::string written = ReadFile(ini);

    // A fresh start reads the record that was saved, and the dialog shows what was typed.
    engine = Fresh();
    EXPECT_EQ(engine->settings, edited);
    EXPECT_EQ(ShowValues(dialog, engine->settings), typed);

    // OK without changes writes the same bytes again.
    fs::remove(ini);
    Settings unchanged = engine->settings;
    StoreValues(dialog, ShowValues(dialog, engine->settings), unchanged);
    ASSERT_TRUE(SaveDialogSettings(*engine, unchanged));
    EXPECT_EQ(ReadFile(ini), written);
  }
  // After all five, every preference a dialog shows differs from the defaults in the file.
  engine = Fresh();
  for (const OptionDialog d : kAllDialogs) {
    const DialogForm& dialog = DialogFormOf(d);
    const DialogValues shown = ShowValues(dialog, engine->settings);
    const DialogValues defaults = ShowValues(dialog, Settings{});
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      if (!std::holds_alternative<std::monostate>(dialog.controls[i].binding)) {
        EXPECT_NE(shown[i], defaults[i]) << dialog.title << " control " << i;
      }
    }
  }
}

}  // namespace
}  // namespace pastel::dosui
