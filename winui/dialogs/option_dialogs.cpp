/*
 * Builds the dialogs from their Designer forms, connects their buttons and runs the option, note
 * and dictionary ones modally, while the progress box is set up as modeless. Each constructor
 * takes the same path: create the widgets, set the window frame, place everything from dialog
 * units, then find controls by identifier. An option dialog also fills its controls from a copy of
 * the engine's settings, and OK reads them into a second copy, so the save receives both what was
 * shown and what was edited. The tables that tie controls to settings come from transfer.cpp.
 */
#include "winui/dialogs/option_dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "engine/engine.h"
#include "runctl/commands.h"
#include "services/interaction.h"
#include "ui_BLOCKS.h"
#include "ui_BREAK_NOTE.h"
#include "ui_CAPITALIZE.h"
#include "ui_CAP_RULES.h"
#include "ui_DICT_NOTE.h"
#include "ui_GENERAL.h"
#include "ui_IF_STATEMENTS.h"
#include "ui_KBL_NOTE.h"
#include "ui_PAD_NOTE.h"
#include "ui_RES_NOTE.h"
#include "ui_SPACES.h"
#include "ui_WAIT.h"
#include "ui_WRAP_NOTE.h"
#include "winui/dialogs/dialog_units.h"
#include "winui/dialogs/option_form.h"

namespace pastel::winui {

namespace {

constexpr int kOkId = 1;
constexpr int kCancelId = 2;
// Identifiers count within one dialog, so 103 and 104 here do not clash with the same numbers in
// the table for the If Statements dialog.
constexpr int kCapitalizeText = 104;
constexpr int kCapitalizeEdit = 103;
constexpr int kWaitLine = 99;

// The generated form classes only build the widgets; the code addresses them by identifier.
template <class Form>
void Build(QDialog& dialog) {
  // The form object holds just pointers to the widgets. The widgets are children of dialog, so
  // they outlive this local and are deleted with the dialog.
  Form form;
  form.setupUi(&dialog);
}

void BuildForm(QDialog& dialog, OptionDialog which) {
  switch (which) {
    case OptionDialog::Blocks: return Build<Ui::BLOCKS>(dialog);
    case OptionDialog::IfStatements: return Build<Ui::IF_STATEMENTS>(dialog);
    case OptionDialog::Spaces: return Build<Ui::SPACES>(dialog);
    case OptionDialog::General: return Build<Ui::GENERAL>(dialog);
    case OptionDialog::CapRules: return Build<Ui::CAP_RULES>(dialog);
  }
}

void BuildForm(QDialog& dialog, NoteDialog which) {
  switch (which) {
    case NoteDialog::Dictionary: return Build<Ui::DICT_NOTE>(dialog);
    case NoteDialog::Directives: return Build<Ui::RES_NOTE>(dialog);
    case NoteDialog::Wrap: return Build<Ui::WRAP_NOTE>(dialog);
    case NoteDialog::Padding: return Build<Ui::PAD_NOTE>(dialog);
    case NoteDialog::KeepBlankLines: return Build<Ui::KBL_NOTE>(dialog);
    case NoteDialog::BreakLine: return Build<Ui::BREAK_NOTE>(dialog);
  }
}

// A dialog frame with a title and a close button only.
void UseDialogFrame(QDialog& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
}

// Does nothing when the dialog has no button with this identifier, so ConnectOkCancel also serves
// a form without Cancel. With dialog as the context object, the connection ends when the dialog is
// destroyed.
void OnClick(QDialog& dialog, int id, const std::function<void()>& action) {
  auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id));
  if (button != nullptr) QObject::connect(button, &QAbstractButton::clicked, &dialog, action);
}

void ConnectOkCancel(QDialog& dialog) {
  // accept is virtual, so in an option dialog this click runs OptionForm::accept, which reads and
  // saves before closing.
  OnClick(dialog, kOkId, [&dialog] { dialog.accept(); });
  OnClick(dialog, kCancelId, [&dialog] { dialog.reject(); });
}

}  // namespace

