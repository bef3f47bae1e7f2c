// Stand-ins for the dialogs of winui/dialogs, compiled only while that folder is missing.
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "runctl/services/interaction.h"
#include "winui/dialogs_api.h"

namespace pastel::winui {

bool RunOptionDialog(QWidget*, pastel::Engine&, OptionDialog) { return false; }

std::uint16_t RunCapitalizeDialog(QWidget* parent, const std::string& label, std::string& text, int limit) {
  const QString shown = QString::fromStdString(label);
  bool ok = false;
  const QString answer =
      QInputDialog::getText(parent, "Capitalize", shown, QLineEdit::Normal, shown, &ok);
  // ok has to be checked, since an empty answer can also come from an accepted empty field. text
  // is still untouched here.
  if (!ok) return pastel::cmCancel;
  text = answer.left(limit + 1).toStdString();
  return pastel::cmOK;
}

// Both labels are children of the dialog, which deletes them; line_ is just a pointer for SetLine.
WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent), line_(new QLabel("Line #", this)) {
  setWindowTitle("WAIT");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Processing ...", this));
  layout->addWidget(line_);
}

void WaitDialog::SetLine(int line) {
  line_->setText("Line # " + QString::number(line));
  // repaint() draws immediately, where update() would wait for the event loop.
  line_->repaint();
}

}  // namespace pastel::winui
