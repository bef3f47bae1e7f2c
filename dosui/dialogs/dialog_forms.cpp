#include "dosui/dialogs/dialog_forms.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

namespace pastel::dosui {

// StoreOne casts the position of the selected item straight to CaseMode, so reordering these
// labels would store a different mode from the one the user picked.
const char* const kCaseItems[4] = {"Upper", "Lower", "Cap", "As is"};

namespace {

// "OK", "Cancel": the face; the shadow takes the column after it, so that the ten columns from
// one button to the next (General, Capitalization Rules) leave the two apart.
constexpr int kButtonWidth = 9;
constexpr int kNoteButtonWidth = 9;  // "Note:"
constexpr int kBareBoxWidth = 5;     // a check box without a label
constexpr int kRadioGroupWidth = 10;

// Counts one cell per byte, which fits the one-byte characters the screen code displays. A
// two-byte UTF-8 letter in a label would count as two cells.
int TextWidth(const std::string& text) { return static_cast<int>(text.size()); }

Control Text(std::string text, int column, int row) {
  Control c;
  c.kind = ControlKind::StaticText;
  // Measured before the move on the next line, which may leave the parameter empty.
  c.width = TextWidth(text);
  c.text = std::move(text);
  c.column = column;
  c.row = row;
  return c;
}

// A label of 6 characters such as "Indent" gives a control 10 cells wide. The caller must leave
// that much room before the next control on the row.
Control Check(std::string label, int column, int row, Binding binding) {
  Control c;
  c.kind = ControlKind::CheckBox;
  // The box "[ ]", a blank, then the label.
  c.width = label.empty() ? kBareBoxWidth : TextWidth(label) + 4;
  c.text = std::move(label);
  c.column = column;
  c.row = row;
  c.binding = binding;
  return c;
}

// The preference lies inside an element of the settings' block array, out of reach of a plain
// Settings member pointer, so the binding carries the block kind and the BlockLayout member. The
// box has no label of its own; the form's column headings serve instead.
Control BlockBox(int column, int row, BlockKind kind, bool BlockLayout::*element) {
  return Check("", column, row, BlockField{kind, element});
}

// The text stays empty because the item labels come from kCaseItems. The row is that of the first
// item, and the group covers the three rows below it as well.
Control Radios(int column, int row, CaseMode Settings::*field) {
  Control c;
  c.kind = ControlKind::RadioGroup;
  c.column = column;
  c.row = row;
  c.width = kRadioGroupWidth;
  c.binding = field;
  return c;
}

// Choose maxLength for the longest value the preference can hold, since ShowOne cuts numbers and
// texts to it. A field of 4 characters takes 6 cells.
Control Input(int column, int row, int maxLength, Binding binding) {
  Control c;
  c.kind = ControlKind::InputLine;
  c.column = column;
  c.row = row;
  c.maxLength = maxLength;
  c.width = maxLength + 2;  // room for the cursor behind the last character
  c.binding = binding;
  return c;
}

// The binding stays empty, so showing and storing values pass this control by; only the note it
// opens matters.
Control Note(int column, int row, NoteBox note) {
  Control c;
  c.kind = ControlKind::NoteButton;
  c.text = "Note:";
  c.column = column;
  c.row = row;
  c.width = kNoteButtonWidth;
  c.note = note;
  return c;
}

// Meant for the two closing buttons only: a kind other than OkButton gets the text "Cancel".
Control Button(ControlKind kind, int column, int row) {
  Control c;
  c.kind = kind;
  c.text = kind == ControlKind::OkButton ? "OK" : "Cancel";
  c.column = column;
  c.row = row;
  c.width = kButtonWidth;
  return c;
}

DialogForm BlockStructureForm() {
  // The numbers after the title are width, height, then the desktop column and row: 46 by 14 cells
  // at column 13, row 1.
  DialogForm f{"Block Structure", 46, 14, 13, 1, {}};
  auto& c = f.controls;
  c.push_back(Text("Blank Line", 29, 2));
  c.push_back(Text("Indent", 17, 3));
  c.push_back(Text("Before", 28, 3));
  c.push_back(Text("After", 36, 3));
  struct Row {
    const char* label;
    BlockKind kind;
  };
  // The kind picks the settings entry, so the order of these rows affects only the screen and the
  // tab order.
  const Row rows[] = {{"begin .. end", beginend},
                      {"case", caseblock},
                      {"loops", loops},
                      {"subprograms", subprograms},
                      {"declarations", declarations}};
  // The five kinds fill rows 5 to 9, and the buttons stand on row 11. A sixth kind would still
  // fit; a seventh would run into the buttons.
  int row = 5;
  for (const Row& r : rows) {
    c.push_back(Text(r.label, 3, row));
    c.push_back(BlockBox(18, row, r.kind, &BlockLayout::blockindent));
    c.push_back(BlockBox(28, row, r.kind, &BlockLayout::blockbefore));
    c.push_back(BlockBox(36, row, r.kind, &BlockLayout::blockafter));
    ++row;
  }
  c.push_back(Button(ControlKind::OkButton, 19, 11));
  c.push_back(Button(ControlKind::CancelButton, 32, 11));
  return f;
}

// Tab takes the three boxes of the top row, then goes down the "then" column and down the "else"
// column before it reaches the buttons.
DialogForm IfStatementsForm() {
  DialogForm f{"'if' Statements", 64, 12, 8, 2, {}};
  f.controls = {
      Check("Blank Line Before", 2, 2, &Settings::ifblankbefore),
      Check("Indent", 26, 2, &Settings::ifindent),
      Check("Blank Line After", 39, 2, &Settings::ifblankafter),
      Text("then", 4, 4),
      Check("Newline Before", 4, 5, &Settings::thennlbefore),
      Check("Indent", 4, 6, &Settings::thenindent),
      Check("Newline After", 4, 7, &Settings::thennlafter),
      Text("else", 38, 4),
      Check("Newline Before", 38, 5, &Settings::elsenlbefore),
      Check("Indent", 38, 6, &Settings::elseindent),
      Check("Newline After", 38, 7, &Settings::elsenlafter),
      Button(ControlKind::OkButton, 38, 9),
      Button(ControlKind::CancelButton, 49, 9),
  };
  return f;
}

// On rows 6 to 9 two boxes share a row, and the label of the second also names the subject of the
// first: "Before" and "After Comma" both concern the comma.
DialogForm SpacesForm() {
  DialogForm f{"Spaces", 47, 14, 17, 2, {}};
  f.controls = {
      Check("Around Arithmetic", 2, 2, &Settings::sparith),
      Text("( + - * / )", 25, 2),
      Check("Around Comparison", 2, 3, &Settings::spcompare),
      Text("( = <> > < >= <= )", 25, 3),
      Check("Around Range", 2, 4, &Settings::sprange),
      Text("( .. )", 25, 4),
      Check("Before", 2, 6, &Settings::spbeforeassign),
      Check("After Assignment", 14, 6, &Settings::spafterassign),
      Check("Before", 2, 7, &Settings::spbeforecomma),
      Check("After Comma", 14, 7, &Settings::spaftercomma),
      Check("Before", 2, 8, &Settings::spbeforesemi),
      Check("After Semicolon", 14, 8, &Settings::spaftersemi),
      Check("Before", 2, 9, &Settings::spbeforecolon),
      Check("After Colon", 14, 9, &Settings::spaftercolon),
      Button(ControlKind::OkButton, 23, 11),
      Button(ControlKind::CancelButton, 34, 11),
  };
  return f;
}

// The list runs down the left half, then down the right half, then along the bottom row, and Tab
// follows it. A note button comes right after the control it explains, except for "Break Line",
// where the filler field lies between.
DialogForm GeneralForm() {
  DialogForm f{"General", 76, 15, 2, 1, {}};
  // "Indent Spaces" and "Line Wrap Indent" take two digits: the checks accept indent up to 10
  // and wrap up to 20, and a one-character field would cut such a value on every OK.
  f.controls = {
      Text("Scratch File Extension", 2, 2),
      Input(25, 2, 4, &Settings::scratch),
      Text("Backup Extension Char", 2, 3),
      Input(25, 3, 1, &Settings::backupext),
      Text("Indent Spaces", 2, 5),
      Input(25, 5, 2, &Settings::indent),
      Text("Line Wrap Indent", 2, 6),
      Input(25, 6, 2, &Settings::wrap),
      Text("Minimum Line Length", 2, 7),
      Input(25, 7, 2, &Settings::Minll),
      Check("Wrap to Punctuation", 1, 9, &Settings::wrappunct),
      Note(27, 9, NoteBox::ContinuationLines),
      Check("Blank Line After Wrap", 1, 10, &Settings::blankafterwrap),
      Text("Left Margin", 38, 2),
      Input(57, 2, 2, &Settings::leftm),
      Text("Right Margin", 38, 3),
      Input(57, 3, 3, &Settings::rightm),
      Check("Break Line", 38, 5, &Settings::breakline),
      Text("Filler", 55, 5),
      Input(61, 5, 1, &Settings::filler),
      Note(65, 5, NoteBox::BreakLine),
      Check("Pad 'function', etc.", 38, 7, &Settings::padfunc),
      Note(65, 7, NoteBox::Padding),
      Check("Keep Blank Lines", 38, 8, &Settings::keepblank),
      Note(65, 8, NoteBox::KeepBlankLines),
      Check("UpCase GOTO, EXIT, etc.", 38, 9, &Settings::upcasegoto),
      Check("Blank line before 'with'", 38, 10, &Settings::blankwith),
      Check("Do not reformat interface part of unit.", 3, 12, &Settings::skipinterface),
      Button(ControlKind::OkButton, 52, 12),
      Button(ControlKind::CancelButton, 62, 12),
  };
  return f;
}

// The radio groups start on row 3 and occupy rows 3 to 6, so the check boxes can begin no higher
// than row 7; they begin on row 8.
DialogForm CapitalizationRulesForm() {
  DialogForm f{"Capitalization Rules", 44, 15, 14, 1, {}};
  f.controls = {
      Text("Reserved Word", 5, 2),
      Radios(5, 3, &Settings::reservedcase),
      Text("Identifier", 25, 2),
      Radios(25, 3, &Settings::identcase),
      Check("Use Dictionary", 5, 8, &Settings::usedict),
      Note(31, 8, NoteBox::Dictionary),
      Check("Prompt for new words", 5, 9, &Settings::promptnew),
      Check("Reserve Directives", 5, 10, &Settings::reservedirectives),
      Note(31, 10, NoteBox::Directives),
      Button(ControlKind::OkButton, 21, 12),
      Button(ControlKind::CancelButton, 31, 12),
  };
  return f;
}

// Sizes the box from its text. The Dictionary note has 6 lines, the longest of 32 characters, so
// it is 36 wide and 12 high with its button at column 22, row 9. The lines are drawn from row 2,
// here to row 7, which leaves one blank row above the button.
NoteForm MakeNote(std::string title, std::vector<std::string> lines) {
  NoteForm n;
  int longest = TextWidth(title);
  for (const std::string& line : lines) longest = std::max(longest, TextWidth(line));
  n.width = longest + 4;
  n.height = static_cast<int>(lines.size()) + 6;
  // The button is drawn 10 cells wide, so 14 leaves 4 cells to its right.
  n.okColumn = n.width - 14;
  n.okRow = n.height - 3;
  n.title = std::move(title);
  n.lines = std::move(lines);
  return n;
}

// Lines are shown as they are broken here, without wrapping, so a longer line widens its box.
std::vector<NoteForm> AllNotes() {
  // In the order of NoteBox.
  return {
      MakeNote("Dictionary", {"Use the optional dictionary for", "capitalization", "",
                              "If the prompt box is checked you", "will be prompted for new words,",
                              "else the above rules apply."}),
      MakeNote("Directives", {"Treat directives (virtual, far, etc.) as", "reserved words for capitalization", "",
                              "If not checked, directives will be", "treated as identifiers."}),
      MakeNote("Continuation Lines", {"Continuation line wrap will be to the",
                                      "first of '=', ':', ':=', '(' if possible.", "",
                                      "If not possible, Line Wrap Indent", "will be used."}),
      MakeNote("Padding", {"Blank pad 'function', 'procedure' and", "'destructor' to the same length as",
                           "'constructor'.", "", "This can provide a neater look in", "object definitions."}),
      MakeNote("Keep Blank Lines", {"Keep blank lines from the original", "source.", "",
                                    "If this box is checked, it overrides", "all of the blank line before/after",
                                    "options elsewhere."}),
      MakeNote("Break Line", {"These are highly visible comments", "inserted at strategic points.",
                              "They are formed by filling a line", "with the pattern (*-------------*)",
                              "Filler is used to form the line.", "", "This is also the pattern recognized",
                              "when removing a break line."}),
  };
}

// Trims blanks and reads a decimal number with an optional sign that fits 16 bits.
bool ParseNumber(const std::string& text, std::int16_t& number) {
  // Only the blank character is trimmed; a tab stays in the text and makes the conversion fail.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const auto last = text.find_last_not_of(' ');
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // std::from_chars accepts a minus sign but not a plus sign, so a leading plus is skipped by
  // hand.
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Checking the stop position rejects text that merely begins with a number, such as "12a" or "1
  // 2".
  if (error != std::errc{} || stop != end) return false;
  // The number is read as an int, so 40000 converts without an error and has to be turned away
  // here before the cast could change it.
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    return false;
  }
  number = static_cast<std::int16_t>(value);
  return true;
}

// A control without a binding matches none of the branches and yields a default value. Static
// texts and buttons thus still take up a place in the list, which keeps the positions aligned.
ControlValue ShowOne(const Control& control, const Settings& s) {
  ControlValue v;
  std::visit(
      [&](auto field) {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, bool Settings::*>) {
          v.checked = s.*field;
        } else if constexpr (std::is_same_v<F, BlockField>) {
          v.checked = s.block[field.kind].*field.element;
        } else if constexpr (std::is_same_v<F, CaseMode Settings::*>) {
          // A stored mode beyond 3 behaves like AsIs, and the group shows it so.
          v.selected = std::min<int>(s.*field, AsIs);
        } else if constexpr (std::is_same_v<F, std::int16_t Settings::*>) {
          // The cut drops digits from the right: 120 in a two-character field shows as "12", and
          // an OK would then store 12.
          v.text = std::to_string(s.*field).substr(0, control.maxLength);
        } else if constexpr (std::is_same_v<F, char Settings::*>) {
          // This constructor gives a string of exactly one character whatever the byte is, a zero
          // byte included.
          v.text = std::string(1, s.*field);
        } else if constexpr (std::is_same_v<F, std::string Settings::*>) {
          v.text = (s.*field).substr(0, control.maxLength);
        }
      },
      control.binding);
  return v;
}

