#include "winui/windowed_form.h"

#include <QApplication>

namespace pastel::winui {

MessageBoxLook LookOf(std::uint16_t options) {
  static const MessageBoxLook kinds[] = {
      {"Warning", QMessageBox::Warning, {}},
      {"Error", QMessageBox::Critical, {}},
      {"Information", QMessageBox::Information, {}},
      {"Confirmation", QMessageBox::Question, {}},
  };
  MessageBoxLook look = kinds[options & 3];
  switch (options & (mfYesButton | mfNoButton | mfOKButton | mfCancelButton)) {
    case mfYesNo: look.buttons = QMessageBox::Yes | QMessageBox::No; break;
    case mfOKCancel: look.buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case mfYesNoCancel: look.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    default: look.buttons = QMessageBox::Ok; break;  // OK, and every set without a box of its own
  }
  return look;
}

std::uint16_t AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return cmOK;
    case QMessageBox::Yes: return cmYes;
    case QMessageBox::No: return cmNo;
    default: return cmCancel;  // Cancel, Abort, Retry, Ignore, or closed without a button
  }
}

WindowedForm::~WindowedForm() = default;

void WindowedForm::ShowLatestLine() {
  if (!wait_ || !reportedAny_ || (shownAny_ && shownLine_ == reportedLine_)) return;
  wait_->SetLine(reportedLine_);
  lastShown_ = now_();
  shownLine_ = reportedLine_;
  shownAny_ = true;
}

std::uint16_t WindowedForm::ShowMessage(const std::string& text, std::uint16_t options) {
  // A message during a run (an abort, a question) stands in front of the WAIT box: the box
  // shows the line the run reached, which the throttle may have held back.
  ShowLatestLine();
  const MessageBoxLook look = LookOf(options);
  // A carriage return starts a new line in the box.
  const QString body = QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QMessageBox box(look.icon, look.caption, body, look.buttons, nullptr);
  box.exec();
  return AnswerOf(box.standardButton(box.clickedButton()));
}

std::uint16_t WindowedForm::InputText(const std::string&, const std::string& label, std::string& text,
                                      int limit) {
  // The prompt carries its own caption, "Capitalize".
  ShowLatestLine();
  return RunCapitalizeDialog(parent_, label, text, limit);
}

void WindowedForm::ProgressOpen(const std::string&) {
  // The box carries its own texts; no event loop runs until the run ends, so it is painted now.
  wait_ = std::make_unique<WaitDialog>(parent_);
  wait_->setModal(false);
  wait_->show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  wait_->repaint();
  shownAny_ = false;
  reportedAny_ = false;
}

void WindowedForm::ProgressLine(std::int32_t index) {
  if (!wait_) return;
  reportedLine_ = index;
  reportedAny_ = true;
  const Clock::time_point now = now_();
  if (shownAny_ && now - lastShown_ < kProgressInterval) return;
  // The box repaints its field at once: the engine keeps control until the run ends.
  wait_->SetLine(index);
  lastShown_ = now;
  shownLine_ = index;
  shownAny_ = true;
}

void WindowedForm::ProgressClose() {
  if (!wait_) return;
  wait_->hide();
  wait_->close();
  wait_.reset();
}

}  // namespace pastel::winui
