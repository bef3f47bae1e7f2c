/*
 * Builds one of three fixed message dialogs from a table of texts. The enum value picks the table
 * row, whose strings become the object name, the title and the body. The caller gets the dialog
 * unshown and runs it itself.
 */
#include "winui/about.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace pastel::winui {

namespace {

struct AboutText {
  const char* name;
  const char* caption;
  const char* text;
};

const AboutText kAbout[] = {
    {"Support", "Product Support",
     "PASTEL reformats Pascal programs and units.\n\n"
     "Questions, wishes and reports of faults are welcome on the project's issue tracker.\n"
     "Please send the source, your PASTEL.INI and what you expected."},
    {"Ombudsman", "Ombudsman",
     "Not happy with what PASTEL did to a file?\n\n"
     "Replace Original File keeps the original beside it: MAIN.PAS is saved as MAIN.~AS.\n"
     "Copy it back, and tell us which lines came out wrong."},
    {"CopyRight", "Notice",
     "PASTEL and PASTELW\n"
     "Copyright \u00a9 the PASTEL developers.\n\n"
     "Keep a copy of your sources: this program rewrites files."},
};

}  // namespace

QDialog* MakeAboutDialog(QWidget* parent, AboutDialog which) {
  const AboutText& about = kAbout[static_cast<int>(which)];
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(about.name);
  dialog->setWindowTitle(about.caption);
  auto* icon = new QLabel(dialog);
  icon->setPixmap(QIcon(":/winui/aaa_orchard.png").pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(QString::fromUtf8(about.text), dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  // accept closes the dialog without deleting it; it lives until its parent or the caller deletes
  // it.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(row);
  layout->addWidget(buttons);
  return dialog;
}

}  // namespace pastel::winui
