#include "dosui/application.h"

#include <unistd.h>

#include <iostream>

#include "dosui/desktop.h"
#include "dosui/text_application.h"
#include "engine/engine.h"
#include "runctl/commands.h"
#include "services/stop_signals.h"

namespace pastel::dosui {

namespace {

// The desktop while the interface runs, for the dictionary's end of the program.
Desktop* runningDesktop = nullptr;

// A dictionary file too long to load ends the program: through the event loop, so that the
// terminal is given back as on every other way out.
void EndThroughEventLoop() {
  if (runningDesktop != nullptr) runningDesktop->EndProgram(0, true);
}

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
  TextApplication application(toolkitArgc, toolkitArgv);
  Desktop desktop(&application, engine);
  application.desktop = &desktop;
  finalcut::FWidget::setMainWidget(&desktop);
  desktop.show();
  desktop.ShowFields();
  application.redraw();
  // A PASTEL.INI that the start-up read refused is said over the desktop.
  ShowPreferenceRefusal(engine);
  // SIGINT and SIGTERM end the program through the event loop too (status 130, 143), after the
  // terminal library has set up its own handlers.
  StopSignals signals;
  desktop.receivedSignal = [&signals] { return signals.Received(); };
  runningDesktop = &desktop;
  void (*previousExit)() = engine.dictionary.exitProgram;
  engine.dictionary.exitProgram = EndThroughEventLoop;
  if (!fileToOpen.empty()) desktop.OpenFileWindow(fileToOpen);
  const int status = application.exec();
  engine.dictionary.exitProgram = previousExit;
  runningDesktop = nullptr;
  application.desktop = nullptr;
  return status;
}

}  // namespace pastel::dosui
