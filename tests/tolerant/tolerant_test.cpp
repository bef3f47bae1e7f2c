// The tolerant reading of the modern command line, run in-process: texts the engine refuses are
// formatted where they can be read, the rest copied byte for byte and noted; the result reads as
// the source did and is its own fixed point; --strict refuses as before; the DOS-style batch
// still refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"
#include "runctl/batch.h"
#include "runctl/cli.h"
#include "runctl/meaning/guard.h"
#include "services/files.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::ReadBytes;
using testutil::WriteBytes;

// The status starts at -1, a value the tests do not expect, so a Result that was not filled in
// cannot pass for success (0), a file that formatting changes (1) or a refusal (2).
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class Tolerant : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/pastel-tolerant-XXXXXX";
    dir = mkdtemp(pattern);
    fs::create_directory(dir + "/prog");
    // This has to come before a run: the DOS-style batch test looks for PASTEL.LOG in this
    // directory.
    files.SetDirectory(dir + "/prog");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the command line in-process, with string streams in place of the console. The input is
  // what the program reads when the arguments contain "-"; the file modes leave it empty.
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "pastel");
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.status = RunModernCommandLine(args, files, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  // The full path is returned because the tests use it twice: as an argument, and as the prefix
  // they expect in the notes.
  std::string Put(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    WriteBytes(path, text);
    return path;
  }

  std::string dir;
  ProgramFiles files;
};

// A text the engine refuses, the notes the filter gives for it, text that must come out exactly
// as it stood, and text that shows the readable parts formatted.
struct Case {
  const char* name;
  std::string input;
  // Whole lines expected on the error stream, in order and without their line ends. An empty list
  // is a real expectation too: the engine refuses the text, yet nothing had to be copied, so the
  // error stream must stay empty.
  std::vector<std::string> notes;
  // Substrings of the output. The newline at the start of most of them pins the line start:
  // "\nend;\n" does not match an "end;" that was indented.
  std::vector<std::string> kept;
  // Each of these is searched from the start of the output, so their order is not checked, but the
  // indentation inside them is.
  std::vector<std::string> formatted;
};

