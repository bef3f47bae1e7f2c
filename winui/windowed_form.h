// The windowed form of the interaction services: system message boxes, the CAPITALIZE prompt and
// the modeless WAIT box, which is repainted while the engine keeps control.
#pragma once

#include <QMessageBox>
#include <chrono>
#include <memory>

#include "runctl/services/interaction.h"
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

  // The WAIT box while a run has it open, else nullptr.
  WaitDialog* ProgressBox() const { return wait_.get(); }

 private:
  using Clock = std::chrono::steady_clock;
  // Repainting the box for every line would cost more than the run; it shows a line at most this
  // often.
  static constexpr Clock::duration kProgressInterval = std::chrono::milliseconds(40);

  QWidget* parent_;
  std::unique_ptr<WaitDialog> wait_;
  Clock::time_point lastShown_;
  bool shownAny_ = false;
};

}  // namespace pastel::winui
