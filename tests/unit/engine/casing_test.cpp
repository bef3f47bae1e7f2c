// Case modes, reserved words and control words, and the dictionary: lookups, the prompt, its
// questions, the file's order and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/scripted_form.h"
#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

TEST(ApplyCase, Modes) {
  struct Row {
    const char* in;
    CaseMode mode;
    const char* out;
  };
  // Cap raises a letter at the start or after an underscore and lowers the others: "MAX_VALUE"
  // gives "Max_Value". A leading digit uses up the start, so "1abc" stays as it is. A mode outside
  // the enumeration changes nothing, and neither does Upper for bytes above 127, as the last row
  // shows.
  for (const Row& r : {Row{"WRITELN", Cap, "Writeln"}, Row{"my_new_var", Cap, "My_New_Var"}, Row{"_x", Cap, "_X"},
                       Row{"x1", Cap, "X1"}, Row{"1abc", Cap, "1abc"}, Row{"MAX_VALUE", Cap, "Max_Value"},
                       Row{"MiXed", Upper, "MIXED"}, Row{"MiXed", Lower, "mixed"}, Row{"MiXed", AsIs, "MiXed"},
                       Row{"MiXed", static_cast<CaseMode>(9), "MiXed"}, Row{"\xE9t\xC9", Upper, "\xE9T\xC9"}}) {
    // ApplyCase changes the string in place, so each row works on a copy.
    std::string w = r.in;
    ApplyCase(w, r.mode);
    EXPECT_EQ(w, r.out) << r.in;
  }
}

TEST_F(EngineTest, DefaultCasing) {
  Settings s;
  s.breakline = false;
  // With the defaults, reserved words go to lower case, goto and exit to upper case, and the
  // identifier X keeps its spelling.
  EXPECT_EQ(Format("BEGIN X := 1; goto L; Exit END.", s), "begin\n  X := 1;\n  GOTO L;\n  EXIT\nend.\n");
  s.reservedcase = Cap;
  s.upcasegoto = false;
  // With upcasegoto off, Exit is treated like other identifiers and stays as typed, while
  // reservedcase now capitalizes Begin, For, Downto and Do.
  EXPECT_EQ(Format("begin for i := 9 downto 0 do Exit; end.", s),
            "Begin\n  For i := 9 Downto 0 Do\n    Exit;\nEnd.\n");
}

// Adds a dictionary file, settings that use it and a scripted user to the engine fixture. Format
// runs without questions; RunInteractive lets the form answer them.
class DictionaryTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base setup has to run first, because the next lines already use its dir and engine.
    EngineTest::SetUp();
    cap = dir + "/PASTEL.CAP";
    engine->dictionary.ReserveDictionary(cap);
    // Ending the program would end the test run too, so it is turned into an exception that a test
    // can expect.
    engine->dictionary.exitProgram = [] { throw std::runtime_error("exit"); };
    settings.breakline = false;
    settings.usedict = true;
  }
  // Binary mode keeps CR LF as given. The temporary stream closes at the end of the statement, so
  // the file is complete before the engine reads it.
  void WriteCap(const std::string& text) { std::ofstream(cap, std::ios::binary) << text; }
  std::string ReadCap() {
    std::ifstream in(cap, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A run with the user at the keyboard (the prompt is asked), through the scripted form.
  std::string RunInteractive(const std::string& text) {
    // The form answers Yes to an unscripted question that offers it, so a test that does not
    // script the save question agrees to saving.
    form.Install(engine->interaction);
    SourceLines src;
    LoadSourceText(text, src);
    MemorySink sink;
    // The engine holds a plain pointer to the fixture's settings, so it is set for this run and
    // cleared once FinishFile is done.
    engine->fixedSettings = &settings;
    engine->formatter.StartFile(src, sink);
    engine->formatter.FormatFile();
    engine->formatter.FinishFile();
    engine->fixedSettings = nullptr;
    return sink.out;
  }
  std::string cap;
  Settings settings;
  ScriptedForm form;
};

TEST_F(DictionaryTest, KnownSpellingWinsOverIdentcase) {
  WriteCap("GetMem\nWriteLn\n");
  settings.identcase = Upper;
  // Both settings show in one line: WRITELN takes the spelling in the file, and x, which is not in
  // the file, follows identcase and becomes X.
  EXPECT_EQ(Format("begin WRITELN(x) end.", settings), "begin\n  WriteLn(X)\nend.\n");
}

TEST_F(DictionaryTest, UpcaseGotoOverridesTheDictionary) {
  WriteCap("Exit\n");
  // The file offers "Exit", but upcasegoto is on by default and has the last word.
  EXPECT_EQ(Format("begin exit end.", settings), "begin\n  EXIT\nend.\n");
}

TEST_F(DictionaryTest, BatchRunsNeverAsk) {
  WriteCap("Alpha\n");
  settings.identcase = Lower;
  // NewWord is not in the dictionary. Without a user to ask, it takes identcase like any unknown
  // word.
  EXPECT_EQ(Format("begin NewWord end.", settings), "begin\n  newword\nend.\n");
}

TEST_F(DictionaryTest, AnswerIsUsedAddedInOrderAndSaved) {
  WriteCap("Alpha\nGamma\n");
  form.inputAnswers.push_back({cmOK, "Beta"});
  EXPECT_EQ(RunInteractive("begin beta end."), "begin\n  Beta\nend.\n");
  ASSERT_EQ(form.prompts.size(), 1u);
  EXPECT_EQ(form.prompts[0].title, "Capitalize");
  EXPECT_EQ(form.prompts[0].label, "beta");
  // The limit is the length of the word, four for "beta", since an answer may change the case but
  // not the spelling.
  EXPECT_EQ(form.prompts[0].limit, 4);
  // Beta goes between its neighbours and not at the end, because lookups use a binary search that
  // relies on the order.
  EXPECT_EQ(ReadCap(), "Alpha\nBeta\nGamma\n");
}

TEST_F(DictionaryTest, ChangedSpellingIsRefusedAndAskedAgain) {
  // "MyVaz" differs from "myvar" in a letter and not just in case, so it is refused; the second
  // answer in the queue serves the repeated prompt.
  form.inputAnswers.push_back({cmOK, "MyVaz"});
  form.inputAnswers.push_back({cmOK, "MyVar"});
  EXPECT_EQ(RunInteractive("begin myvar end."), "begin\n  MyVar\nend.\n");
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0].text, "Cannot change spelling, only capitalization. ");
  EXPECT_EQ(form.prompts.size(), 2u);
}

