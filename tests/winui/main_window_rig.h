// A shown main window of pastelw over an engine of its own, for the QtTest tests.
#pragma once

#include <QtTest>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "winui/main_window.h"

namespace pastel::test {

// The main window of pastelw over an engine that has read its preferences from a program
// directory, shown and active. A test class derives from it and calls Start in init() and Stop
// in cleanup().
struct MainWindowRig {
  ProgramFiles files;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<winui::MainWindow> window;

  // Whether the window became active.
  bool Start(const std::string& programDirectory) {
    files.SetDirectory(programDirectory);
    engine = std::make_unique<Engine>(files);
    engine->ApplySettings();
    window = std::make_unique<winui::MainWindow>(*engine);
    engine->interaction.form = &window->Form();
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }
  // The window goes before the engine it uses.
  void Stop() {
    window.reset();
    engine.reset();
  }
};

}  // namespace pastel::test
