// The option dialogs' forms and the transfer between a settings record and the controls, without
// a screen: every preference a dialog shows, in both directions, found by its place in the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dosui/dialogs/dialog_forms.h"

namespace pastel::dosui {
namespace {

using D = OptionDialog;

// Gives the failure traces a readable name for the dialog under test, since the enumerator alone
// would print as a number at best.
const char* DialogName(OptionDialog d) {
  switch (d) {
    case D::General: return "General";
    case D::Spaces: return "Spaces";
    case D::IfStatements: return "IfStatements";
    case D::BlockStructure: return "BlockStructure";
    case D::CapitalizationRules: return "CapitalizationRules";
  }
  // Reached only by a value outside the five cases above.
  return "?";
}

// The loops over every dialog run through this list. A dialog left out would escape them, and the
// count of bound controls in EveryDialogPreferenceHasOneControl would fall short.
constexpr OptionDialog kAllDialogs[] = {D::General, D::Spaces, D::IfStatements, D::BlockStructure,
                                        D::CapitalizationRules};

// The index of the control of kind at (column, row); fails the test when there is none.
std::size_t ControlAt(const DialogForm& form, ControlKind kind, int column, int row) {
  // The first match wins. Kind is part of the key along with the place, so a wrong kind of control
  // at the right place is reported as missing.
  for (std::size_t i = 0; i < form.controls.size(); ++i) {
    const Control& c = form.controls[i];
    if (c.kind == kind && c.column == column && c.row == row) return i;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, so some index must be returned.
  // Failures that follow this one may therefore concern control 0 and not the control that was
  // sought.
  ADD_FAILURE() << "no such control in " << form.title << " at (" << column << "," << row << ")";
  return 0;
}

// Works on its own copy of the record, the defaults unless one is passed, and sets a single field
// from its text. SetSettingsField answers with an empty string when it accepts the value.
// Comparing a whole record with the result of With shows both that the field changed and that
// nothing else did.
Settings With(const std::string& field, const std::string& value, Settings s = {}) {
  const std::string refused = SetSettingsField(s, field, value);
  EXPECT_EQ(refused, "") << field << "=" << value;
  return s;
}

// The place finds the control, the label is compared with its text, and the field names the
// preference it must show and store.
struct CheckRow {
  OptionDialog dialog;
  int column, row;
  const char* label;
  const char* field;
};

// The Block Structure boxes have no text of their own, so their labels are empty. They form a
// grid: rows 5 to 9 are the five kinds of block, and columns 18, 28 and 36 hold blockindent,
// blockbefore and blockafter.
const CheckRow kCheckBoxes[] = {
    {D::General, 1, 9, "Wrap to Punctuation", "wrappunct"},
    {D::General, 1, 10, "Blank Line After Wrap", "blankafterwrap"},
    {D::General, 38, 5, "Break Line", "breakline"},
    {D::General, 38, 7, "Pad 'function', etc.", "padfunc"},
    {D::General, 38, 8, "Keep Blank Lines", "keepblank"},
    {D::General, 38, 9, "UpCase GOTO, EXIT, etc.", "upcasegoto"},
    {D::General, 38, 10, "Blank line before 'with'", "blankwith"},
    {D::General, 3, 12, "Do not reformat interface part of unit.", "skipinterface"},
    {D::Spaces, 2, 2, "Around Arithmetic", "sparith"},
    {D::Spaces, 2, 3, "Around Comparison", "spcompare"},
    {D::Spaces, 2, 4, "Around Range", "sprange"},
    {D::Spaces, 2, 6, "Before", "spbeforeassign"},
    {D::Spaces, 14, 6, "After Assignment", "spafterassign"},
    {D::Spaces, 2, 7, "Before", "spbeforecomma"},
    {D::Spaces, 14, 7, "After Comma", "spaftercomma"},
    {D::Spaces, 2, 8, "Before", "spbeforesemi"},
    {D::Spaces, 14, 8, "After Semicolon", "spaftersemi"},
    {D::Spaces, 2, 9, "Before", "spbeforecolon"},
    {D::Spaces, 14, 9, "After Colon", "spaftercolon"},
    {D::IfStatements, 2, 2, "Blank Line Before", "ifblankbefore"},
    {D::IfStatements, 26, 2, "Indent", "ifindent"},
    {D::IfStatements, 39, 2, "Blank Line After", "ifblankafter"},
    {D::IfStatements, 4, 5, "Newline Before", "thennlbefore"},
    {D::IfStatements, 4, 6, "Indent", "thenindent"},
    {D::IfStatements, 4, 7, "Newline After", "thennlafter"},
    {D::IfStatements, 38, 5, "Newline Before", "elsenlbefore"},
    {D::IfStatements, 38, 6, "Indent", "elseindent"},
    {D::IfStatements, 38, 7, "Newline After", "elsenlafter"},
    {D::BlockStructure, 18, 5, "", "beginend.blockindent"},
    {D::BlockStructure, 28, 5, "", "beginend.blockbefore"},
    {D::BlockStructure, 36, 5, "", "beginend.blockafter"},
    {D::BlockStructure, 18, 6, "", "caseblock.blockindent"},
    {D::BlockStructure, 28, 6, "", "caseblock.blockbefore"},
    {D::BlockStructure, 36, 6, "", "caseblock.blockafter"},
    {D::BlockStructure, 18, 7, "", "loops.blockindent"},
    {D::BlockStructure, 28, 7, "", "loops.blockbefore"},
    {D::BlockStructure, 36, 7, "", "loops.blockafter"},
    {D::BlockStructure, 18, 8, "", "subprograms.blockindent"},
    {D::BlockStructure, 28, 8, "", "subprograms.blockbefore"},
    {D::BlockStructure, 36, 8, "", "subprograms.blockafter"},
    {D::BlockStructure, 18, 9, "", "declarations.blockindent"},
    {D::BlockStructure, 28, 9, "", "declarations.blockbefore"},
    {D::BlockStructure, 36, 9, "", "declarations.blockafter"},
    {D::CapitalizationRules, 5, 8, "Use Dictionary", "usedict"},
    {D::CapitalizationRules, 5, 9, "Prompt for new words", "promptnew"},
    {D::CapitalizationRules, 5, 10, "Reserve Directives", "reservedirectives"},
};

TEST(OptionDialogTransfer, CheckBoxesShowAndStoreTheirPreference) {
  for (const CheckRow& r : kCheckBoxes) {
    SCOPED_TRACE(std::string(DialogName(r.dialog)) + " " + r.field);
    const DialogForm& form = DialogFormOf(r.dialog);
    const std::size_t i = ControlAt(form, ControlKind::CheckBox, r.column, r.row);
    EXPECT_EQ(form.controls[i].text, r.label);
    // Both starting values are needed: a box that ignored its preference would be right for one of
    // them by chance.
    for (const bool value : {false, true}) {
      const Settings before = With(r.field, value ? "1" : "0");
      DialogValues values = ShowValues(form, before);
      EXPECT_EQ(values[i].checked, value);
      values[i].checked = !value;
      Settings after = before;
      StoreValues(form, values, after);
      // The expected record is built from before, so a box that also wrote to another preference
      // would fail here.
      EXPECT_EQ(after, With(r.field, value ? "0" : "1", before));
    }
  }
}

// The place is that of the group's first item; the heading is looked up in the same column one row
// higher.
struct RadioRow {
  int column, row;
  const char* heading;  // the static text above the group
  const char* field;
};

const RadioRow kRadioGroups[] = {
    {5, 3, "Reserved Word", "reservedcase"},
    {25, 3, "Identifier", "identcase"},
};

TEST(OptionDialogTransfer, CaseGroupsSelectTheModeAndStoreTheSelection) {
  const DialogForm& form = DialogFormOf(D::CapitalizationRules);
  // The selected index is stored as the mode itself, so the order of these items must match the
  // numbers 0 to 3.
  EXPECT_EQ(std::vector<std::string>(std::begin(kCaseItems), std::end(kCaseItems)),
            (std::vector<std::string>{"Upper", "Lower", "Cap", "As is"}));
  for (const RadioRow& r : kRadioGroups) {
    SCOPED_TRACE(r.field);
    const std::size_t i = ControlAt(form, ControlKind::RadioGroup, r.column, r.row);
    const std::size_t heading = ControlAt(form, ControlKind::StaticText, r.column, r.row - 1);
    EXPECT_EQ(form.controls[heading].text, r.heading);
    for (int mode = 0; mode < 4; ++mode) {
      const Settings before = With(r.field, std::to_string(mode));
      DialogValues values = ShowValues(form, before);
      EXPECT_EQ(values[i].selected, mode);
      // Pairs 0 with 3 and 1 with 2. The new selection thus always differs from the old one, and
      // over the loop each of the four modes is stored once.
      const int other = 3 - mode;
      values[i].selected = other;
      Settings after = before;
      StoreValues(form, values, after);
      EXPECT_EQ(after, With(r.field, std::to_string(other), before));
    }
  }
  // A stored mode beyond 3 behaves like AsIs and is shown as "As is".
  const DialogValues values = ShowValues(form, With("identcase", "7"));
  // Only what is shown is checked here: the 7 selects the last item, index 3.
  EXPECT_EQ(values[ControlAt(form, ControlKind::RadioGroup, 25, 3)].selected, 3);
}

// One row is one visit to the General dialog: stored is set, shown is expected in the field, typed
// replaces it, and result is expected in the record. A preference can have several rows.
struct InputRow {
  int column, row;
  const char* label;  // the static text at column 2 or 38 (55 for Filler) of the same row
  int labelColumn;
  const char* field;
  int maxLength;
  const char* stored;  // the preference before the dialog opens
  const char* shown;   // what the field shows
  const char* typed;   // what the user leaves in the field
  const char* result;  // the preference after OK
};

// The field shows no more than maxLength characters: ".ABCDEF" appears as ".ABC", and 126 in the
// two-character Minll field as 12. Blanks around a number are ignored, so " 4" and "7 " store 4
// and 7, and a minus sign counts towards the length. An emptied scratch field does store the empty
// text, unlike the emptied fields at the end of the table.
const InputRow kInputLines[] = {
    {25, 2, "Scratch File Extension", 2, "scratch", 4, ".ABCDEF", ".ABC", ".X", ".X"},
    {25, 2, "Scratch File Extension", 2, "scratch", 4, ".PTL", ".PTL", "", ""},
    {25, 3, "Backup Extension Char", 2, "backupext", 1, "$", "$", "#", "#"},
    {25, 5, "Indent Spaces", 2, "indent", 2, "10", "10", " 4", "4"},
    {25, 6, "Line Wrap Indent", 2, "wrap", 2, "20", "20", "7 ", "7"},
    {25, 7, "Minimum Line Length", 2, "Minll", 2, "126", "12", "45", "45"},
    {57, 2, "Left Margin", 38, "leftm", 2, "5", "5", "0", "0"},
    {57, 3, "Right Margin", 38, "rightm", 3, "127", "127", "200", "200"},
    {57, 3, "Right Margin", 38, "rightm", 3, "-5", "-5", "-12", "-12"},
    {61, 5, "Filler", 55, "filler", 1, "=", "=", "*", "*"},
    // What a field holds that is not a number, or an emptied character field, leaves the
    // preference as it was.
    {25, 5, "Indent Spaces", 2, "indent", 2, "3", "3", "", "3"},
    {57, 3, "Right Margin", 38, "rightm", 3, "90", "90", "9x", "90"},
    {25, 3, "Backup Extension Char", 2, "backupext", 1, "~", "~", "", "~"},
    {61, 5, "Filler", 55, "filler", 1, "-", "-", "", "-"},
};

TEST(OptionDialogTransfer, InputLinesShowAndStoreTheirPreference) {
  const DialogForm& form = DialogFormOf(D::General);
  for (const InputRow& r : kInputLines) {
    SCOPED_TRACE(std::string(r.field) + " " + r.stored + " -> " + r.typed);
    const std::size_t i = ControlAt(form, ControlKind::InputLine, r.column, r.row);
    EXPECT_EQ(form.controls[i].maxLength, r.maxLength);
    // The label is a separate static text, found by its own column on the same row, so a label
    // moved to another line would fail here.
    EXPECT_EQ(form.controls[ControlAt(form, ControlKind::StaticText, r.labelColumn, r.row)].text, r.label);
    const Settings before = With(r.field, r.stored);
    DialogValues values = ShowValues(form, before);
    EXPECT_EQ(values[i].text, r.shown);
    values[i].text = r.typed;
    Settings after = before;
    StoreValues(form, values, after);
    // Building the expected record on before also covers refused input: for "9x" the result is the
    // old 90, and the whole record must come out unchanged.
    EXPECT_EQ(after, With(r.field, r.result, before));
  }
}

// Every preference that a dialog shows, and no other, is tied to exactly one control of the
// tables above.
TEST(OptionDialogTransfer, EveryDialogPreferenceHasOneControl) {
  // A multiset keeps repeats, so a preference listed twice among the check boxes or groups makes
  // the comparison below fail.
  std::multiset<std::string> tested;
  for (const CheckRow& r : kCheckBoxes) tested.insert(r.field);
  for (const RadioRow& r : kRadioGroups) tested.insert(r.field);
  // Input lines go through a set first, because several rows may test the same field with
  // different texts.
  std::set<std::string> inputs;
  for (const InputRow& r : kInputLines) inputs.insert(r.field);
  tested.insert(inputs.begin(), inputs.end());

  // These preferences have no control in any of the five dialogs, so they are taken out of the
  // expected names.
  const std::set<std::string> fileOnly = {"version", "markplusc", "markminusc", "verbatimstart", "verbatimend"};
  std::multiset<std::string> shown;
  for (const std::string& name : SettingsFieldNames()) {
    // The block grid offers only indent, before and after. The blocksp and blocknl members of each
    // block kind have no box and are left out as well.
    const bool unshownBlockElement = name.find(".blocksp") != std::string::npos ||
                                     name.find(".blocknl") != std::string::npos;
    if (fileOnly.count(name) == 0 && !unshownBlockElement) shown.insert(name);
  }
  // Fails in both directions: for a preference that no table row tests, and for a row whose field
  // is not among the expected names.
  EXPECT_EQ(tested, shown);

  std::size_t bound = 0;
  for (const OptionDialog d : kAllDialogs) {
    for (const Control& c : DialogFormOf(d).controls) {
      // A control without a binding, such as a static text or a button, holds monostate and stands
      // for no preference.
      if (!std::holds_alternative<std::monostate>(c.binding)) ++bound;
    }
  }
  // The tables find controls by place, so a second control tied to the same preference elsewhere
  // would go unnoticed there. It would raise this count above the number of names.
  EXPECT_EQ(bound, shown.size());
}

// Builds a record far from the defaults, for the round trip below. With the defaults alone, a
// control that always stored its default would pass.
Settings Unusual() {
  Settings s;
  for (const std::string& name : SettingsFieldNames()) {
    const std::string value = GetSettingsField(s, name);
    // Any field whose text reads as on or off is turned over, including a number that happens to
    // be 0 or 1. The numbers and modes that the dialogs show get definite values afterwards.
    if (value == "true" || value == "1") SetSettingsField(s, name, "0");
    else if (value == "false" || value == "0") SetSettingsField(s, name, "1");
  }
  // Each value fits its input line, so none is cut when shown. In "filler==" the first sign
  // separates the name from the value and the second is the value.
  EXPECT_EQ(ApplySettingsText(s, "indent=10 wrap=20 rightm=127 leftm=40 Minll=86 identcase=Upper "
                                 "reservedcase=Cap scratch=.OUT backupext=$ filler=="),
            "");
  return s;
}

TEST(OptionDialogTransfer, OkWithoutChangesKeepsEveryPreference) {
  for (const Settings& s : {Settings{}, Unusual()}) {
    for (const OptionDialog d : kAllDialogs) {
      SCOPED_TRACE(DialogName(d));
      Settings after = s;
      // Shows the record and stores the untouched values into a copy of it, as OK without an edit
      // would. A value lost on the way out or on the way back makes the copy differ.
      StoreValues(DialogFormOf(d), ShowValues(DialogFormOf(d), s), after);
      EXPECT_EQ(after, s);
    }
  }
}

// The defaulted comparison lets whole lists of places be compared at once.
struct Cell {
  int column, row;
  bool operator==(const Cell&) const = default;
};

TEST(OptionDialogForms, BlockStructureTabsRowByRowThenTheButtons) {
  const DialogForm& form = DialogFormOf(D::BlockStructure);
  std::vector<Cell> order;
  for (const Control& c : form.controls) {
    // The order of the controls in the form is taken as the order of the Tab key; static texts
    // cannot take the focus and are skipped.
    if (IsFocusable(c.kind)) order.push_back({c.column, c.row});
  }
  std::vector<Cell> expected;
  for (int row = 5; row <= 9; ++row) {
    // Gives 15 boxes, the three of one row before the next row, so Tab moves along a block kind
    // and not down a column.
    for (const int column : {18, 28, 36}) expected.push_back({column, row});
  }
  // OK comes before Cancel, both on row 11 below the grid.
  expected.push_back({19, 11});
  expected.push_back({32, 11});
  EXPECT_EQ(order, expected);
  EXPECT_EQ(form.controls[ControlAt(form, ControlKind::OkButton, 19, 11)].text, "OK");
  EXPECT_EQ(form.controls[ControlAt(form, ControlKind::CancelButton, 32, 11)].text, "Cancel");
}

// Width and height are the size of the dialog, and column and row its place on the screen. All
// four are compared as one list, so a failure prints them together.
TEST(OptionDialogForms, TitlesSizesAndPlaces) {
  struct Row {
    OptionDialog dialog;
    const char* title;
    int width, height, column, row;
  };
  const Row rows[] = {
      {D::BlockStructure, "Block Structure", 46, 14, 13, 1},
      {D::IfStatements, "'if' Statements", 64, 12, 8, 2},
      {D::Spaces, "Spaces", 47, 14, 17, 2},
      {D::General, "General", 76, 15, 2, 1},
      {D::CapitalizationRules, "Capitalization Rules", 44, 15, 14, 1},
  };
  for (const Row& r : rows) {
    const DialogForm& f = DialogFormOf(r.dialog);
    EXPECT_EQ(f.title, r.title);
    EXPECT_EQ((std::vector<int>{f.width, f.height, f.column, f.row}),
              (std::vector<int>{r.width, r.height, r.column, r.row}))
        << r.title;
  }
}

// Every control lies inside the frame (buttons with their shadow row), no two overlap, and each
// dialog ends with its OK and Cancel buttons.
TEST(OptionDialogForms, ControlsFitInsideTheFrameWithoutOverlapping) {
  for (const OptionDialog d : kAllDialogs) {
    const DialogForm& f = DialogFormOf(d);
    SCOPED_TRACE(f.title);
    for (std::size_t i = 0; i < f.controls.size(); ++i) {
      const Control& a = f.controls[i];
      const bool button = a.kind == ControlKind::OkButton || a.kind == ControlKind::CancelButton ||
                          a.kind == ControlKind::NoteButton;
      // A group takes one row for each of its four case items; every other kind takes a single
      // row.
      const int aRows = a.kind == ControlKind::RadioGroup ? 4 : 1;
      const int rows = button ? 2 : aRows;  // a button's shadow takes the row below
      EXPECT_GE(a.column, 1) << a.text;
      EXPECT_GE(a.row, 1) << a.text;
      // The frame takes column 0 and column width - 1, so a control may reach up to the right edge
      // but not cover it.
      EXPECT_LE(a.column + a.width, f.width - 1) << a.text;
      // In Block Structure the buttons stand on row 11 of a height of 14: 11 + 2 = 13 is the
      // largest sum allowed, with the shadow directly above the frame.
      EXPECT_LE(a.row + rows, f.height - 1) << a.text;
      // Starting after i compares each pair once and never a control with itself.
      for (std::size_t j = i + 1; j < f.controls.size(); ++j) {
        const Control& b = f.controls[j];
        const int bRows = b.kind == ControlKind::RadioGroup ? 4 : 1;
        // Two rectangles are apart when one ends at or before the start of the other, across or
        // down. The rows here are those of the controls alone; a button's shadow is not counted.
        const bool apart = a.column + a.width <= b.column || b.column + b.width <= a.column ||
                           a.row + aRows <= b.row || b.row + bRows <= a.row;
        EXPECT_TRUE(apart) << "'" << a.text << "' and '" << b.text << "' at row " << b.row;
      }
    }
    // The index size() - 2 below is unsigned and would wrap round for a shorter list, so the test
    // stops here first.
    ASSERT_GE(f.controls.size(), 2u);
    // A button's shadow takes the column after it: the next button on its row starts behind
    // that column, so that two buttons never read as one.
    for (const Control& a : f.controls) {
      if (a.kind != ControlKind::OkButton && a.kind != ControlKind::CancelButton && a.kind != ControlKind::NoteButton) {
        continue;
      }
      for (const Control& b : f.controls) {
        // Only a button's own row and the controls from its column rightwards matter. Comparing
        // addresses leaves out the button itself, which has the same column.
        if (&a != &b && b.row == a.row && b.column >= a.column) {
          // Being greater, not equal, leaves at least one free column. In Block Structure, with OK
          // at 19 and Cancel at 32, OK may be at most 12 wide.
          EXPECT_GT(b.column, a.column + a.width) << "'" << a.text << "' touches '" << b.text << "'";
        }
      }
    }
    // As the controls are kept in Tab order, this also makes the two buttons the last stops of
    // each dialog.
    EXPECT_EQ(f.controls[f.controls.size() - 2].kind, ControlKind::OkButton);
    EXPECT_EQ(f.controls.back().kind, ControlKind::CancelButton);
  }
}

// The buttons all read "Note:", so only the place tells them apart. The test follows each one from
// its place to its note and on to the title of the box.
TEST(OptionDialogForms, NoteButtonsOpenTheirNotes) {
  struct Row {
    OptionDialog dialog;
    int column, row;
    NoteBox note;
    const char* title;
  };
  const Row rows[] = {
      {D::General, 27, 9, NoteBox::ContinuationLines, "Continuation Lines"},
      {D::General, 65, 5, NoteBox::BreakLine, "Break Line"},
      {D::General, 65, 7, NoteBox::Padding, "Padding"},
      {D::General, 65, 8, NoteBox::KeepBlankLines, "Keep Blank Lines"},
      {D::CapitalizationRules, 31, 8, NoteBox::Dictionary, "Dictionary"},
      {D::CapitalizationRules, 31, 10, NoteBox::Directives, "Directives"},
  };
  for (const Row& r : rows) {
    const DialogForm& form = DialogFormOf(r.dialog);
    const Control& button = form.controls[ControlAt(form, ControlKind::NoteButton, r.column, r.row)];
    EXPECT_EQ(button.text, "Note:");
    EXPECT_EQ(button.note, r.note) << r.title;
    EXPECT_EQ(NoteFormOf(r.note).title, r.title);
  }
}

TEST(OptionDialogForms, NoteBoxesAreSizedByTheirLongestLine) {
  struct Row {
    NoteBox note;
    int width, height, lines;
    const char* longest;
  };
  // The width is the longest line plus 4, and the height the number of lines plus 6. For
  // Dictionary, 32 characters and 6 lines give 36 by 12.
  const Row rows[] = {
      {NoteBox::Dictionary, 36, 12, 6, "If the prompt box is checked you"},
      {NoteBox::Directives, 44, 11, 5, "Treat directives (virtual, far, etc.) as"},
      {NoteBox::ContinuationLines, 45, 11, 5, "first of '=', ':', ':=', '(' if possible."},
      {NoteBox::Padding, 41, 12, 6, "Blank pad 'function', 'procedure' and"},
      {NoteBox::KeepBlankLines, 40, 12, 6, "If this box is checked, it overrides"},
      {NoteBox::BreakLine, 39, 14, 8, "This is also the pattern recognized"},
  };
  for (const Row& r : rows) {
    const NoteForm& n = NoteFormOf(r.note);
    SCOPED_TRACE(n.title);
    EXPECT_EQ(n.width, r.width);
    EXPECT_EQ(n.height, r.height);
    // Ends the whole test on a wrong count, so the fixed indexes 3 and 5 after the loop are used
    // only when Break Line has its 8 lines.
    ASSERT_EQ(static_cast<int>(n.lines.size()), r.lines);
    EXPECT_NE(std::find(n.lines.begin(), n.lines.end(), r.longest), n.lines.end());
    // The "Ok" button: 14 columns from the right edge, 3 rows from the bottom.
    EXPECT_EQ(n.okColumn, r.width - 14);
    EXPECT_EQ(n.okRow, r.height - 3);
  }
  EXPECT_EQ(NoteFormOf(NoteBox::BreakLine).lines[3], "with the pattern (*-------------*)");
  // The blank line is an entry of its own and counts towards the 8 lines that set the height.
  EXPECT_EQ(NoteFormOf(NoteBox::BreakLine).lines[5], "");
}

}  // namespace
}  // namespace pastel::dosui

namespace pastel::dosui {
namespace {

// A value the checks refuse keeps the dialog open with its field focused: the field of each
// preference a check names, found by its place in the General dialog.
TEST(ControlOfField, FindsTheFieldOfEveryCheckedPreference) {
  const DialogForm& general = DialogFormOf(OptionDialog::General);
  struct Case {
    const char* field;
    int column;
    int row;
  };
  const Case cases[] = {{"scratch", 25, 2}, {"backupext", 25, 3}, {"indent", 25, 5}, {"wrap", 25, 6},
                        {"Minll", 25, 7},   {"leftm", 57, 2},     {"rightm", 57, 3}};
  for (const Case& c : cases) {
    const int index = ControlOfField(general, c.field);
    // A field without a control gives -1, which the cast below would turn into a huge index, so
    // the test must stop before it.
    ASSERT_GE(index, 0) << c.field;
    const Control& control = general.controls[static_cast<std::size_t>(index)];
    EXPECT_EQ(control.kind, ControlKind::InputLine) << c.field;
    EXPECT_EQ(control.column, c.column) << c.field;
    EXPECT_EQ(control.row, c.row) << c.field;
  }
  // The empty name must not match the controls that are tied to no preference.
  EXPECT_EQ(ControlOfField(general, ""), -1);
  // A real preference is still not found when its control belongs to another dialog: sparith is on
  // Spaces, and rightm, asked of Spaces below, is on General.
  EXPECT_EQ(ControlOfField(general, "sparith"), -1);
  EXPECT_EQ(ControlOfField(DialogFormOf(OptionDialog::Spaces), "rightm"), -1);
}

}  // namespace
}  // namespace pastel::dosui
