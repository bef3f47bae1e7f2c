// Start-up of pastelw's windowed interface, after batch mode had its turn.
#pragma once

#include <string>

namespace pastel {
class Engine;
}

namespace pastel::winui {

// Whether a display can be reached: a platform chosen through QT_QPA_PLATFORM, a Wayland
// display, or an X display that accepts a connection.
bool DisplayAvailable();

// Builds the main window, opens fileToOpen (when not empty) and runs until Exit. Without a
// display it says so in one line on standard error and returns 1.
int StartWindowedInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv);

}  // namespace pastel::winui
