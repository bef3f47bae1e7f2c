// The windowed program's dialogs under the offscreen platform: the forms against the dialog
// resources they stand for, the transfer of every preference in both directions, OK with a
// value that fails its check, Cancel, the note dialogs, the dictionary prompt and the progress
// box, and the preference file they write.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "runctl/commands.h"
#include "support/scripted_form.h"
#include "winui/dialogs/dialog_units.h"
#include "winui/dialogs/option_dialogs.h"
#include "winui/dialogs/option_form.h"
#include "winui/dialogs/transfer.h"
#include "winui/qt_test_helpers.h"

// Runs the windowed dialogs and compares what they show, store and write with expected tables,
// records and file bytes. Each test row gets its own Program, an engine on a fresh temporary
// folder, and works on forms built directly or on dialogs run modally. In the modal case the
// reaction is registered with WhenModal before the blocking call, because nothing after that call
// runs until the dialog closes. Results are read from the settings in force, the accepted record
// and PASTEL.INI, whose bytes are compared with FileOf or with a file saved by another engine. The
// metatype declarations let the two enums travel through Qt's variant-based test data.
Q_DECLARE_METATYPE(pastel::winui::OptionDialog)
Q_DECLARE_METATYPE(pastel::winui::NoteDialog)

namespace pastel::winui {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::WhenModal;

// Gives the exact bytes PASTEL.INI should hold for a record, as a string that compares directly
// with ReadBytes. The string is built from an iterator pair, so a zero byte inside the encoded
// record does not cut it short.
std::string FileOf(const Settings& settings) {
  const SettingsBytes bytes = EncodeSettings(settings);
  return std::string(bytes.begin(), bytes.end());
}

// Builds the predicate that tells WhenModal which dialog to act on. The name is captured by value
// because the predicate runs later, when this function's parameter is long gone.
auto Named(const QString& name) {
  return [name](QWidget* w) { return w->objectName() == name; };
}

// Finds a control by its resource identifier and checks its class in one step. A missing control
// and one of another class both give null and a warning with the identifier. Click and Type skip a
// null result, while the other callers dereference it at once, so their identifier must exist and
// be of kind T. T may be a base class: Click asks for QAbstractButton and so accepts push buttons,
// check boxes and radio buttons.
template <class T>
T* Control(const QWidget& dialog, int id) {
  T* control = qobject_cast<T*>(FindControl(dialog, id));
  if (control == nullptr) qWarning("control %d missing or of another kind", id);
  return control;
}

// Presses a button synchronously. If its handler runs a modal dialog, this call does not return
// until that dialog has closed, which is why tests register their WhenModal reaction first.
void Click(const QWidget& dialog, int id) {
  if (auto* button = Control<QAbstractButton>(dialog, id)) button->click();
}

// Replaces the whole content of an edit field in one step, without key events. Any cutting to the
// field's width is therefore seen in what is stored after OK, as with ".ABCDEF" stored as ".ABC".
void Type(const QWidget& dialog, int id, const QString& text) {
  if (auto* edit = Control<QLineEdit>(dialog, id)) edit->setText(text);
}

// The message form of the windowed program in its simplest shape: a real modal QMessageBox
// that the test answers, so that a message raised inside a dialog's OK runs nested as it will
// in the program.
class MessageBoxForm : public InteractionForm {
 public:
  // Records the message before exec, so both lists are filled while the box is still open. exec
  // runs a nested event loop and comes back when the test has clicked the box's button; the answer
  // is cmOK however the box was closed.
  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) override {
    texts.push_back(text);
    optionsSeen.push_back(options);
    QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
    return cmOK;
  }
  // The remaining calls of the interface are stubs. An input request counts as cancelled and
  // leaves the caller's string alone, and progress calls do nothing.
  std::uint16_t InputText(const std::string&, const std::string&, std::string&, int) override { return cmCancel; }
  void ProgressOpen(const std::string&) override {}
  void ProgressLine(std::int32_t) override {}
  void ProgressClose() override {}

  // texts and optionsSeen grow together, so entry i of both belongs to the same message.
  std::vector<std::string> texts;
  std::vector<std::uint16_t> optionsSeen;
};

// A program with an engine that has read its preferences: in a program directory of its own,
// or in the directory of another program (both programs live in one folder).
struct Program {
  // Starts on an empty folder, so the engine finds no PASTEL.INI and runs on the defaults. mkdtemp
  // writes the final name over the X characters, which is why the pattern must be a writable array
  // and not a pointer to a literal.
  Program() : ownsDir(true) {
    char pattern[] = "/tmp/pastel-windlg-XXXXXX";
    dir = mkdtemp(pattern);
    Start();
  }
  // Joins a folder that another Program owns, so that two engines work on one PASTEL.INI. The
  // owner must outlive this object's use of the folder, since the owner's destructor deletes it.
  explicit Program(const fs::path& shared) : dir(shared), ownsDir(false) { Start(); }
  ~Program() {
    // The engine has to go first. Members are destroyed in reverse order of declaration, so
    // without this line the form would be destroyed before the engine it is installed in, and the
    // folder would be removed while the engine still exists.
    engine.reset();
    if (ownsDir) fs::remove_all(dir);
  }
  fs::path Ini() const { return dir / "PASTEL.INI"; }

  fs::path dir;
  // True just for the folder made by the default constructor. It keeps a Program that merely
  // joined a folder from deleting files its owner still needs.
  bool ownsDir;
  ProgramFiles files;
  std::unique_ptr<Engine> engine;
  // Takes the place of the user interface for this engine. Tests check that its messages list is
  // empty to show that a dialog raised no message.
  test::ScriptedForm form;

 private:
  // The order matters: the directory is set before the engine is created on these files, and the
  // form is installed before ApplySettings reads the preferences, so the form is already in place
  // during that read.
  void Start() {
    files.SetDirectory(dir.string());
    engine = std::make_unique<Engine>(files);
    form.Install(engine->interaction);
    engine->ApplySettings();
  }
};


// What the controls of an option dialog must show for a record, and how a user brings them to
// a record: for each binding, by the kind of its field.
struct ShownAs {
  // The references are not owned. An object of this type is made for a single std::visit call, so
  // the dialog, the binding and the record need to live just for that call.
  const QWidget& dialog;
  const ControlBinding& binding;
  const Settings& record;

  bool Checked(bool value) const { return Control<QCheckBox>(dialog, binding.id)->isChecked() == value; }
  // std::visit picks one of these overloads by the type of member pointer held in binding.field. A
  // binding with a new field type needs an overload here and in EnterAs, or the visit does not
  // compile.
  bool operator()(bool Settings::*field) const { return Checked(record.*field); }
  // A block preference takes two steps: field.kind selects the block's entry in the record, and
  // field.element is a pointer to the member inside that entry.
  bool operator()(const BlockField& field) const { return Checked(record.block[field.kind].*field.element); }
  bool operator()(CaseMode Settings::*field) const {
    // The binding names the first of four consecutive radio buttons, and mode i belongs to button
    // id + i. With identcase bound to 105, mode 2 means button 107 on and 105, 106 and 108 off.
    // Testing all four also catches two buttons being on at once.
    for (int i = 0; i < 4; ++i) {
      if (Control<QRadioButton>(dialog, binding.id + i)->isChecked() != (i == record.*field)) return false;
    }
    return true;
  }
  bool Text(const QString& text) const { return Control<QLineEdit>(dialog, binding.id)->text() == text; }
  bool operator()(std::int16_t Settings::*field) const { return Text(QString::number(record.*field)); }
  // A single character is stored as a code page byte, so it has to pass through ToDisplay before
  // it can be compared with the field. Byte 205, for example, is shown as U+2550.
  bool operator()(char Settings::*field) const { return Text(ToDisplay(std::string(1, record.*field))); }
  bool operator()(std::string Settings::*field) const { return Text(ToDisplay(record.*field)); }
};

// The counterpart of ShownAs: it puts the record's value into the control instead of comparing it.
// It touches the controls alone; the settings change when the test then clicks OK.
struct EnterAs {
  const QWidget& dialog;
  const ControlBinding& binding;
  const Settings& record;

  void Check(bool value) const { Control<QCheckBox>(dialog, binding.id)->setChecked(value); }
  void operator()(bool Settings::*field) const { Check(record.*field); }
  void operator()(const BlockField& field) const { Check(record.block[field.kind].*field.element); }
  void operator()(CaseMode Settings::*field) const {
    // Switches on the button for the wanted mode, at the first button's identifier plus the mode.
    // The other buttons of the group go off by themselves, because radio buttons of one group
    // exclude each other.
    Control<QRadioButton>(dialog, binding.id + record.*field)->setChecked(true);
  }
  void operator()(std::int16_t Settings::*field) const { Type(dialog, binding.id, QString::number(record.*field)); }
  void operator()(char Settings::*field) const { Type(dialog, binding.id, ToDisplay(std::string(1, record.*field))); }
  void operator()(std::string Settings::*field) const { Type(dialog, binding.id, ToDisplay(record.*field)); }
};

// The option dialogs in the order in which preferenceFileSharedWithTextMode opens them, first to
// confirm what they show and then to enter a new record.
constexpr OptionDialog kOptionDialogs[] = {OptionDialog::Blocks, OptionDialog::IfStatements, OptionDialog::Spaces,
                                           OptionDialog::General, OptionDialog::CapRules};

// Every control of every dialog resource: identifier (or, for a static text the code never
// addresses, its object name), kind, text and rectangle in dialog units. A width of 0 means the
// resource gives only the position; an x or y of -1 that it does not give that coordinate.
struct ResourceControl {
  // The key that ties a row to its entry in kResourceFrames and to BuildResource. It is matched as
  // text, so the spelling has to be the same in each place.
  const char* resource;
  // Zero means that the control has no identifier and is looked up by the object name in the next
  // field. Otherwise the name is left empty and is not used.
  int id;
  const char* name;
  // The exact Qt class name, compared with className() of the control's meta-object. A control of
  // a derived class with its own Q_OBJECT would report another name and fail.
  const char* kind;
  // Not compared for a QLineEdit, whose content comes from the settings and not from the resource.
  const char* text;
  int x, y, width, height;
};