TEST_F(DictionaryTest, EmptyAnswerKeepsTheWord) {
  form.inputAnswers.push_back({cmOK, ""});
  EXPECT_EQ(RunInteractive("begin someWord end."), "begin\n  someWord\nend.\n");
  // An empty answer still counts as a decision: the word is added with the spelling it has in the
  // source, so it need not be asked again.
  EXPECT_EQ(ReadCap(), "someWord\n");
}

TEST_F(DictionaryTest, CancelThenNoAsksAgain) {
  form.inputAnswers.push_back({cmCancel, ""});
  form.answers.push_back(cmNo);  // Stop processing? No
  // After the No, the prompt returns for the same word and takes this answer, which makes two
  // prompts for one identifier.
  form.inputAnswers.push_back({cmOK, "X"});
  RunInteractive("begin x end.");
  EXPECT_EQ(form.prompts.size(), 2u);
  // at() throws when the message is missing, so the test fails cleanly instead of reading past the
  // end.
  EXPECT_EQ(form.messages.at(0).text, "Stop processing?");
  EXPECT_EQ(form.messages.at(0).options, Confirmation | mfYesNo);
}

// The program is ending (a signal) while the prompt is open: the run stops there silently,
// nothing more is asked and the word is not added.
TEST_F(DictionaryTest, APromptEndedByAStopAsksNothingMore) {
  // Records the prompt through the base class, then aborts the engine while the prompt is still
  // open. It returns cmCancel, which would otherwise lead to the question "Stop processing?".
  struct StopAtPrompt : ScriptedForm {
    Engine* engine = nullptr;
    std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text,
                            int limit) override {
      ScriptedForm::InputText(title, label, text, limit);
      engine->abort.Abort(ErrorKind::Silent, "stopped");
      return cmCancel;
    }
  } stop;
  // InputText uses this pointer, so it has to be set before the run starts.
  stop.engine = engine.get();
  stop.Install(engine->interaction);
  // The steps of RunInteractive are repeated here because that method would install the fixture's
  // own form over this one.
  SourceLines src;
  LoadSourceText("begin x; y end.", src);
  MemorySink sink;
  engine->fixedSettings = &settings;
  engine->formatter.StartFile(src, sink);
  engine->formatter.FormatFile();
  engine->formatter.FinishFile();
  engine->fixedSettings = nullptr;
  EXPECT_EQ(engine->abort.Aborted(), ErrorKind::Silent);
  // Both x and y are unknown words, so a single prompt shows that the run did not go on to y.
  EXPECT_EQ(stop.prompts.size(), 1u);
  // The streamed text is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(stop.messages.empty()) << stop.messages.front().text;
  EXPECT_EQ(engine->dictionary.dictcount(), 0);
  EXPECT_FALSE(engine->dictionary.dictmodified);
}

