// The command line of the batch driver: option letters and the search for matching files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "runctl/batch.h"

namespace pastel {
namespace {

using testutil::fs::path;

// One row of the table: the parameters that follow the program path and the exact string
// CollectOptions must return for them.
struct OptionsCase {
  const char* name;
  std::vector<std::string> params;  // parameters 1..n; parameter 0 is added by the test
  // Upper-cased letters without the switch character, in the order they were given, repeats of the
  // parameter order included: {"/S", "f.pas", "/R", "/b"} gives "SRB". Empty when no parameter
  // counts as options.
  std::string letters;
};

TEST(CollectOptions, LettersOfEveryOptionParameter) {
  // A leading '/' is not enough to make an option. "/B2" yields nothing, not even its B, and
  // "/tmp" is left out although it is made of letters just as "/XBS" is, which is kept; that row
  // counts on /tmp being a folder on the machine running the test.
  const OptionsCase cases[] = {
      {"separate", {"f.pas", "/B", "/S"}, "BS"},
      {"grouped", {"f.pas", "/BS"}, "BS"},
      {"lower case", {"f.pas", "/sb"}, "SB"},
      {"chained", {"f.pas", "/B/S"}, "BS"},
      {"other letters kept", {"f.pas", "/XBS"}, "XBS"},
      {"three in reverse", {"f.pas", "/R/S/B"}, "RSB"},
      {"letters in parameter 1", {"/bs", "f.pas"}, "BS"},
      {"blanks around are trimmed", {"f.pas", " \t/b\r\n"}, "B"},
      {"switch char not first", {"f.pas", "x/B"}, ""},
      {"plain parameters only", {"f.pas", "B", "S"}, ""},
      {"switch char alone", {"f.pas", "/"}, ""},
      {"empty parameter", {"f.pas", ""}, ""},
      {"no parameters", {}, ""},
      {"in parameter order", {"/S", "f.pas", "/R", "/b"}, "SRB"},
      // Absolute paths start with the switch character too.
      {"absolute path in parameter 1", {"/home/bob/src/*.pas", "/s"}, "S"},
      {"absolute path later", {"f.pas", "/b", "/srv/bar/x.pas"}, "B"},
      {"existing folder of letters", {"/tmp", "/b"}, "B"},
      {"digits make no option", {"f.pas", "/B2"}, ""},
  };
  for (const OptionsCase& c : cases) {
    // Index 0 is skipped by the search, so without this entry the first parameter of each row
    // would be lost: {"/bs", "f.pas"} would give "" instead of "BS".
    std::vector<std::string> args{"/some/dir/pastel"};
    args.insert(args.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(CollectOptions(args), c.letters) << c.name;
  }
}

struct SpecificationsCase {
  const char* name;
  std::vector<std::string> params;  // parameters 1..n; parameter 0 is added by the test
  // The specifications expected back, in order and with their text unchanged; wildcards are not
  // expanded at this stage.
  std::vector<std::string> specs;
};

// What a shell makes of `pastel *.PAS /B`: one parameter per file, each a specification.
TEST(FileSpecifications, EveryParameterThatIsNoOptionInOrder) {
  // The counterpart of the option table: what is read as options there must drop out here, and an
  // absolute path must stay whole.
  const SpecificationsCase cases[] = {
      {"one pattern", {"*.pas", "/B"}, {"*.pas"}},
      {"expanded by the shell", {"A.PAS", "B.PAS", "C.PAS", "/B"}, {"A.PAS", "B.PAS", "C.PAS"}},
      {"switch first", {"/B", "src/*.pas"}, {"src/*.pas"}},
      {"switches between", {"a.pas", "/S", "b.pas", "/B"}, {"a.pas", "b.pas"}},
      {"absolute paths are specifications", {"/home/bob/src/*.pas", "/b", "/srv/x.pas"},
       {"/home/bob/src/*.pas", "/srv/x.pas"}},
      {"options only", {"/B", "/S"}, {}},
      {"no parameters", {}, {}},
  };
  for (const SpecificationsCase& c : cases) {
    std::vector<std::string> args{"/some/dir/pastel"};
    args.insert(args.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(FileSpecifications(args), c.specs) << c.name;
  }
}

// Parameter 0 is ignored even when it looks like an option, and an entirely empty list is valid
// input that must not be indexed.
TEST(CollectOptions, ProgramPathIsNoOptionParameter) {
  EXPECT_EQ(CollectOptions({"/B"}), "");
  EXPECT_EQ(CollectOptions({}), "");
}

// GoogleTest builds a new fixture object for each test, so SetUp fills the source directory again
// every time.
class MatchFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = sandbox.src;
    // The names mix upper and lower case, lengths after the x, leading dots, a missing extension
    // and non-ASCII bytes, so that each pattern below has near misses to reject.
    for (const char* name : {"b.pas", "A.PAS", "c.Pas", "Z.pas", "x1.pas", "x22.pas", "readme.txt", "noext",
                             ".hidden.pas", ".pas", "abcbc", "\xc3\xa9t\xc3\xa9.pas"}) {
      testutil::WriteBytes(dir / name, "program p; begin end.\n");
    }
    // Directories whose names fit *.pas: only a check of the entry's type can keep sub.pas out of
    // the results.
    testutil::fs::create_directory(dir / "sub.pas");
    testutil::fs::create_directory(dir / "sub.pas" / "inner.pas");
    // The link's target is never created, so the name exists in the directory while no file can be
    // reached through it.
    testutil::fs::create_symlink(dir / "missing.pas", dir / "dangling.pas");
  }

  testutil::Sandbox sandbox{false};
  path dir;
};

struct MatchCase {
  const char* name;
  std::string pattern;
  // Bare names without the directory, spelled as on disk and not as in the pattern: "B.PAS" finds
  // "b.pas".
  std::vector<std::string> found;
};

TEST_F(MatchFilesTest, WildcardsIgnoreCaseAndResultsAreInByteOrder) {
  // In byte order Z (0x5A) comes before b (0x62), and the name starting with 0xC3 comes last. For
  // "*bc" on "abcbc", a star that takes only "a" leaves "bc" unmatched at the end, so it must be
  // extended to "abc". An empty pattern matches nothing rather than everything.
  const MatchCase cases[] = {
      {"extension in lower case",
       "*.pas",
       {"A.PAS", "Z.pas", "b.pas", "c.Pas", "x1.pas", "x22.pas", "\xc3\xa9t\xc3\xa9.pas"}},
      {"extension in upper case",
       "*.PAS",
       {"A.PAS", "Z.pas", "b.pas", "c.Pas", "x1.pas", "x22.pas", "\xc3\xa9t\xc3\xa9.pas"}},
      {"one question mark is one character", "x?.pas", {"x1.pas"}},
      {"two question marks", "X??.PAS", {"x22.pas"}},
      {"question mark needs a character", "x1?.pas", {}},
      {"star everywhere",
       "*",
       {"A.PAS", "Z.pas", "abcbc", "b.pas", "c.Pas", "noext", "readme.txt", "x1.pas", "x22.pas",
        "\xc3\xa9t\xc3\xa9.pas"}},
      {"star inside", "x*2.pas", {"x22.pas"}},
      {"star must backtrack", "*bc", {"abcbc"}},
      {"plain name, other case", "B.PAS", {"b.pas"}},
      {"plain name, same case", "readme.txt", {"readme.txt"}},
      {"nothing matches", "*.inc", {}},
      {"empty pattern", "", {}},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchFiles(dir.string() + "/", c.pattern), c.found) << c.name;
  }
}

TEST_F(MatchFilesTest, DotFilesDirectoriesAndDanglingLinksNeverMatch) {
  // Even a pattern that itself starts with a dot does not bring in .hidden.pas or .pas.
  EXPECT_EQ(MatchFiles(dir.string() + "/", ".*"), std::vector<std::string>{});
  EXPECT_EQ(MatchFiles(dir.string() + "/", "sub.pas"), std::vector<std::string>{});
  EXPECT_EQ(MatchFiles(dir.string() + "/", "dangling.pas"), std::vector<std::string>{});
}

TEST_F(MatchFilesTest, EmptyDirectoryMeansTheCurrentOne) {
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked and later tests start from where they expect.
  const path before = testutil::fs::current_path();
  testutil::fs::current_path(dir);
  const std::vector<std::string> found = MatchFiles("", "x*.pas");
  testutil::fs::current_path(before);
  // The extra parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  EXPECT_EQ(found, (std::vector<std::string>{"x1.pas", "x22.pas"}));
}

// A directory that does not exist gives an empty list, not an exception, so a caller cannot tell
// it from one without matches.
TEST_F(MatchFilesTest, MissingDirectoryMatchesNothing) {
  EXPECT_EQ(MatchFiles((dir / "nowhere").string() + "/", "*"), std::vector<std::string>{});
}

}  // namespace
}  // namespace pastel
