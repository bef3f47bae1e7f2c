// The windowed interface under Qt's offscreen platform: the main menu against its table, the
// file child windows and their scroller, activation, the shared commands through the MDI frame,
// and the message boxes, answered by the test while they are up.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <filesystem>

#include "engine/engine.h"
#include "engine/source/word_table.h"
#include "winui/arrange.h"
#include "winui/dialogs/dialog_units.h"
#include "winui/file_window.h"
#include "winui/main_window.h"
#include "winui/main_window_rig.h"
#include "winui/qt_test_helpers.h"

using namespace pastel;
using namespace pastel::winui;
using namespace pastel::test;
namespace fs = std::filesystem;

namespace {

// Answers every modal box that comes up while it lives: message boxes with the queued buttons,
// other dialogs by accepting them; records what each one showed.
class ModalAnswerer : public QObject {
 public:
  struct Seen {
    QString caption;
    QString text;
    QString name;  // object name of a dialog that is not a message box
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int beeps = 0;  // the beeps heard before the box came up
    QImage icon32;  // the icon of its title bar
  };

  // The window is needed just for its beep count; without one, beeps stays 0.
  explicit ModalAnswerer(const MainWindow* window = nullptr) : window_(window) {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Poll);
    // The timer keeps ticking inside the event loop that a modal box runs, which is how Poll gets
    // its turn while the test itself is blocked in the call that opened the box.
    timer_.start(5);
  }

  std::deque<QMessageBox::StandardButton> answers;
  std::vector<Seen> seen;
  // Called with each box before it is answered, while it is up.
  std::function<void(QWidget*)> look;

  // A dialog that is not a message box contributes an empty string, so positions match those in
  // seen.
  QStringList Texts() const {
    QStringList texts;
    for (const Seen& s : seen) texts << s.text;
    return texts;
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->property("answered").toBool()) return;
    modal->setProperty("answered", true);
    Seen s;
    s.caption = modal->windowTitle();
    s.beeps = window_ != nullptr ? window_->beepCount : 0;
    if (look) look(modal);
    s.icon32 = modal->windowIcon().pixmap(32, 32).toImage();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      s.name = modal->objectName();
      seen.push_back(s);
      qobject_cast<QDialog*>(modal)->accept();
      return;
    }
    s.text = box->text();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    seen.push_back(s);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    QAbstractButton* button = box->button(answer);
    if (button == nullptr) button = box->buttons().front();  // unexpected box: any way out
    button->click();
  }

  // Not owned; may be null.
  const MainWindow* window_;
  // As a member it stops with the answerer, so boxes that come up after the scope ends are left
  // unanswered.
  QTimer timer_;
};

// Takes out the mnemonic marks, so "&File" compares equal to "File". The text is passed by value
// because remove changes it in place.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Finds a menu item by the command number in its data, looking one level below the menu bar. Do
// not ask for 0, which is also what an action without data yields. The result is null when nothing
// matches, and the tests trigger it without checking.
QAction* ActionFor(MainWindow& window, int command) {
  for (QAction* popup : window.menuBar()->actions()) {
    for (QAction* item : popup->menu()->actions()) {
      if (item->data().toInt() == command) return item;
    }
  }
  return nullptr;
}

// Posts a key to the frame at the moment the frame is active again, ahead of anything the frame's
// own handling of that activation schedules: a key the user pressed while the desktop gave the
// frame back its activation, already waiting in the queue when the activation is handled.
class KeyOnActivation : public QObject {
 public:
  KeyOnActivation(QWidget* frame, Qt::Key key, Qt::KeyboardModifiers modifiers)
      : frame_(frame), key_(key), modifiers_(modifiers) {
    qApp->installEventFilter(this);
  }
  ~KeyOnActivation() override { qApp->removeEventFilter(this); }
  bool posted = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == frame_ && event->type() == QEvent::WindowActivate && !posted) {
      posted = true;
      if (key_ == 0) return false;  // no key: the activation alone
      QCoreApplication::postEvent(frame_, new QKeyEvent(QEvent::KeyPress, key_, modifiers_));
      QCoreApplication::postEvent(frame_, new QKeyEvent(QEvent::KeyRelease, key_, modifiers_));
    }
    return false;
  }

 private:
  QWidget* frame_;
  Qt::Key key_;
  Qt::KeyboardModifiers modifiers_;
};

// Written without blanks around := and on a single line, so the reformatted text, with "x := 1"
// indented, is easy to tell from it.
const std::string kSource = "program P; begin x:=1 end.\n";

}  // namespace

class WinuiTest : public QObject, MainWindowRig {
  Q_OBJECT

