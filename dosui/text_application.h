// The root of the text-mode screen: the FINAL CUT application, which paints the desktop pattern
// between the menu bar and the status line and tells the desktop when the program is idle.
#pragma once

#include <final/final.h>

namespace pastel::dosui {

class Desktop;

class TextApplication : public finalcut::FApplication {
 public:
  TextApplication(int& argc, char** argv) : FApplication{argc, argv} {}
  // Told of idle times (the memory indicator); may stay null.
  Desktop* desktop = nullptr;

 protected:
  void draw() override;
  void processExternalUserEvent() override;
};

}  // namespace pastel::dosui
