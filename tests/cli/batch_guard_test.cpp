// The meaning guard in the batch: an engine made to drop a token formats every file, but a source
// whose new text reads differently is left as it was (no backup), the log and the console say
// where, and the batch goes on with the next file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"
#include "engine/source/word_table.h"
#include "runctl/batch.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::ReadBytes;
using testutil::WriteBytes;

// A directory of sources with a program directory of its own, and a batch over its sources by
// an engine that writes one word as spelling says.
class BatchGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-guard-XXXXXX";
    dir = mkdtemp(pattern);
    fs::create_directory(dir + "/prog");
    files.SetDirectory(dir + "/prog");
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string RunMisspelling(TokenKind kind, const std::string& spelling) {
    Engine engine(files);
    engine.ApplySettings();
    engine.words[kind] = spelling;
    std::ostringstream console;
    EXPECT_TRUE(RunBatch(engine, {"pastel", dir + "/*.pas", "/B", "/S"}, console));
    return console.str();
  }

  std::string dir;
  ProgramFiles files;
};

TEST_F(BatchGuard, ASourceThatWouldReadDifferentlyIsNotReplacedAndTheBatchGoesOn) {
  // a.pas needs its semicolons, b.pas has none: only a.pas reads differently without them.
  const std::string a = "program A;\nbegin\n  x:=1; y:=2\nend.\n";
  const std::string b = "begin x:=1 end.\n";
  WriteBytes(dir + "/a.pas", a);
  WriteBytes(dir + "/b.pas", b);

  const std::string console = RunMisspelling(tk::Semicolon, "");

  const std::string refused =
      dir + "/a.pas -- not replaced: the reformatted text reads differently at line 1";
  const std::string log = ReadBytes(dir + "/prog/PASTEL.LOG");
  EXPECT_NE(log.find(refused + "\n"), std::string::npos) << log;
  EXPECT_NE(console.find(refused + "\n"), std::string::npos) << console;
  EXPECT_EQ(ReadBytes(dir + "/a.pas"), a);
  EXPECT_FALSE(fs::exists(dir + "/a.~as"));
  EXPECT_EQ(ReadBytes(dir + "/b.~as"), b);
  EXPECT_EQ(ReadBytes(dir + "/b.pas"),
            "(*----------------------------------------------------------------------------*)\n"
            "begin\n  x := 1\nend.\n");
  EXPECT_EQ(console.find("Error in processing"), std::string::npos);
  // Nothing beside the sources but the backup of b.pas.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 3);
}

// A large source is formatted in parts and each part is checked as it is done; a difference in
// one late part must still keep the source, and be reported at its line, while a large source
// that reads the same beside it is replaced.
TEST_F(BatchGuard, ALargeSourceFormattedInPartsIsKeptForADifferenceInOnePart) {
  // About 1.1 MB each, in routines; only a.pas uses xor, once, late.
  const int routines = 20000;
  const int xorRoutine = routines * 9 / 10;
  std::string a = "unit Big;\ninterface\nimplementation\n";
  std::string b = a;
  int xorLine = 0;
  int line = 4;
  for (int i = 0; i < routines; ++i) {
    const std::string n = std::to_string(i);
    const std::string body = i == xorRoutine ? "  x := y xor " + n + ";\n" : "  x := y + " + n + ";\n";
    if (i == xorRoutine) xorLine = line + 2;
    a += "procedure P" + n + "(y:integer);\nbegin\n" + body + "end;\n";
    b += "procedure Q" + n + "(y:integer);\nbegin\n  x := y - " + n + ";\nend;\n";
    line += 4;
  }
  a += "end.\n";
  b += "end.\n";
  WriteBytes(dir + "/a.pas", a);
  WriteBytes(dir + "/b.pas", b);

  const std::string console = RunMisspelling(tk::Xor, "xr");

  const std::string refused =
      dir + "/a.pas -- not replaced: the reformatted text reads differently at line " + std::to_string(xorLine);
  EXPECT_NE(console.find(refused + "\n"), std::string::npos) << console;
  EXPECT_EQ(ReadBytes(dir + "/a.pas"), a);
  EXPECT_FALSE(fs::exists(dir + "/a.~as"));
  EXPECT_EQ(ReadBytes(dir + "/b.~as"), b);
  // Written part by part as the parts were done: the text of one engine.
  Engine one(files);
  one.ApplySettings();
  EXPECT_TRUE(ReadBytes(dir + "/b.pas") == FormatText(one, b, one.settings).output);
}

}  // namespace
}  // namespace pastel
