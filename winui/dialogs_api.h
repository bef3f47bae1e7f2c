// The dialogs that pastelw's commands run: the five option dialogs, the CAPITALIZE prompt and the
// WAIT box. They come from winui/dialogs when that folder is in the tree; until then the
// stand-ins declared below keep the program whole (no option dialog opens, the prompt is a plain
// input box, the progress box a small window with the line number).
#pragma once

#if __has_include("winui/dialogs/option_dialogs.h")
#include "winui/dialogs/option_dialogs.h"
#else
#define PASTEL_WINUI_DIALOG_STAND_INS 1

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;

namespace pastel {
class Engine;
}

namespace pastel::winui {

enum class OptionDialog { Blocks, IfStatements, Spaces, General, CapRules };

// Stand-in: opens nothing and returns false (nothing accepted).
bool RunOptionDialog(QWidget* parent, pastel::Engine& engine, OptionDialog which);

// Stand-in: an input box captioned "Capitalize" showing label and starting out with label.
std::uint16_t RunCapitalizeDialog(QWidget* parent, const std::string& label, std::string& text, int limit);

// Stand-in: a modeless box with "Processing ..." and the line number.
class WaitDialog : public QDialog {
 public:
  explicit WaitDialog(QWidget* parent);
  void SetLine(int line);

 private:
  QLabel* line_;
};

}  // namespace pastel::winui
#endif
