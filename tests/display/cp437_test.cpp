#include "runctl/cp437.h"

#include <gtest/gtest.h>

namespace pastel {
namespace {

TEST(Cp437, DrawsBoxesAccentsAndControlGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t shown;
  };
  const Case cases[] = {
      {'A', U'A'},     {0x00, U' '},    {0x01, U'☺'},    {0x1B, U'←'},    {0x7F, U'⌂'},
      {0x82, U'é'},    {0x9B, U'¢'},    {0xB3, U'│'},    {0xC4, U'─'},    {0xC9, U'╔'},
      {0xDB, U'█'},    {0xE1, U'ß'},    {0xFA, U'·'},    {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Char(c.byte), c.shown) << "byte " << int(c.byte);
  }
}

TEST(Cp437, ExpandsTabsToTheNextMultipleOfEight) {
  EXPECT_EQ(Cp437DisplayLine("\tx"), U"        x");
  EXPECT_EQ(Cp437DisplayLine("abc\tx"), U"abc     x");
  EXPECT_EQ(Cp437DisplayLine("abcdefgh\tx"), U"abcdefgh        x");
}

// The scroll limit of a file view: the width of the line as it is drawn.
TEST(Cp437, DisplayWidthIsTheWidthOfTheDrawnLine) {
  for (const char* line : {"", "x", "\tx", "abc\tx", "abcdefgh\tx", "\t\t", "a\tb\tc\r", "x := 1;\r", "a\rb",
                           "\xC9\t\xBB", "       \t"}) {
    EXPECT_EQ(Cp437DisplayWidth(line), Cp437DisplayLine(line).size()) << line;
  }
  EXPECT_EQ(Cp437DisplayWidth("\t\tend;"), 20u);
}

TEST(Cp437, HidesACarriageReturnLeftAtTheEndOnly) {
  EXPECT_EQ(Cp437DisplayLine("x := 1;\r"), U"x := 1;");
  EXPECT_EQ(Cp437DisplayLine("a\rb"), U"a♪b");
  EXPECT_EQ(Cp437DisplayWide("\xC9\xCD\xBB"), L"╔═╗");
}

TEST(Cp437Bytes, TurnsTypedCharactersBackIntoCodePage437Bytes) {
  struct Case {
    std::wstring typed;
    std::string bytes;
  };
  const Case cases[] = {
      {L" ", " "},                 // a blank, not byte 0, which is drawn as a blank too
      {L".PTL", ".PTL"},
      {L"\u00e9", "\x82"},          // é
      {L"\u2550", "\xCD"},          // a double box drawing
      {L"\u263A", "\x01"},          // the glyph of a control byte
      {L"\u00a0", "\xFF"},          // the last byte, a no-break space
      {L"\u20AC", "?"},             // not in the code page
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Bytes(c.typed), c.bytes);
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(Cp437Bytes(std::wstring(1, static_cast<wchar_t>(Cp437Char(byte)))), std::string(1, static_cast<char>(byte)))
        << "byte " << b;
  }
}

}  // namespace
}  // namespace pastel