// The counterpart of ShowOne: a binding type added to one needs a branch in the other, or its
// preference would be shown but not stored, or the reverse. Input that a branch turns down leaves
// the preference alone, without a message.
void StoreOne(const Control& control, const ControlValue& v, Settings& s) {
  std::visit(
      [&](auto field) {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, bool Settings::*>) {
          s.*field = v.checked;
        } else if constexpr (std::is_same_v<F, BlockField>) {
          s.block[field.kind].*field.element = v.checked;
        } else if constexpr (std::is_same_v<F, CaseMode Settings::*>) {
          // A selection outside the four items is ignored. A stored mode beyond AsIs is shown as
          // AsIs, so an OK replaces it with AsIs even if the user changed nothing.
          if (v.selected >= Upper && v.selected <= AsIs) s.*field = static_cast<CaseMode>(v.selected);
        } else if constexpr (std::is_same_v<F, std::int16_t Settings::*>) {
          std::int16_t number = 0;
          if (ParseNumber(v.text, number)) s.*field = number;
        } else if constexpr (std::is_same_v<F, char Settings::*>) {
          if (!v.text.empty()) s.*field = v.text.front();
        } else if constexpr (std::is_same_v<F, std::string Settings::*>) {
          // Unlike a character field, an emptied text field does store its empty text.
          s.*field = v.text.substr(0, control.maxLength);
        }
      },
      control.binding);
}

}  // namespace

