#include "winui/start.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLibraryInfo>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "runctl/commands.h"
#include "winui/main_window.h"

namespace pastel::winui {

namespace {

std::string Value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Set(const char* name) { return !Value(name).empty(); }

// Qt ends the program when none of the platforms it tries reaches a display, so the display is
// looked for first: the platform named in QT_QPA_PLATFORM, otherwise an X display and then a
// Wayland one (Qt tries Wayland first in a Wayland session and falls back to X).
enum class Platform { Other, X, Wayland, Default };

Platform Requested() {
  const std::string platform = Value("QT_QPA_PLATFORM");
  if (platform.empty()) return Platform::Default;
  if (platform.rfind("xcb", 0) == 0) return Platform::X;
  if (platform.rfind("wayland", 0) == 0) return Platform::Wayland;
  return Platform::Other;  // offscreen, vnc, ...: they need no display server
}

// Whether Qt has a Wayland platform plugin to load.
bool WaylandPluginInstalled() {
  std::vector<std::string> folders;
  std::stringstream extra(Value("QT_PLUGIN_PATH"));
  for (std::string folder; std::getline(extra, folder, ':');) {
    if (!folder.empty()) folders.push_back(folder);
  }
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  std::error_code error;
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/platforms", error)) {
      if (entry.path().filename().string().rfind("libqwayland", 0) == 0) return true;
    }
  }
  return false;
}

// Whether a Wayland compositor accepts a connection at WAYLAND_DISPLAY and Qt can talk to it.
bool WaylandAnswers() {
  const std::string name = Value("WAYLAND_DISPLAY");
  if (name.empty() || !WaylandPluginInstalled()) return false;
  const std::string path = name.front() == '/' ? name : Value("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(socket);
  return connected;
}

// An X display that accepts a connection. The connection stays open until Qt has its own: an X
// server whose last client leaves resets, and refuses a client that connects meanwhile.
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

// Whether Qt will find a display; probe keeps an X connection that answered open.
bool FindDisplay(std::optional<XProbe>& probe) {
  switch (Requested()) {
    case Platform::Other: return true;
    case Platform::Wayland: return WaylandAnswers();
    case Platform::X: return probe.emplace().Answers();
    case Platform::Default: break;
  }
  if (probe.emplace().Answers()) return true;
  probe.reset();
  if (!WaylandAnswers()) return false;
  // Outside a Wayland session Qt would try only X: it is told to use the display there is.
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  return true;
}

}  // namespace

bool DisplayAvailable() {
  std::optional<XProbe> probe;
  return FindDisplay(probe);
}

int StartWindowedInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv) {
  std::optional<XProbe> probe;
  if (!FindDisplay(probe)) {
    std::cerr << "pastelw: no display to show the windows on (set DISPLAY, or run with /B for batch mode)\n";
    return 1;
  }
  QApplication application(argc, argv);
  probe.reset();
  MainWindow window(engine);
  engine.interaction.form = &window.Form();
  window.show();
  // A PASTEL.INI that the start-up read refused is said over the window.
  pastel::ShowPreferenceRefusal(engine);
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