// clang-format off
const ResourceControl kResourceControls[] = {
    {"BLOCKS", 0, "headIndent", "QLabel", "Indent", 67, 17, 0, 0},
    {"BLOCKS", 0, "headBlankLine", "QLabel", "Blank Line", 114, 9, 0, 0},
    {"BLOCKS", 0, "headBefore", "QLabel", "Before", 108, 17, 0, 0},
    {"BLOCKS", 0, "headAfter", "QLabel", "After", 138, 17, 0, 0},
    {"BLOCKS", 0, "beginendLabel", "QLabel", "begin .. end", 14, -1, 0, 0},
    {"BLOCKS", 0, "caseblockLabel", "QLabel", "case", 14, -1, 0, 0},
    {"BLOCKS", 0, "loopsLabel", "QLabel", "loops", 14, -1, 0, 0},
    {"BLOCKS", 0, "subprogramsLabel", "QLabel", "subprograms", 14, -1, 0, 0},
    {"BLOCKS", 0, "declarationsLabel", "QLabel", "declarations", 14, -1, 0, 0},
    {"BLOCKS", 11, "", "QCheckBox", "", 75, 27, 0, 0},
    {"BLOCKS", 12, "", "QCheckBox", "", 116, 27, 0, 0},
    {"BLOCKS", 13, "", "QCheckBox", "", 143, 27, 0, 0},
    {"BLOCKS", 21, "", "QCheckBox", "", 75, 39, 0, 0},
    {"BLOCKS", 22, "", "QCheckBox", "", 116, 39, 0, 0},
    {"BLOCKS", 23, "", "QCheckBox", "", 143, 39, 0, 0},
    {"BLOCKS", 31, "", "QCheckBox", "", 75, 51, 0, 0},
    {"BLOCKS", 32, "", "QCheckBox", "", 116, 51, 0, 0},
    {"BLOCKS", 33, "", "QCheckBox", "", 143, 51, 0, 0},
    {"BLOCKS", 41, "", "QCheckBox", "", 75, 63, 0, 0},
    {"BLOCKS", 42, "", "QCheckBox", "", 116, 63, 0, 0},
    {"BLOCKS", 43, "", "QCheckBox", "", 143, 63, 0, 0},
    {"BLOCKS", 51, "", "QCheckBox", "", 75, 75, 0, 0},
    {"BLOCKS", 52, "", "QCheckBox", "", 116, 75, 0, 0},
    {"BLOCKS", 53, "", "QCheckBox", "", 143, 75, 0, 0},
    {"BLOCKS", 1, "", "QPushButton", "OK", 90, 93, 29, 11},
    {"BLOCKS", 2, "", "QPushButton", "Cancel", 140, 93, 29, 11},

    {"IF_STATEMENTS", 101, "", "QCheckBox", "Blank Line Before", 10, 8, 69, 12},
    {"IF_STATEMENTS", 102, "", "QCheckBox", "Indent", 83, 8, 32, 12},
    {"IF_STATEMENTS", 103, "", "QCheckBox", "Blank Line After", 120, 8, 62, 12},
    {"IF_STATEMENTS", 0, "thenGroup", "QGroupBox", "'then'", 13, 23, 75, 49},
    {"IF_STATEMENTS", 104, "", "QCheckBox", "Newline Before", 19, 33, 63, 12},
    {"IF_STATEMENTS", 105, "", "QCheckBox", "Indent", 19, 45, 32, 12},
    {"IF_STATEMENTS", 106, "", "QCheckBox", "Newline After", 19, 57, 63, 12},
    {"IF_STATEMENTS", 0, "elseGroup", "QGroupBox", "'else'", 103, 23, 75, 49},
    {"IF_STATEMENTS", 107, "", "QCheckBox", "Newline Before", 109, 33, 63, 12},
    {"IF_STATEMENTS", 108, "", "QCheckBox", "Indent", 109, 45, 32, 12},
    {"IF_STATEMENTS", 109, "", "QCheckBox", "Newline After", 109, 57, 63, 12},
    {"IF_STATEMENTS", 1, "", "QPushButton", "OK", 98, 80, 29, 11},
    {"IF_STATEMENTS", 2, "", "QPushButton", "Cancel", 146, 80, 29, 11},

    {"SPACES", 507, "", "QCheckBox", "Around Arithmetic ( + - * / )", 6, 7, 125, 12},
    {"SPACES", 508, "", "QCheckBox", "Around Comparison ( = <>  >  <  >= <= )", 6, 19, 166, 12},
    {"SPACES", 509, "", "QCheckBox", "Around Range ( .. )", 6, 31, 106, 12},
    {"SPACES", 510, "", "QCheckBox", "Before", 6, 52, 33, 12},
    {"SPACES", 511, "", "QCheckBox", "After Assignment ( := )", 40, 52, 92, 12},
    {"SPACES", 512, "", "QCheckBox", "Before", 6, 64, 33, 12},
    {"SPACES", 513, "", "QCheckBox", "After Comma", 40, 64, 92, 12},
    {"SPACES", 514, "", "QCheckBox", "Before", 6, 76, 33, 12},
    {"SPACES", 515, "", "QCheckBox", "After Semicolon", 40, 76, 92, 12},
    {"SPACES", 516, "", "QCheckBox", "Before", 6, 88, 33, 12},
    {"SPACES", 517, "", "QCheckBox", "After Colon", 40, 88, 92, 12},
    {"SPACES", 1, "", "QPushButton", "OK", 67, 110, 29, 11},
    {"SPACES", 2, "", "QPushButton", "Cancel", 115, 110, 29, 11},

    {"GENERAL", 0, "frame1", "QFrame", "", 4, 4, 130, 34},
    {"GENERAL", 0, "frame2", "QFrame", "", 4, 42, 130, 79},
    {"GENERAL", 0, "frame3", "QFrame", "", 140, 4, 130, 34},
    {"GENERAL", 0, "frame4", "QFrame", "", 140, 42, 130, 16},
    {"GENERAL", 0, "frame5", "QFrame", "", 140, 63, 130, 58},
    {"GENERAL", 0, "scratchLabel", "QLabel", "Scratch File Extension", 8, 10, 0, 0},
    {"GENERAL", 501, "", "QLineEdit", "", 90, 9, 30, 12},
    {"GENERAL", 0, "backupextLabel", "QLabel", "Backup Extension Char", 8, 24, 0, 0},
    {"GENERAL", 502, "", "QLineEdit", "", 90, 22, 11, 12},
    {"GENERAL", 0, "indentLabel", "QLabel", "Indent Spaces", 8, 47, 0, 0},
    {"GENERAL", 503, "", "QLineEdit", "", 84, 45, 16, 12},
    {"GENERAL", 0, "wrapLabel", "QLabel", "Line Wrap Indent", 8, 60, 0, 0},
    {"GENERAL", 504, "", "QLineEdit", "", 84, 58, 16, 12},
    {"GENERAL", 0, "MinllLabel", "QLabel", "Minimum Line length", 8, 73, 0, 0},
    {"GENERAL", 524, "", "QLineEdit", "", 84, 71, 16, 12},
    {"GENERAL", 505, "", "QCheckBox", "Wrap to Punctuation", 8, 88, 79, 12},
    {"GENERAL", 598, "", "QPushButton", "Note:", 87, 90, 33, 10},
    {"GENERAL", 506, "", "QCheckBox", "Blank Line After Wrap", 8, 100, 82, 12},
    {"GENERAL", 0, "leftmLabel", "QLabel", "Left Margin", 143, 10, 0, 0},
    {"GENERAL", 509, "", "QLineEdit", "", 220, 9, 30, 12},
    {"GENERAL", 0, "rightmLabel", "QLabel", "Right Margin", 143, 24, 0, 0},
    {"GENERAL", 510, "", "QLineEdit", "", 220, 22, 30, 12},
    {"GENERAL", 511, "", "QCheckBox", "Break Line", 143, 46, 49, 8},
    {"GENERAL", 0, "fillerLabel", "QLabel", "Filler", 195, 46, 0, 0},
    {"GENERAL", 512, "", "QLineEdit", "", 217, 44, 8, 12},
    {"GENERAL", 600, "", "QPushButton", "Note:", 232, 45, 33, 10},
    {"GENERAL", 513, "", "QCheckBox", "Pad 'function', etc.", 143, 67, 71, 12},
    {"GENERAL", 599, "", "QPushButton", "Note:", 217, 69, 33, 10},
    {"GENERAL", 514, "", "QCheckBox", "Keep Blank Lines", 143, 79, 71, 12},
    {"GENERAL", 597, "", "QPushButton", "Note:", 217, 80, 33, 10},
    {"GENERAL", 515, "", "QCheckBox", "UpCase GOTO, EXIT, etc.", 143, 91, 122, 12},
    {"GENERAL", 61, "", "QCheckBox", "Blank line before 'with'", 143, 103, 89, 12},
    {"GENERAL", 1062, "", "QCheckBox", "Do not reformat interface part of unit.", 9, 132, 131, 12},
    {"GENERAL", 1, "", "QPushButton", "OK", 192, 143, 29, 11},
    {"GENERAL", 2, "", "QPushButton", "Cancel", 240, 143, 29, 11},

    {"CAP_RULES", 121, "", "QGroupBox", "Reserved Word", 8, 2, 60, 60},
    {"CAP_RULES", 101, "", "QRadioButton", "Upper", 13, 13, 41, 12},
    {"CAP_RULES", 102, "", "QRadioButton", "Lower", 13, 25, 41, 12},
    {"CAP_RULES", 103, "", "QRadioButton", "Cap", 13, 37, 41, 12},
    {"CAP_RULES", 104, "", "QRadioButton", "As is", 13, 49, 41, 12},
    {"CAP_RULES", 122, "", "QGroupBox", "Identifier", 82, 2, 60, 60},
    {"CAP_RULES", 105, "", "QRadioButton", "Upper", 86, 13, 41, 12},
    {"CAP_RULES", 106, "", "QRadioButton", "Lower", 86, 25, 41, 12},
    {"CAP_RULES", 107, "", "QRadioButton", "Cap", 86, 37, 41, 12},
    {"CAP_RULES", 108, "", "QRadioButton", "As is", 86, 49, 41, 12},
    {"CAP_RULES", 109, "", "QCheckBox", "Use dictionary", 19, 65, 57, 12},
    {"CAP_RULES", 508, "", "QPushButton", "Note:", 106, 66, 33, 10},
    {"CAP_RULES", 110, "", "QCheckBox", "Prompt for new words", 19, 78, 102, 12},
    {"CAP_RULES", 111, "", "QCheckBox", "Reserve Directives", 19, 91, 75, 12},
    {"CAP_RULES", 538, "", "QPushButton", "Note:", 106, 93, 33, 10},
    {"CAP_RULES", 1, "", "QPushButton", "OK", 71, 111, 32, 11},
    {"CAP_RULES", 2, "", "QPushButton", "Cancel", 114, 111, 32, 11},

    {"DICT_NOTE", 0, "text1", "QLabel", "Use the optional dictionary for capitalization.", 7, 7, 0, 0},
    {"DICT_NOTE", 0, "text2", "QLabel", "If the prompt box is checked you will be prompted for new words, else the above rules apply.", 7, 28, 0, 0},
    {"DICT_NOTE", 1, "", "QPushButton", "OK", 92, 60, 0, 0},
    {"RES_NOTE", 0, "text1", "QLabel", "Treat directives (virtual, far, etc.) as reserved words for capitalization", 7, 8, 0, 0},
    {"RES_NOTE", 0, "text2", "QLabel", "If not checked, directives will be treated as identifiers", 7, 30, 0, 0},
    {"RES_NOTE", 1, "", "QPushButton", "OK", 92, 60, 0, 0},
    {"WRAP_NOTE", 0, "text1", "QLabel", "Continuation line wrap will be to the first of '=', ':', ':=', '(' if possible.", 7, 11, 0, 0},
    {"WRAP_NOTE", 0, "text2", "QLabel", "If not possible, Line Wrap Indent will be used.", 7, 32, 0, 0},
    {"WRAP_NOTE", 1, "", "QPushButton", "OK", 92, 60, 0, 0},
    {"PAD_NOTE", 0, "text1", "QLabel", "Blank pad 'function', 'procedure' and 'destructor' to the same length as 'constructor'.", 7, 11, 0, 0},
    {"PAD_NOTE", 0, "text2", "QLabel", "This can provide a neater look in object definitions.", 7, 42, 0, 0},
    {"PAD_NOTE", 1, "", "QPushButton", "OK", 92, 60, 0, 0},
    {"KBL_NOTE", 0, "text1", "QLabel", "Keep blank lines from the original source.", 7, 11, 0, 0},
    {"KBL_NOTE", 0, "text2", "QLabel", "If this box is checked, it overrides all of the blank line before/after options elsewhere.", 7, 31, 0, 0},
    {"KBL_NOTE", 1, "", "QPushButton", "OK", 92, 60, 0, 0},
    {"BREAK_NOTE", 0, "text1", "QLabel", "These are highly visible comments inserted at strategic points.", 6, 4, 0, 0},
    {"BREAK_NOTE", 0, "text2", "QLabel", "They are formed by filling a line with the pattern (*---------------------*)", 6, 22, 0, 0},
    {"BREAK_NOTE", 0, "text3", "QLabel", "Filler is used fo form the line.", 6, 40, 0, 0},
    {"BREAK_NOTE", 0, "text4", "QLabel", "This is also the pattern recognized when removing a break line.", 6, 50, 0, 0},
    {"BREAK_NOTE", 1, "", "QPushButton", "OK", 100, 69, 0, 0},

    {"CAPITALIZE", 104, "", "QLabel", "OldWord", 4, 5, 223, 8},
    {"CAPITALIZE", 103, "", "QLineEdit", "", 4, 17, 223, 13},
    {"CAPITALIZE", 1, "", "QPushButton", "OK", 149, 39, 33, 10},
    {"CAPITALIZE", 2, "", "QPushButton", "Cancel", 191, 39, 33, 10},

    {"WAIT", 0, "processing", "QLabel", "Processing ...", 7, 5, 0, 0},
    {"WAIT", 0, "lineCaption", "QLabel", "Line #", 17, 18, 0, 0},
    {"WAIT", 99, "", "QLabel", "Line", 48, 18, 29, 8},
};
// clang-format on

