// STAND-IN until the option dialogs are built: opens nothing and accepts nothing.
#include "dosui/dialogs/option_dialogs.h"

namespace pastel::dosui {

bool RunOptionDialog(finalcut::FWidget*, pastel::Engine&, OptionDialog) { return false; }

}  // namespace pastel::dosui
