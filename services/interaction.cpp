// Dispatch of the interaction services: the installed form while interactive, otherwise the
// batch behaviour (a console line and the preset answer, progress dots).
//
// A program that is interactive but has no form installed yet (start-up before the interface
// exists, or a tool that never builds one) gets the batch behaviour, so no message is lost and
// nothing waits for a key.
#include "services/interaction.h"

#include <iostream>

namespace pastel {

std::ostream& Interaction::Console() {
  return console != nullptr ? *console : std::cout;
}

std::uint16_t Interaction::ShowMessage(const std::string& text, std::uint16_t options,
                                       std::uint16_t batchAnswer) {
  if (interactive && form != nullptr) return form->ShowMessage(text, options);
  Console() << text << '\n';
  Console().flush();
  return batchAnswer;
}

std::uint16_t Interaction::InputText(const std::string& title, const std::string& label, std::string& text,
                                     int limit) {
  if (interactive && form != nullptr) return form->InputText(title, label, text, limit);
  return cmOK;
}

void Interaction::ProgressOpen(const std::string& text) {
  if (interactive && form != nullptr) form->ProgressOpen(text);
}

void Interaction::ProgressLine(std::int32_t index) {
  if (interactive && form != nullptr) {
    form->ProgressLine(index);
    return;
  }
  // About one dot per 50 lines; a negative index never gives a remainder of 1.
  if (!silent && index % 50 == 1) {
    Console() << '.';
    Console().flush();
  }
}

void Interaction::ProgressClose() {
  if (interactive && form != nullptr) form->ProgressClose();
}

}  // namespace pastel
