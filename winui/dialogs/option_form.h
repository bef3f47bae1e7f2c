// The option, note and prompt dialogs as widgets, for RunOptionDialog and for tests that look at
// a dialog without running it.
#pragma once

#include <QDialog>
#include <string>

#include "engine/settings/settings.h"
#include "winui/dialogs/option_dialogs.h"
#include "winui/dialogs/transfer.h"

namespace pastel::winui {

// An option dialog built from its form, placed in dialog units and filled from the settings in
// force. OK reads every control into a copy of them and saves the preferences the user changed
// onto the record PASTEL.INI holds by then (SaveDialogSettings with the record shown), so that
// what another instance saved while the dialog was open is kept; Cancel and closing read nothing.
class OptionForm : public QDialog {
  Q_OBJECT

 public:
  OptionForm(QWidget* parent, pastel::Engine& engine, OptionDialog which);
  // True after an OK whose preferences passed the checks.
  bool Accepted() const { return accepted_; }

 public slots:
  void accept() override;

 private:
  pastel::Engine& engine_;
  OptionDialog which_;
  pastel::Settings shown_;  // the preferences the controls were filled from
  bool accepted_ = false;
};

// A note dialog built from its form: static texts and an OK button that closes it.
class NoteForm : public QDialog {
  Q_OBJECT

 public:
  NoteForm(QWidget* parent, NoteDialog which);
};

// Runs the note modally over parent.
void RunNoteDialog(QWidget* parent, NoteDialog which);

// The dictionary prompt built from its form; it shows its placeholder texts until Propose.
class CapitalizeForm : public QDialog {
  Q_OBJECT

 public:
  explicit CapitalizeForm(QWidget* parent);
  // Shows the word in question in the text and in the edit field.
  void Propose(const std::string& label);
  // The edit field, at most width characters, as preference bytes.
  std::string Answer(int width) const;
};

}  // namespace pastel::winui
