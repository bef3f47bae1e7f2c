#include "winui/start.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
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

// Whether Qt will reach its display through X (else a platform it reaches itself).
bool UsesX() {
  const std::string platform = Value("QT_QPA_PLATFORM");
  if (!platform.empty()) return platform.rfind("xcb", 0) == 0;
  return !Set("WAYLAND_DISPLAY");
}

// Qt ends the program when it cannot reach its X display, so the server is asked first. The
// connection stays open until Qt has its own: an X server whose last client leaves resets, and
// refuses a client that connects meanwhile.
class XProbe {
 public:
  XProbe() : connection_(Set("DISPLAY") ? xcb_connect(nullptr, nullptr) : nullptr) {}
  ~XProbe() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool Answers() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

 private:
  xcb_connection_t* connection_;
};

}  // namespace

bool DisplayAvailable() { return !UsesX() || XProbe().Answers(); }

int StartWindowedInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv) {
  std::optional<XProbe> probe;
  if (UsesX()) probe.emplace();
  if (probe && !probe->Answers()) {
    std::cerr << "pastelw: no display to show the windows on (set DISPLAY, or run with /B for batch mode)\n";
    return 1;
  }
  QApplication application(argc, argv);
  probe.reset();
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
