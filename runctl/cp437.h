// Source bytes as the characters of code page 437, the code page these sources were written in:
// box drawings and accented letters appear as such, control characters as their glyphs. Used by
// both interfaces to show a file; what a window holds for Reformat stays the exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace pastel {

// The character that code page 437 draws for byte.
char32_t Cp437Char(unsigned char byte);

// One source line as display characters: tabs expanded to the next multiple of 8 columns, every
// other byte through Cp437Char. A line end that the line still holds (CR) is not shown.
std::u32string Cp437DisplayLine(std::string_view bytes);

// The columns that Cp437DisplayLine(bytes) takes, without building it.
std::size_t Cp437DisplayWidth(std::string_view bytes);

// The same as wide characters (FINAL CUT builds its strings from std::wstring).
std::wstring Cp437DisplayWide(std::string_view bytes);

// What was typed into a field, as the bytes of the preferences: each character back to the code
// page 437 byte that shows it, the printable byte where two look alike (byte 0 is drawn as a
// blank too, and a typed blank is a blank); a character the code page lacks becomes '?'.
std::string Cp437Bytes(std::wstring_view text);

}  // namespace pastel
