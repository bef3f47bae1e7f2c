#include "dosui/application.h"

#include <unistd.h>

#include <iostream>

#include <final/final.h>

#include "dosui/desktop.h"
#include "engine/engine.h"

namespace pastel::dosui {

namespace {

// The root of the screen: paints the desktop pattern between the menu bar and the status line,
// and tells the desktop when the program is idle.
class PastelApplication : public finalcut::FApplication {
 public:
  PastelApplication(int& argc, char** argv) : FApplication{argc, argv} {}
  Desktop* desktop = nullptr;

 protected:
  void draw() override {
    const auto& theme = getColorTheme();
    setColor(theme->term_fg, theme->term_bg);
    const std::wstring row(getDesktopWidth(), static_cast<wchar_t>(finalcut::UniChar::MediumShade));
    for (std::size_t y = 2; y < getDesktopHeight(); ++y) {
      print() << finalcut::FPoint{1, static_cast<int>(y)} << finalcut::FString{row};
    }
  }
  void processExternalUserEvent() override {
    if (desktop != nullptr) desktop->Idle();
  }
};

}  // namespace

int StartTextInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv) {
  if (::isatty(STDIN_FILENO) == 0) {
    std::cerr << "pastel: standard input is not a terminal; start it in a terminal, or use /B for batch mode\n";
    return 1;
  }
  // The library reads its own options from the command line; the program's arguments are not
  // meant for it.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("pastel"), nullptr};
  PastelApplication application(toolkitArgc, toolkitArgv);
  Desktop desktop(&application, engine);
  application.desktop = &desktop;
  finalcut::FWidget::setMainWidget(&desktop);
  desktop.show();
  desktop.ShowFields();
  application.redraw();
  if (!fileToOpen.empty()) desktop.OpenFileWindow(fileToOpen);
  const int status = application.exec();
  application.desktop = nullptr;
  return status;
}

}  // namespace pastel::dosui
