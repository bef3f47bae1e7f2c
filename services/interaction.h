// Interaction services: message box, text prompt and progress display. The engine reaches the
// user only through these. One flag, `interactive`, selects between the form a user interface
// supplies and the batch behaviour (console line, preset answer, progress dots).
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace pastel {

// Message options: the kind in the low two bits, the buttons in bits 8 to 11.
enum MessageKind : std::uint16_t { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
constexpr std::uint16_t mfYesButton = 0x0100;
constexpr std::uint16_t mfNoButton = 0x0200;
constexpr std::uint16_t mfOKButton = 0x0400;
constexpr std::uint16_t mfCancelButton = 0x0800;
constexpr std::uint16_t mfYesNo = mfYesButton | mfNoButton;
constexpr std::uint16_t mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton;
constexpr std::uint16_t mfOKCancel = mfOKButton | mfCancelButton;

// Answer codes.
constexpr std::uint16_t cmOK = 10;
constexpr std::uint16_t cmCancel = 11;
constexpr std::uint16_t cmYes = 12;
constexpr std::uint16_t cmNo = 13;

// The least time between two redraws of a progress display. A run keeps control while it shows
// one, so each redraw reaches the screen at once; more often than this costs the run time without
// showing the user anything new.
constexpr std::chrono::milliseconds kProgressInterval{40};

// What a user interface supplies (the text-mode and windowed forms, or a scripted form in tests).
class InteractionForm {
 public:
  virtual ~InteractionForm() = default;
  virtual std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) = 0;
  // Returns cmOK (text replaced by the answer) or cmCancel (text unchanged).
  virtual std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text,
                                  int limit) = 0;
  virtual void ProgressOpen(const std::string& text) = 0;
  virtual void ProgressLine(std::int32_t index) = 0;
  virtual void ProgressClose() = 0;
};

class Interaction {
 public:
  // Shows text; batch mode writes it as a console line and returns batchAnswer.
  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options, std::uint16_t batchAnswer);
  // Batch mode returns cmOK and leaves text unchanged.
  std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text, int limit);
  void ProgressOpen(const std::string& text);
  // Batch mode writes one "." (flushed) for indexes 1, 51, 101, ... unless silent.
  void ProgressLine(std::int32_t index);
  void ProgressClose();

  bool interactive = true;
  bool silent = false;
  // The user interface's form, used only while interactive; interactive without a form behaves
  // as batch.
  InteractionForm* form = nullptr;
  std::ostream* console = nullptr;  // standard output unless a test redirects it

 private:
  std::ostream& Console();
};

}  // namespace pastel
