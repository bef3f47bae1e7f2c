#include "winui/start.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "engine/engine.h"
#include "winui/main_window.h"

namespace pastel::winui {

namespace {

std::string Value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Set(const char* name) { return !Value(name).empty(); }

// Qt ends the program when it cannot reach its X display; ask the server first.
bool XDisplayAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return ok;
}

}  // namespace

bool DisplayAvailable() {
  // A platform chosen by name is Qt's to reach, except X, whose server is asked here too.
  const std::string platform = Value("QT_QPA_PLATFORM");
  const bool x = platform.rfind("xcb", 0) == 0;
  if (!platform.empty() && !x) return true;
  if (platform.empty() && Set("WAYLAND_DISPLAY")) return true;
  return Set("DISPLAY") && XDisplayAnswers();
}

int StartWindowedInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv) {
  if (!DisplayAvailable()) {
    std::cerr << "pastelw: no display to show the windows on (set DISPLAY, or run with /B for batch mode)\n";
    return 1;
  }
  QApplication application(argc, argv);
  MainWindow window(engine);
  engine.interaction.form = &window.Form();
  window.show();
  if (!fileToOpen.empty()) {
    try {
      window.OpenFile(fileToOpen);
    } catch (const std::exception&) {
      window.FrameworkError();
    }
  }
  application.exec();
  engine.interaction.form = nullptr;
  return 0;
}

}  // namespace pastel::winui
