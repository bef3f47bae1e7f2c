// The five option dialogs of the text-mode program (Control menu): General, Spaces, 'if'
// Statements, Block Structure and Capitalization Rules, with their note boxes.
#pragma once

namespace finalcut {
class FWidget;
}

namespace pastel {
class Engine;
}

namespace pastel::dosui {

enum class OptionDialog { General, Spaces, IfStatements, BlockStructure, CapitalizationRules };

// Runs the dialog modally over parent. OK: the edited preferences go through
// pastel::SaveDialogSettings (runctl/commands.h); returns whether they were accepted.
// Cancel/Esc: nothing changes, returns false.
bool RunOptionDialog(finalcut::FWidget* parent, pastel::Engine& engine, OptionDialog which);

}  // namespace pastel::dosui
