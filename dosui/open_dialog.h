// The "Open Source File" dialog: a name field with its history of typed names, the list of the
// directories and of the files matching the wildcard (letter case ignored), Open and Cancel.
#pragma once

#include <string>
#include <vector>

namespace finalcut {
class FWidget;
}

namespace pastel::dosui {

// Runs the dialog modally over parent, starting in the current directory. Returns the chosen
// file's path, or an empty string when the dialog was cancelled. Names typed in the name field
// are added to history (the newest first).
std::string AskSourceFile(finalcut::FWidget* parent, std::vector<std::string>& history);

}  // namespace pastel::dosui