// Caption and rectangle of each resource.
struct ResourceFrame {
  const char* resource;
  const char* caption;
  QRect units;
};
// resources_data makes one test row for each entry, and both resources and textControlsFit run
// over those rows. A new resource therefore needs an entry here, its controls in kResourceControls
// and a branch in BuildResource.
const ResourceFrame kResourceFrames[] = {
    {"BLOCKS", "Block Structure", QRect(65, 38, 176, 110)},
    {"IF_STATEMENTS", "'if' Statements", QRect(60, 39, 193, 97)},
    {"SPACES", "Spaces", QRect(68, 29, 162, 127)},
    {"GENERAL", "General", QRect(21, 24, 274, 158)},
    {"CAP_RULES", "Capitalization Rules", QRect(78, 43, 150, 126)},
    {"DICT_NOTE", "Dictionary", QRect(87, 62, 131, 77)},
    {"RES_NOTE", "Directives", QRect(87, 62, 131, 77)},
    {"WRAP_NOTE", "Continuation Lines", QRect(87, 62, 131, 77)},
    {"PAD_NOTE", "Padding", QRect(87, 62, 131, 77)},
    {"KBL_NOTE", "Keep Blank Lines", QRect(87, 62, 131, 77)},
    {"BREAK_NOTE", "Break Line", QRect(87, 62, 131, 84)},
    {"CAPITALIZE", "Capitalize", QRect(43, 61, 235, 56)},
    {"WAIT", "Wait", QRect(108, 75, 93, 38)},
};

// The dialog of a resource as the program builds it, not yet shown.
std::unique_ptr<QDialog> BuildResource(const QString& resource, Engine& engine) {
  // The names come from ResourceOf, so the lookup uses the same mapping as the dialogs themselves.
  // Each dialog is created without a parent and belongs to the returned pointer.
  for (OptionDialog which : {OptionDialog::Blocks, OptionDialog::IfStatements, OptionDialog::Spaces,
                             OptionDialog::General, OptionDialog::CapRules}) {
    if (resource == ResourceOf(which)) return std::make_unique<OptionForm>(nullptr, engine, which);
  }
  for (NoteDialog which : {NoteDialog::Dictionary, NoteDialog::Directives, NoteDialog::Wrap, NoteDialog::Padding,
                           NoteDialog::KeepBlankLines, NoteDialog::BreakLine}) {
    if (resource == ResourceOf(which)) return std::make_unique<NoteForm>(nullptr, which);
  }
  if (resource == "CAPITALIZE") return std::make_unique<CapitalizeForm>(nullptr);
  if (resource == "WAIT") return std::make_unique<WaitDialog>(nullptr);
  // An unknown name gives null, which both callers check before they touch the dialog.
  return nullptr;
}

// Reads the caption from whichever property the class keeps it in: text for buttons and labels,
// title for a group box. A control of another kind, such as a frame, gives an empty string, which
// agrees with the empty text in its table row.
QString TextOf(const QWidget& control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(&control)) return box->title();
  if (auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  return QString();
}
}  // namespace

// Qt Test calls init before and cleanup after every data row, so rows cannot influence each other
// through settings or files. A slot whose name ends in _data supplies the rows of the slot with
// the same name without that ending, and does not run as a test itself.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { program = std::make_unique<Program>(); }
  void cleanup() { program.reset(); }

  void conversions_data();
  void conversions();
  void displayRoundTrip();
  void dialogUnits_data();
  void dialogUnits();
  void forms_data();
  void forms();
  void resources_data();
  void resources();
  void radioGroupsAreSeparate();
  void textControlsFit_data() { resources_data(); }
  void textControlsFit();
  void controlsFollowTheFont();

  void transfer_data();
  // The same table serves both directions: transferIn uses the value and text columns, transferOut
  // uses typed and stored.
  void transferIn_data() { transfer_data(); }
  void transferIn();
  void transferOut_data() { transfer_data(); }
  void transferOut();

  void okWithFailingCheck();
  void okWithoutChangesRewritesTheFile();
  void cancel_data();
  void cancel();
  void notes_data();
  void notes();
  void capitalize_data();
  void capitalize();
  void waitShowsLine();
  void fileWrittenByDialogsMatchesTextModeSave();
  void preferenceFileSharedWithTextMode_data();
  void preferenceFileSharedWithTextMode();
  void anotherInstancesSaveDuringTheDialogIsKept_data();
  void anotherInstancesSaveDuringTheDialogIsKept();

 private:
  // Valid between init and cleanup, while program is set.
  Engine& engine() { return *program->engine; }
  std::unique_ptr<Program> program;
};

// ---------------------------------------------------------------------------------------------
// Conversions of the fields

void DialogsTest::conversions_data() {
  // The kind column selects the conversion function under test. The width column matters for
  // "number" and "text"; rows of kind "char" carry 0 there.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("expected");

  QTest::newRow("number whole") << "number" << "120" << 3 << "120";
  QTest::newRow("number cut to width") << "number" << "1279" << 3 << "127";
  QTest::newRow("number one digit of two") << "number" << "12" << 1 << "1";
  QTest::newRow("number trimmed") << "number" << " 7 " << 3 << "7";
  QTest::newRow("number negative") << "number" << "-5" << 2 << "-5";
  QTest::newRow("number explicit plus") << "number" << "+9" << 2 << "9";
  // These rows fix the order of steps and the fallback. The text is cut to the width first, so "
  // 7" at width 1 leaves a lone blank and "-5" at width 1 leaves a lone sign. Neither is a number,
  // and like letters or empty text they give 1.
  QTest::newRow("number blank cut") << "number" << " 7" << 1 << "1";
  QTest::newRow("number lone sign") << "number" << "-5" << 1 << "1";
  QTest::newRow("number letters") << "number" << "abc" << 3 << "1";
  QTest::newRow("number digits then letter") << "number" << "2x" << 3 << "1";
  QTest::newRow("number empty") << "number" << "" << 3 << "1";
  // A number beyond 16 bits keeps its low 16 bits: 70000 - 65536 = 4464. In the next row 40000 has
  // the top bit of a signed 16-bit value set and becomes 40000 - 65536 = -25536.
  QTest::newRow("number cut to 16 bits") << "number" << "70000" << 5 << "4464";
  QTest::newRow("number wraps negative") << "number" << "40000" << 5 << "-25536";
  QTest::newRow("text shown whole, cut") << "text" << ".ABCDEF" << 4 << ".ABC";
  QTest::newRow("text shorter than width") << "text" << ".P" << 4 << ".P";
  QTest::newRow("text empty") << "text" << "" << 4 << "";
  QTest::newRow("character first") << "char" << "=+" << 0 << "=";
  // The input is U+2550 and the result is the single byte 0xCD. The expected column holds U+00CD
  // because conversions turns the result bytes into a QString as Latin-1, where byte and code
  // point have the same value.
  QTest::newRow("character code page") << "char" << QString(QChar(0x2550)) << 0 << QString(QChar(0xCD));
  QTest::newRow("character empty") << "char" << "" << 0 << "(none)";
}