TEST_F(DictionaryTest, StopWithoutNewWordsIsSilent) {
  form.inputAnswers.push_back({cmCancel, ""});
  form.answers.push_back(cmYes);
  RunInteractive("begin x end.");
  EXPECT_EQ(engine->abort.Aborted(), ErrorKind::Silent);
  // The one message is "Stop processing?". No word was accepted before the cancel, so there is
  // nothing to save.
  EXPECT_EQ(form.messages.size(), 1u) << "no save question and no abort message";
}

TEST_F(DictionaryTest, StopAndDeclineSaveDropsTheNewWords) {
  WriteCap("Alpha\n");
  // Three words are accepted and the prompt for the fourth is cancelled, so there are unsaved
  // words when the run stops.
  form.inputAnswers = {{cmOK, "One"}, {cmOK, "Two"}, {cmOK, "Three"}, {cmCancel, ""}};
  form.answers = {cmYes, cmNo};  // stop: yes; save: no
  RunInteractive("begin one; two; three; four end.");
  EXPECT_EQ(form.messages.at(1).text, "Save changes to dictionary?");
  EXPECT_EQ(engine->dictionary.dictcount(), 0) << "dropped from memory; the next run reloads the file";
  EXPECT_EQ(ReadCap(), "Alpha\n");
}

TEST_F(DictionaryTest, FileShapes) {
  WriteCap("");
  engine->dictionary.LoadDictionary();
  EXPECT_EQ(engine->dictionary.entries, (std::vector<std::string>{""})) << "an empty file holds one empty entry";
  // LoadDictionary keeps entries that are already in memory, so they are cleared before each new
  // file shape is read.
  engine->dictionary.ClearDictionary();
  WriteCap("a\r\nb");
  engine->dictionary.LoadDictionary();
  // CR LF counts as one line end, and a last line without a line end still gives an entry.
  EXPECT_EQ(engine->dictionary.entries, (std::vector<std::string>{"a", "b"}));
  engine->dictionary.ClearDictionary();
  WriteCap(std::string(1000, 'w') + "\n");
  engine->dictionary.LoadDictionary();
  // A line of 1000 characters is cut to 255 and not refused.
  EXPECT_EQ(engine->dictionary.entries.at(0).size(), 255u);
}

TEST_F(DictionaryTest, LimitOfEntries) {
  std::string text;
  // Starting at 100000 gives each number six digits, so the lines are in sorted order as they are
  // written.
  for (int i = 0; i < Dictionary::kMaxEntries; ++i) text += "w" + std::to_string(100000 + i) + "\n";
  WriteCap(text);
  engine->dictionary.LoadDictionary();
  EXPECT_EQ(engine->dictionary.dictcount(), Dictionary::kMaxEntries);

  // The next new word gives the overflow message and stops the run without adding it.
  form.inputAnswers.push_back({cmOK, "Zeta"});
  // The full table is still in memory, so accepting this word would need one entry more than the
  // maximum.
  RunInteractive("begin zeta end.");
  EXPECT_EQ(engine->abort.Aborted(), ErrorKind::Memory);
  EXPECT_EQ(form.messages.at(0).text,
            "Dictionary overflow.  Maximum size is 16380 entries.  Delete some unused words and try again.");
  EXPECT_EQ(form.messages.at(1).text, "Abort at line 1. Memory -- 16380 max words in dictionary");
  EXPECT_EQ(engine->dictionary.dictcount(), Dictionary::kMaxEntries);

  // Without this, the next load would keep the entries in memory and not read the longer file.
  engine->dictionary.ClearDictionary();
  WriteCap(text + "extra\n");
  EXPECT_THROW(engine->dictionary.LoadDictionary(), std::runtime_error) << "one line too many ends the program";
}

TEST_F(DictionaryTest, UnsortedFileMayMissWords) {
  WriteCap("Zulu\nAlpha\nMike\n");
  engine->dictionary.LoadDictionary();
  std::string w = "mike";
  // Mike is found despite the order because it sorts after the middle entry, Alpha, and also
  // stands after it. Zulu sorts after Alpha but stands before it, where such a search does not
  // look. The call also replaces w with the spelling found.
  EXPECT_TRUE(engine->dictionary.FindWord(w, 0, engine->dictionary.dictcount() + 1));
  EXPECT_EQ(w, "Mike");
}