 private:
  // Has no slash at the end; Path adds it.
  std::string dir;

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteBytes(Path(name), bytes);
    return Path(name);
  }
  // Opens the file the way the program does and then looks its child window up by path. A null
  // result passes through the cast as null, so a test can check for it.
  FileWindow* Open(const std::string& path) {
    window->OpenFile(path);
    return static_cast<FileWindow*>(window->FindFileWindow(path));
  }
  // Handles the pending events before returning, so the effects of the activation are in place
  // when the test looks at the selection.
  void Activate(FileWindow* child) {
    window->Area()->setActiveSubWindow(child);
    QCoreApplication::processEvents();
  }
  // repaint draws at once, where update would just schedule it. The tests need that because the
  // painted lines and the scroll range are read straight afterwards.
  static void Paint(FileView* view) { view->viewport()->repaint(); }

 private slots:
  void init() {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/pastel-winui-XXXXXX";
    dir = mkdtemp(pattern);
    // The program directory lies beside the source files, which is why "prog" turns up in the
    // listing of the open dialog test.
    fs::create_directory(dir + "/prog");
    // Start waits until the window is active. If that fails, the test is given up here.
    QVERIFY(Start(dir + "/prog/"));
  }
  void cleanup() {
    // The window and the engine go before the directory they have been working in.
    Stop();
    fs::remove_all(dir);
  }

  void mainWindowIsPlacedAndNamed() {
    QCOMPARE(window->windowTitle(), QString("PASTEL"));
    QVERIFY(!window->windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(window->menuBar()->objectName(), QString("MainMenu"));
    const QRect screen = QApplication::primaryScreen()->geometry();
    // The outer edges, frame included, 40 pixels inside the screen's.
    QCOMPARE(window->frameGeometry().topLeft(), screen.topLeft() + QPoint(40, 40));
    // 40 pixels on each of two sides make 80 less in each direction: a screen 800 pixels wide
    // gives a frame of 720.
    QCOMPARE(window->frameGeometry().size(), screen.size() - QSize(80, 80));
  }

  void menuMatchesItsTable() {
    struct Item {
      QString text;  // "-": separator
      int command;
    };
    // The command numbers are written out instead of taken from the command names, so renumbering
    // a command fails here.
    const std::vector<std::pair<QString, std::vector<Item>>> table = {
        {"File", {{"Open", 101}, {"-", 0}, {"Exit", 1}}},
        {"Window", {{"Tile", 201}, {"Cascade", 202}}},
        {"Control",
         {{"General", 303},
          {"Spaces", 307},
          {"'if' Statements", 308},
          {"Block Structure", 301},
          {"Capitalization Rules", 302},
          {"-", 0},
          {"Reset to Defaults", 306}}},
        {"PASTEL", {{"Reformat Source", 304}, {"Replace Original File", 305}}},
        {"About", {{"Product Support", 402}, {"Ombudsman", 403}, {"Copyright", 404}}},
    };
    const QList<QAction*> popups = window->menuBar()->actions();
    // Checked before the loop, which indexes popups by the rows of the table; a failed QCOMPARE
    // returns from the test.
    QCOMPARE(popups.size(), static_cast<qsizetype>(table.size()));
    for (std::size_t p = 0; p < table.size(); ++p) {
      QCOMPARE(Plain(popups[p]->text()), table[p].first);
      const QList<QAction*> items = popups[p]->menu()->actions();
      QCOMPARE(items.size(), static_cast<qsizetype>(table[p].second.size()));
      for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& want = table[p].second[static_cast<std::size_t>(i)];
        QVERIFY(items[i]->isEnabled());
        if (want.text == "-") {
          QVERIFY(items[i]->isSeparator());
        } else {
          QCOMPARE(Plain(items[i]->text()), want.text);
          QCOMPARE(items[i]->data().toInt(), want.command);
        }
      }
    }
  }

  void menuKeysOpenThePopups() {
    QTest::keyClick(window.get(), Qt::Key_F10);
    // The popup opens and closes through the event loop, so the QTRY macros keep checking until it
    // has happened or the time runs out.
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(window->FileMenu()));
    // The key goes to the popup itself, as the popup holds the keyboard while it is open.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    // Alt+W reaches the Window popup by its mnemonic.
    QTest::keyClick(window.get(), Qt::Key_W, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QCOMPARE(Plain(qobject_cast<QMenu*>(QApplication::activePopupWidget())->title()), QString("Window"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
  }

  void windowListFollowsTheChildren() {
    const std::string a = Write("a.pas", kSource), b = Write("b.pas", kSource);
    Open(a);
    Open(b);
    for (int round = 0; round < 2; ++round) {  // rebuilt, not appended again
      // Sends the signal by hand, so the list is rebuilt without a popup having to open.
      emit window->FileMenu()->aboutToShow();
      const QList<QAction*> items = window->FileMenu()->actions();
      // Three fixed items (Open, a separator, Exit), one more separator and two files make six,
      // which puts the files at 4 and 5.
      QCOMPARE(items.size(), 6);
      QVERIFY(items[3]->isSeparator());
      QCOMPARE(items[4]->text(), "&1 " + QString::fromStdString(a));
      QCOMPARE(items[5]->text(), "&2 " + QString::fromStdString(b));
      QVERIFY(!items[4]->isChecked());
      // The file opened last is the active one, so its item carries the check mark.
      QVERIFY(items[5]->isChecked());
    }
    // Choosing a file in the list must activate its window, which moves the selection back to the
    // first file.
    window->FileMenu()->actions()[4]->trigger();
    QCOMPARE(window->Selection().currentFile, a);
  }

  // The keys of an MDI program: Ctrl+F6 goes to the next child (after the last, the first again),
  // Ctrl+Shift+F6 back, Ctrl+F4 closes the active one.
  void mdiKeysMoveBetweenAndCloseTheChildren() {
    std::vector<FileWindow*> children;
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) children.push_back(Open(Write(name, kSource)));
    Activate(children[0]);
    const auto press = [](int key, Qt::KeyboardModifiers modifiers) {
      QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
      QCoreApplication::processEvents();
    };
    for (int want : {1, 2, 0}) {
      press(Qt::Key_F6, Qt::ControlModifier);
      QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(children[static_cast<std::size_t>(want)]));
      QCOMPARE(QApplication::focusWidget(), children[static_cast<std::size_t>(want)]->View());
    }
    press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(children[2]));
    press(Qt::Key_F4, Qt::ControlModifier);
    QTRY_COMPARE(window->FileWindows().size(), 2u);
    QCOMPARE(window->FindFileWindow(Path("c.pas")), nullptr);
    QVERIFY(window->Selection().currentWindow != nullptr);
    QCOMPARE(QApplication::focusWidget(),
             static_cast<FileWindow*>(window->Selection().currentWindow)->View());
    press(Qt::Key_F4, Qt::ControlModifier);
    press(Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(window->FileWindows().empty());
    QCOMPARE(window->Selection().currentWindow, nullptr);
    QVERIFY(window->isVisible());  // the frame itself stays
  }

  void commandsWithoutAWindowSayNoFileSelected() {
    // No answers are queued: the boxes have OK alone, and the fallback to the first button clicks
    // it.
    ModalAnswerer answerer;
    ActionFor(*window, command::ReformatSource)->trigger();
    ActionFor(*window, command::ReplaceOriginalFile)->trigger();
    QCOMPARE(answerer.seen.size(), 2u);
    for (const auto& s : answerer.seen) {
      QCOMPARE(s.caption, QString("Error"));
      QCOMPARE(s.text, QString("No file selected."));
      QCOMPARE(s.icon, QMessageBox::Critical);
      QCOMPARE(s.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
  }

  void aboutDialogs() {
    ModalAnswerer answerer;
    // Each trigger returns after its dialog has been accepted, so the records come in the order of
    // this loop.
    for (int number : {command::ProductSupport, command::Ombudsman, command::Copyright}) {
      ActionFor(*window, number)->trigger();
    }
    QCOMPARE(answerer.seen.size(), 3u);
    const QStringList names = {"Support", "Ombudsman", "CopyRight"};
    const QStringList captions = {"Product Support", "Ombudsman", "Notice"};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(answerer.seen[i].name, names[i]);
      QCOMPARE(answerer.seen[i].caption, captions[i]);
    }
  }

  void resetToDefaultsWritesThePreferenceFile() {
    // Moves a field off its default first; without that the comparison after the reset would prove
    // nothing.
    engine->settings.indent = 5;
    ActionFor(*window, command::ResetToDefaults)->trigger();
    QCOMPARE(engine->settings.indent, Settings{}.indent);
    QVERIFY(fs::exists(files.ProgramFileName(".INI")));
  }

  void openingAMissingFileSaysSo() {
    ModalAnswerer answerer;
    // The blank and the mixed case check that the message repeats the path exactly as it was
    // given.
    const std::string missing = Path("Not There.PAS");
    window->OpenFile(missing);
    QCOMPARE(answerer.Texts(), QStringList{QString::fromStdString("Cannot open -- " + missing)});
    QCOMPARE(answerer.seen[0].caption, QString("Error"));
    // A failed open must leave no empty child window behind.
    QVERIFY(window->FileWindows().empty());
  }

  void openingAnOpenFileFocusesIt() {
    const std::string a = Write("a.pas", "one\n"), b = Write("b.pas", "two\n");
    FileWindow* first = Open(a);
    Open(b);
    // The file now has two lines on disk while the window has read one, so the line count below
    // tells whether it was read again.
    WriteBytes(a, "changed\nand longer\n");
    window->OpenFile(a);
    QCOMPARE(window->FileWindows().size(), 2u);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(first));
    QCOMPARE(first->Lines().count(), 1);  // not read again
    QCOMPARE(std::string(first->Lines()[0]), std::string("one"));
  }

  // One file, one window: the name given at start (relative to the working folder), then the
  // absolute one File > Open gives, find the same window; Replace then finds its scratch copy
  // under either name.
  void aFileNamedTwoWaysHasOneWindow() {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    struct Back {
      fs::path to;
      ~Back() { fs::current_path(to); }
    } back{before};
    Write("ZEIGE.PAS", kSource);
    FileWindow* relative = Open("ZEIGE.PAS");
    QVERIFY(relative != nullptr);
    Write("OTHER.PAS", kSource);
    Open(Path("OTHER.PAS"));

    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      name->setText(QString::fromStdString(Path("ZEIGE.PAS")));
      QTest::keyClick(name, Qt::Key_Return);
    });
    window->Dispatch(command::Open);
    QCOMPARE(window->FileWindows().size(), 2u);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(relative));
    QCOMPARE(window->FindFileWindow("./ZEIGE.PAS"), static_cast<ShownFile*>(relative));

    // The scratch copy opened by its absolute name; the source window has the relative one.
    window->Dispatch(command::ReformatSource);
    window->CloseFileWindow(*window->FindFileWindow("ZEIGE.PTL"));
    FileWindow* scratch = Open(Path("ZEIGE.PTL"));
    QVERIFY(scratch != nullptr);
    QCOMPARE(window->FileWindows().size(), 3u);
    QCOMPARE(scratch->Path(), Path("ZEIGE.PTL"));
    Activate(relative);
    ModalAnswerer answerer(window.get());
    answerer.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes};
    window->Dispatch(command::ReplaceOriginalFile);
    QVERIFY(!answerer.Texts().contains("Replacement file must be in open window."));
    QVERIFY(ReadBytes(Path("ZEIGE.PAS")).find("  x := 1") != std::string::npos);
    QVERIFY(!fs::exists(Path("ZEIGE.PTL")));
    QCOMPARE(window->FileWindows().size(), 2u);
  }

  void childShowsCp437AndKeepsTheBytes() {
    // The line holds a tab, two box drawing characters of code page 437 and a CR LF ending. The
    // bytes must be kept as they are in Lines, and be turned into Unicode and expanded for
    // display.
    FileWindow* child = Open(Write("box.pas", "a\tb\xB3\xC4\r\nsecond\r\n"));
    QCOMPARE(child->windowTitle(), QString::fromStdString(Path("box.pas")));
    QVERIFY(!child->windowIcon().pixmap(32, 32).isNull());
    QVERIFY(child->windowIcon().pixmap(32, 32).toImage() != window->windowIcon().pixmap(32, 32).toImage());
    QCOMPARE(std::string(child->Lines()[0]), std::string("a\tb\xB3\xC4"));
    QVERIFY(child->Lines().crlf);
    // The tab after "a" runs to column 8, which makes seven blanks before "b".
    QCOMPARE(child->View()->DisplayText(0), QString::fromUtf8("a       b\u2502\u2500"));
  }

  void scrollerRangesAndKeys() {
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::string(i == 7 ? 150 : 20, 'x') + "\n";
    FileWindow* child = Open(Write("big.pas", text));
    window->Tile();
    FileView* view = child->View();
    Paint(view);
    const int cw = view->CharWidth(), lh = view->LineHeight();
    const QSize client = view->viewport()->size();
    // As wide as the font draws the widest line, which may be more than 150 whole pixel steps.
    const int widest = static_cast<int>(std::ceil(QFontMetricsF(view->font()).horizontalAdvance(view->DisplayText(7))));
    QVERIFY(widest >= 150 * cw);
    const QSize range(widest - client.width(), 101 * lh - client.height());
    QVERIFY(range.width() > 0 && range.height() > 0);
    QCOMPARE(view->Range(), range);

    struct Move {
      Qt::Key key;
      QPoint position;
    };
    const std::vector<Move> moves = {
        {Qt::Key_Up, {0, 0}},     {Qt::Key_Left, {0, 0}},           {Qt::Key_PageUp, {0, 0}},
        {Qt::Key_Down, {0, lh}},  {Qt::Key_Up, {0, 0}},             {Qt::Key_Right, {cw, 0}},
        {Qt::Key_Left, {0, 0}},   {Qt::Key_PageDown, {0, client.height()}},
        {Qt::Key_PageUp, {0, 0}}, {Qt::Key_Home, {0, 0}},           {Qt::Key_A, {0, 0}},
    };
    for (const Move& move : moves) {
      QTest::keyClick(view, move.key);
      Paint(view);
      QCOMPARE(view->Position(), move.position);
    }
    // Whole lines: a page that is not a multiple of the line height still starts with a line.
    QTest::keyClick(view, Qt::Key_PageDown);
    Paint(view);
    QCOMPARE(view->FirstPaintedLine(), client.height() / lh);
    // Down stops with one empty line height below the last line.
    for (int i = 0; i < 200; ++i) QTest::keyClick(view, Qt::Key_Down);
    Paint(view);
    QCOMPARE(view->Position().y(), range.height());
    QCOMPARE(view->LastPaintedLine(), 99);
    QCOMPARE(view->FirstPaintedLine(), range.height() / lh);
    // A larger client area shrinks the range at the next paint, and the position follows.
    window->Area()->setViewMode(QMdiArea::SubWindowView);
    child->showMaximized();
    QCoreApplication::processEvents();
    Paint(view);
    const int larger = 101 * lh - view->viewport()->height();
    QCOMPARE(view->Range().height(), std::max(0, larger));
    QCOMPARE(view->Position().y(), std::max(0, larger));
  }

  void scrollerOnSmallAndEmptyFiles() {
    // The empty file matters because there is no line to measure or to paint.
    for (const std::string& text : {std::string("a\nbb\nccc\n"), std::string()}) {
      FileWindow* child = Open(Write(text.empty() ? "empty.pas" : "small.pas", text));
      window->Tile();
      FileView* view = child->View();
      Paint(view);
      // Text smaller than the client area gives a range of 0, not a negative one, so the keys
      // below cannot move the view.
      QCOMPARE(view->Range(), QSize(0, 0));
      for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Up}) {
        QTest::keyClick(view, key);
        Paint(view);
        QCOMPARE(view->Position(), QPoint(0, 0));
      }
      QCOMPARE(view->FirstPaintedLine(), 0);
      // For a file without lines this expects -1, one below the first painted line of 0, which
      // marks that nothing was painted.
      QCOMPARE(view->LastPaintedLine(), child->Lines().count() - 1);
    }
  }

  // Home and End: the start and the end of the lines shown; Ctrl+Home and Ctrl+End: the first
  // and the last line.
  void homeAndEndKeys() {
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::string(i == 3 ? 300 : i == 96 ? 220 : 20, 'x') + "\n";
    FileWindow* child = Open(Write("keys.pas", text));
    window->Tile();
    FileView* view = child->View();
    Paint(view);
    const QSize client = view->viewport()->size();
    const QFontMetricsF metrics(view->font());
    const auto endOf = [&](int line) {
      return std::max(0, static_cast<int>(std::ceil(metrics.horizontalAdvance(view->DisplayText(line)))) - client.width());
    };
    const int bottom = view->Range().height();
    QVERIFY(endOf(3) > endOf(96) && endOf(96) > 0 && bottom > 0);
    struct Press {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      QPoint position;
    };
    const std::vector<Press> presses = {
        {Qt::Key_End, {}, {endOf(3), 0}},        // line 3, the widest shown, to its end
        {Qt::Key_Home, {}, {0, 0}},
        {Qt::Key_End, Qt::ControlModifier, {0, bottom}},
        {Qt::Key_End, {}, {endOf(96), bottom}},  // line 96 is the widest at the bottom
        {Qt::Key_Home, Qt::ControlModifier, {endOf(96), 0}},
        {Qt::Key_End, {}, {endOf(3), 0}},
        {Qt::Key_Home, {}, {0, 0}},
        {Qt::Key_Home, {}, {0, 0}},
        {Qt::Key_Home, Qt::ControlModifier, {0, 0}},
    };
    for (const Press& press : presses) {
      QTest::keyClick(view, press.key, press.modifiers);
      Paint(view);
      QCOMPARE(view->Position(), press.position);
    }
    // Lines 4 on (up to 95): they fit, End leaves the view where it is.
    QVERIFY(client.height() / view->LineHeight() < 90);
    view->verticalScrollBar()->setValue(4 * view->LineHeight());
    Paint(view);
    QTest::keyClick(view, Qt::Key_End);
    Paint(view);
    QCOMPARE(view->Position(), QPoint(0, 4 * view->LineHeight()));
  }

  // The widest line can be scrolled until its last character shows, measured as the font draws
  // it, whatever its fractional advance: a line of 205 blanks and a mark, at the end of the range.
  void theEndOfTheWidestLineCanBeReached() {
    FileWindow* child = Open(Write("wide.pas", "short\n" + std::string(205, ' ') + "#\nshort\n"));
    window->Tile();
    FileView* view = child->View();
    Paint(view);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    Paint(view);
    const QString line = view->DisplayText(1);
    QCOMPARE(line.size(), 206);
    const int right = QFontMetrics(view->font()).horizontalAdvance(line);
    QVERIFY(right > 0);
    QVERIFY2(right - view->Position().x() <= view->viewport()->width(),
             qPrintable(QString("line ends at %1, client %2").arg(right - view->Position().x()).arg(view->viewport()->width())));
    // The mark is drawn: ink in the client area, within the last character cell.
    const QImage shot = view->viewport()->grab().toImage();
    const QRgb paper = shot.pixel(0, shot.height() - 1);
    int inkRight = -1;
    for (int x = 0; x < shot.width(); ++x) {
      for (int y = 0; y < 3 * view->LineHeight() && y < shot.height(); ++y) {
        if (shot.pixel(x, y) != paper) inkRight = x;
      }
    }
    QVERIFY2(inkRight >= 0, "the last character is not drawn");
    QVERIFY(inkRight > view->viewport()->width() - 2 * view->CharWidth());
    // End goes there from the start of the lines too.
    QTest::keyClick(view, Qt::Key_Home);
    Paint(view);
    QCOMPARE(view->Position().x(), 0);
    QTest::keyClick(view, Qt::Key_End);
    Paint(view);
    QCOMPARE(view->Position().x(), view->Range().width());
  }

  // A dialog closes, the desktop gives the frame its activation back, and a key the user pressed
  // meanwhile is already waiting: it acts on the child that is active once the dialog is gone
  // (the one chosen in the Open dialog, else the one active before), and what it does stays done.
  void aKeyRightAfterADialogActsOnTheActiveChild_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("chosen");  // the file given to the Open dialog
    QTest::addColumn<int>("key");         // with Ctrl; 0: none
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("active");  // empty: any of those left, as the frame picks it
    const int close = Qt::Key_F4, next = Qt::Key_F6;
    QTest::newRow("open chooses an open child, no key")
        << command::Open << "a.pas" << 0 << QStringList{"a.pas", "b.pas"} << "a.pas";
    QTest::newRow("open opens a new child, no key")
        << command::Open << "c.pas" << 0 << QStringList{"a.pas", "b.pas", "c.pas"} << "c.pas";
    QTest::newRow("open chooses an open child, Ctrl+F4 closes it")
        << command::Open << "a.pas" << close << QStringList{"b.pas"} << "b.pas";
    QTest::newRow("open opens a new child, Ctrl+F4 closes it")
        << command::Open << "c.pas" << close << QStringList{"a.pas", "b.pas"} << "";
    QTest::newRow("open chooses an open child, Ctrl+F6 goes on from it")
        << command::Open << "a.pas" << next << QStringList{"a.pas", "b.pas"} << "b.pas";
    QTest::newRow("open opens a new child, Ctrl+F6 goes on from it")
        << command::Open << "c.pas" << next << QStringList{"a.pas", "b.pas", "c.pas"} << "a.pas";
    QTest::newRow("options dialog, Ctrl+F4 closes the child active before")
        << command::General << "" << close << QStringList{"a.pas"} << "a.pas";
    QTest::newRow("options dialog, Ctrl+F6 goes on from the child active before")
        << command::General << "" << next << QStringList{"a.pas", "b.pas"} << "a.pas";
  }
  void aKeyRightAfterADialogActsOnTheActiveChild() {
    QFETCH(int, command);
    QFETCH(QString, chosen);
    QFETCH(int, key);
    QFETCH(QStringList, left);
    QFETCH(QString, active);
    // Whatever the frame does with its children must be done with children it still has.
    QTest::failOnWarning(QRegularExpression("QMdiArea"));
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) Write(name, kSource);
    Open(Path("a.pas"));
    Activate(Open(Path("b.pas")));

    WhenModal([&](QWidget* modal) {
      // Up and active, as on a desktop: the frame is not active behind it.
      modal->activateWindow();
      for (int i = 0; i < 400 && QApplication::activeWindow() != modal; ++i) QTest::qWait(5);
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText(QString::fromStdString(Path(chosen.toStdString())));
        QTest::keyClick(name, Qt::Key_Return);
      } else {
        qobject_cast<QDialog*>(modal)->reject();
      }
    });
    window->Dispatch(command);
    QVERIFY(!window->isActiveWindow());  // the desktop has not given the activation back yet

    KeyOnActivation pressed(window.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
    window->activateWindow();
    QTRY_VERIFY(pressed.posted);
    QTest::qWait(50);  // the key, and whatever else the activation set going

    QStringList names;
    for (FileWindow* child : window->FileWindows()) names << QFileInfo(QString::fromStdString(child->Path())).fileName();
    QCOMPARE(names, left);
    auto* current = qobject_cast<FileWindow*>(window->Area()->activeSubWindow());
    QVERIFY(current != nullptr);
    if (!active.isEmpty()) QCOMPARE(QFileInfo(QString::fromStdString(current->Path())).fileName(), active);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(current));
    QCOMPARE(QApplication::focusWidget(), current->View());
  }

  void activationMovesTheCurrentFile() {
    const std::string a = Write("a.pas", kSource), b = Write("b.pas", kSource);
    FileWindow* first = Open(a);
    FileWindow* second = Open(b);
    // Opening a file also activates its window, so the later one is current.
    QCOMPARE(window->Selection().currentFile, b);
    QVERIFY(second->IsActive() && !first->IsActive());
    Activate(first);
    QCOMPARE(window->Selection().currentFile, a);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(first));
    QVERIFY(first->IsActive() && !second->IsActive());
    Activate(second);
    QCOMPARE(window->Selection().currentFile, b);
    // Closed the way the user closes them.
    second->close();
    // The child leaves the list through the event loop after close, so the count is tried
    // repeatedly.
    QTRY_COMPARE(window->FileWindows().size(), 1u);
    // With the active child gone, the remaining one becomes active and the selection follows it
    // without any further call.
    QCOMPARE(window->Selection().currentFile, a);
    QVERIFY(first->IsActive());
    first->close();
    QTRY_VERIFY(window->FileWindows().empty());
    // Closing the last child must clear both parts of the selection, as a path or pointer left
    // over would refer to a window that is gone.
    QCOMPARE(window->Selection().currentFile, std::string());
    QCOMPARE(window->Selection().currentWindow, nullptr);
  }

  void reformatTwiceReloadsTheScratchWindow() {
    const std::string source = Write("Main.pas", kSource), scratch = Path("Main.PTL");
    FileWindow* sourceWindow = Open(source);
    window->Dispatch(command::ReformatSource);
    // Reformatting opens the scratch file in a window of its own beside the source and makes it
    // current.
    QCOMPARE(window->FileWindows().size(), 2u);
    auto* scratchWindow = static_cast<FileWindow*>(window->FindFileWindow(scratch));
    QVERIFY(scratchWindow != nullptr);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(scratchWindow));
    const std::string firstText = ReadBytes(scratch);
    // The two blanks before x are the default indent.
    QVERIFY(firstText.find("  x := 1") != std::string::npos);
    QVERIFY(window->Form().ProgressBox() == nullptr);

    // The command works on the current file, which is now the scratch file, so the source has to
    // be made current again.
    Activate(sourceWindow);
    Settings edited = engine->settings;
    // Works on a copy, as the preference dialogs hand over a whole edited record;
    // SaveDialogSettings puts it into effect.
    edited.indent = 5;
    QVERIFY(SaveDialogSettings(*engine, edited));
    window->Dispatch(command::ReformatSource);
    QCOMPARE(window->FileWindows().size(), 2u);
    // The same window must be used again, so it is the pointer that is compared and not just the
    // number of windows.
    QCOMPARE(static_cast<FileWindow*>(window->FindFileWindow(scratch)), scratchWindow);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(scratchWindow));
    // Five blanks are searched for because the two-blank text from before would also be found
    // inside the wider indent.
    QVERIFY(ReadBytes(scratch).find("     x := 1") != std::string::npos);
    // Compares the window with a fresh read of the file, so a window that still shows the first
    // result fails.
    QCOMPARE(scratchWindow->Lines().Lines(), [&] {
      SourceLines fresh;
      LoadSource(scratch, fresh);
      return fresh.Lines();
    }());
    // Tiled: side by side, the source on the left.
    const std::vector<QRect> tiles = TileColumnsFirst(2, window->Area()->viewport()->rect()).value();
    QCOMPARE(sourceWindow->geometry(), tiles[0]);
    QCOMPARE(scratchWindow->geometry(), tiles[1]);
  }

  // A reloaded window stays where it was scrolled to: the scratch copy after a second
  // Reformat, the source after Replace, and a file that got shorter as far as its new end.
  void reloadKeepsTheScrollPosition() {
    std::string text = "program P;\nbegin\n";
    for (int i = 0; i < 150; ++i) text += "x:=" + std::to_string(i) + ";\n";
    text += "end.\n";
    const std::string source = Write("Main.pas", text), scratch = Path("Main.PTL");
    FileWindow* sourceWindow = Open(source);
    window->Dispatch(command::ReformatSource);
    auto* scratchWindow = static_cast<FileWindow*>(window->FindFileWindow(scratch));
    QVERIFY(scratchWindow != nullptr);
    const auto scrollTo = [](FileWindow* child, int line) {
      Paint(child->View());
      child->View()->verticalScrollBar()->setValue(line * child->View()->LineHeight());
      Paint(child->View());
      return child->View()->Position();
    };
    const QPoint scratchAt = scrollTo(scratchWindow, 60);
    QVERIFY(scratchAt.y() > 0);

    Activate(sourceWindow);
    window->Dispatch(command::ReformatSource);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(scratchWindow));
    Paint(scratchWindow->View());
    QCOMPARE(scratchWindow->View()->Position(), scratchAt);
    QCOMPARE(scratchWindow->View()->FirstPaintedLine(), 60);

    const QPoint sourceAt = scrollTo(sourceWindow, 40);
    QVERIFY(sourceAt.y() > 0);
    Activate(sourceWindow);
    {
      ModalAnswerer answerer(window.get());
      answerer.answers = {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No};  // copy, saved, keep the copy
      window->Dispatch(command::ReplaceOriginalFile);
      QCOMPARE(answerer.seen.size(), 3u);
    }
    QCOMPARE(ReadBytes(source), ReadBytes(scratch));
    Paint(sourceWindow->View());
    QCOMPARE(sourceWindow->View()->Position(), sourceAt);

    // Shorter now: the position comes back to the new end.
    WriteBytes(source, "program P;\nbegin\nend.\n");
    scrollTo(sourceWindow, 100);
    window->ReloadFileWindow(*sourceWindow, false);
    Paint(sourceWindow->View());
    QCOMPARE(sourceWindow->View()->Position().y(), sourceWindow->View()->Range().height());
  }

  void longPathsAreUsedAtFullLength() {
    const std::string folder = Path(std::string(120, 'd'));
    fs::create_directory(folder);
    const std::string source = folder + "/Main.pas";
    WriteBytes(source, kSource);
    // The temporary directory has 24 characters; with a slash, the folder's 120 and the 9 of
    // "/Main.pas" the path comes to 154.
    QVERIFY(source.size() > 130);
    FileWindow* child = Open(source);
    QVERIFY(child != nullptr);
    QCOMPARE(child->windowTitle(), QString::fromStdString(source));
    QCOMPARE(window->Selection().currentFile, source);
    window->Dispatch(command::ReformatSource);
    // The scratch path is derived from the long source path, so a cut anywhere on the way would
    // make this lookup fail.
    QVERIFY(window->FindFileWindow(folder + "/Main.PTL") != nullptr);
    QVERIFY(ReadBytes(folder + "/Main.PTL").find("  x := 1") != std::string::npos);
  }

  // The row's value is the answer to the second question, whether an existing backup may be
  // replaced.
  void replaceWithAnExistingBackup_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << static_cast<int>(QMessageBox::Yes);
    QTest::newRow("No") << static_cast<int>(QMessageBox::No);
    QTest::newRow("Cancel") << static_cast<int>(QMessageBox::Cancel);
  }
  void replaceWithAnExistingBackup() {
    QFETCH(int, answer);
    const std::string source = Write("Main.pas", kSource), scratch = Path("Main.PTL");
    // The backup name is the source name with the first letter of its extension replaced by the
    // backup character, so "Main.pas" gives "Main.~as".
    const std::string backup = Write("Main.~as", "old backup\n");
    FileWindow* sourceWindow = Open(source);
    window->Dispatch(command::ReformatSource);
    // Read now, because the scratch file is gone by the time the source is compared with it.
    const std::string formatted = ReadBytes(scratch);
    Activate(sourceWindow);
    QCOMPARE(window->beepCount, 0);

    ModalAnswerer answerer(window.get());
    // The answers belong to the copy question, the backup question, the note that the original was
    // saved, and the delete question. After No the note does not come up, so its Ok meets the
    // delete question, where Poll clicks the first button if there is no OK.
    answerer.answers = {QMessageBox::Yes, static_cast<QMessageBox::StandardButton>(answer), QMessageBox::Ok,
                        QMessageBox::Yes};
    window->Dispatch(command::ReplaceOriginalFile);

    const QString copy = QString::fromStdString("Copy \n" + scratch + " to " + source + " ?");
    const QString replace = QString::fromStdString("Replace " + backup + "?");
    const QString saved = QString::fromStdString("Original saved to " + backup);
    const QString remove = QString::fromStdString("Delete " + scratch + "?");
    // seen[1] is read next, so the test stops here if the second box did not come up.
    QCOMPARE(answerer.seen.size() >= 2, true);
    const ModalAnswerer::Seen& question = answerer.seen[1];
    QCOMPARE(question.text, replace);
    QCOMPARE(question.caption, QString("Warning"));
    QCOMPARE(question.icon, QMessageBox::Warning);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The one beep must come before the question is shown; the count was 0 before the command.
    QCOMPARE(question.beeps, 1);
    QCOMPARE(answerer.seen[0].caption, QString("Confirmation"));

    // Cancel ends the whole command, not just the backup: the source, the old backup and both
    // windows stay as they were.
    if (answer == QMessageBox::Cancel) {
      QCOMPARE(answerer.Texts(), (QStringList{copy, replace}));
      QCOMPARE(ReadBytes(source), kSource);
      QCOMPARE(ReadBytes(backup), std::string("old backup\n"));
      QCOMPARE(window->FileWindows().size(), 2u);
      return;
    }
    if (answer == QMessageBox::Yes) {
      QCOMPARE(answerer.Texts(), (QStringList{copy, replace, saved, remove}));
      // The backup now holds the source as it was before the replacement, and the old backup is
      // gone.
      QCOMPARE(ReadBytes(backup), kSource);
    } else {
      // No skips the backup and still replaces the source, so the old backup stays and there is no
      // note of a saved original.
      QCOMPARE(answerer.Texts(), (QStringList{copy, replace, remove}));
      QCOMPARE(ReadBytes(backup), std::string("old backup\n"));
    }
    QCOMPARE(ReadBytes(source), formatted);
    QVERIFY(!fs::exists(scratch));
    // The scratch window is closed along with the deletion of its file.
    QCOMPARE(window->FileWindows().size(), 1u);
    // The source window stays open and must show the new contents, so its lines are compared with
    // a fresh read.
    QCOMPARE(sourceWindow->Lines().Lines(), [&] {
      SourceLines fresh;
      LoadSource(source, fresh);
      return fresh.Lines();
    }());
  }

  // The program's own guard: with an engine made to drop every semicolon, the reformatted copy
  // reads differently, so Replace says where in an Error box and leaves the source and its backup
  // name alone.
  void replaceIsRefusedWhenTheMeaningWouldChange() {
    const std::string text = "program A;\nbegin\n  x:=1; y:=2\nend.\n";
    const std::string source = Write("Main.pas", text), scratch = Path("Main.PTL");
    // With an empty word the formatter writes nothing where a semicolon belongs. The engine
    // belongs to this test alone, so the table needs no restoring.
    engine->words[tk::Semicolon] = "";
    FileWindow* sourceWindow = Open(source);
    window->Dispatch(command::ReformatSource);
    // Reformatting itself still succeeds; the difference is found when the original is about to be
    // replaced.
    QVERIFY(fs::exists(scratch));
    Activate(sourceWindow);

    ModalAnswerer answerer(window.get());
    // Yes agrees to the copy and Ok closes the error box.
    answerer.answers = {QMessageBox::Yes, QMessageBox::Ok};
    window->Dispatch(command::ReplaceOriginalFile);

    // Exactly two boxes: the command ends at the error, before any question about a backup or
    // about deleting the scratch file.
    QCOMPARE(answerer.seen.size(), 2u);
    QCOMPARE(answerer.seen[1].caption, QString("Error"));
    QCOMPARE(answerer.seen[1].text,
             QString::fromStdString(source + " -- not replaced: the reformatted text reads differently at line 1"));
    QCOMPARE(ReadBytes(source), text);
    QVERIFY(!fs::exists(Path("Main.~as")));
  }

  void messageBoxes_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("answer");
    using B = QMessageBox;
    QTest::newRow("error OK") << 0x0401 << "Error" << int(B::Critical) << int(B::Ok) << int(B::Ok) << 10;
    QTest::newRow("information OK") << 0x0402 << "Information" << int(B::Information) << int(B::Ok) << int(B::Ok)
                                    << 10;
    QTest::newRow("warning OK") << 0x0400 << "Warning" << int(B::Warning) << int(B::Ok) << int(B::Ok) << 10;
    QTest::newRow("warning yes") << 0x0300 << "Warning" << int(B::Warning) << int(B::Yes | B::No) << int(B::Yes)
                                 << 12;
    QTest::newRow("confirm no") << 0x0303 << "Confirmation" << int(B::Question) << int(B::Yes | B::No)
                                << int(B::No) << 13;
    QTest::newRow("three cancel") << 0x0B00 << "Warning" << int(B::Warning) << int(B::Yes | B::No | B::Cancel)
                                  << int(B::Cancel) << 11;
    QTest::newRow("three no") << 0x0B00 << "Warning" << int(B::Warning) << int(B::Yes | B::No | B::Cancel)
                              << int(B::No) << 13;
    QTest::newRow("OK cancel") << 0x0C02 << "Information" << int(B::Information) << int(B::Ok | B::Cancel)
                               << int(B::Cancel) << 11;
    QTest::newRow("other set") << 0x0501 << "Error" << int(B::Critical) << int(B::Ok) << int(B::Ok) << 10;
    QTest::newRow("no buttons") << 0x0003 << "Confirmation" << int(B::Question) << int(B::Ok) << int(B::Ok)
                                << 10;
  }
  void messageBoxes() {
    QFETCH(int, options);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, click);
    QFETCH(int, answer);
    ModalAnswerer answerer;
    answerer.answers = {static_cast<QMessageBox::StandardButton>(click)};
    const std::uint16_t got = window->Form().ShowMessage("first\rsecond", static_cast<std::uint16_t>(options));
    QCOMPARE(int(got), answer);
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen[0].caption, caption);
    QCOMPARE(int(answerer.seen[0].icon), icon);
    QCOMPARE(int(answerer.seen[0].buttons), buttons);
    QCOMPARE(answerer.seen[0].text, QString("first\nsecond"));
    // The program's icon in the title bar.
    QVERIFY(!answerer.seen[0].icon32.isNull());
    QCOMPARE(answerer.seen[0].icon32, window->windowIcon().pixmap(32, 32).toImage());
  }

  void progressBoxLivesForOneRun() {
    WindowedForm& form = window->Form();
    form.ProgressOpen("Processing ...");
    QVERIFY(form.ProgressBox() != nullptr);
    QVERIFY(form.ProgressBox()->isVisible());
    QCOMPARE(form.ProgressBox()->parentWidget(), window.get());
    // Sends far more lines than can be shown one by one; the box has to stay up until
    // ProgressClose.
    for (int i = 0; i < 1000; ++i) form.ProgressLine(i);
    form.ProgressClose();
    QVERIFY(form.ProgressBox() == nullptr);
  }

  void frameworkErrorIsReportedAndTheProgramGoesOn() {
    ModalAnswerer answerer(window.get());
    window->FrameworkError();
    QCOMPARE(window->beepCount, 1);
    // Further boxes are allowed for, and the answerer closes them with their first button; the
    // checks look at the first one.
    QVERIFY(answerer.seen.size() >= 1u);
    QCOMPARE(answerer.seen[0].text, QString("got here"));
    QCOMPARE(answerer.seen[0].caption, QString("Warning"));
    QCOMPARE(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(answerer.seen[0].beeps, 1);
    // The error is also recorded in the engine, while the main window stays open.
    QCOMPARE(engine->abort.Aborted(), ErrorKind::File_Err);
    QVERIFY(window->isVisible());
  }

  void openDialogMatchesPasWithoutRegardToCase() {
    const std::string first = Write("a.pas", kSource);
    // The extensions differ in case on purpose: on a file system that tells case apart, a plain
    // *.pas filter would miss two of these files.
    Write("Upper.PAS", kSource);
    Write("mixed.Pas", kSource);
    Write("notes.txt", "not a source\n");
    fs::create_directory(Path("units"));
    Open(first);  // the dialog starts in the current file's directory

    QStringList listed;
    // Scheduled right before Dispatch, which blocks until the dialog closes. The callback runs
    // inside that call, so capturing the local list by reference is fine.
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return;
      // The model, the list and the name field are parts of Qt's own file dialog, found by type or
      // object name; a native dialog would not have them.
      auto* model = dialog->findChild<QFileSystemModel*>();
      auto* list = dialog->findChild<QListView*>("listView");
      // The directory is read in the background: wait until its five visible entries are in.
      for (int i = 0; i < 400 && model->rowCount(list->rootIndex()) < 5; ++i) QTest::qWait(5);
      // Waits a little past the fifth entry, so that one which should have been left out has time
      // to appear as well.
      QTest::qWait(50);
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < model->rowCount(root); ++row) {
        // Takes just the rows the user can see, since the model may hold rows that the list hides.
        if (!list->isRowHidden(row)) listed << model->index(row, 0, root).data().toString();
      }
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText("Upper.PAS");
      // Return in the name field accepts the dialog, which lets Dispatch go on and open the file.
      QTest::keyClick(dialog->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    window->Dispatch(command::Open);
    // Sorting removes any dependence on the dialog's own order. Capitals sort before small
    // letters, so "Upper.PAS" comes first.
    listed.sort();
    QCOMPARE(listed, (QStringList{"Upper.PAS", "a.pas", "mixed.Pas", "prog", "units"}));
    QCOMPARE(window->FileWindows().size(), 2u);
    QCOMPARE(window->Selection().currentFile, Path("Upper.PAS"));
  }

  // At the size it opens with, the Open dialog shows every column of its file list in full.
  void openDialogShowsItsColumnsInFull() {
    Write("A source with a rather long name.pas", kSource);
    Open(Write("a.pas", kSource));
    QStringList problems;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return;
      auto* model = dialog->findChild<QFileSystemModel*>();
      auto* tree = dialog->findChild<QTreeView*>("treeView");
      QHeaderView* header = tree->header();
      const auto check = [&] {
        QStringList found;
        if (!tree->isVisible()) found << "the detail view is not shown";
        const QModelIndex root = tree->rootIndex();
        if (model->rowCount(root) < 3) found << "the folder is not listed";
        for (int column = 0; column < header->count(); ++column) {
          if (header->isSectionHidden(column)) continue;
          int wanted = header->sectionSizeHint(column);
          for (int row = 0; row < model->rowCount(root); ++row) {
            const int indent = column == 0 && tree->rootIsDecorated() ? tree->indentation() : 0;
            wanted = std::max(wanted, tree->sizeHintForIndex(model->index(row, column, root)).width() + indent);
          }
          if (header->sectionSize(column) < wanted) {
            found << QString("column %1 is %2 wide, wants %3").arg(column).arg(header->sectionSize(column)).arg(wanted);
          }
        }
        if (header->length() > tree->viewport()->width()) {
          found << QString("the columns need %1, the list is %2").arg(header->length()).arg(tree->viewport()->width());
        }
        return found;
      };
      // The folder is read in the background; the dialog is given a second to list it.
      for (int i = 0; i < 200 && !(problems = check()).isEmpty(); ++i) QTest::qWait(5);
      dialog->reject();
    });
    window->Dispatch(command::Open);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
  }

  void hugeFilePaintsOnlyTheVisibleLines() {
    std::string text;
    // Each line carries its own number, so the text shown can be checked against the line index.
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
    FileWindow* child = Open(Write("huge.pas", text));
    window->Tile();
    FileView* view = child->View();
    const int visible = view->viewport()->height() / view->LineHeight();
    for (int round = 0; round < 3; ++round) {
      Paint(view);
      QVERIFY(view->LastPaintedLine() - view->FirstPaintedLine() <= visible);
      QCOMPARE(view->DisplayText(view->FirstPaintedLine()), "line " + QString::number(view->FirstPaintedLine()));
      // The key after the last Paint is not painted, so three rounds leave the painted lines two
      // pages down.
      QTest::keyClick(view, Qt::Key_PageDown);
    }
    // Two pages down: two client heights in pixels, shown from the whole line they reach.
    QCOMPARE(view->FirstPaintedLine(), 2 * view->viewport()->height() / view->LineHeight());
    // The far end is reached through the scroll bar, as paging through 100000 lines would take
    // thousands of keys.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    Paint(view);
    QCOMPARE(view->LastPaintedLine(), 99999);
    QVERIFY(view->LastPaintedLine() - view->FirstPaintedLine() <= visible);
  }

  // An abort in the middle of a run: behind its message, the WAIT box shows the line the run
  // reached, not the first line it showed before the throttle held the rest back.
  void progressBoxShowsTheLineReachedBehindAMessage() {
    WindowedForm& form = window->Form();
    WindowedForm::Clock::time_point now{};
    form.SetClock([&] { return now; });  // the clock stands still: only line 0 passes the throttle
    std::string text = "program P;\nbegin\n";
    for (int i = 0; i < 252; ++i) text += "  x := " + std::to_string(i) + ";\n";
    text += "  x := ` 1;\nend.\n";
    FileWindow* child = Open(Write("Broken.pas", text));
    QVERIFY(child != nullptr);
    QString shown = "(no WAIT box)";
    ModalAnswerer answerer;
    answerer.look = [&](QWidget*) {
      if (form.ProgressBox() != nullptr) shown = qobject_cast<QLabel*>(FindControl(*form.ProgressBox(), 99))->text();
    };
    window->Dispatch(command::ReformatSource);
    QCOMPARE(answerer.seen.size(), 1u);
    // Line 255 of the file is the one with the stray character; the box counts from 0.
    QVERIFY(answerer.seen[0].text.startsWith("Abort at line 255."));
    QCOMPARE(shown, QString("254"));
  }

  void progressLinesAreThrottled() {
    WindowedForm& form = window->Form();
    // The test moves this clock itself, so the intervals are exact and nothing has to wait.
    WindowedForm::Clock::time_point now{};
    form.SetClock([&] { return now; });
    const auto tick = kProgressInterval;
    form.ProgressOpen("Processing ...");
    QVERIFY(!form.ShowsLine());
    struct Step {
      WindowedForm::Clock::duration later;  // since the step before
      int line;
      int shown;
    };
    const std::vector<Step> steps = {
        {{}, 0, 0},           // the first line of a run at once
        {{}, 1, 0},           // then no faster than the interval
        {tick - tick / 4, 2, 0},
        {tick / 4, 3, 3},     // a whole interval since line 0 was shown
        {tick / 2, 4, 3},
        {tick * 5, 5, 5},
    };
    for (const Step& step : steps) {
      // The clock moves before the line is reported, so later is the wait that leads up to that
      // line.
      now += step.later;
      form.ProgressLine(step.line);
      QVERIFY(form.ShowsLine());
      QCOMPARE(int(form.ShownLine()), step.shown);
    }
    form.ProgressClose();
    // A new run shows its first line at once again.
    form.ProgressOpen("Processing ...");
    QVERIFY(!form.ShowsLine());
    form.ProgressLine(0);
    QCOMPARE(int(form.ShownLine()), 0);
    form.ProgressClose();
  }

  void tileFillsColumnsFirst_data() {
    // Windows left over after an even split go to the columns on the right: 5 in two columns give
    // 2 and 3, and 10 in three columns give 3, 3 and 4.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("columns");  // windows per column, left to right
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("2 side by side") << 2 << QList<int>{1, 1};
    QTest::newRow("3 in three columns") << 3 << QList<int>{1, 1, 1};
    QTest::newRow("4 in a 2 by 2 grid") << 4 << QList<int>{2, 2};
    QTest::newRow("5 in columns of two and three") << 5 << QList<int>{2, 3};
    QTest::newRow("6") << 6 << QList<int>{2, 2, 2};
    QTest::newRow("7") << 7 << QList<int>{2, 2, 3};
    QTest::newRow("8") << 8 << QList<int>{2, 2, 2, 2};
    QTest::newRow("9") << 9 << QList<int>{3, 3, 3};
    QTest::newRow("10") << 10 << QList<int>{3, 3, 4};
  }
  void tileFillsColumnsFirst() {
    QFETCH(int, count);
    QFETCH(QList<int>, columns);
    // The corner away from 0,0 shows up positions that forget the area's offset. 1200 and 900
    // divide evenly by 1 to 4, so rounding leaves no gaps in these layouts.
    const QRect area(10, 20, 1200, 900);
    QCOMPARE(TileColumns(count), static_cast<int>(columns.size()));
    const std::optional<std::vector<QRect>> rects = TileColumnsFirst(count, area);
    QVERIFY(rects.has_value());
    QCOMPARE(static_cast<int>(rects->size()), count);
    // Column by column, top to bottom: equal widths, equal heights within a column, no gaps.
    std::size_t at = 0;
    // For five windows the width is 1200 / 2 = 600; the left column holds two windows 450 high and
    // the right one three windows 300 high.
    const int width = area.width() / static_cast<int>(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c) {
      const int height = area.height() / columns[c];
      // at runs on across the columns, which fixes the order of the result: down the first column,
      // then down the next.
      for (int r = 0; r < columns[c]; ++r, ++at) {
        const QRect want(area.left() + static_cast<int>(c) * width, area.top() + r * height, width, height);
        QCOMPARE((*rects)[at], want);
      }
    }
  }

  void tileNeedsRoomForTheGrid() {
    using Rects = std::vector<QRect>;
    // No windows give an empty list, which differs from no value, the answer when the grid does
    // not fit.
    QCOMPARE(TileColumnsFirst(0, QRect(0, 0, 10, 10)).value(), Rects{});
    // Exactly the minimum size still fits; the next check takes one pixel off the width and must
    // be refused.
    QCOMPARE(TileColumnsFirst(2, QRect(0, 0, 2 * kMinTileWidth, kMinTileHeight)).value(),
             (Rects{{0, 0, kMinTileWidth, kMinTileHeight}, {kMinTileWidth, 0, kMinTileWidth, kMinTileHeight}}));
    QVERIFY(!TileColumnsFirst(2, QRect(0, 0, 2 * kMinTileWidth - 1, 500)).has_value());
    // Five windows need a column of three, so the height has to hold three minimum tiles.
    QVERIFY(!TileColumnsFirst(5, QRect(0, 0, 500, 3 * kMinTileHeight - 1)).has_value());
    // In the frame: the windows stay where they were.
    window->resize(2 * kMinTileWidth, 300);
    QCoreApplication::processEvents();
    std::vector<FileWindow*> children;
    // Three windows need three columns, and the frame is now as wide as two minimum tiles, so Tile
    // must leave the children alone.
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) children.push_back(Open(Write(name, kSource)));
    std::vector<QRect> before;
    // The places are noted after the last child has been opened, so that just the Tile command
    // lies between the two looks.
    for (FileWindow* child : children) before.push_back(child->geometry());
    window->Dispatch(command::Tile);
    for (std::size_t i = 0; i < children.size(); ++i) QCOMPARE(children[i]->geometry(), before[i]);
  }

  void tileAndCascadeArrangeTheChildren() {
    std::vector<FileWindow*> children;
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) children.push_back(Open(Write(name, kSource)));
    const QRect area = window->Area()->viewport()->rect();
    ActionFor(*window, command::Tile)->trigger();
    const std::vector<QRect> tiles = TileColumnsFirst(3, area).value();
    // The tiles are handed out in the order in which the files were opened.
    for (int i = 0; i < 3; ++i) QCOMPARE(children[i]->geometry(), tiles[i]);
    ActionFor(*window, command::Cascade)->trigger();
    const QPoint step = children[1]->pos() - children[0]->pos();
    // The cascade moves equally far right and down from one child to the next, and the next check
    // asks for the same step again.
    QVERIFY(step.x() > 0 && step.x() == step.y());
    QCOMPARE(children[2]->pos() - children[1]->pos(), step);
    // The last child ends exactly at the lower right corner of the area. With equal sizes and
    // steps, this means the cascade uses all the room without running over the edge.
    QCOMPARE(children[2]->geometry().bottomRight(), area.bottomRight());
    for (FileWindow* child : children) QCOMPARE(child->size(), children[0]->size());
  }

  // New children lie inside the frame (no scroll bars come up), and Tile then fills the client
  // area to its edges the first time.
  void newChildrenLieInsideTheFrame() {
    QMdiArea* area = window->Area();
    std::vector<FileWindow*> children;
    for (const char* name : {"a.pas", "b.pas", "c.pas", "d.pas"}) {
      children.push_back(Open(Write(name, kSource)));
      QCoreApplication::processEvents();
      const QRect client = area->viewport()->rect();
      for (FileWindow* child : children) {
        QVERIFY2(client.contains(child->geometry()), name);
      }
      QVERIFY(!area->horizontalScrollBar()->isVisible());
      QVERIFY(!area->verticalScrollBar()->isVisible());
    }
    window->Dispatch(command::Tile);
    QCoreApplication::processEvents();
    const QRect client = area->viewport()->rect();
    QRect covered;
    for (FileWindow* child : children) covered |= child->geometry();
    QCOMPARE(covered, client);
    // A child the user moved half out of the frame brings up the scroll bars; Tile fills the
    // whole client area all the same, as it stands once they are gone.
    children[3]->move(client.width() - children[3]->width() / 2, client.height() - children[3]->height() / 2);
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
    window->Dispatch(command::Tile);
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    covered = QRect();
    for (FileWindow* child : children) covered |= child->geometry();
    QCOMPARE(covered, area->viewport()->rect());
  }

  // The active child comes out of Cascade and Tile in front of the others, so that the window
  // the keys and Reformat act on is the one the user sees.
  void arrangingKeepsTheActiveChildInFront_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("active");
    QTest::newRow("cascade, first active") << command::Cascade << 0;
    QTest::newRow("cascade, middle active") << command::Cascade << 1;
    QTest::newRow("tile, first active") << command::Tile << 0;
  }
  void arrangingKeepsTheActiveChildInFront() {
    QFETCH(int, command);
    QFETCH(int, active);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    std::vector<FileWindow*> children;
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) children.push_back(Open(Write(name, text)));
    // Overlapping first, whatever the command, so that the order of the stack shows.
    window->Cascade();
    Activate(children[static_cast<std::size_t>(active)]);
    FileWindow* chosen = children[static_cast<std::size_t>(active)];
    ActionFor(*window, command)->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(window->Area()->subWindowList(QMdiArea::StackingOrder).back(), chosen);
    QCOMPARE(window->Area()->activeSubWindow(), chosen);
    QCOMPARE(window->Selection().currentWindow, static_cast<ShownFile*>(chosen));
    // The keys go to the window in front.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    Paint(chosen->View());
    QVERIFY(chosen->View()->Position().y() > 0);
    // And where it lies on top, a click lands in it.
    const QPoint middle = chosen->geometry().center();
    QWidget* hit = window->Area()->viewport()->childAt(middle);
    while (hit != nullptr && qobject_cast<FileWindow*>(hit) == nullptr) hit = hit->parentWidget();
    QCOMPARE(hit, chosen);
  }
};

QTEST_MAIN(WinuiTest)
#include "winui_test.moc"
