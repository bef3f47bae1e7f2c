// The preferences record: defaults, the validation checks and their messages, field access by
// name.
#include "engine/settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/interaction.h"
#include "support/scripted_form.h"

namespace pastel {
namespace {

// The store is tied to a form that records messages instead of showing them. The members it is
// given must stay declared before it, because they are constructed in declaration order.
struct Store {
  Store() : store(interaction, files) { form.Install(interaction); }
  Interaction interaction;
  ProgramFiles files;
  test::ScriptedForm form;
  SettingsStore store;
};

TEST(SettingsDefaults, PassEveryCheck) {
  // Defaults that failed a check could not be saved again, and a reset would end in a refusal.
  Store s;
  s.store.SetDefaults();
  EXPECT_TRUE(s.store.ValidateSettings());
  EXPECT_TRUE(s.form.messages.empty());
}

TEST(SettingsDefaults, SetDefaultsRestoresEveryFieldButNotTheAcceptedRecord) {
  Store s;
  Settings odd;
  odd.indent = 7;
  odd.scratch = ".XYZ";
  odd.block[caseblock].blockindent = false;
  odd.version = {'2', '.', '0', '0'};
  s.store.settings = odd;
  // The accepted record has to survive a reset: SaveSettings goes back to it when a later change
  // is refused.
  s.store.acceptedsettings = odd;
  s.store.SetDefaults();
  EXPECT_EQ(s.store.settings, Settings{});
  EXPECT_EQ(s.store.acceptedsettings, odd);
}

TEST(SettingsDefaults, BlockRowsMatchTheTable) {
  // blockspbefore, blockspafter, blocknlbefore, blocknlafter, blockbefore, blockafter, blockindent
  const int table[kBlockKinds][7] = {
      {0, 0, 1, 0, 0, 0, 1},  // loops
      {0, 0, 1, 0, 1, 1, 1},  // subprograms
      {0, 0, 1, 1, 1, 1, 1},  // declarations
      {0, 0, 1, 0, 0, 0, 1},  // caseblock
      {0, 0, 1, 1, 0, 0, 1},  // beginend
  };
  const Settings s;
  for (int k = 0; k < kBlockKinds; ++k) {
    const BlockLayout& b = s.block[static_cast<std::size_t>(k)];
    const bool row[7] = {b.blockspbefore, b.blockspafter, b.blocknlbefore, b.blocknlafter,
                         b.blockbefore,   b.blockafter,   b.blockindent};
    for (int e = 0; e < 7; ++e) EXPECT_EQ(row[e], table[k][e] != 0) << "kind " << k << " element " << e;
  }
}

// The message doubles as the expected result: an empty one means that ValidateSettings returns
// true and shows nothing.
struct ValidationCase {
  const char* name;
  std::function<void(Settings&)> change;
  const char* message;  // "" when every check passes
};

TEST(ValidateSettings, ShowsTheFirstFailingCheckOnly) {
  // Each row starts from the defaults, right margin 80, left margin 0 and minimum 30. A left
  // margin of 50 gives 50 + 30 = 80, which is not below 80 and fails; 49 gives 79 and passes. The
  // left margin is checked against the right one first, so 90 is out of (0,80), while 80 is within
  // it and only fails the sum.
  const ValidationCase rows[] = {
      {"defaults", [](Settings&) {}, ""},
      {"right margin 127", [](Settings& s) { s.rightm = 127; }, ""},
      {"right margin 128", [](Settings& s) { s.rightm = 128; }, "Right margin < 128 -- condition failed"},
      {"left margin beyond right", [](Settings& s) { s.leftm = 90; }, "Left Margin out of range (0,80)"},
      {"negative left margin", [](Settings& s) { s.leftm = -1; }, "Left Margin out of range (0,80)"},
      {"negative right margin", [](Settings& s) { s.rightm = -5; }, "Left Margin out of range (0,-5)"},
      {"left margin equal to right", [](Settings& s) { s.leftm = 80; },
       "Left margin + Minimum Line Length < Right Margin -- condition failed"},
      {"left margin + minimum equal to right", [](Settings& s) { s.leftm = 50; },
       "Left margin + Minimum Line Length < Right Margin -- condition failed"},
      {"left margin + minimum one below right", [](Settings& s) { s.leftm = 49; }, ""},
      {"minimum line length 0", [](Settings& s) { s.Minll = 0; },
       "Minimum Line Length > 0 -- condition failed"},
      {"negative minimum line length", [](Settings& s) { s.Minll = -5; },
       "Minimum Line Length > 0 -- condition failed"},
      {"sum above the 16-bit range",
       [](Settings& s) {
         // The sum is 80 + 32767 = 32847. In 16 bits it would wrap to -32689, which is below 120,
         // and the check would pass; it has to be computed in a wider type.
         s.leftm = 80;
         s.rightm = 120;
         s.Minll = 32767;
       },
       "Left margin + Minimum Line Length < Right Margin -- condition failed"},
      {"indent 10", [](Settings& s) { s.indent = 10; }, ""},
      {"indent 11", [](Settings& s) { s.indent = 11; }, "Indent spaces out of range (0,10)"},
      {"negative indent", [](Settings& s) { s.indent = -1; }, "Indent spaces out of range (0,10)"},
      {"wrap 20", [](Settings& s) { s.wrap = 20; }, ""},
      {"wrap 21", [](Settings& s) { s.wrap = 21; }, "Line Wrap spaces out of range (0,20)"},
      {"negative wrap", [](Settings& s) { s.wrap = -3; }, "Line Wrap spaces out of range (0,20)"},
      {"scratch .PAS", [](Settings& s) { s.scratch = ".PAS"; }, ".PAS -- bad file extension"},
      {"scratch .pas", [](Settings& s) { s.scratch = ".pas"; }, ".pas -- bad file extension"},
      {"scratch .pAs", [](Settings& s) { s.scratch = ".pAs"; }, ".pAs -- bad file extension"},
      {"scratch .pas1", [](Settings& s) { s.scratch = ".pas1"; }, ""},
      {"scratch .pa", [](Settings& s) { s.scratch = ".pa"; }, ""},
      {"scratch without full stop", [](Settings& s) { s.scratch = "PTL"; }, "PTL -- bad file extension"},
      {"scratch lone full stop", [](Settings& s) { s.scratch = "."; }, ""},
      {"scratch empty", [](Settings& s) { s.scratch = ""; }, " -- bad file extension"},
      {"scratch with underscore", [](Settings& s) { s.scratch = ".P_L"; }, ".P_L -- bad file extension"},
      {"scratch with a second full stop", [](Settings& s) { s.scratch = ".a.b"; },
       ".a.b -- bad file extension"},
      {"scratch with blank", [](Settings& s) { s.scratch = ".P L"; }, ".P L -- bad file extension"},
      {"scratch with caret", [](Settings& s) { s.scratch = ".P^"; }, ".P^ -- bad file extension"},
      {"scratch of special characters", [](Settings& s) { s.scratch = ".$%`-@{}"; }, ""},
      {"scratch of more special characters", [](Settings& s) { s.scratch = ".~'!#()&"; }, ""},
      {"scratch of letters and digits", [](Settings& s) { s.scratch = ".09azAZ"; }, ""},
      {"backup character underscore", [](Settings& s) { s.backupext = '_'; }, "._xx -- bad file extension"},
      {"backup character full stop", [](Settings& s) { s.backupext = '.'; }, "..xx -- bad file extension"},
      {"backup character blank", [](Settings& s) { s.backupext = ' '; }, ". xx -- bad file extension"},
      {"backup character dollar", [](Settings& s) { s.backupext = '$'; }, ""},
      {"backup character grave accent", [](Settings& s) { s.backupext = '`'; }, ""},
      {"two wrong: indent before right margin",
       [](Settings& s) {
         // Both values are wrong, and only the indent is reported: checking stops at the first
         // failure. Together with the next two rows this fixes the order indent, right margin,
         // scratch, backup character.
         s.rightm = 200;
         s.indent = 11;
       },
       "Indent spaces out of range (0,10)"},
      {"two wrong: right margin before scratch",
       [](Settings& s) {
         s.rightm = 200;
         s.scratch = ".pas";
       },
       "Right margin < 128 -- condition failed"},
      {"two wrong: scratch before backup character",
       [](Settings& s) {
         s.scratch = "x";
         s.backupext = '_';
       },
       "x -- bad file extension"},
  };
  // The preference each check names, for a dialog that focuses the refused field.
  const auto fieldOf = [](const std::string& message) -> std::string {
    // An rfind from position 0 that returns 0 is a test for a prefix. The comparison is
    // case-sensitive, and that is what separates "Left Margin", the range check, from "Left margin
    // +", the check of the sum, which belongs to Minll.
    if (message.empty()) return "";
    if (message.rfind("Right margin", 0) == 0) return "rightm";
    if (message.rfind("Left Margin", 0) == 0) return "leftm";
    if (message.rfind("Left margin +", 0) == 0 || message.rfind("Minimum", 0) == 0) return "Minll";
    if (message.rfind("Indent", 0) == 0) return "indent";
    if (message.rfind("Line Wrap", 0) == 0) return "wrap";
    // The message for the backup character has the form full stop, character, xx, while the one
    // for scratch begins with the extension itself. This tells them apart as long as no scratch
    // row ends in xx.
    if (message.find("xx -- bad file extension") != std::string::npos) return "backupext";
    return "scratch";
  };
  for (const ValidationCase& row : rows) {
    // A fresh store for each row keeps messages and failedField of earlier rows out of the checks
    // below.
    Store s;
    row.change(s.store.settings);
    const bool passes = std::string(row.message).empty();
    EXPECT_EQ(s.store.ValidateSettings(), passes) << row.name;
    EXPECT_EQ(s.store.failedField, fieldOf(row.message)) << row.name;
    if (passes) {
      EXPECT_TRUE(s.form.messages.empty()) << row.name;
      continue;
    }
    // Exactly one message is expected, also in the rows with two wrong values.
    ASSERT_EQ(s.form.messages.size(), 1u) << row.name;
    EXPECT_EQ(s.form.messages[0].text, row.message) << row.name;
    EXPECT_EQ(s.form.messages[0].options, 0x0401) << row.name;
  }
}

TEST(ValidateSettings, BatchModePrintsTheMessageAndAnswersOK) {
  std::ostringstream console;
  Interaction interaction;
  interaction.interactive = false;
  // No form is installed here, so the text can only be seen through the console stream. The check
  // still returns false, although nobody has answered a message.
  interaction.console = &console;
  ProgramFiles files;
  SettingsStore store(interaction, files);
  store.settings.indent = 11;
  EXPECT_FALSE(store.ValidateSettings());
  EXPECT_EQ(console.str(), "Indent spaces out of range (0,10)\n");
}

TEST(CheckRange, BoundsAreInclusiveAndSigned) {
  // The bounds themselves are in range, as -5 and 3 show, and equal bounds leave one valid value.
  // The last row spans the 16-bit extremes, where an unsigned comparison or a 16-bit difference
  // would go wrong.
  const struct {
    int low;
    int value;
    int high;
    const char* message;  // "" when in range
  } rows[] = {
      {-5, -5, 3, ""},
      {-5, 3, 3, ""},
      {-5, -6, 3, "X out of range (-5,3)"},
      {-5, 4, 3, "X out of range (-5,3)"},
      {0, 0, 0, ""},
      {-32768, 32767, -1, "X out of range (-32768,-1)"},
  };
  for (const auto& row : rows) {
    Store s;
    const bool fails = std::string(row.message).size() > 0;
    // CheckRange returns true when the value is out of range, the opposite sense of
    // ValidateSettings.
    EXPECT_EQ(s.store.CheckRange("X", row.low, row.value, row.high), fails) << row.value;
    if (fails) {
      ASSERT_EQ(s.form.messages.size(), 1u);
      EXPECT_EQ(s.form.messages[0].text, row.message);
    } else {
      EXPECT_TRUE(s.form.messages.empty());
    }
  }
}

TEST(IsFileNameChar, LettersDigitsAndFourteenOthers) {
  // The underscore and the full stop are not in this set, which is why ".P_L" and ".a.b" are
  // refused as scratch extensions above.
  const std::string others = std::string("$%") + '`' + "-@{}~'!#()&";
  ASSERT_EQ(others.size(), 14u);
  // Codes from 128 up become negative where char is signed, and these have to be refused as well.
  // Code 0 is covered too: find looks at the fourteen characters only and not at the terminator.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const bool expected = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                          (code >= '0' && code <= '9') || others.find(c) != std::string::npos;
    EXPECT_EQ(IsFileNameChar(c), expected) << "code " << code;
  }
}

// ---------------------------------------------------------------------------------------------
// Field access by name

TEST(SettingsFields, NamesEveryFieldOnceInRecordOrder) {
  const std::vector<std::string> names = SettingsFieldNames();
  // The indexes below follow from the record: 37 single fields come before the block structure,
  // its 35 names take 37 to 71, and the nine if, then and else fields end the list at 80.
  ASSERT_EQ(names.size(), 46u + 35u);  // 47 fields, the block structure as 5 rows of 7
  EXPECT_EQ(names.front(), "version");
  EXPECT_EQ(names[5], "Minll");
  EXPECT_EQ(names[37], "loops.blockspbefore");
  EXPECT_EQ(names[37 + 34], "beginend.blockindent");
  EXPECT_EQ(names.back(), "elseindent");
  // A set drops duplicates, so equal sizes mean that the names are distinct.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(SettingsFields, EveryFieldReadsBackAsItIsWritten) {
  Settings changed;
  // These are values whose text is easy to get wrong: a negative number, a blank, an empty string,
  // a number without an enumerator, and "#", which also introduces a character code.
  changed.indent = -7;
  changed.filler = ' ';
  changed.backupext = '#';
  changed.identcase = static_cast<CaseMode>(9);
  changed.reservedcase = Cap;
  changed.scratch = "";
  changed.block[declarations].blockafter = false;
  for (const Settings& original : {Settings{}, changed}) {
    // The copy starts with the defaults, so a field that is skipped or misread leaves a difference
    // from the changed record.
    Settings copy;
    for (const std::string& name : SettingsFieldNames()) {
      const std::string text = GetSettingsField(original, name);
      EXPECT_EQ(SetSettingsField(copy, name, text), "") << name << "=" << text;
    }
    EXPECT_EQ(copy, original);
  }
}

TEST(SettingsFields, ParsesEachKindOfValue) {
  // Words for booleans and letter cases are taken in either case of letters, and letter cases also
  // by number. A lone "#" is the character itself, while "#42" is the character with code 42, an
  // asterisk.
  const struct {
    const char* name;
    const char* value;
    std::function<bool(const Settings&)> holds;
  } rows[] = {
      {"indent", "-12", [](const Settings& s) { return s.indent == -12; }},
      {"rightm", "+100", [](const Settings& s) { return s.rightm == 100; }},
      {"breakline", "false", [](const Settings& s) { return !s.breakline; }},
      {"blankwith", "TRUE", [](const Settings& s) { return s.blankwith; }},
      {"padfunc", "1", [](const Settings& s) { return s.padfunc; }},
      {"identcase", "Upper", [](const Settings& s) { return s.identcase == Upper; }},
      {"identcase", "asis", [](const Settings& s) { return s.identcase == AsIs; }},
      {"reservedcase", "2", [](const Settings& s) { return s.reservedcase == Cap; }},
      {"filler", "=", [](const Settings& s) { return s.filler == '='; }},
      {"filler", "#", [](const Settings& s) { return s.filler == '#'; }},
      {"filler", "#42", [](const Settings& s) { return s.filler == '*'; }},
      {"scratch", ".ABCDEFGHI", [](const Settings& s) { return s.scratch == ".ABCDEFGHI"; }},
      {"version", "2.00",
       [](const Settings& s) {
         return s.version == std::array<char, 4>{'2', '.', '0', '0'};
       }},
      {"loops.blockindent", "0", [](const Settings& s) { return !s.block[loops].blockindent; }},
      {"beginend.blocknlafter", "0", [](const Settings& s) { return !s.block[beginend].blocknlafter; }},
  };
  for (const auto& row : rows) {
    Settings s;
    EXPECT_EQ(SetSettingsField(s, row.name, row.value), "") << row.name << "=" << row.value;
    EXPECT_TRUE(row.holds(s)) << row.name << "=" << row.value;
  }
}

TEST(SettingsFields, RefusesUnknownNamesAndBadValues) {
  // Several rows sit just past a limit: 32768 exceeds a signed 16-bit number, #256 exceeds a byte,
  // and ".ABCDEFGHIJ" has eleven characters for a field of ten. Field names, unlike the words for
  // values, are case-sensitive, so "Indent" is unknown.
  const struct {
    const char* name;
    const char* value;
  } rows[] = {
      {"Indent", "2"},
      {"indent", "x"},
      {"indent", "32768"},
      {"indent", ""},
      {"indent", "2.5"},
      {"breakline", "yes"},
      {"breakline", "2"},
      {"identcase", "Title"},
      {"identcase", "-1"},
      {"filler", "ab"},
      {"filler", ""},
      {"filler", "#256"},
      {"scratch", ".ABCDEFGHIJ"},
      {"version", "3.0"},
      {"case.blockindent", "1"},
      {"loops.indent", "1"},
  };
  for (const auto& row : rows) {
    Settings s;
    EXPECT_NE(SetSettingsField(s, row.name, row.value), "") << row.name << "=" << row.value;
    // A refused value must leave the record as it was, with no partly parsed result stored.
    EXPECT_EQ(s, Settings{}) << row.name << "=" << row.value;
  }
}

TEST(SettingsFields, ApplySettingsTextTakesBlankSeparatedPairs) {
  Settings s;
  // Blanks, tabs and line ends all separate pairs, and extra ones at either end are ignored.
  EXPECT_EQ(ApplySettingsText(s, "  indent=4\trightm=100\n loops.blockindent=0 "), "");
  EXPECT_EQ(s.indent, 4);
  EXPECT_EQ(s.rightm, 100);
  EXPECT_FALSE(s.block[loops].blockindent);

  Settings t;
  EXPECT_NE(ApplySettingsText(t, "indent=3 wrap"), "");
  // Pairs take effect one by one: the indent stays set although the next item has no equals sign
  // and the call reports an error. A caller that wants all or nothing has to work on a copy.
  EXPECT_EQ(t.indent, 3);
  EXPECT_NE(ApplySettingsText(t, "nosuch=1"), "");
}

}  // namespace
}  // namespace pastel
