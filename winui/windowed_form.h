// The windowed form of the interaction services: system message boxes, the CAPITALIZE prompt and
// the modeless WAIT box, which is repainted while the engine keeps control.
#pragma once

#include <QMessageBox>
#include <chrono>
#include <functional>
#include <memory>

#include "services/interaction.h"
#include "winui/dialogs/option_dialogs.h"

namespace pastel::winui {

// How a message box looks for a set of message options.
struct MessageBoxLook {
  QString caption;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};
MessageBoxLook LookOf(std::uint16_t options);
// The answer code for the button that closed a box.
std::uint16_t AnswerOf(QMessageBox::StandardButton button);

class WindowedForm : public InteractionForm {
 public:
  // parent carries the prompt and the WAIT box; message boxes have no owner window.
  explicit WindowedForm(QWidget* parent) : parent_(parent) {}
  ~WindowedForm() override;

  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) override;
  std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text,
                          int limit) override;
  void ProgressOpen(const std::string& text) override;
  void ProgressLine(std::int32_t index) override;
  void ProgressClose() override;

  using Clock = std::chrono::steady_clock;
  // The WAIT box while a run has it open, else nullptr.
  WaitDialog* ProgressBox() const { return wait_.get(); }
  // Whether the box shows a line index yet in this run, and which.
  bool ShowsLine() const { return shownAny_; }
  std::int32_t ShownLine() const { return shownLine_; }
  // Where the time for the throttle comes from (the steady clock unless a test sets its own).
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  // Puts the last line reported into the WAIT box, if the throttle held it back.
  void ShowLatestLine();

  QWidget* parent_;
  std::unique_ptr<WaitDialog> wait_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  Clock::time_point lastShown_;
  std::int32_t shownLine_ = 0;
  bool shownAny_ = false;
  std::int32_t reportedLine_ = 0;  // the last line the run reported, shown or not
  bool reportedAny_ = false;
};

}  // namespace pastel::winui
