// The dialogs as pastelw opens them: each item of the Control popup opens its option dialog over
// the main window, and what is changed there reaches the preferences and PASTEL.INI; the
// interaction services of the main window show the "CAPITALIZE" prompt and the "WAIT" box.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "winui/dialogs/dialog_units.h"
#include "winui/dialogs/option_dialogs.h"
#include "winui/dialogs/option_form.h"
#include "winui/main_window.h"
#include "winui/main_window_rig.h"
#include "winui/qt_test_helpers.h"

namespace pastel::winui {
namespace {

namespace fs = std::filesystem;

// Drops the '&' mnemonic marks on both levels before comparing, so the rows can use the visible
// text. Returns null when the popup or the item is absent, which the caller checks.
QAction* ControlItem(QMainWindow& window, const QString& text) {
  for (QAction* popup : window.menuBar()->actions()) {
    if (popup->text().remove('&') != "Control") continue;
    for (QAction* item : popup->menu()->actions()) {
      if (item->text().remove('&') == text) return item;
    }
  }
  return nullptr;
}

}  // namespace

// QtTest runs init and cleanup around each data row, so a preference saved by one row cannot reach
// the next.
class MenuDialogsTest : public QObject, test::MainWindowRig {
  Q_OBJECT

 private slots:
  void init() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/pastel-menudlg-XXXXXX";
    dir = mkdtemp(pattern);
    QVERIFY(Start(dir.string()));
  }
  void cleanup() {
    // The rig was started on this directory, so it stops before the directory goes.
    Stop();
    fs::remove_all(dir);
  }

  void controlItemsOpenTheirDialogs_data();
  void controlItemsOpenTheirDialogs();
  void promptAndProgressBoxAreTheForms();

 private:
  fs::path dir;
};

// item: the menu text; id: a check box or radio button of the dialog that the test sets;
// field: the preference it must change to value.
void MenuDialogsTest::controlItemsOpenTheirDialogs_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("resource");
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("value");
  QTest::newRow("General") << "General" << "GENERAL" << 61 << "blankwith" << "1";
  QTest::newRow("Spaces") << "Spaces" << "SPACES" << 516 << "spbeforecolon" << "1";
  QTest::newRow("if") << "'if' Statements" << "IF_STATEMENTS" << 101 << "ifblankbefore" << "1";
  QTest::newRow("Block Structure") << "Block Structure" << "BLOCKS" << 12 << "beginend.blockbefore" << "1";
  // This row picks a named value, so its field becomes "Upper" where the others become "1".
  QTest::newRow("Capitalization Rules") << "Capitalization Rules" << "CAP_RULES" << 105 << "identcase" << "Upper";
}

void MenuDialogsTest::controlItemsOpenTheirDialogs() {
  QFETCH(QString, item);
  QFETCH(QString, resource);
  QFETCH(int, id);
  QFETCH(QString, field);
  QFETCH(QString, value);
  QAction* action = ControlItem(*window, item);
  QVERIFY(action != nullptr);

  QString opened;
  QWidget* over = nullptr;
  QRect where;
  // Has to be set up before the trigger: the results are compared as soon as trigger returns, so
  // the dialog must be handled while it is open.
  test::WhenModal([&](QWidget* dialog) {
    opened = dialog->objectName();
    over = dialog->parentWidget();
    where = dialog->geometry();
    // A missing id gives null here and the dialog is still closed with OK; the preferences then
    // stay unchanged and the comparison below fails.
    auto* button = qobject_cast<QAbstractButton*>(FindControl(*dialog, id));
    if (button != nullptr) button->setChecked(true);
    if (auto* ok = qobject_cast<QAbstractButton*>(FindControl(*dialog, 1))) ok->click();
  });
  action->trigger();
  QCOMPARE(opened, resource);
  QCOMPARE(over, static_cast<QWidget*>(window.get()));
  // Only the top left corner must lie inside the main window; a dialog may reach past its edges.
  QVERIFY(window->geometry().contains(where.topLeft()));

  // Starts from the defaults with one field changed. Comparing whole records also catches a dialog
  // that alters a second preference.
  Settings expected;
  QCOMPARE(SetSettingsField(expected, field.toStdString(), value.toStdString()), std::string());
  QVERIFY(engine->settings == expected);
  // A second engine reads the preferences back from the files, which shows that they were stored
  // and not just changed in memory.
  Engine reader(files);
  reader.ApplySettings();
  QVERIFY(reader.settings == expected);
}

void MenuDialogsTest::promptAndProgressBoxAreTheForms() {
  QString prompt;
  test::WhenModal([&prompt](QWidget* dialog) {
    prompt = dialog->objectName() + " " + dialog->windowTitle();
    qobject_cast<QLineEdit*>(FindControl(*dialog, 103))->setText("WriteLn");
    qobject_cast<QAbstractButton*>(FindControl(*dialog, 1))->click();
  });
  std::string text = "writeln";
  // The text goes in as "writeln", the handler above types "WriteLn" into control 103 and presses
  // OK, and the same variable brings the new text back.
  QCOMPARE(window->Form().InputText("Capitalize", "writeln", text, 7), cmOK);
  QCOMPARE(prompt, QString("CAPITALIZE Capitalize"));
  QCOMPARE(QString::fromStdString(text), QString("WriteLn"));

  // Unlike the prompt, this call returns while the box is still showing, so the test can inspect
  // it directly.
  window->Form().ProgressOpen("Processing ...");
  WaitDialog* box = window->Form().ProgressBox();
  QVERIFY(box != nullptr);
  QCOMPARE(box->objectName(), QString("WAIT"));
  QVERIFY(box->isVisible());
  window->Form().ProgressLine(0);
  QCOMPARE(qobject_cast<QLabel*>(FindControl(*box, 99))->text(), QString("0"));
  window->Form().ProgressClose();
  QVERIFY(window->Form().ProgressBox() == nullptr);
}

}  // namespace pastel::winui

QTEST_MAIN(pastel::winui::MenuDialogsTest)
#include "menu_dialogs_test.moc"