// shown_ is copied from the engine here, before the dialog runs, and stays unchanged as the base
// for the comparison in accept. The widgets must be built before the later steps, which all search
// the dialog's children.
OptionForm::OptionForm(QWidget* parent, pastel::Engine& engine, OptionDialog which)
    : QDialog(parent), engine_(engine), which_(which), shown_(engine.settings) {
  BuildForm(*this, which);
  UseDialogFrame(*this);
  PlaceFromDialogUnits(*this, parent);
  ConnectOkCancel(*this);
  for (const NoteButton& note : NoteButtonsOf(which)) {
    // note is captured by value because the loop variable is gone by the time the button is
    // clicked.
    OnClick(*this, note.id, [this, note] { RunNoteDialog(this, note.note); });
  }
  FillControls(*this, BindingsOf(which), shown_);
}

void OptionForm::accept() {
  // Starting from shown_ keeps the value of every setting that has no control here or whose reader
  // leaves it alone, so such a setting does not look edited.
  Settings edited = shown_;
  ReadControls(*this, BindingsOf(which_), edited);
  // The dialog closes whatever the save returns; the caller learns the result from Accepted(), not
  // from exec().
  accepted_ = pastel::SaveDialogSettings(engine_, shown_, edited);
  QDialog::accept();
}

NoteForm::NoteForm(QWidget* parent, NoteDialog which) : QDialog(parent) {
  BuildForm(*this, which);
  UseDialogFrame(*this);
  PlaceFromDialogUnits(*this, parent);
  ConnectOkCancel(*this);
}

void RunNoteDialog(QWidget* parent, NoteDialog which) {
  NoteForm note(parent, which);
  note.exec();
}

// The refresh has to come before the form is constructed, since the constructor takes its copy of
// the settings.
bool RunOptionDialog(QWidget* parent, pastel::Engine& engine, OptionDialog which) {
  pastel::RefreshSettingsForDialog(engine);  // what another instance saved meanwhile is shown
  OptionForm dialog(parent, engine, which);
  dialog.exec();
  return dialog.Accepted();
}

CapitalizeForm::CapitalizeForm(QWidget* parent) : QDialog(parent) {
  Build<Ui::CAPITALIZE>(*this);
  UseDialogFrame(*this);
  PlaceFromDialogUnits(*this, parent);
  ConnectOkCancel(*this);
}

void CapitalizeForm::Propose(const std::string& label) {
  auto* word = qobject_cast<QLabel*>(FindControl(*this, kCapitalizeText));
  auto* answer = qobject_cast<QLineEdit*>(FindControl(*this, kCapitalizeEdit));
  word->setText(ToDisplay(label));
  answer->setText(ToDisplay(label));
  // With the whole word selected, typing replaces it, and OK without typing returns the proposal.
  answer->selectAll();
}

std::string CapitalizeForm::Answer(int width) const {
  return ReadTextField(qobject_cast<QLineEdit*>(FindControl(*this, kCapitalizeEdit))->text(), width);
}

// The answer may be one character longer than limit: with a limit of 20, up to 21 characters come
// back. On Cancel the function returns before text is touched.
std::uint16_t RunCapitalizeDialog(QWidget* parent, const std::string& label, std::string& text, int limit) {
  CapitalizeForm dialog(parent);
  dialog.Propose(label);
  if (dialog.exec() != QDialog::Accepted) return pastel::cmCancel;
  text = dialog.Answer(limit + 1);
  return pastel::cmOK;
}

WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent) {
  Build<Ui::WAIT>(*this);
  // No frame buttons: the box goes away when the run ends, not by the user's hand.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  PlaceFromDialogUnits(*this, parent);
  line_ = qobject_cast<QLabel*>(FindControl(*this, kWaitLine));
}

void WaitDialog::SetLine(int line) {
  // Ten digits hold the largest 32-bit int, 2147483647, in full.
  constexpr int kShownDigits = 10;
  line_->setText(QString::number(line).left(kShownDigits));
  line_->repaint();
}

}  // namespace pastel::winui