void DialogsTest::conversions() {
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(QString, expected);
  std::string got;
  if (kind == "number") {
    got = std::to_string(ReadNumberField(text, width));
  } else if (kind == "text") {
    got = ReadTextField(text, width);
  } else {
    const auto c = ReadCharacterField(text);
    // An empty field yields no character at all. The marker makes that visible as text and cannot
    // be mistaken for a real result, which is one character long.
    got = c ? std::string(1, *c) : "(none)";
  }
  // The explicit length and the Latin-1 conversion carry every byte into the comparison one to
  // one, whatever its value.
  QCOMPARE(QString::fromLatin1(got.data(), static_cast<qsizetype>(got.size())), expected);
}

void DialogsTest::displayRoundTrip() {
  // Each byte except zero must survive the way to the screen and back unchanged. Both sides are
  // compared as unsigned char, because plain char may be signed and bytes from 128 up would then
  // be negative.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    QCOMPARE(static_cast<unsigned char>(FromDisplay(ToDisplay(byte)).front()), static_cast<unsigned char>(b));
  }
  // A character of the code page is converted, here U+00E9 to byte 0x82, and one without a byte
  // there, U+4E00, becomes a question mark. That question mark also ends the hex escape in the
  // literal, since it is not a hex digit.
  QCOMPARE(FromDisplay(QString::fromUtf8("ok\u00e9\u4e00")), std::string("ok\x82?"));
}

// ---------------------------------------------------------------------------------------------
// Geometry and the forms

void DialogsTest::dialogUnits_data() {
  QTest::addColumn<int>("bx");
  QTest::addColumn<int>("by");
  QTest::addColumn<QRect>("units");
  QTest::addColumn<QRect>("pixels");
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height. For x = 75 that is 75 * 7 / 4 = 131.25, so 131, and for y = 27 it is 27 * 14 / 8 =
  // 47.25, so 47. Width and height of 12 both give exactly 21.
  QTest::newRow("7x14 check box") << 7 << 14 << QRect(75, 27, 12, 12) << QRect(131, 47, 21, 21);
  QTest::newRow("7x14 dialog") << 7 << 14 << QRect(65, 38, 176, 110) << QRect(114, 67, 308, 193);
  // Halves round up and the size is rounded on its own. Here x is 1 * 6 / 4 = 1.5, so 2, and the
  // width is 3 * 6 / 4 = 4.5, so 5. Taking the width from a rounded right edge would give 6 - 2 =
  // 4 instead.
  QTest::newRow("rounds to nearest") << 6 << 13 << QRect(1, 1, 3, 3) << QRect(2, 2, 5, 5);
  QTest::newRow("8x16 exact") << 8 << 16 << QRect(4, 8, 40, 12) << QRect(8, 16, 80, 24);
}

void DialogsTest::dialogUnits() {
  QFETCH(int, bx);
  QFETCH(int, by);
  QFETCH(QRect, units);
  QFETCH(QRect, pixels);
  QCOMPARE(ToPixels(units, BaseUnits{bx, by}), pixels);
}

// Controls of the resources: kind, text and rectangle in dialog units.
void DialogsTest::forms_data() {
  QTest::addColumn<OptionDialog>("dialog");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("units");

  // The frames are repeated here by hand, apart from kResourceFrames, and each row carries its
  // dialog's frame, so that every row checks the caption, size and position of the form as well as
  // one control.
  const QRect blocks(65, 38, 176, 110), ifs(60, 39, 193, 97), spaces(68, 29, 162, 127);
  const QRect general(21, 24, 274, 158), caps(78, 43, 150, 126);
  auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
  // A check box without text has no size in kResourceControls, so the resources test does not
  // check it. These rows do, and hold it to 12 by 12 units.
  row("blocks 11") << OptionDialog::Blocks << "Block Structure" << blocks << 11 << "QCheckBox" << "" << QRect(75, 27, 12, 12);
  row("blocks 53") << OptionDialog::Blocks << "Block Structure" << blocks << 53 << "QCheckBox" << "" << QRect(143, 75, 12, 12);
  row("blocks OK") << OptionDialog::Blocks << "Block Structure" << blocks << 1 << "QPushButton" << "OK" << QRect(90, 93, 29, 11);
  row("blocks Cancel") << OptionDialog::Blocks << "Block Structure" << blocks << 2 << "QPushButton" << "Cancel" << QRect(140, 93, 29, 11);
  row("if 101") << OptionDialog::IfStatements << "'if' Statements" << ifs << 101 << "QCheckBox" << "Blank Line Before" << QRect(10, 8, 69, 12);
  row("if 108") << OptionDialog::IfStatements << "'if' Statements" << ifs << 108 << "QCheckBox" << "Indent" << QRect(109, 45, 32, 12);
  row("if OK") << OptionDialog::IfStatements << "'if' Statements" << ifs << 1 << "QPushButton" << "OK" << QRect(98, 80, 29, 11);
  row("spaces 508") << OptionDialog::Spaces << "Spaces" << spaces << 508 << "QCheckBox" << "Around Comparison ( = <>  >  <  >= <= )" << QRect(6, 19, 166, 12);
  row("spaces 517") << OptionDialog::Spaces << "Spaces" << spaces << 517 << "QCheckBox" << "After Colon" << QRect(40, 88, 92, 12);
  row("spaces Cancel") << OptionDialog::Spaces << "Spaces" << spaces << 2 << "QPushButton" << "Cancel" << QRect(115, 110, 29, 11);
  row("general 501") << OptionDialog::General << "General" << general << 501 << "QLineEdit" << "" << QRect(90, 9, 30, 12);
  row("general 524") << OptionDialog::General << "General" << general << 524 << "QLineEdit" << "" << QRect(84, 71, 16, 12);
  row("general 511") << OptionDialog::General << "General" << general << 511 << "QCheckBox" << "Break Line" << QRect(143, 46, 49, 8);
  row("general 512") << OptionDialog::General << "General" << general << 512 << "QLineEdit" << "" << QRect(217, 44, 8, 12);
  row("general 600") << OptionDialog::General << "General" << general << 600 << "QPushButton" << "Note:" << QRect(232, 45, 33, 10);
  row("general 61") << OptionDialog::General << "General" << general << 61 << "QCheckBox" << "Blank line before 'with'" << QRect(143, 103, 89, 12);
  row("general 1062") << OptionDialog::General << "General" << general << 1062 << "QCheckBox" << "Do not reformat interface part of unit." << QRect(9, 132, 131, 12);
  row("general OK") << OptionDialog::General << "General" << general << 1 << "QPushButton" << "OK" << QRect(192, 143, 29, 11);
  row("caps 121") << OptionDialog::CapRules << "Capitalization Rules" << caps << 121 << "QGroupBox" << "Reserved Word" << QRect(8, 2, 60, 60);
  row("caps 104") << OptionDialog::CapRules << "Capitalization Rules" << caps << 104 << "QRadioButton" << "As is" << QRect(13, 49, 41, 12);
  row("caps 107") << OptionDialog::CapRules << "Capitalization Rules" << caps << 107 << "QRadioButton" << "Cap" << QRect(86, 37, 41, 12);
  row("caps 538") << OptionDialog::CapRules << "Capitalization Rules" << caps << 538 << "QPushButton" << "Note:" << QRect(106, 93, 33, 10);
  row("caps Cancel") << OptionDialog::CapRules << "Capitalization Rules" << caps << 2 << "QPushButton" << "Cancel" << QRect(114, 111, 32, 11);
}

void DialogsTest::forms() {
  QFETCH(OptionDialog, dialog);
  QFETCH(QString, caption);
  QFETCH(QRect, frame);
  QFETCH(int, id);
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(QRect, units);

  OptionForm form(nullptr, engine(), dialog);
  QCOMPARE(form.objectName(), QString(ResourceOf(dialog)));
  QCOMPARE(form.windowTitle(), caption);
  // The expected pixels are worked out from the form's own font, so the test does not depend on
  // which font the machine provides.
  const BaseUnits base = BaseUnitsOf(form.font());
  QCOMPARE(form.size(), ToPixels(frame, base).size());
  QCOMPARE(form.pos(), ToPixels(frame, base).topLeft());

  QWidget* control = FindControl(form, id);
  QVERIFY(control != nullptr);
  QCOMPARE(QString(control->metaObject()->className()), kind);
  // A line edit is neither a button nor a group box, so shown stays empty for it. That equals the
  // empty text in its row, and the content of the field is left to the transfer tests.
  QString shown;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
  if (auto* box = qobject_cast<QGroupBox*>(control)) shown = box->title();
  QCOMPARE(shown, text);
  // Where the font needs it, a text control is wider than its rectangle, never narrower.
  const QRect expected = ToPixels(units, base);
  // pos() is relative to the parent widget, so this comparison suits controls placed directly on
  // the form. The resources test maps the position to the dialog instead.
  QCOMPARE(control->pos(), expected.topLeft());
  QCOMPARE(control->height(), expected.height());
  if (text.isEmpty() || kind == "QPushButton" || kind == "QGroupBox") {
    QCOMPARE(control->width(), expected.width());
  } else {
    QVERIFY(control->width() >= expected.width());
  }
}

