#include "dosui/text_application.h"

#include <string>

#include "dosui/desktop.h"

namespace pastel::dosui {

void TextApplication::draw() {
  // A root redraw (Ctrl-L, a resize) clears the screen and draws only windows after this, so the
  // pattern belongs here rather than in the desktop widget.
  const auto& theme = getColorTheme();
  setColor(theme->term_fg, theme->term_bg);
  const std::wstring row(getDesktopWidth(), static_cast<wchar_t>(finalcut::UniChar::MediumShade));
  for (std::size_t y = 2; y < getDesktopHeight(); ++y) {
    print() << finalcut::FPoint{1, static_cast<int>(y)} << finalcut::FString{row};
  }
}

void TextApplication::processExternalUserEvent() {
  if (desktop != nullptr) desktop->Idle();
}

}  // namespace pastel::dosui
