// The text-mode form of the interaction services: the message box, the input box and the "WAIT"
// progress box, drawn over the desktop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/interaction.h"

namespace finalcut {
class FWidget;
}

namespace pastel::dosui {

class WaitBox;

class TextModeForm : public InteractionForm {
 public:
  explicit TextModeForm(finalcut::FWidget& desktop);
  ~TextModeForm() override;

  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) override;
  std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text,
                          int limit) override;
  void ProgressOpen(const std::string& text) override;
  void ProgressLine(std::int32_t index) override;
  void ProgressClose() override;

  // Asked before every box and at every line of a run: true when the program is to end at once
  // (a signal); the box is then not shown and answers Cancel. May stay empty.
  std::function<bool()> stopNow;

  // The least time between two redraws of the progress box (kProgressInterval unless changed;
  // zero redraws it for every line).
  std::chrono::steady_clock::duration progressInterval = kProgressInterval;
  // Redraws of the progress box so far, and the time spent drawing and removing the box
  // (the benchmark's share of the progress cost).
  std::int64_t progressRedraws = 0;
  std::chrono::steady_clock::duration progressTime{};

 private:
  finalcut::FWidget& desktop_;
  std::unique_ptr<WaitBox> wait_;
  std::chrono::steady_clock::time_point lastRedraw_{};
};

// The title of a message box for the kind in the low two bits of options.
const char* MessageTitle(std::uint16_t options);

}  // namespace pastel::dosui