// Each resource holds exactly the controls of its table, each where the table puts it.
void DialogsTest::resources_data() {
  QTest::addColumn<QString>("resource");
  for (const ResourceFrame& frame : kResourceFrames) QTest::newRow(frame.resource) << QString(frame.resource);
}

void DialogsTest::resources() {
  QFETCH(QString, resource);
  // The search cannot miss, because the rows were made from this same table in resources_data.
  // That is why frame is used without a check against the end.
  const auto frame = std::find_if(std::begin(kResourceFrames), std::end(kResourceFrames),
                                  [&](const ResourceFrame& f) { return resource == f.resource; });
  std::unique_ptr<QDialog> dialog = BuildResource(resource, engine());
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->objectName(), resource);
  QCOMPARE(dialog->windowTitle(), QString(frame->caption));
  const BaseUnits base = BaseUnitsOf(dialog->font());
  QCOMPARE(dialog->size(), ToPixels(frame->units, base).size());
  QCOMPARE(dialog->pos(), ToPixels(frame->units, base).topLeft());

  int listed = 0;
  for (const ResourceControl& expected : kResourceControls) {
    if (resource != expected.resource) continue;
    ++listed;
    // Labels a failure inside the loop with the identifier, or with the object name where there is
    // no identifier.
    const QString what = expected.id != 0 ? QString::number(expected.id) : QString(expected.name);
    QWidget* control = expected.id != 0 ? FindControl(*dialog, expected.id)
                                        : dialog->findChild<QWidget*>(expected.name);
    QVERIFY2(control != nullptr, qPrintable(what));
    QCOMPARE(QString(control->metaObject()->className()), QString(expected.kind));
    // A line edit already holds a value from the settings at this point, so there is no resource
    // text to compare it with.
    if (std::string_view(expected.kind) != "QLineEdit") QCOMPARE(TextOf(*control), QString(expected.text));
    // Positions as the dialog sees them, also for a control inside a group box.
    const QPoint at = control->mapTo(dialog.get(), QPoint(0, 0));
    const QRect units(expected.x, expected.y, expected.width, expected.height);
    const QRect pixels = ToPixels(units, base);
    // A coordinate of -1 is skipped. The row labels of BLOCKS, such as "begin .. end", are checked
    // for their left edge at 14 units but not for their height on the dialog.
    if (expected.x >= 0) QCOMPARE(at.x(), pixels.x());
    if (expected.y >= 0) QCOMPARE(at.y(), pixels.y());
    if (expected.width == 0) continue;
    QCOMPARE(control->height(), pixels.height());
    // A text control may grow where its text needs it in this font, never shrink.
    const bool mayGrow = expected.kind == std::string_view("QCheckBox") ||
                         expected.kind == std::string_view("QRadioButton") ||
                         (expected.kind == std::string_view("QLabel") && expected.id == 0);
    if (mayGrow) {
      QVERIFY2(control->width() >= pixels.width(), qPrintable(what));
    } else {
      QCOMPARE(control->width(), pixels.width());
    }
  }
  // No control beyond the table: every placed widget is one of the listed.
  int placed = 0;
  // The dialogUnits property marks the widgets that the layout placed. Counting by it leaves out
  // helper widgets that Qt may create inside a control.
  for (QWidget* widget : dialog->findChildren<QWidget*>()) {
    if (widget->property("dialogUnits").isValid()) ++placed;
  }
  // The loop above found a control for every row. An equal count then means that nothing was
  // placed beyond the table, as long as no two rows name the same control.
  QCOMPARE(placed, listed);
}

// In the test's font every text control shows its whole text inside the dialog, or has drawn its
// letters as close as they may go; every text of several lines (the notes) shows all its lines;
// and fitting never makes two controls overlap that do not overlap in the resource.
void DialogsTest::textControlsFit() {
  QFETCH(QString, resource);
  std::unique_ptr<QDialog> dialog = BuildResource(resource, engine());
  QVERIFY(dialog != nullptr);
  const BaseUnits base = BaseUnitsOf(dialog->font());
  std::vector<QWidget*> placed;
  for (QWidget* widget : dialog->findChildren<QWidget*>()) {
    if (widget->property("dialogUnits").isValid()) placed.push_back(widget);
  }
  for (QWidget* widget : placed) {
    const auto* label = qobject_cast<QLabel*>(widget);
    if (label != nullptr && label->wordWrap()) {
      // A label that wraps is judged by height: the lines its text needs at the present width must
      // fit into the label. Its width says nothing about lost text, so the check for single-line
      // controls is skipped.
      QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
               qPrintable(label->objectName() + ": " + label->text()));
      continue;
    }
    // Limits the width check to controls that draw a single line of their own text. Push buttons,
    // group boxes, frames and edit fields are left out.
    const bool text = qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr ||
                      (qobject_cast<QLabel*>(widget) != nullptr && !static_cast<QLabel*>(widget)->wordWrap());
    if (!text) continue;
    const int left = widget->mapTo(dialog.get(), QPoint(0, 0)).x();
    // Only the part inside the dialog counts as shown. A control that starts at 290 and is 40 wide
    // shows just 18 pixels in a dialog 308 wide, even though its own width would be enough.
    const int shown = std::min(widget->width(), dialog->width() - left);
    const QString what = widget->objectName();
    QVERIFY2(TextControlWidth(*widget) <= shown || widget->font().letterSpacing() == kTightestLetterSpacing,
             qPrintable(what));
  }
  for (QWidget* a : placed) {
    for (QWidget* b : placed) {
      // Comparing the pointers visits each pair once and skips a widget paired with itself.
      // geometry() is relative to the parent, so rectangles of widgets with different parents
      // cannot be compared.
      if (a >= b || a->parentWidget() != b->parentWidget()) continue;
      // The overlap intended by the resource is worked out from the stored units, not from the
      // present geometry, which fitting may already have widened.
      const QRect drawnA = ToPixels(a->property("dialogUnits").toRect(), base);
      const QRect drawnB = ToPixels(b->property("dialogUnits").toRect(), base);
      if (drawnA.intersects(drawnB)) continue;  // a frame around its controls, or drawn so
      QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->objectName() + " / " + b->objectName()));
    }
  }
}

// The two case groups of "Capitalization Rules" are separate: choosing in one leaves the other.
void DialogsTest::radioGroupsAreSeparate() {
  OptionForm form(nullptr, engine(), OptionDialog::CapRules);
  // One button is chosen in each group before the check, so the first check shows that choosing
  // 108 did not clear 101. Choosing 103 must then clear 101, its neighbour in the group, and leave
  // 108 on.
  Control<QRadioButton>(form, 101)->setChecked(true);
  Control<QRadioButton>(form, 108)->setChecked(true);
  QVERIFY(Control<QRadioButton>(form, 101)->isChecked());
  Control<QRadioButton>(form, 103)->setChecked(true);
  QVERIFY(!Control<QRadioButton>(form, 101)->isChecked());
  QVERIFY(Control<QRadioButton>(form, 108)->isChecked());
}

// The same resource laid out in a larger font grows with it.
void DialogsTest::controlsFollowTheFont() {
  OptionForm small(nullptr, engine(), OptionDialog::General);
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSize(normal.pointSize() * 2);
  QApplication::setFont(large);
  OptionForm big(nullptr, engine(), OptionDialog::General);
  // The application font is shared by all tests, so it is restored before the first check. A
  // failing QVERIFY returns from the function at once and would otherwise leave the doubled font
  // to the tests that follow.
  QApplication::setFont(normal);
  const BaseUnits smallBase = BaseUnitsOf(small.font());
  // Measured after the application font is back to normal, so the test also relies on the form
  // keeping the font it was built with.
  const BaseUnits bigBase = BaseUnitsOf(big.font());
  QVERIFY(bigBase.x > smallBase.x && bigBase.y > smallBase.y);
  // An edit field is used because it does not grow with its text. Its geometry must therefore
  // match the scaled rectangle exactly, width included.
  QCOMPARE(FindControl(big, 510)->geometry(), ToPixels(QRect(220, 22, 30, 12), bigBase));
  QVERIFY(big.width() > small.width());
}

// ---------------------------------------------------------------------------------------------
// Transfer of every preference

