// The three About dialogs of the About menu: fixed texts, the program's icon and an OK button.
#pragma once

#include <QDialog>

namespace pastel::winui {

enum class AboutDialog { Support, Ombudsman, CopyRight };

// Builds the dialog (object name "Support", "Ombudsman" or "CopyRight"); the caller runs it.
QDialog* MakeAboutDialog(QWidget* parent, AboutDialog which);

}  // namespace pastel::winui
