// The text-mode application of pastel: menu bar, desktop, status line and memory indicator, the
// numbered file windows, and the commands behind the menus.
#pragma once

#include <string>

namespace pastel {
class Engine;
}

namespace pastel::dosui {

// Runs the full-screen interface until Exit, with fileToOpen (as given) opened first unless it
// is empty. Returns the exit status: 0, or 1 when standard input is not a terminal.
int StartTextInterface(Engine& engine, const std::string& fileToOpen, int argc, char** argv);

}  // namespace pastel::dosui
