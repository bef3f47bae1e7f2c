// Screen arithmetic of the text-mode interface: the tiling grid, the cascade, the message box's
// word wrap, shortened titles, the memory field, window numbers and the Open dialog's names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dosui/layout.h"
#include "dosui/open_names.h"
#include "runctl/cp437.h"

namespace pastel::dosui {
namespace {

// The grid over a desktop of cells, with the text-mode program's smallest window.
std::optional<std::vector<CellRect>> TextTiles(int n, int width, int height) {
  return TileRects(n, width, height, kMinTileWidth, kMinTileHeight);
}

// Counts that leave a grid uneven, such as 5, 7 and 10, are included on purpose; where their extra
// windows go is checked with TileRects below.
TEST(TileColumns, FollowsTheGridRule) {
  struct Case {
    int windows;
    int columns;
  };
  // 2 side by side, 3 in three columns, 4 as 2 by 2, 5 as two columns, never more rows than columns.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 3}, {10, 3}, {12, 4}};
  for (const Case& c : cases) EXPECT_EQ(TileColumns(c.windows), c.columns) << c.windows << " windows";
}

TEST(TileRects, FillsColumnsFirstAndGivesTheLastColumnsTheExtraWindow) {
  struct Case {
    int windows;
    std::vector<CellRect> cells;
  };
  // Each cell is column, row, width, height. Edges are rounded down, so neighbours touch and the
  // sizes add up: three columns of 80 start at 0, 26 and 53. Five windows in two columns leave one
  // over, so the first column holds two and the last three, with rows starting at 0, 7 and 15 of
  // 23.
  const Case cases[] = {
      {1, {{0, 0, 80, 23}}},
      {2, {{0, 0, 40, 23}, {40, 0, 40, 23}}},
      {3, {{0, 0, 26, 23}, {26, 0, 27, 23}, {53, 0, 27, 23}}},
      {4, {{0, 0, 40, 11}, {0, 11, 40, 12}, {40, 0, 40, 11}, {40, 11, 40, 12}}},
      {5, {{0, 0, 40, 11}, {0, 11, 40, 12}, {40, 0, 40, 7}, {40, 7, 40, 8}, {40, 15, 40, 8}}},
  };
  for (const Case& c : cases) {
    const auto cells = TextTiles(c.windows, 80, 23);
    // Stops the test here, because reading an empty optional on the next line would be undefined.
    ASSERT_TRUE(cells.has_value()) << c.windows;
    EXPECT_EQ(*cells, c.cells) << c.windows << " windows";
  }
}

TEST(TileRects, LeavesTheWindowsWhenTheDesktopIsTooSmall) {
  EXPECT_FALSE(TextTiles(6, 40, 23).has_value());   // three columns of 13
  EXPECT_FALSE(TextTiles(5, 80, 8).has_value());    // three rows of 2
  EXPECT_TRUE(TextTiles(2, 32, 5).has_value());     // exactly the smallest window
  // No windows is a success with an empty list, which differs from the missing value that means
  // the desktop is too small.
  EXPECT_TRUE(TextTiles(0, 80, 23)->empty());
}

TEST(CascadeRects, StepsOneCellAndReachesTheCorner) {
  const auto cells = CascadeRects(3, 80, 23);
  ASSERT_TRUE(cells.has_value());
  // Window i starts at (i, i) and shrinks by i both ways, so all share the lower right corner: 2 +
  // 78 = 80 and 2 + 21 = 23.
  EXPECT_EQ(*cells, (std::vector<CellRect>{{0, 0, 80, 23}, {1, 1, 79, 22}, {2, 2, 78, 21}}));
  EXPECT_FALSE(CascadeRects(20, 30, 23).has_value());
}

TEST(WrapMessage, BreaksAtBlanksAndCarriageReturns) {
  struct Case {
    std::wstring text;
    int width;
    std::vector<std::wstring> lines;
  };
  // The blank before a carriage return is dropped. At width 9 "one two" takes 7, and " three"
  // would make 13, so it moves down. A word longer than the width is cut: 12 letters at 5 give 5,
  // 5 and 2. Two returns in a row keep an empty line, and empty text still gives one line.
  const Case cases[] = {
      {L"No file selected.", 35, {L"No file selected."}},
      {L"Copy \rmain.PTL to main.pas ?", 35, {L"Copy", L"main.PTL to main.pas ?"}},
      {L"one two three four", 9, {L"one two", L"three", L"four"}},
      {L"abcdefghijkl", 5, {L"abcde", L"fghij", L"kl"}},
      {L"a\r\rb", 10, {L"a", L"", L"b"}},
      {L"", 10, {L""}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapMessage(c.text, c.width), c.lines) << std::string(c.text.begin(), c.text.end());
}

TEST(FitTitle, KeepsTheEndOfALongPath) {
  EXPECT_EQ(FitTitle(L"/src/main.pas", 20), L"/src/main.pas");
  // The ellipsis counts towards the width: 1 + 9 characters of "/main.pas" fill the 10 exactly.
  EXPECT_EQ(FitTitle(L"/long/path/to/main.pas", 10), L"\u2026/main.pas");
  EXPECT_EQ(FitTitle(L"main.pas", 0), L"");
}

TEST(FitLabel, KeepsTheStartOfALongLabel) {
  EXPECT_EQ(FitLabel(L"counter", 24), L"counter");
  // A label of exactly the width is not shortened; the ellipsis appears only when something is cut
  // off.
  EXPECT_EQ(FitLabel(std::wstring(24, L'x'), 24), std::wstring(24, L'x'));
  EXPECT_EQ(FitLabel(L"AVeryLongIdentifierName", 10), L"AVeryLong\u2026");
  EXPECT_EQ(FitLabel(L"ab", 1), L"\u2026");
  EXPECT_EQ(FitLabel(L"ab", 0), L"");
}

TEST(DisplayText, ShowsUtf8AsItsCharactersAndOtherBytesAsCodePage437) {
  EXPECT_EQ(DisplayText("caf\xC3\xA9.pas"), L"caf\u00e9.pas");
  EXPECT_EQ(DisplayText("caf\x82.pas"), L"caf\u00e9.pas");   // 0x82 is é in code page 437
  EXPECT_EQ(DisplayText("\xE0\x80\x80"), L"\u03b1\u00c7\u00c7");  // an overlong form is three bytes
}

TEST(MemoryText, RightAlignsInNineColumns) {
  EXPECT_EQ(MemoryText(123456), L"   123456");
  EXPECT_EQ(MemoryText(999999999), L"999999999");
  // Ten digits no longer fit, so the amount is divided by 1024, rounded down and marked K:
  // 1000000000 / 1024 gives 976562, padded to nine columns.
  EXPECT_EQ(MemoryText(1000000000), L"  976562K");
  EXPECT_EQ(MemoryText(0), L"        0");
}

TEST(WindowNumbering, NeverReusesANumber) {
  WindowNumbering numbers;
  EXPECT_EQ(numbers.Take(), 1);
  EXPECT_EQ(numbers.Take(), 2);
  EXPECT_EQ(numbers.Take(), 3);
}

class OpenNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pastel-open-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name is composed from the seed and the test's name, so a run that broke off may have
    // left the same directory behind; it is cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "units");
    std::filesystem::create_directories(dir_ / ".hidden");
    for (const char* name : {"b.pas", "A.PAS", "c.Pas", "notes.txt", ".x.pas"}) std::ofstream(dir_ / name) << "x\n";
    std::filesystem::create_directories(dir_ / "dir.pas");  // a directory is listed as one, not as a file
    // This form ends in a slash, which lets the tests append a name to it directly.
    shown_ = NormalDirectory(dir_.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string shown_;
};

TEST_F(OpenNames, ListsDirectoriesThenMatchingFilesWithoutRegardToCase) {
  // ".." comes first, then directories, then files, each sorted without regard to case, so A.PAS
  // stands before b.pas. The names that begin with a dot, .hidden and .x.pas, are left out.
  const std::vector<DirectoryEntry> expected{
      {"..", true}, {"dir.pas", true}, {"units", true}, {"A.PAS", false}, {"b.pas", false}, {"c.Pas", false}};
  EXPECT_EQ(ListDirectory(dir_.string(), kSourceWildcard), expected);
  EXPECT_EQ(ListDirectory(dir_.string(), "*.txt").back(), (DirectoryEntry{"notes.txt", false}));
  // The root has no parent, so its list must not start with "..".
  EXPECT_EQ(ListDirectory("/", "*.PAS").front().name == "..", false);
}

TEST_F(OpenNames, ResolvesWhatWasTyped) {
  using Kind = OpenChoice::Kind;
  EXPECT_EQ(ResolveTypedName(shown_, "").kind, Kind::Nothing);

  const OpenChoice file = ResolveTypedName(shown_, "b.pas");
  EXPECT_EQ(file.kind, Kind::File);
  EXPECT_EQ(file.path, shown_ + "b.pas");
  EXPECT_EQ(ResolveTypedName(shown_, "/abs/Main.PAS").path, "/abs/Main.PAS");  // as typed
  EXPECT_EQ(ResolveTypedName(shown_, "missing.pas").kind, Kind::File);       // its window reports it

  const OpenChoice directory = ResolveTypedName(shown_, "units");
  EXPECT_EQ(directory.kind, Kind::Directory);
  EXPECT_EQ(directory.directory, shown_ + "units/");
  // Going up gives the parent in its normal form, not the old directory with "../" added.
  EXPECT_EQ(ResolveTypedName(shown_ + "units/", "..").directory, shown_);

  // A name with a wildcard is split at its last slash into the directory to show and the pattern.
  // Without a slash, as in "?.pas" below, the shown directory stays.
  const OpenChoice wildcard = ResolveTypedName(shown_, "units/*.INC");
  EXPECT_EQ(wildcard.kind, Kind::Wildcard);
  EXPECT_EQ(wildcard.directory, shown_ + "units/");
  EXPECT_EQ(wildcard.wildcard, "*.INC");
  EXPECT_EQ(ResolveTypedName(shown_, "?.pas").directory, shown_);
}

TEST(RememberName, KeepsTheNewestFirstWithoutRepeats) {
  std::vector<std::string> history;
  RememberName(history, "a.pas");
  RememberName(history, "b.pas");
  RememberName(history, "a.pas");
  RememberName(history, "");
  // Entering a.pas again moves it to the front instead of listing it twice, and the empty name is
  // ignored.
  EXPECT_EQ(history, (std::vector<std::string>{"a.pas", "b.pas"}));
  // With a limit of 4 the oldest names fall off the end, a.pas and b.pas among them.
  for (int i = 0; i < 20; ++i) RememberName(history, std::to_string(i), 4);
  EXPECT_EQ(history, (std::vector<std::string>{"19", "18", "17", "16"}));
}

}  // namespace
}  // namespace pastel::dosui
