#include "dosui/application.h"

#include <unistd.h>

#include <iostream>

#include "dosui/desktop.h"
#include "dosui/text_application.h"
#include "engine/engine.h"

namespace pastel::dosui {

int StartTextInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv) {
  if (::isatty(STDIN_FILENO) == 0) {
    std::cerr << "pastel: standard input is not a terminal; start it in a terminal, or use /B for batch mode\n";
    return 1;
  }
  // The library reads its own options from the command line; the program's arguments are not
  // meant for it.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("pastel"), nullptr};
  TextApplication application(toolkitArgc, toolkitArgv);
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
