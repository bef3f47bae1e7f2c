// Two instances of the program share one PASTEL.CAP: a save merges the words in memory with the
// file as it stands, under the file's lock, so that no word the other instance saved is lost.
// The instances are two engines on one program directory, and two processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/scripted_form.h"

namespace pastel {
namespace {

struct Instance {
  explicit Instance(const std::string& dir) {
    files.SetDirectory(dir + "/");
    engine = std::make_unique<Engine>(files);
    form.Install(engine->interaction);
    engine->dictionary.ReserveDictionary(dir + "/PASTEL.CAP");
    engine->dictionary.LoadDictionary();
  }
  // The user answers spelling for the new word (its own letters in any case).
  void Add(const std::string& spelling) {
    form.inputAnswers.push_back({cmOK, spelling});
    std::string word = spelling;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    engine->dictionary.AskCapitalization(word);
  }
  ProgramFiles files;
  std::unique_ptr<Engine> engine;
  test::ScriptedForm form;
};

class DictionarySharing : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-dictshare-XXXXXX";
    dir = mkdtemp(pattern);
    cap = dir + "/PASTEL.CAP";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void WriteCap(const std::string& text) { std::ofstream(cap, std::ios::binary) << text; }
  std::string ReadCap() const {
    std::ifstream in(cap, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir;
  std::string cap;
};

TEST_F(DictionarySharing, ASaveKeepsTheWordsAnotherInstanceSavedMeanwhile) {
  WriteCap("Gamma\n");
  Instance first(dir);
  Instance second(dir);  // both have read Gamma
  first.Add("Alpha");
  first.engine->dictionary.SaveDictionary();
  EXPECT_EQ(ReadCap(), "Alpha\nGamma\n");
  second.Add("beta");
  second.Add("Zeta");
  second.engine->dictionary.SaveDictionary();
  EXPECT_EQ(ReadCap(), "Alpha\nbeta\nGamma\nZeta\n");
  // The saver's table holds the merged words from then on.
  EXPECT_EQ(second.engine->dictionary.entries, (std::vector<std::string>{"Alpha", "beta", "Gamma", "Zeta"}));
  EXPECT_FALSE(second.engine->dictionary.dictmodified);
  // The first instance's next save adds its new word and loses none of the second's.
  first.Add("Delta");
  first.engine->dictionary.SaveDictionary();
  EXPECT_EQ(ReadCap(), "Alpha\nbeta\nDelta\nGamma\nZeta\n");
}

TEST_F(DictionarySharing, AWordBothInstancesSpelledKeepsTheLaterSaversSpelling) {
  Instance first(dir);
  Instance second(dir);
  first.Add("MyVar");
  first.engine->dictionary.SaveDictionary();
  second.Add("MYVAR");
  second.engine->dictionary.SaveDictionary();
  EXPECT_EQ(ReadCap(), "MYVAR\n");
}

TEST_F(DictionarySharing, NothingToSaveLeavesTheFileAlone) {
  WriteCap("Alpha\n");
  Instance first(dir);
  WriteCap("Alpha\nBeta\n");  // another instance saved
  first.engine->dictionary.SaveDictionary();  // nothing added here: no save
  EXPECT_EQ(ReadCap(), "Alpha\nBeta\n");
}

// Two processes add words one at a time and save after each: the file ends up with all of them,
// in order.
TEST_F(DictionarySharing, TwoProcessesSavingAtOnceLoseNoWord) {
  constexpr int kWords = 60;
  const auto addWords = [this](const std::string& prefix) {
    Instance instance(dir);
    for (int i = 0; i < kWords; ++i) {
      instance.Add(prefix + std::to_string(1000 + i));
      instance.engine->dictionary.SaveDictionary();
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    addWords("Child");
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  addWords("Parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream lines(ReadCap());
  std::vector<std::string> words;
  for (std::string line; std::getline(lines, line);) words.push_back(line);
  std::vector<std::string> expected;
  for (const char* prefix : {"Child", "Parent"}) {
    for (int i = 0; i < kWords; ++i) expected.push_back(prefix + std::to_string(1000 + i));
  }
  EXPECT_EQ(words, expected);
}

}  // namespace
}  // namespace pastel