// The table is built once, at the first call, and the reference stays valid for later tests. Other
// tests take Cases()[1] by position, so a case inserted before that entry would change what they
// test.
const std::vector<Case>& Cases() {
  // The position in a message is one past the character that could not be read: in "{$IFNDEF
  // VER70} !!" the directive takes 15 characters and a blank follows, so the first "!" is the 17th
  // and the message says 18. The copied range can be wider than the line in the message, since a
  // stretch must not cut through a comment or an open parenthesis.
  static const std::vector<Case> cases = {
      {"alternatives that give two headings and two var parts",
       "unit U;\ninterface\nprocedure Show(s: string);\nimplementation\n"
       "{$IFDEF WINDOWS}\nprocedure Show(s: string); far;\nvar p: PChar;\nbegin\n"
       "{$ELSE}\nprocedure Show(s: string);\nvar p: string;\nbegin\n{$ENDIF}\n"
       "  writeln(s)\nend;\nend.\n",
       {},
       {},
       {"procedure Show(s: string); far;\n", "  var\n    p: PChar;\n", "procedure Show(s: string);\n",
        "  var\n    p: string;\n", "    writeln(s)\n  end;\n"}},
      {"a message meant to stop the compile",
       "program A;\n{$IFNDEF VER70} !! this needs Turbo Pascal 7 {$ENDIF}\nuses crt;\nbegin writeln(1) end.\n",
       {"<stdin>:2: note: lines 2-2 copied unchanged (Abort at line 2. Unknown_Token -- before character "
        "position 18)"},
       {"\n{$IFNDEF VER70} !! this needs Turbo Pascal 7 {$ENDIF}\n"},
       {"uses\n  crt;\n", "begin\n  writeln(1)\nend.\n"}},
      {"nested conditionals, each branch a heading of its own",
       "program N;\n{$IFDEF WINDOWS}\n  {$IFDEF VER15}\nprocedure Beep(Hz: Word); far;\nbegin\n  {$ELSE}\n"
       "procedure Beep(Hz: Integer); far;\nbegin\n  {$ENDIF}\n{$ELSE}\nprocedure Beep(Hz: Word);\nbegin\n"
       "{$ENDIF}\n  Sound(Hz)\nend;\nbegin Beep(440) end.\n",
       {},
       {},
       {"procedure Beep(Hz: Word); far;\n  begin\n", "procedure Beep(Hz: Integer); far;\n  begin\n",
        "procedure Beep(Hz: Word);\n  begin\n", "    Sound(Hz)\n  end;\n", "begin\n  Beep(440)\nend.\n"}},
      {"notes before the program",
       "This is an article about a program. If you type it in\nyou get a unit that does nothing!\n\n"
       "program C;\nbegin writeln(2) end.\n",
       {"<stdin>:1: note: lines 1-3 copied unchanged (Abort at line 2. Unknown_Token -- before character "
        "position 34)"},
       {"This is an article about a program. If you type it in\nyou get a unit that does nothing!\n\n"},
       {"begin\n  writeln(2)\nend.\n"}},
      {"a fragment of a routine",
       "var i: integer;\nbegin\n  for i := 1 to 3 do\n    writeln(i);\nend;\nend;\n",
       {"<stdin>:6: note: lines 6-6 copied unchanged (Abort at line 6. Nest_Error -- unexpected end)"},
       {"\nend;\n"},
       {"var\n  i: integer;\n", "  for i := 1 to 3 do\n    writeln(i);\n"}},
      {"a stretch that would end inside a comment",
       "program K;\nbegin\n  x := 1; !! not Pascal { a comment\n  that goes on } y := 2;\n  z := 3\nend.\n",
       {"<stdin>:3: note: lines 3-4 copied unchanged (Abort at line 3. Unknown_Token -- before character "
        "position 12)"},
       {"\n  x := 1; !! not Pascal { a comment\n  that goes on } y := 2;\n"},
       {"begin\n", "  z := 3\nend.\n"}},
      {"a stretch that would begin inside a comment",
       "program K;\nbegin\n  x := 1; { a comment that\n  ends here } !! not Pascal\n  z:=3\nend.\n",
       {"<stdin>:3: note: lines 3-4 copied unchanged (Abort at line 4. Unknown_Token -- before character "
        "position 16)"},
       {"\n  x := 1; { a comment that\n  ends here } !! not Pascal\n"},
       {"  z := 3\nend.\n"}},
      {"a table in a notation the engine does not know is one stretch, with its parenthesis",
       "program T;\nconst Bits: array[0..5] of byte = (\n%000001,\n%000010,\n%000100,\n%001000,\n%010000,\n"
       "%100000);\nbegin\n  x:=Bits[1]\nend.\n",
       {"<stdin>:2: note: lines 2-8 copied unchanged (Abort at line 3. Unknown_Token -- before character "
        "position 2)"},
       {"\nconst Bits: array[0..5] of byte = (\n%000001,\n%000010,\n%000100,\n%001000,\n%010000,\n%100000);\n"},
       {"begin\n  x := Bits[1]\nend.\n"}},
      {"an interface part the engine skips is copied whole",
       "unit U;\ninterface\nuses Crt;\n% a note\nprocedure P;\nimplementation\nprocedure P; begin end;\nend.\n",
       {"<stdin>:1: note: lines 1-5 copied unchanged (Abort at line 4. Unknown_Token -- before character "
        "position 2)"},
       {"unit U;\ninterface\nuses Crt;\n% a note\nprocedure P;\n"},
       {"procedure P;\n  begin\n  end;\n"}},
      {"a copied stretch keeps its bytes: TAB, trailing blanks, CR LF",
       "program C;\r\nbegin\r\n\t!! odd   \r\n  x:=1\r\nend.\r\n",
       {"<stdin>:3: note: lines 3-3 copied unchanged (Abort at line 3. Unknown_Token -- before character "
        "position 3)"},
       {"begin\r\n\t!! odd   \r\n"},
       {"  x := 1\r\nend.\r\n"}},
  };
  return cases;
}

TEST_F(Tolerant, WhatCannotBeReadIsCopiedUnchangedAndNoted) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each text is one the engine refuses.
    const Result strict = Run({"--strict", "-"}, c.input);
    // A refusal in stdin mode still writes the source to the output unchanged, so a pipe keeps its
    // text; the status and the error stream tell the caller.
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.out, c.input);
    // With a start position of 0, rfind can match at the very beginning alone, which makes this a
    // prefix test.
    EXPECT_EQ(strict.err.rfind("<stdin>:", 0), 0u) << strict.err;
    EXPECT_NE(strict.err.find(": Abort at line "), std::string::npos) << strict.err;

    const Result r = Run({"-"}, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string notes;
    for (const std::string& note : c.notes) notes += note + "\n";
    // The whole stream is compared, so an additional or missing note fails as well as a wrong one.
    EXPECT_EQ(r.err, notes);
    for (const std::string& kept : c.kept) EXPECT_NE(r.out.find(kept), std::string::npos) << kept << "\n" << r.out;
    for (const std::string& done : c.formatted) {
      EXPECT_NE(r.out.find(done), std::string::npos) << done << "\n" << r.out;
    }
    // The meaning guard passes on the result, and the result is its own fixed point.
    EXPECT_EQ(MeaningDifference(c.input, r.out, '-'), std::nullopt) << r.out;
    // The notes of this second run are not compared, because formatting moves lines: once "var i:
    // integer;" takes two lines, a stretch below it has another line number.
    const Result again = Run({"-"}, r.out);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, r.out);
  }
}

