/*
 * Moves values between the settings and the controls of the option dialogs, driven by one table
 * per dialog. A table entry pairs a control identifier with a settings field, and std::visit picks
 * the Filler or Reader overload for the type of that field, so a new preference of a known type
 * needs just a table entry and a control in the form. FillControls runs when a dialog is built and
 * ReadControls on OK, into a copy that already holds the shown values. Text passes through code
 * page 437 in both directions, and the Read...Field functions define how typed text becomes a
 * value.
 */
#include "winui/dialogs/transfer.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <array>

#include "engine/source/word_table.h"
#include "runctl/cp437.h"
#include "winui/dialogs/dialog_units.h"

namespace pastel::winui {

namespace {

using S = Settings;

// Block Structure: identifier = 10 x row + column; rows top down, columns Indent, Before, After.
constexpr BlockField Block(BlockKind kind, bool BlockLayout::*element) { return BlockField{kind, element}; }
// For example, identifier 32 is row 3, column 2: the Before box of loops.
const std::array kBlocks{
    ControlBinding{11, Block(beginend, &BlockLayout::blockindent)},
    ControlBinding{12, Block(beginend, &BlockLayout::blockbefore)},
    ControlBinding{13, Block(beginend, &BlockLayout::blockafter)},
    ControlBinding{21, Block(caseblock, &BlockLayout::blockindent)},
    ControlBinding{22, Block(caseblock, &BlockLayout::blockbefore)},
    ControlBinding{23, Block(caseblock, &BlockLayout::blockafter)},
    ControlBinding{31, Block(loops, &BlockLayout::blockindent)},
    ControlBinding{32, Block(loops, &BlockLayout::blockbefore)},
    ControlBinding{33, Block(loops, &BlockLayout::blockafter)},
    ControlBinding{41, Block(subprograms, &BlockLayout::blockindent)},
    ControlBinding{42, Block(subprograms, &BlockLayout::blockbefore)},
    ControlBinding{43, Block(subprograms, &BlockLayout::blockafter)},
    ControlBinding{51, Block(declarations, &BlockLayout::blockindent)},
    ControlBinding{52, Block(declarations, &BlockLayout::blockbefore)},
    ControlBinding{53, Block(declarations, &BlockLayout::blockafter)},
};

// Identifiers are unique within a dialog only: 101, 105 and 109 appear again in kCapRules, and 509
// to 515 are in both kSpaces and kGeneral. A table must therefore be used with its own dialog.
const std::array kIfStatements{
    ControlBinding{101, &S::ifblankbefore}, ControlBinding{102, &S::ifindent},
    ControlBinding{103, &S::ifblankafter},  ControlBinding{104, &S::thennlbefore},
    ControlBinding{105, &S::thenindent},    ControlBinding{106, &S::thennlafter},
    ControlBinding{107, &S::elsenlbefore},  ControlBinding{108, &S::elseindent},
    ControlBinding{109, &S::elsenlafter},
};

const std::array kSpaces{
    ControlBinding{507, &S::sparith},        ControlBinding{508, &S::spcompare},
    ControlBinding{509, &S::sprange},        ControlBinding{510, &S::spbeforeassign},
    ControlBinding{511, &S::spafterassign},  ControlBinding{512, &S::spbeforecomma},
    ControlBinding{513, &S::spaftercomma},   ControlBinding{514, &S::spbeforesemi},
    ControlBinding{515, &S::spaftersemi},    ControlBinding{516, &S::spbeforecolon},
    ControlBinding{517, &S::spaftercolon},
};

// The third value, where given, is how many typed characters are read back: with 3, an entry of
// 1234 is read as 123.
const std::array kGeneral{
    ControlBinding{501, &S::scratch, 4},    ControlBinding{502, &S::backupext},
    // Indent Spaces and Line Wrap Indent read back the two digits their ranges need (10, 20).
    ControlBinding{503, &S::indent, 2},     ControlBinding{504, &S::wrap, 2},
    ControlBinding{524, &S::Minll, 3},      ControlBinding{505, &S::wrappunct},
    ControlBinding{506, &S::blankafterwrap}, ControlBinding{509, &S::leftm, 2},
    ControlBinding{510, &S::rightm, 3},     ControlBinding{511, &S::breakline},
    ControlBinding{512, &S::filler},        ControlBinding{513, &S::padfunc},
    ControlBinding{514, &S::keepblank},     ControlBinding{515, &S::upcasegoto},
    ControlBinding{61, &S::blankwith},      ControlBinding{1062, &S::skipinterface},
};

// A CaseMode entry gives the first of four consecutive identifiers, so 101 stands for 101 to 104
// and the next group starts at 105. Leave that gap when adding entries.
const std::array kCapRules{
    ControlBinding{101, &S::reservedcase},     ControlBinding{105, &S::identcase},
    ControlBinding{109, &S::usedict},          ControlBinding{110, &S::promptnew},
    ControlBinding{111, &S::reservedirectives},
};

// These buttons open a note and carry no setting, so they stay out of the binding tables.
const std::array kGeneralNotes{NoteButton{598, NoteDialog::Wrap}, NoteButton{600, NoteDialog::BreakLine},
                               NoteButton{599, NoteDialog::Padding}, NoteButton{597, NoteDialog::KeepBlankLines}};
const std::array kCapRulesNotes{NoteButton{508, NoteDialog::Dictionary}, NoteButton{538, NoteDialog::Directives}};

// Button i of a group stands for the CaseMode whose value is i, so the order of the buttons in the
// form must follow the values of the enumeration.
constexpr int kCaseModes = 4;

// Gives nullptr when the identifier is missing or belongs to another kind of widget. Filler and
// Reader use the result directly, so every table entry needs a control of the matching kind in its
// form.
QAbstractButton* Button(const QWidget& dialog, int id) { return qobject_cast<QAbstractButton*>(FindControl(dialog, id)); }
QLineEdit* Edit(const QWidget& dialog, int id) { return qobject_cast<QLineEdit*>(FindControl(dialog, id)); }

// The controls of one binding, by the type of its field.
struct Filler {
  // References suffice because a Filler or Reader lives for a single std::visit call.
  const QWidget& dialog;
  const ControlBinding& binding;
  const Settings& settings;

