// Transfer between the preferences and the controls of the option dialogs: which control shows
// which field, and the conversions (check boxes, radio groups, number, character and text fields
// with their read-back widths).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/settings/settings.h"
#include "winui/dialogs/option_dialogs.h"

class QWidget;

namespace pastel::winui {

// One element of the block-structure rows.
struct BlockField {
  BlockKind kind;
  bool BlockLayout::*element;
};

// The field a control shows; its type decides the conversion: bool a check box, CaseMode the
// first of four radio buttons (identifiers id .. id + 3), int16 a number field, char a
// character field, string a text field.
using FieldRef = std::variant<bool Settings::*, BlockField, CaseMode Settings::*, std::int16_t Settings::*,
                              char Settings::*, std::string Settings::*>;

struct ControlBinding {
  int id;
  FieldRef field;
  int width = 0;  // number and text fields: at most this many characters are read back
};

std::span<const ControlBinding> BindingsOf(OptionDialog which);
// The Designer form of the dialog ("BLOCKS", "IF_STATEMENTS", ...).
const char* ResourceOf(OptionDialog which);

// Shows settings in the dialog's controls / reads every control back into settings.
void FillControls(QWidget& dialog, std::span<const ControlBinding> bindings, const Settings& settings);
void ReadControls(const QWidget& dialog, std::span<const ControlBinding> bindings, Settings& settings);

// Number field: the first width characters, trimmed, as a signed decimal number cut to 16 bits;
// a text that is not a number gives 1.
std::int16_t ReadNumberField(const QString& text, int width);
// Character field: the first character; nothing when the field is empty.
std::optional<char> ReadCharacterField(const QString& text);
// Text field: the first width characters.
std::string ReadTextField(const QString& text, int width);

// Preference bytes are shown as code page 437 characters; characters typed that the code page
// lacks are read back as '?'.
QString ToDisplay(std::string_view bytes);
std::string FromDisplay(const QString& text);

// The note dialogs and the "Note:" buttons that open them.
enum class NoteDialog { Dictionary, Directives, Wrap, Padding, KeepBlankLines, BreakLine };
const char* ResourceOf(NoteDialog which);
struct NoteButton {
  int id;
  NoteDialog note;
};
std::span<const NoteButton> NoteButtonsOf(OptionDialog which);

}  // namespace pastel::winui
