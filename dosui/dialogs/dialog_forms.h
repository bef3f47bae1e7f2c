// What the option dialogs and their note boxes hold, in plain C++: every control with its place,
// its text and the preference it stands for, and the transfer between a settings record and the
// values the controls show. The screen code builds its widgets from these forms and only moves
// values between the widgets and DialogValues.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dosui/dialogs/option_dialogs.h"
#include "engine/settings/settings.h"

namespace pastel::dosui {

enum class NoteBox { Dictionary, Directives, ContinuationLines, Padding, KeepBlankLines, BreakLine };

// A note box: its lines (an empty one is a blank row) and its size, from the longest line.
struct NoteForm {
  std::string title;
  std::vector<std::string> lines;
  int width = 0;   // longest line or title, plus 4
  int height = 0;  // lines plus 6
  // The "Ok" button's cell, counted like the controls of a dialog.
  int okColumn = 0;
  int okRow = 0;
};
const NoteForm& NoteFormOf(NoteBox note);

// One element of a block-structure row.
struct BlockField {
  BlockKind kind;
  bool BlockLayout::*element;
  bool operator==(const BlockField&) const = default;
};

// The preference a control stands for.
using Binding = std::variant<std::monostate, bool Settings::*, BlockField, CaseMode Settings::*,
                             std::int16_t Settings::*, char Settings::*, std::string Settings::*>;

enum class ControlKind { StaticText, CheckBox, RadioGroup, InputLine, NoteButton, OkButton, CancelButton };

// The four items of a case radio group, in CaseMode order.
extern const char* const kCaseItems[4];

struct Control {
  ControlKind kind = ControlKind::StaticText;
  std::string text;  // label of a check box or button, a static text; empty for a radio group
  // Top-left cell counted from the dialog's top-left corner, frame included, from 0.
  int column = 0;
  int row = 0;
  int width = 0;      // cells; a radio group is this wide and four rows high
  int maxLength = 0;  // input lines: the characters the field accepts
  Binding binding;
  NoteBox note = NoteBox::Dictionary;  // what a note button opens
};

struct DialogForm {
  std::string title;
  int width = 0;
  int height = 0;
  // Top-left corner on the desktop (column, row from 0).
  int column = 0;
  int row = 0;
  // In tab order; the first focusable one has the focus when the dialog opens.
  std::vector<Control> controls;
};
const DialogForm& DialogFormOf(OptionDialog which);

bool IsFocusable(ControlKind kind);

// The control of form that stands for the preference named field (a name of
// SettingsFieldNames, as the checks report a failing one), or -1 when the form has none.
int ControlOfField(const DialogForm& form, const std::string& field);

// What one control shows: a check box its mark, a radio group its selected item (0 to 3), an
// input line its text (bytes, as in the preferences).
struct ControlValue {
  bool checked = false;
  int selected = 0;
  std::string text;

  bool operator==(const ControlValue&) const = default;
};
// One value per control of a form, in the form's order.
using DialogValues = std::vector<ControlValue>;

// Fills the controls from the preferences: a number as its decimal text cut to the field's
// length, a character as itself, a text as its first maxLength characters.
DialogValues ShowValues(const DialogForm& form, const Settings& settings);

// Copies every control into the preferences. A number field's text is trimmed of blanks and
// converted; a text that is not a number leaves its preference as it was, as does an emptied
// character field. A text field stores its text as it is.
void StoreValues(const DialogForm& form, const DialogValues& values, Settings& settings);

}  // namespace pastel::dosui