  void operator()(bool S::*field) const { Button(dialog, binding.id)->setChecked(settings.*field); }
  void operator()(const BlockField& field) const {
    Button(dialog, binding.id)->setChecked(settings.block[field.kind].*field.element);
  }
  void operator()(CaseMode S::*field) const {
    // In a group that starts at 105, value 2 checks button 107. A value outside 0 to 3 matches no
    // button.
    const int value = settings.*field;
    for (int i = 0; i < kCaseModes; ++i) Button(dialog, binding.id + i)->setChecked(i == value);
  }
  void operator()(std::int16_t S::*field) const {
    Edit(dialog, binding.id)->setText(QString::number(settings.*field));
  }
  void operator()(char S::*field) const {
    // The field is one char without a terminator, so the view is given its length of 1 explicitly.
    Edit(dialog, binding.id)->setText(ToDisplay(std::string_view(&(settings.*field), 1)));
  }
  void operator()(std::string S::*field) const { Edit(dialog, binding.id)->setText(ToDisplay(settings.*field)); }
};

struct Reader {
  const QWidget& dialog;
  const ControlBinding& binding;
  Settings& settings;

  void operator()(bool S::*field) const { settings.*field = Button(dialog, binding.id)->isChecked(); }
  void operator()(const BlockField& field) const {
    settings.block[field.kind].*field.element = Button(dialog, binding.id)->isChecked();
  }
  // A group in which no button is checked (a stored value beyond the four) keeps its value.
  void operator()(CaseMode S::*field) const {
    for (int i = 0; i < kCaseModes; ++i) {
      if (Button(dialog, binding.id + i)->isChecked()) settings.*field = static_cast<CaseMode>(i);
    }
  }
  void operator()(std::int16_t S::*field) const {
    // Text that is not a number does not keep the old value as an empty character field does; it
    // stores the 1 that ReadNumberField returns.
    settings.*field = ReadNumberField(Edit(dialog, binding.id)->text(), binding.width);
  }
  // An empty character field keeps the character it showed.
  void operator()(char S::*field) const {
    if (const auto c = ReadCharacterField(Edit(dialog, binding.id)->text())) settings.*field = *c;
  }
  void operator()(std::string S::*field) const {
    settings.*field = ReadTextField(Edit(dialog, binding.id)->text(), binding.width);
  }
};

}  // namespace

// The spans point at tables that live as long as the program, so callers may keep them.
std::span<const ControlBinding> BindingsOf(OptionDialog which) {
  switch (which) {
    case OptionDialog::Blocks: return kBlocks;
    case OptionDialog::IfStatements: return kIfStatements;
    case OptionDialog::Spaces: return kSpaces;
    case OptionDialog::General: return kGeneral;
    case OptionDialog::CapRules: return kCapRules;
  }
  return {};
}

// The names match the Ui classes that BuildForm in option_dialogs.cpp picks for the same value;
// keep the two in step.
const char* ResourceOf(OptionDialog which) {
  switch (which) {
    case OptionDialog::Blocks: return "BLOCKS";
    case OptionDialog::IfStatements: return "IF_STATEMENTS";
    case OptionDialog::Spaces: return "SPACES";
    case OptionDialog::General: return "GENERAL";
    case OptionDialog::CapRules: return "CAP_RULES";
  }
  return "";
}

std::span<const NoteButton> NoteButtonsOf(OptionDialog which) {
  switch (which) {
    case OptionDialog::General: return kGeneralNotes;
    case OptionDialog::CapRules: return kCapRulesNotes;
    // The other dialogs have no note buttons, and the empty span makes the connecting loop in
    // OptionForm do nothing.
    default: return {};
  }
}

const char* ResourceOf(NoteDialog which) {
  switch (which) {
    case NoteDialog::Dictionary: return "DICT_NOTE";
    case NoteDialog::Directives: return "RES_NOTE";
    case NoteDialog::Wrap: return "WRAP_NOTE";
    case NoteDialog::Padding: return "PAD_NOTE";
    case NoteDialog::KeepBlankLines: return "KBL_NOTE";
    case NoteDialog::BreakLine: return "BREAK_NOTE";
  }
  return "";
}

void FillControls(QWidget& dialog, std::span<const ControlBinding> bindings, const Settings& settings) {
  // std::visit must accept each type the field can hold, so a new field type needs an overload in
  // both Filler and Reader before this compiles.
  for (const ControlBinding& binding : bindings) std::visit(Filler{dialog, binding, settings}, binding.field);
}

// Writes just the bound fields, so settings must come in already filled; OptionForm::accept passes
// a copy of the record it showed.
void ReadControls(const QWidget& dialog, std::span<const ControlBinding> bindings, Settings& settings) {
  for (const ControlBinding& binding : bindings) std::visit(Reader{dialog, binding, settings}, binding.field);
}

// Cuts the text to width first, then trims it and reads an optional sign and decimal digits. With
// width 2, "100" gives 10 and "-5" gives -5. An empty field, a lone sign or a character other than
// a digit within the width gives 1, so "1x" gives 1 as well.
std::int16_t ReadNumberField(const QString& text, int width) {
  constexpr std::int16_t kNotANumber = 1;
  const std::string read = FromDisplay(text.left(width));
  std::string_view digits = Trim(read);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return kNotANumber;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kNotANumber;
    // Unsigned arithmetic wraps instead of overflowing, and the low 16 bits, which are what is
    // returned, stay exact however many digits are read.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  // Keeps the low 16 bits as a signed number: 70000 becomes 4464, and 40000 becomes -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

// Nothing is trimmed, so a typed blank counts as a character; just an empty field gives no value.
std::optional<char> ReadCharacterField(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return FromDisplay(text.left(1)).front();
}

// The cut is made on the displayed characters, before conversion. Blanks at either end are kept,
// and a text shorter than width is taken whole.
std::string ReadTextField(const QString& text, int width) { return FromDisplay(text.left(width)); }

QString ToDisplay(std::string_view bytes) {
  std::u32string chars;
  chars.reserve(bytes.size());
  // Where char is signed, bytes from 0x80 up are negative; the cast turns them into the range 128
  // to 255 before the lookup.
  for (char byte : bytes) chars.push_back(Cp437Char(static_cast<unsigned char>(byte)));
  return QString::fromStdU32String(chars);
}

// Both programs store the same bytes for what was typed.
std::string FromDisplay(const QString& text) { return Cp437Bytes(text.toStdWString()); }

}  // namespace pastel::winui
