// The dialogs of the windowed program: the five option dialogs over the preferences, the
// dictionary prompt "CAPITALIZE" and the progress box "WAIT". Each is built from its Designer
// form (forms/<resource>.ui).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;

namespace pastel {
class Engine;
}

namespace pastel::winui {

enum class OptionDialog { Blocks, IfStatements, Spaces, General, CapRules };

// Runs the dialog modally over parent. OK: the edited preferences go through
// pastel::SaveDialogSettings (runctl/commands.h); returns whether they were accepted.
// Cancel/Esc/closing: nothing changes, returns false.
bool RunOptionDialog(QWidget* parent, pastel::Engine& engine, OptionDialog which);

// The "CAPITALIZE" dialog: shows label in its text and its edit field; OK puts at most limit + 1
// characters of the edit field into text and returns pastel::cmOK, Cancel returns
// pastel::cmCancel and leaves text unchanged.
std::uint16_t RunCapitalizeDialog(QWidget* parent, const std::string& label, std::string& text, int limit);

// The modeless "WAIT" dialog with its line number.
class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget* parent);
  void SetLine(int line);  // repaints at once (no event loop runs while the engine works)

 private:
  QLabel* line_ = nullptr;
};

}  // namespace pastel::winui