// Lookups find what the binary search over the whole table finds, however many there are (the
// table is indexed once a file has looked up enough words), in strict order or not.
TEST_F(DictionaryTest, LookupsFindWhatTheBinarySearchFinds) {
  std::vector<std::string> sorted;
  // The names run from Word1000 to Word1299, so word999 and word1300 in the list below are misses
  // just outside the range.
  for (int i = 0; i < 300; ++i) sorted.push_back("Word" + std::to_string(1000 + i));
  sorted.push_back("Zed  ");  // trailing blanks do not count under SameText
  const std::vector<std::vector<std::string>> tables = {
      sorted,
      {"Zulu", "Alpha", "Mike", "Bravo", "Yankee", "Charlie", "Xray", "Delta"},  // out of order
      {"Alpha", "ALPHA", "Beta"},                                                // a word twice
      {""},
  };
  const std::vector<std::string> words = {"word1000", "WORD1150", "Word1299", "word1300", "word999", "zed",
                                          "ZED ",     "mike",     "alpha",    "bravo",    "delta",  "xray",
                                          "zulu",     "beta",     "",         "Word1000x"};
  Dictionary& d = engine->dictionary;
  for (const std::vector<std::string>& table : tables) {
    d.entries = table;
    d.LoadDictionary();  // before every file: keeps the entries given
    // Twenty rounds of 16 words give 320 rounds of comparison for each table, so lookups are
    // compared both before and after the index is built.
    for (int round = 0; round < 20; ++round) {
      for (const std::string& w : words) {
        std::string expected = w;
        // FindWord over the whole table is the reference: the two other lookups must agree with it
        // on hit or miss and on the spelling, even where the table is out of order.
        const bool found = d.FindWord(expected, 0, d.dictcount() + 1);
        std::string looked = w;
        EXPECT_EQ(d.LookupCapitalization(looked, false), found) << w << " in a table of " << table.size();
        EXPECT_EQ(looked, expected) << w;
        const std::string* spelling = d.KnownSpelling(w);
        ASSERT_EQ(spelling != nullptr, found) << w;
        if (found) {
          EXPECT_EQ(*spelling, expected) << w;
        }
      }
    }
  }
}

// Entries given from outside are looked up from then on, also once the table was indexed.
TEST_F(DictionaryTest, ReplacedEntriesAreLookedUp) {
  Dictionary& d = engine->dictionary;
  std::vector<std::string> first;
  for (int i = 0; i < 40; ++i) first.push_back("Name" + std::to_string(100 + i));
  d.entries = first;
  d.LoadDictionary();
  // The repeated lookups are there to get the first table indexed, so that the replacement below
  // meets an index that is out of date.
  for (int i = 0; i < 100; ++i) ASSERT_NE(d.KnownSpelling("NAME120"), nullptr);
  std::vector<std::string> second = {"Other"};
  d.entries = second;
  // LoadDictionary is not called after this assignment, so the lookup itself has to notice that
  // the table was replaced.
  EXPECT_EQ(d.KnownSpelling("name120"), nullptr);
  ASSERT_NE(d.KnownSpelling("OTHER"), nullptr);
  EXPECT_EQ(*d.KnownSpelling("OTHER"), "Other");
  // A table of the same size copied over the old one, given before the next file.
  d.entries = first;
  for (int i = 0; i < 100; ++i) ASSERT_NE(d.KnownSpelling("name105"), nullptr);
  std::vector<std::string> renamed = first;
  for (std::string& e : renamed) e[0] = 'X';
  // Copying into the existing elements changes neither the size nor the storage of the vector, so
  // the LoadDictionary call that follows is the point where the new contents have to be taken up.
  std::copy(renamed.begin(), renamed.end(), d.entries.begin());
  d.LoadDictionary();
  EXPECT_EQ(d.KnownSpelling("name105"), nullptr);
  ASSERT_NE(d.KnownSpelling("xAME105"), nullptr);
  EXPECT_EQ(*d.KnownSpelling("xAME105"), "Xame105");
}

// A file with many identifiers (the dictionary indexed in mid-file) takes every known spelling.
TEST_F(DictionaryTest, ManyIdentifiersTakeTheirSpellings) {
  std::string words;
  std::string source = "begin\n";
  std::string expected = "begin\n";
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(1000 + i);
    words += "MixedCase" + n + "\n";
    // Each line has one word from the file and NEWWORD, which is not in it. The two must keep
    // their separate rules, the file's spelling and identcase, over 400 identifiers.
    source += "  mixedcase" + n + " := NEWWORD;\n";
    expected += "  MixedCase" + n + " := newword;\n";
  }
  source += "end.\n";
  expected += "end.\n";
  WriteCap(words);
  settings.identcase = Lower;
  EXPECT_EQ(Format(source, settings), expected);
}

}  // namespace
}  // namespace pastel::test