TEST_F(Tolerant, TheFileModesReportTheStretchesAndTreatTheFileAsFormatted) {
  // This case has one copied line and other lines that change, so a note and a formatting
  // difference appear together.
  const Case& message = Cases()[1];
  const std::string a = Put("a.pas", message.input);
  const std::string note = a + ":2: note: lines 2-2 copied unchanged (Abort at line 2. Unknown_Token -- "
                                "before character position 18)\n";

  const Result check = Run({"--check", a});
  // Status 1 comes from the lines that formatting changes; the copied stretch alone does not cause
  // it, as the check after --write shows.
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, a + "\n");
  EXPECT_EQ(check.err, note);
  // --quiet removes both the file name and the note, which leaves the status as the one result.
  const Result quiet = Run({"--check", "--quiet", a});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  const Result diff = Run({"--diff", a});
  EXPECT_EQ(diff.status, 1);
  // The source line "uses crt;" becomes two lines, so the diff has two added lines in a row. The
  // note goes to the error stream and does not mix with the diff.
  EXPECT_NE(diff.out.find("+uses\n+  crt;\n"), std::string::npos) << diff.out;
  EXPECT_EQ(diff.err, note);

  const Result write = Run({"--write", "--no-backup", a});
  // Unlike --check and --diff, --write reports 0 for a file that it changed.
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, note);
  const std::string written = ReadBytes(a);
  EXPECT_NE(written, message.input);
  EXPECT_NE(written.find("\n{$IFNDEF VER70} !! this needs Turbo Pascal 7 {$ENDIF}\n"), std::string::npos);
  // What --write wrote, --check accepts (the copied line is noted again, at its new place).
  const Result after = Run({"--check", a});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, "");

  // --strict: the engine's refusal, as before.
  WriteBytes(a, message.input);
  // The source is put back first because --write replaced it above. Reading the file after each
  // mode shows that a refusal leaves it alone, and that the next mode starts from the same text.
  // The output is empty here, while stdin mode repeats the source.
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    const Result strict = Run({mode, "--strict", a});
    EXPECT_EQ(strict.status, 2);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, a + ":2: Abort at line 2. Unknown_Token -- before character position 18\n");
    EXPECT_EQ(ReadBytes(a), message.input);
  }
}

TEST_F(Tolerant, TextsTheEngineFormatsComeOutAsWithStrict) {
  fs::create_directories(dir + "/src");
  // PASTEL_SOURCE_DIR has to be a string literal, since it is joined to "/samples" at compile
  // time. The samples are copied so that the runs work on the test's own directory.
  for (const auto& entry : fs::directory_iterator(PASTEL_SOURCE_DIR "/samples")) {
    fs::copy_file(entry.path(), fs::path(dir) / "src" / entry.path().filename());
  }
  const Result strict = Run({"--diff", "--strict", dir + "/src"});
  // The comparison needs samples that the engine accepts. A refusal would show up here, and the
  // test stops before comparing runs that are meant to differ.
  ASSERT_EQ(strict.err, "");
  const Result tolerant = Run({"--diff", dir + "/src"});
  // The statuses are compared with each other and not with a fixed number, so the test holds
  // whether or not the samples are already formatted.
  EXPECT_EQ(tolerant.status, strict.status);
  EXPECT_EQ(tolerant.out, strict.out);
  EXPECT_EQ(tolerant.err, "");
}

TEST_F(Tolerant, TheDosStyleBatchStillRefuses) {
  const Case& message = Cases()[1];
  const std::string a = Put("a.pas", message.input);
  // This test drives the engine and RunBatch directly instead of going through Run, but with the
  // same program directory.
  Engine engine(files);
  engine.ApplySettings();
  std::ostringstream console;
  // RunBatch returns true although its one matching file is refused, so the refusal has to be
  // looked for in the log.
  EXPECT_TRUE(RunBatch(engine, {"pastel", dir + "/*.pas", "/B", "/S"}, console));
  EXPECT_EQ(ReadBytes(a), message.input);
  const std::string log = ReadBytes(dir + "/prog/PASTEL.LOG");
  EXPECT_NE(log.find("Abort at line 2. Unknown_Token -- before character position 18"), std::string::npos) << log;
}

}  // namespace
}  // namespace pastel
