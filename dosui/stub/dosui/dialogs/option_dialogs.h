// STAND-IN until the option dialogs are built: the interface of the text-mode option dialogs.
// The real header lives in dosui/dialogs/ beside the dialogs; this folder is used only while
// dosui/dialogs/ does not exist.
#pragma once

namespace finalcut {
class FWidget;
}
namespace pastel {
class Engine;
}

namespace pastel::dosui {
enum class OptionDialog { General, Spaces, IfStatements, BlockStructure, CapitalizationRules };
// Runs the dialog modally over parent; OK saves the edited preferences. Returns whether they
// were accepted.
bool RunOptionDialog(finalcut::FWidget* parent, pastel::Engine& engine, OptionDialog which);
}  // namespace pastel::dosui
