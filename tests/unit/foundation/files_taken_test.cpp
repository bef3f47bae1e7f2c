// Taking each file once: the names one file goes by count once, different files each count,
// names that lead nowhere are told apart by their spelling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "services/files.h"

namespace pastel {
namespace {

using test::TempDir;
using test::WriteFile;

// One look at a name: what is done to the folder just before it, and whether the name should
// be the first of its file.
struct Look {
  std::string name;  // relative to the folder
  bool first;
  std::function<void(const TempDir&)> before = nullptr;
};

struct TakeCase {
  const char* what;
  std::function<void(const TempDir&)> prepare;
  std::vector<Look> looks;
};

TEST(FilesTaken, AFileCountsOnceWhateverNameItIsMetUnder) {
  const auto oneFile = [](const TempDir& d) { WriteFile(d / "a.pas", "program a;\n"); };
  const auto twoFiles = [](const TempDir& d) {
    WriteFile(d / "a.pas", "program a;\n");
    WriteFile(d / "b.pas", "program a;\n");  // the same text, another file
  };
  const TakeCase cases[] = {
      {"one name given twice", oneFile, {{"a.pas", true}, {"a.pas", false}}},
      {"one name spelt two ways", oneFile, {{"a.pas", true}, {"./sub/../a.pas", false}}},
      {"two hard links",
       [](const TempDir& d) {
         WriteFile(d / "a.pas", "program a;\n");
         std::filesystem::create_hard_link(d / "a.pas", d / "b.pas");
       },
       {{"b.pas", true}, {"a.pas", false}}},
      {"a symbolic link and the file it leads to",
       [](const TempDir& d) {
         WriteFile(d / "a.pas", "program a;\n");
         std::filesystem::create_symlink("a.pas", d / "link.pas");
       },
       {{"link.pas", true}, {"a.pas", false}, {"link.pas", false}}},
      {"two links to one file",
       [](const TempDir& d) {
         WriteFile(d / "a.pas", "program a;\n");
         std::filesystem::create_symlink("a.pas", d / "one.pas");
         std::filesystem::create_symlink(d / "a.pas", d / "two.pas");
       },
       {{"one.pas", true}, {"two.pas", false}}},
      {"different files", twoFiles, {{"a.pas", true}, {"b.pas", true}, {"a.pas", false}, {"b.pas", false}}},
      {"names that lead nowhere, by their spelling",
       [](const TempDir& d) { std::filesystem::create_symlink("gone.pas", d / "dangling.pas"); },
       {{"missing.pas", true},
        {"missing.pas", false},
        {"./missing.pas", true},
        {"dangling.pas", true},
        {"gone.pas", true},
        {"dangling.pas", false}}},
      {"a name that leads nowhere at first and to a file later",
       [](const TempDir&) {},
       {{"a.pas", true}, {"a.pas", true, oneFile}, {"a.pas", false}}},
      {"a file replaced by a rename over its name between two looks", oneFile,
       {{"a.pas", true},
        {"a.pas", true,
         [](const TempDir& d) {
           WriteFile(d / "new.pas", "program b;\n");
           ASSERT_EQ(std::rename((d / "new.pas").c_str(), (d / "a.pas").c_str()), 0);
         }},
        {"a.pas", false}}},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directory(dir / "sub");
    c.prepare(dir);
    FilesTaken taken;
    for (const Look& look : c.looks) {
      if (look.before) look.before(dir);
      EXPECT_EQ(taken.Take(dir / look.name), look.first) << look.name;
    }
  }
}

TEST(FilesTaken, ANameTakenBySpellingIsTakenOnceAndApartFromFiles) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "a.pas", "program a;\n");
  FilesTaken taken;
  EXPECT_TRUE(taken.TakeName("-"));
  EXPECT_FALSE(taken.TakeName("-"));
  // A name taken by its spelling does not stand for the file it names, and the other way round.
  EXPECT_TRUE(taken.TakeName(dir / "a.pas"));
  EXPECT_TRUE(taken.Take(dir / "a.pas"));
  EXPECT_FALSE(taken.Take(dir / "a.pas"));
  EXPECT_FALSE(taken.TakeName(dir / "a.pas"));
}

}  // namespace
}  // namespace pastel