// kind: "check" (both values are tried), "radio" (all four values), "edit" (value shows as text;
// typed is stored as stored).
void DialogsTest::transfer_data() {
  QTest::addColumn<OptionDialog>("dialog");
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("kind");
  // value is what the settings hold before the dialog opens and text is what the field must then
  // show. typed is what the user enters and stored is the value the settings must hold after OK.
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("stored");

  // The last four columns stay empty because transferIn and transferOut go through both states of
  // a check box themselves.
  auto check = [](OptionDialog dialog, int id, const std::string& field) {
    QTest::addRow("%s %d %s", ResourceOf(dialog), id, field.c_str())
        << dialog << id << QString::fromStdString(field) << "check" << "" << "" << "" << "";
  };
  // The row name includes the stored and typed values, since most edit fields appear more than
  // once and the identifier alone would not tell their rows apart.
  auto edit = [](int id, const char* field, const char* value, const QString& text, const QString& typed, const char* stored) {
    QTest::addRow("GENERAL %d %s %s typed %s", id, field, stored, qPrintable(typed))
        << OptionDialog::General << id << field << "edit" << value << text << typed << stored;
  };

  const char* kinds[] = {"beginend", "caseblock", "loops", "subprograms", "declarations"};
  const char* columns[] = {"blockindent", "blockbefore", "blockafter"};
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The tens digit is the block and the units digit the column, both counted from 1. Row 4 and
      // column 1 give 10 * 5 + 1 + 1 = 52, which is declarations.blockbefore.
      check(OptionDialog::Blocks, 10 * (row + 1) + column + 1, std::string(kinds[row]) + "." + columns[column]);
    }
  }
  // The position in this list gives the identifier, starting at 101, so the order must follow the
  // controls of the dialog. The same holds for spaceFields, which starts at 507.
  const char* ifFields[] = {"ifblankbefore", "ifindent",     "ifblankafter", "thennlbefore", "thenindent",
                            "thennlafter",   "elsenlbefore", "elseindent",   "elsenlafter"};
  for (int i = 0; i < 9; ++i) check(OptionDialog::IfStatements, 101 + i, ifFields[i]);
  const char* spaceFields[] = {"sparith",      "spcompare",     "sprange",      "spbeforeassign",
                               "spafterassign", "spbeforecomma", "spaftercomma", "spbeforesemi",
                               "spaftersemi",  "spbeforecolon", "spaftercolon"};
  for (int i = 0; i < 11; ++i) check(OptionDialog::Spaces, 507 + i, spaceFields[i]);

  edit(501, "scratch", ".NEW", ".NEW", ".NEW", ".NEW");
  // A stored value longer than the field's four characters is still shown whole; the cut happens
  // when the field is read back, where ".ABCDEF" is stored as ".ABC".
  edit(501, "scratch", ".LONGER", ".LONGER", ".ABCDEF", ".ABC");
  edit(502, "backupext", "$", "$", "$", "$");
  // In the text form of the settings a number sign with a decimal code stands for a character.
  // Code 156 is shown as U+00A3, and further down U+2550 typed into the filler field is stored as
  // code 205.
  edit(502, "backupext", "#156", QString(QChar(0x00A3)), "!", "!");
  edit(503, "indent", "7", "7", "7", "7");
  edit(503, "indent", "10", "10", "10", "10");
  // Numbers are cut to the width of their field and not rejected: "100" in the two-digit indent
  // field becomes 10, and "159" as wrap becomes 15. Text that is no number, such as "x", becomes
  // 1.
  edit(503, "indent", "3", "3", "100", "10");
  edit(504, "wrap", "5", "5", "5", "5");
  edit(504, "wrap", "20", "20", "20", "20");
  edit(504, "wrap", "4", "4", "159", "15");
  edit(504, "wrap", "12", "12", "x", "1");
  edit(524, "Minll", "25", "25", "25", "25");
  edit(524, "Minll", "40", "40", "40", "40");
  edit(509, "leftm", "12", "12", "12", "12");
  edit(509, "leftm", "5", "5", "5", "5");
  edit(510, "rightm", "120", "120", "120", "120");
  edit(510, "rightm", "100", "100", "1001", "100");
  edit(512, "filler", "=", "=", "=", "=");
  edit(512, "filler", "#205", QString(QChar(0x2550)), QString(QChar(0x2550)), "#205");
  const char* generalChecks[][2] = {{"505", "wrappunct"}, {"506", "blankafterwrap"}, {"511", "breakline"},
                                    {"513", "padfunc"},   {"514", "keepblank"},      {"515", "upcasegoto"},
                                    {"61", "blankwith"},  {"1062", "skipinterface"}};
  for (const auto& [id, field] : generalChecks) check(OptionDialog::General, std::atoi(id), field);

  // A radio row carries the identifier of the first of the four buttons. The tests add the mode,
  // from 0 to 3, to reach the others.
  QTest::newRow("CAP_RULES 101 reservedcase") << OptionDialog::CapRules << 101 << "reservedcase" << "radio" << "" << "" << "" << "";
  QTest::newRow("CAP_RULES 105 identcase") << OptionDialog::CapRules << 105 << "identcase" << "radio" << "" << "" << "" << "";
  check(OptionDialog::CapRules, 109, "usedict");
  check(OptionDialog::CapRules, 110, "promptnew");
  check(OptionDialog::CapRules, 111, "reservedirectives");
}

// The settings in force, shown in the controls when the dialog opens.
void DialogsTest::transferIn() {
  QFETCH(OptionDialog, dialog);
  QFETCH(int, id);
  QFETCH(QString, field);
  QFETCH(QString, kind);
  QFETCH(QString, value);
  QFETCH(QString, text);
  const std::string name = field.toStdString();

  if (kind == "check") {
    // Both states are tried, so a box that ignores the settings and happens to open in the right
    // state fails in the other one. SetSettingsField reports success as an empty string, which
    // each setup step checks.
    for (const char* state : {"1", "0"}) {
      QCOMPARE(SetSettingsField(engine().settings, name, state), std::string());
      OptionForm form(nullptr, engine(), dialog);
      QCOMPARE(Control<QCheckBox>(form, id)->isChecked(), std::string(state) == "1");
    }
  } else if (kind == "radio") {
    for (int mode = 0; mode < 4; ++mode) {
      QCOMPARE(SetSettingsField(engine().settings, name, std::to_string(mode)), std::string());
      OptionForm form(nullptr, engine(), dialog);
      // All four buttons are compared, so the test fails when the right one is off and also when a
      // second one is on.
      for (int i = 0; i < 4; ++i) QCOMPARE(Control<QRadioButton>(form, id + i)->isChecked(), i == mode);
    }
  } else {
    QCOMPARE(SetSettingsField(engine().settings, name, value.toStdString()), std::string());
    OptionForm form(nullptr, engine(), dialog);
    QCOMPARE(Control<QLineEdit>(form, id)->text(), text);
  }
  QVERIFY(program->form.messages.empty());
}

// What the controls hold after OK, in the settings in force, the accepted record and the file;
// every other preference keeps its value.
void DialogsTest::transferOut() {
  QFETCH(OptionDialog, dialog);
  QFETCH(int, id);
  QFETCH(QString, field);
  QFETCH(QString, kind);
  QFETCH(QString, typed);
  QFETCH(QString, stored);
  const std::string name = field.toStdString();

  // Each case: what to do to the controls, and the value the field must then hold.
  std::vector<std::pair<std::function<void(OptionForm&)>, std::string>> cases;
  if (kind == "check") {
    for (bool state : {true, false}) {
      cases.emplace_back([id, state](OptionForm& form) { Control<QCheckBox>(form, id)->setChecked(state); },
                         state ? "1" : "0");
    }
  } else if (kind == "radio") {
    // Goes through the modes downwards. Each case starts from the settings left by the one before,
    // so every step after the first is a real change of mode.
    for (int mode = 3; mode >= 0; --mode) {
      cases.emplace_back([id, mode](OptionForm& form) { Control<QRadioButton>(form, id + mode)->setChecked(true); },
                         std::to_string(mode));
    }
  } else {
    cases.emplace_back([id, typed](OptionForm& form) { Type(form, id, typed); }, stored.toStdString());
  }

  for (const auto& [edit, expectedValue] : cases) {
    // The expected record is a copy of the settings in force with just the one field changed.
    // Comparing whole records afterwards also reveals a dialog that disturbs some other
    // preference.
    Settings expected = engine().settings;
    QCOMPARE(SetSettingsField(expected, name, expectedValue), std::string());
    OptionForm form(nullptr, engine(), dialog);
    edit(form);
    // The form is not run modally here. The click performs OK on the spot, and Accepted() then
    // tells whether the values were taken over.
    Click(form, 1);
    QVERIFY(form.Accepted());
    QVERIFY(!form.isVisible());
    // Compares the field as text before the whole record, because a failed QCOMPARE prints both
    // values while the QVERIFY below can only say that the records differ.
    QCOMPARE(GetSettingsField(engine().settings, name), GetSettingsField(expected, name));
    QVERIFY(engine().settings == expected);
    QVERIFY(engine().prefs.acceptedsettings == expected);
    QVERIFY(ReadBytes(program->Ini()) == FileOf(expected));
  }
  QVERIFY(program->form.messages.empty());
}

// ---------------------------------------------------------------------------------------------
// OK and Cancel

// A right margin that fails its check together with a changed indent: the check's message is
// answered in a real message box, the dialog closes and both go back to the last accepted set.
void DialogsTest::okWithFailingCheck() {
  // Replaces the scripted form for this test, because the message has to appear as a real modal
  // window on top of the open dialog.
  MessageBoxForm boxes;
  engine().interaction.form = &boxes;

  // The first round saves an indent of 4. The second round then has an accepted record that was
  // entered and saved by a dialog, and its return to that record can be checked against the file
  // as well.
  WhenModal(Named("GENERAL"), [](QWidget* dialog) {
    Type(*dialog, 503, "4");
    Click(*dialog, 1);
  });
  QVERIFY(RunOptionDialog(nullptr, engine(), OptionDialog::General));
  Settings accepted = engine().settings;
  QCOMPARE(accepted.indent, std::int16_t{4});
  QVERIFY(ReadBytes(program->Ini()) == FileOf(accepted));

  QString answered;
  WhenModal(Named("GENERAL"), [&answered](QWidget* dialog) {
    Type(*dialog, 503, "6");
    Type(*dialog, 510, "200");
    // The reaction to the message box is registered from within the dialog's own reaction, before
    // the click on OK. That click does not return until the box has been answered, so registering
    // it afterwards would be too late.
    WhenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [&answered](QWidget* box) {
                answered = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
              });
    Click(*dialog, 1);
  });
  QVERIFY(!RunOptionDialog(nullptr, engine(), OptionDialog::General));
  // A right margin of 200 fits the three digits of the field and is read whole, but breaks the
  // rule that it must be below 128.
  QCOMPARE(answered, QString("Right margin < 128 -- condition failed"));
  QCOMPARE(boxes.optionsSeen, std::vector<std::uint16_t>{mfOKButton | Error});
  // The indent of 6 would have been valid by itself. The record is taken back as a whole, so the
  // settings, the accepted record and the file all still hold 4.
  QVERIFY(engine().settings == accepted);
  QVERIFY(engine().prefs.acceptedsettings == accepted);
  QVERIFY(ReadBytes(program->Ini()) == FileOf(accepted));
  // Neither the message box nor the dialog may remain as the active modal window.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void DialogsTest::okWithoutChangesRewritesTheFile() {
  // The folder has no file yet, so the file found afterwards must come from this OK. It holds the
  // complete default record even though the user changed nothing.
  QVERIFY(!fs::exists(program->Ini()));
  WhenModal(Named("SPACES"), [](QWidget* dialog) { Click(*dialog, 1); });
  QVERIFY(RunOptionDialog(nullptr, engine(), OptionDialog::Spaces));
  QVERIFY(ReadBytes(program->Ini()) == FileOf(Settings{}));
}

