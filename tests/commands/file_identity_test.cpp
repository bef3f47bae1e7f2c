// Whether two paths name one file: relative and absolute names, links, "." and "..", and files
// that do not exist yet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "runctl/file_identity.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;

// Checks SameFile and IdentityOf against real files in a new temporary directory for each test.
// SetUp makes src with two source files, a symbolic link to that directory and a hard link to
// Main.pas, then makes the temporary directory current so that the relative names in the tests
// resolve inside it. TearDown undoes this in reverse.
class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-identity-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern has to be a writable array and not a pointer
    // to a literal.
    dir_ = mkdtemp(pattern);
    fs::create_directory(dir_ / "src");
    testutil::WriteBytes(dir_ / "src/Main.pas", "program Main; begin end.\n");
    testutil::WriteBytes(dir_ / "src/Other.pas", "program Other; begin end.\n");
    fs::create_symlink(dir_ / "src", dir_ / "link");
    fs::create_hard_link(dir_ / "src/Main.pas", dir_ / "src/Hard.pas");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The current directory belongs to the whole process. It is put back before the tree is
    // deleted, so the next test does not start in a directory that is gone.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  fs::path old_;
};

TEST_F(FileIdentityTest, NamesOfOneFileAreTheSameFile) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // In "none/x/../Main.PTL" neither none nor x exists, so ".." has to be worked out from the names
  // alone. In "link/Main.PTL" the file is missing but its directory exists, so the link is still
  // followed.
  const std::vector<Case> cases = {
      {"src/Main.pas", "src/Main.pas", true},
      {"src/Main.pas", At("src/Main.pas"), true},
      {"./src/Main.pas", "src/../src/Main.pas", true},
      {"src/Main.pas", "link/Main.pas", true},
      {"src/Main.pas", "src/Hard.pas", true},
      {"src/Main.pas", "src/Other.pas", false},
      {"src/Main.pas", "src/main.pas", false},
      // Not there yet: by the path it would have.
      {"src/Main.PTL", At("src/Main.PTL"), true},
      {"src/Main.PTL", "src/./Main.PTL", true},
      {"link/Main.PTL", At("src/Main.PTL"), true},
      {"none/x/../Main.PTL", At("none/Main.PTL"), true},
      {"src/Main.PTL", "src/Other.PTL", false},
      {"src/Main.PTL", "src/Main.pas", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The swapped call checks that the answer does not depend on the order of the two names.
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST_F(FileIdentityTest, IdentityFollowsTheFileOnDisk) {
  const PathIdentity before = IdentityOf("src/Main.PTL");
  EXPECT_FALSE(before.exists);
  testutil::WriteBytes(dir_ / "src/Main.PTL", "x\n");
  const PathIdentity made = IdentityOf("src/Main.PTL");
  EXPECT_TRUE(made.exists);
  // An existing file carries no canonical path, so the equality below, reached through the link,
  // cannot come from comparing paths.
  EXPECT_TRUE(made.canonical.empty());
  EXPECT_EQ(made, IdentityOf(At("link/Main.PTL")));
  fs::remove(dir_ / "src/Main.PTL");
  EXPECT_EQ(IdentityOf("src/Main.PTL"), before);
}

}  // namespace
}  // namespace pastel