// The NoteBox value is used as an index into the list, so a new note must be added at the same
// position in both. A value without an entry makes at() throw.
const NoteForm& NoteFormOf(NoteBox note) {
  static const std::vector<NoteForm> notes = AllNotes();
  return notes.at(static_cast<std::size_t>(note));
}

// The reference stays valid for the rest of the run, which the dialog window relies on: it keeps a
// reference to its form instead of a copy.
const DialogForm& DialogFormOf(OptionDialog which) {
  // In the order of OptionDialog.
  static const std::vector<DialogForm> forms = {GeneralForm(), SpacesForm(), IfStatementsForm(),
                                                BlockStructureForm(), CapitalizationRulesForm()};
  return forms.at(static_cast<std::size_t>(which));
}

// A kind added to ControlKind counts as focusable unless it is excluded here.
bool IsFocusable(ControlKind kind) { return kind != ControlKind::StaticText; }

int ControlOfField(const DialogForm& form, const std::string& field) {
  // The preferences the checks look at, and the fields that can hold them.
  struct Named {
    const char* name;
    Binding binding;
  };
  static const Named kChecked[] = {
      {"leftm", &Settings::leftm},   {"rightm", &Settings::rightm},   {"indent", &Settings::indent},
      {"wrap", &Settings::wrap},     {"Minll", &Settings::Minll},     {"scratch", &Settings::scratch},
      {"backupext", &Settings::backupext},
  };
  for (const Named& named : kChecked) {
    if (field != named.name) continue;
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
      if (form.controls[i].binding == named.binding) return static_cast<int>(i);
    }
  }
  return -1;
}

DialogValues ShowValues(const DialogForm& form, const Settings& settings) {
  DialogValues values;
  values.reserve(form.controls.size());
  for (const Control& control : form.controls) values.push_back(ShowOne(control, settings));
  return values;
}

// Writes straight into the given record, field by field. RunOptionDialog passes a copy of the
// engine's settings, and only after the dialog was accepted, so a cancelled dialog changes
// nothing.
void StoreValues(const DialogForm& form, const DialogValues& values, Settings& settings) {
  // With lists of different length only the common part is stored; controls without a value keep
  // their preference.
  const std::size_t n = std::min(form.controls.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) StoreOne(form.controls[i], values[i], settings);
}

}  // namespace pastel::dosui