void DialogsTest::cancel_data() {
  QTest::addColumn<OptionDialog>("dialog");
  QTest::addColumn<bool>("byClosing");
  for (OptionDialog dialog : {OptionDialog::Blocks, OptionDialog::IfStatements, OptionDialog::Spaces,
                              OptionDialog::General, OptionDialog::CapRules}) {
    QTest::addRow("%s Cancel", ResourceOf(dialog)) << dialog << false;
  }
  // byClosing is true for both of these rows. The Escape row is told apart in cancel() by its
  // name, so the name here and the string there must stay the same.
  QTest::newRow("GENERAL closed") << OptionDialog::General << true;
  QTest::newRow("CAP_RULES Escape") << OptionDialog::CapRules << true;
}

// Every control changed, then Cancel (or the frame's close, or Esc): nothing is read or written.
void DialogsTest::cancel() {
  QFETCH(OptionDialog, dialog);
  QFETCH(bool, byClosing);
  const QString escapeRow = "CAP_RULES Escape";
  const bool escape = QString(QTest::currentDataTag()) == escapeRow;
  WhenModal(Named(ResourceOf(dialog)), [dialog, byClosing, escape](QWidget* shown) {
    // Changes every control bound to a preference. toggle() is sure to alter a check box whatever
    // its state, and for a radio group the binding leads to the first button, mode 0.
    for (const ControlBinding& binding : BindingsOf(dialog)) {
      if (auto* edit = qobject_cast<QLineEdit*>(FindControl(*shown, binding.id))) edit->setText("9");
      if (auto* box = qobject_cast<QCheckBox*>(FindControl(*shown, binding.id))) box->toggle();
      if (auto* radio = qobject_cast<QRadioButton*>(FindControl(*shown, binding.id))) radio->setChecked(true);
    }
    // Tested before byClosing, which is also true for the Escape row.
    if (escape) {
      QTest::keyClick(shown, Qt::Key_Escape);
    } else if (byClosing) {
      shown->close();
    } else {
      Click(*shown, 2);
    }
  });
  // False reports that nothing was accepted. The three checks that follow compare with the default
  // record because no file existed when this program started.
  QVERIFY(!RunOptionDialog(nullptr, engine(), dialog));
  QVERIFY(engine().settings == Settings{});
  QVERIFY(engine().prefs.acceptedsettings == Settings{});
  QVERIFY(!fs::exists(program->Ini()));
}

// ---------------------------------------------------------------------------------------------
// Notes, the dictionary prompt and the progress box

void DialogsTest::notes_data() {
  QTest::addColumn<OptionDialog>("dialog");
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("resource");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("firstText");
  // The height in dialog units, which differs between notes: 84 for the break line note and 77 for
  // the others. The width is 131 for all of them and is written into the check itself.
  QTest::addColumn<int>("height");
  QTest::newRow("598 wrap") << OptionDialog::General << 598 << "WRAP_NOTE" << "Continuation Lines"
                            << "Continuation line wrap will be to the first of '=', ':', ':=', '(' if possible." << 77;
  QTest::newRow("600 break line") << OptionDialog::General << 600 << "BREAK_NOTE" << "Break Line"
                                  << "These are highly visible comments inserted at strategic points." << 84;
  QTest::newRow("599 padding") << OptionDialog::General << 599 << "PAD_NOTE" << "Padding"
                               << "Blank pad 'function', 'procedure' and 'destructor' to the same length as 'constructor'."
                               << 77;
  QTest::newRow("597 keep blank lines") << OptionDialog::General << 597 << "KBL_NOTE" << "Keep Blank Lines"
                                        << "Keep blank lines from the original source." << 77;
  QTest::newRow("508 dictionary") << OptionDialog::CapRules << 508 << "DICT_NOTE" << "Dictionary"
                                  << "Use the optional dictionary for capitalization." << 77;
  QTest::newRow("538 directives") << OptionDialog::CapRules << 538 << "RES_NOTE" << "Directives"
                                  << "Treat directives (virtual, far, etc.) as reserved words for capitalization" << 77;
}

// The "Note:" button opens its note over the dialog; its OK closes only the note.
void DialogsTest::notes() {
  QFETCH(OptionDialog, dialog);
  QFETCH(int, button);
  QFETCH(QString, resource);
  QFETCH(QString, caption);
  QFETCH(QString, firstText);
  QFETCH(int, height);

  OptionForm form(nullptr, engine(), dialog);
  // The form is shown first, so that the later isVisible() check really proves that closing the
  // note left the dialog open.
  form.show();
  QString seenCaption, seenText;
  QWidget* seenParent = nullptr;
  QSize seenSize;
  // The reaction stores what it sees and the checks come after the click, when the note has
  // already gone. Capturing by reference works because the note is opened and closed inside that
  // click, while these variables still exist.
  WhenModal(Named(resource), [&](QWidget* note) {
    seenCaption = note->windowTitle();
    seenText = note->findChild<QLabel*>("text1")->text();
    seenParent = note->parentWidget();
    seenSize = note->size();
    Click(*note, 1);
  });
  Click(form, button);
  QCOMPARE(seenCaption, caption);
  QCOMPARE(seenText, firstText);
  // The parent must be this form, so the note belongs to the dialog whose button opened it.
  QCOMPARE(seenParent, &form);
  QCOMPARE(seenSize, ToPixels(QRect(0, 0, 131, height), BaseUnitsOf(form.font())).size());
  QVERIFY(form.isVisible());
  QVERIFY(!fs::exists(program->Ini()));
}

void DialogsTest::capitalize_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("result");
  QTest::newRow("OK takes the answer") << "OK" << "WriteLn" << "WriteLn";
  // With the limit of 7 passed by capitalize(), OK takes up to 8 characters, so "WriteLnXYZ"
  // becomes "WriteLnX".
  QTest::newRow("OK cuts at limit + 1") << "OK" << "WriteLnXYZ" << "WriteLnX";
  // A null string means that nothing is typed. An empty string would clear the field, so
  // capitalize() tests isNull() and not isEmpty().
  QTest::newRow("OK with the label unchanged") << "OK" << QString() << "writeln";
  QTest::newRow("Enter in the field is OK") << "Enter" << "WRITELN" << "WRITELN";
  QTest::newRow("Cancel leaves the text") << "Cancel" << "WriteLn" << "proposed";
  QTest::newRow("Escape leaves the text") << "Escape" << "WriteLn" << "proposed";
}

void DialogsTest::capitalize() {
  QFETCH(QString, how);
  QFETCH(QString, typed);
  QFETCH(QString, result);
  const bool ok = how == "OK" || how == "Enter";
  // A value that is neither the label nor typed in any row. If it is still there at the end, the
  // dialog did not write to the caller's string.
  std::string text = "proposed";
  QString caption, shownLabel, shownEdit;
  WhenModal(Named("CAPITALIZE"), [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    shownLabel = Control<QLabel>(*dialog, 104)->text();
    shownEdit = Control<QLineEdit>(*dialog, 103)->text();
    if (!typed.isNull()) Type(*dialog, 103, typed);
    if (how == "Enter") {
      // The key goes to the edit field and not to the dialog, as it would for a user who is
      // typing. The row passes only if Enter in the field leads to OK.
      QTest::keyClick(Control<QLineEdit>(*dialog, 103), Qt::Key_Return);
    } else if (how == "Escape") {
      QTest::keyClick(Control<QLineEdit>(*dialog, 103), Qt::Key_Escape);
    } else {
      Click(*dialog, ok ? 1 : 2);
    }
  });
  const std::uint16_t answer = RunCapitalizeDialog(nullptr, "writeln", text, 7);
  QCOMPARE(answer, ok ? cmOK : cmCancel);
  QCOMPARE(caption, QString("Capitalize"));
  QCOMPARE(shownLabel, QString("writeln"));
  // The field starts with the word passed as label, not with the text handed in, which explains
  // why OK without typing yields "writeln".
  QCOMPARE(shownEdit, QString("writeln"));
  QCOMPARE(QString::fromStdString(text), result);
}

// The progress box shows each line as it is set, painted before any event loop runs.
void DialogsTest::waitShowsLine() {
  WaitDialog wait(nullptr);
  QCOMPARE(wait.objectName(), QString("WAIT"));
  QCOMPARE(wait.windowTitle(), QString("Wait"));
  QVERIFY(!wait.isModal());
  QVERIFY(!(wait.windowFlags() & Qt::WindowCloseButtonHint));
  QVERIFY(!(wait.windowFlags() & Qt::WindowMinMaxButtonsHint));
  QCOMPARE(wait.findChild<QLabel*>("processing")->text(), QString("Processing ..."));
  QCOMPARE(wait.findChild<QLabel*>("lineCaption")->text(), QString("Line #"));
  auto* line = Control<QLabel>(wait, 99);
  QCOMPARE(line->text(), QString("Line"));
  wait.show();
  // A window that is not yet exposed does not paint, so counting paints has to wait until this one
  // is on the screen.
  QVERIFY(QTest::qWaitForWindowExposed(&wait));

  // An event filter that counts the paint events of the line label. Returning false passes each
  // event on, so the label is still painted as usual.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  line->installEventFilter(&counter);
  for (int index : {0, 1234, -7}) {
    // The count is taken right around SetLine, with no event processing by the test in between. A
    // plain update() would only queue the paint and leave the count unchanged, so SetLine must
    // have the label painted before it returns.
    const int before = counter.paints;
    wait.SetLine(index);
    QCOMPARE(line->text(), QString::number(index));
    QVERIFY(counter.paints > before);
  }
  line->removeEventFilter(&counter);
}

// ---------------------------------------------------------------------------------------------
// The preference file

// Preferences changed in three dialogs make the same PASTEL.INI as the same record saved the way
// the text-mode program saves it, and an engine started on either file reads that record.
void DialogsTest::fileWrittenByDialogsMatchesTextModeSave() {
  // Opens one dialog, applies the edit, presses OK and reports whether it was accepted. The edit
  // is copied into the reaction, which runs while RunOptionDialog is blocking.
  auto okWith = [this](OptionDialog dialog, std::function<void(QWidget&)> edit) {
    WhenModal(Named(ResourceOf(dialog)), [edit](QWidget* shown) {
      edit(*shown);
      Click(*shown, 1);
    });
    return RunOptionDialog(nullptr, engine(), dialog);
  };
  QVERIFY(okWith(OptionDialog::General, [](QWidget& d) {
    Type(d, 503, "4");
    Type(d, 510, "100");
    Type(d, 501, ".NEW");
    Type(d, 512, "=");
    Control<QCheckBox>(d, 1062)->setChecked(false);
  }));
  QVERIFY(okWith(OptionDialog::CapRules, [](QWidget& d) { Control<QRadioButton>(d, 107)->setChecked(true); }));
  QVERIFY(okWith(OptionDialog::Blocks, [](QWidget& d) { Control<QCheckBox>(d, 52)->setChecked(false); }));

  Settings expected;
  // Describes the same changes in the text form of the settings. In "filler==" the second sign is
  // the value, and identcase=Cap matches button 107, the third of the group that starts at 105.
  QCOMPARE(ApplySettingsText(expected, "indent=4 rightm=100 scratch=.NEW filler== skipinterface=0 identcase=Cap "
                                       "declarations.blockbefore=0"),
           std::string());
  // A separate folder, so that this save cannot be influenced by the file the dialogs have just
  // written.
  Program textMode;
  QVERIFY(SaveDialogSettings(*textMode.engine, expected));
  QVERIFY(ReadBytes(program->Ini()) == ReadBytes(textMode.Ini()));

  // Equal bytes could still decode to something unexpected, so a new engine reads each folder and
  // must arrive at the expected record.
  for (const fs::path& dir : {program->dir, textMode.dir}) {
    ProgramFiles files;
    files.SetDirectory(dir.string());
    Engine reader(files);
    reader.ApplySettings();
    QVERIFY(reader.settings == expected);
  }
}

// Both programs keep their preferences in the one PASTEL.INI of their folder. A record saved by
// the text-mode dialogs' save step is shown by every windowed dialog as saved, and OK in each of
// them leaves the file as it was (preferences no windowed dialog shows included); a record then
// entered in the windowed dialogs is what the text-mode program reads, in the bytes its own
// save would write.
void DialogsTest::preferenceFileSharedWithTextMode_data() {
  QTest::addColumn<QString>("textMode");
  // Applied on top of the record from the first column, not on top of the defaults. Preferences
  // that a row does not mention here keep the value the text-mode save gave them.
  QTest::addColumn<QString>("windowed");
  QTest::newRow("defaults both ways") << "" << "";
  QTest::newRow("every shown preference changed")
      << "indent=4 wrap=5 rightm=100 leftm=3 Minll=40 breakline=0 filler== upcasegoto=0 blankwith=1 keepblank=1 "
         "wrappunct=0 blankafterwrap=1 padfunc=1 reservedirectives=0 identcase=Upper usedict=1 promptnew=0 "
         "reservedcase=Cap scratch=.NEW backupext=$ skipinterface=0 sparith=0 spcompare=0 sprange=0 "
         "spbeforeassign=0 spbeforecolon=1 spbeforesemi=1 spbeforecomma=1 spafterassign=0 spaftercolon=0 "
         "spaftersemi=0 spaftercomma=0 ifblankbefore=1 ifblankafter=1 ifindent=0 thennlbefore=0 thennlafter=0 "
         "thenindent=0 elsenlbefore=0 elsenlafter=0 elseindent=0 loops.blockindent=0 subprograms.blockbefore=0 "
         "declarations.blockafter=0 caseblock.blockbefore=1 beginend.blockafter=1"
      << "indent=9 wrap=1 rightm=127 leftm=12 Minll=100 filler=* identcase=Cap reservedcase=Upper scratch=.ZZ "
         "backupext=! sparith=1 elseindent=1 caseblock.blockbefore=0";
  // Covers preferences such as markplusc and loops.blockspbefore, which have no row among the
  // controls of transfer_data. They must pass through every OK unchanged, and the fillers 205 and
  // 196 must survive the display conversion.
  QTest::newRow("hidden preferences and code page characters")
      << "markplusc={+x} verbatimend={-z} loops.blockspbefore=1 beginend.blocknlafter=0 filler=#205 "
         "reservedcase=AsIs identcase=Lower scratch=.B"
      << "filler=#196 scratch=.#{} reservedcase=Lower usedict=1";
}

void DialogsTest::preferenceFileSharedWithTextMode() {
  QFETCH(QString, textMode);
  QFETCH(QString, windowed);
  Settings saved;
  QCOMPARE(ApplySettingsText(saved, textMode.toStdString()), std::string());
  Settings entered = saved;
  QCOMPARE(ApplySettingsText(entered, windowed.toStdString()), std::string());

  const fs::path folder = program->dir;
  {
    Program text(folder);
    QVERIFY(SaveDialogSettings(*text.engine, saved));
  }
  const std::string writtenByTextMode = ReadBytes(program->Ini());
  QVERIFY(writtenByTextMode == FileOf(saved));

  // Created after the save, because a Program reads its preferences once at the start.
  Program window(folder);
  QVERIFY(window.engine->settings == saved);
  for (OptionDialog dialog : kOptionDialogs) {
    OptionForm form(nullptr, *window.engine, dialog);
    for (const ControlBinding& binding : BindingsOf(dialog)) {
      // Checks each bound control against the saved record; a failure names the dialog and the
      // control.
      QVERIFY2(std::visit(ShownAs{form, binding, saved}, binding.field),
               qPrintable(QString("%1 control %2").arg(ResourceOf(dialog)).arg(binding.id)));
    }
    // An OK without any change, after which the file must be identical to the byte. This shows
    // that showing a value and reading it back loses nothing.
    Click(form, 1);
    QVERIFY(form.Accepted());
    QVERIFY(ReadBytes(program->Ini()) == writtenByTextMode);
  }

  for (OptionDialog dialog : kOptionDialogs) {
    WhenModal(Named(ResourceOf(dialog)), [dialog, &entered](QWidget* shown) {
      for (const ControlBinding& binding : BindingsOf(dialog)) {
        // Enters the value for every control and not just for those that differ. Each dialog
        // covers its own share of the record, so the settings match the entered record once the
        // last one is done.
        std::visit(EnterAs{*shown, binding, entered}, binding.field);
      }
      Click(*shown, 1);
    });
    QVERIFY(RunOptionDialog(nullptr, *window.engine, dialog));
  }
  QVERIFY(window.form.messages.empty());

  Program text(folder);
  QVERIFY(text.engine->settings == entered);
  // Saves the entered record directly in a folder of its own, which gives the reference bytes for
  // the file the dialogs produced.
  Program elsewhere;
  QVERIFY(SaveDialogSettings(*elsewhere.engine, entered));
  QVERIFY(ReadBytes(program->Ini()) == ReadBytes(elsewhere.Ini()));
}

// Two instances on one PASTEL.INI: while a windowed option dialog is open, the other instance
// (the text-mode program, or another pastelw) saves its own changes. The dialog's OK puts only
// what its user changed onto the record the file holds by then, so neither change is lost,
// whether the other's change is to a preference this dialog shows or to one it does not.
void DialogsTest::anotherInstancesSaveDuringTheDialogIsKept_data() {
  QTest::addColumn<bool>("otherIsWindowed");
  QTest::newRow("the text-mode program saves meanwhile") << false;
  QTest::newRow("another pastelw saves meanwhile") << true;
}

void DialogsTest::anotherInstancesSaveDuringTheDialogIsKept() {
  QFETCH(bool, otherIsWindowed);
  // Joins the folder before any file exists, so both programs start from the same default record.
  Program other(program->dir);
  QVERIFY(other.engine->settings == Settings{});

  WhenModal(Named("GENERAL"), [&](QWidget* dialog) {
    if (otherIsWindowed) {
      // The other pastelw's Spaces and General dialogs, answered while this one is open.
      WhenModal(Named("SPACES"), [](QWidget* spaces) {
        Control<QCheckBox>(*spaces, 507)->setChecked(false);
        Click(*spaces, 1);
      });
      // Runs to its end inside the reaction of the first dialog, which stays open underneath. The
      // other engine has therefore saved before the first dialog's OK is pressed.
      RunOptionDialog(nullptr, *other.engine, OptionDialog::Spaces);
      WhenModal(Named("GENERAL"), [](QWidget* general) {
        Type(*general, 503, "7");
        Click(*general, 1);
      });
      RunOptionDialog(nullptr, *other.engine, OptionDialog::General);
    } else {
      RefreshSettingsForDialog(*other.engine);
      const Settings shown = other.engine->settings;
      // The save gets both the record as shown and the record as edited. The difference between
      // the two, sparith and indent here, is what this user changed.
      Settings edited = shown;
      edited.sparith = false;
      edited.indent = 7;
      SaveDialogSettings(*other.engine, shown, edited);
    }
    Type(*dialog, 510, "100");  // this user's change: the right margin
    Click(*dialog, 1);
  });
  QVERIFY(RunOptionDialog(nullptr, engine(), OptionDialog::General));

  // A newly started program sees nothing but the file, so the three values below prove what was
  // really saved.
  Program reader(program->dir);
  // The decisive case: the General dialog also shows the indent and was opened while it still had
  // its old value. Writing back all its controls would undo the 7, so the untouched field must
  // give way to the file.
  QCOMPARE(reader.engine->settings.indent, std::int16_t{7});
  QCOMPARE(reader.engine->settings.sparith, false);
  QCOMPARE(reader.engine->settings.rightm, std::int16_t{100});
  // The first engine must also have taken over the other instance's changes in memory, or its next
  // save could start from outdated values.
  QVERIFY(engine().settings == reader.engine->settings);
  QVERIFY(program->form.messages.empty());
  QVERIFY(other.form.messages.empty());
}

}  // namespace pastel::winui

// Creates the application object and runs the test slots. The class with Q_OBJECT is defined in
// this source file and not in a header, so its generated meta-object code has to be included
// below.
QTEST_MAIN(pastel::winui::DialogsTest)
#include "dialogs_test.moc"
