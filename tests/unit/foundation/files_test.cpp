// File services: path parts, backup names, the program directory, the text-file copy and the
// backup rule, run in temporary folders.
#include "services/files.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture.h"
#include "services/abort.h"

namespace pastel {
namespace {

using test::FileMode;
using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The directory runs through the last '/', and the extension starts at the last full stop after
// it. In "/a.b/main" the full stop belongs to the directory, so there is no extension. "main." has
// the extension "." and ".hidden" is all extension with an empty name. A backslash is an ordinary
// character of the name. In each row the three parts put together give the path back.
TEST(SplitPath, SeparatesDirectoryNameAndExtension) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } rows[] = {
      {"/src/main.pas", "/src/", "main", ".pas"},
      {"main.pas", "", "main", ".pas"},
      {"main", "", "main", ""},
      {"/src/MAIN.PAS", "/src/", "MAIN", ".PAS"},
      {"/a.b/main", "/a.b/", "main", ""},
      {"/a.b/main.tar.gz", "/a.b/", "main.tar", ".gz"},
      {"main.", "", "main", "."},
      {"/src/", "/src/", "", ""},
      {"", "", "", ""},
      {".hidden", "", "", ".hidden"},
      {"a/very_long_file_name.pascal", "a/", "very_long_file_name", ".pascal"},
      {"C:\\SRC\\MAIN.PAS", "", "C:\\SRC\\MAIN", ".PAS"},
  };
  for (const auto& row : rows) {
    const PathParts parts = SplitPath(row.path);
    EXPECT_EQ(parts.dir, row.dir) << row.path;
    EXPECT_EQ(parts.name, row.name) << row.path;
    EXPECT_EQ(parts.ext, row.ext) << row.path;
  }
}

// The character is replaced, not inserted, so the length stays the same: ".PAS" becomes ".~AS".
// With nothing after the full stop, or no extension, the text comes back unchanged. It is also
// unchanged when the letter is already backupext, as with ".Pas" and 'P'; ReplaceSource refuses
// such a source with NoBackupName when a backup is wanted.
TEST(BackupExtension, ReplacesTheFirstCharacterAfterTheFullStop) {
  const struct {
    const char* ext;
    char backupext;
    const char* expected;
  } rows[] = {
      {".PAS", '~', ".~AS"}, {".pas", '$', ".$as"},       {".P", '~', ".~"},     {".", '~', "."},
      {"", '~', ""},         {".pascal", '~', ".~ascal"}, {".Pas", 'P', ".Pas"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(BackupExtension(row.ext, row.backupext), row.expected) << row.ext << " " << row.backupext;
  }
}

TEST(BackupPath, KeepsDirectoryAndName) {
  EXPECT_EQ(BackupPath("/src/MAIN.PAS", '~'), "/src/MAIN.~AS");
  // The full stop in the directory does not count, so a file without an extension gets its own
  // path back as its backup path.
  EXPECT_EQ(BackupPath("/src.d/main", '~'), "/src.d/main");
  EXPECT_EQ(BackupPath("main.pas", '$'), "main.$as");
}

TEST(FileExists, TrueOnlyForAReadableFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "a.pas", "x\n");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(FileExists(dir / "a.pas"));
  EXPECT_FALSE(FileExists(dir / "missing.pas"));
  EXPECT_FALSE(FileExists(dir / "sub"));
  EXPECT_FALSE(FileExists(dir / "missing/a.pas"));
}

TEST(FileExists, AFileThatCannotBeOpenedCountsAsMissing) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.GiveToNobody();
  // Mode 0000 does not stop the superuser from opening a file, so the question is put in an
  // unprivileged child. The child's answer comes back as its output text.
  WriteFile(dir / "secret.pas", "x\n", 0000);
  const auto child = test::RunInChild({.unprivileged = true}, [&] {
    return std::string(FileExists(dir / "secret.pas") ? "exists" : "missing");
  });
  if (child.skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.output, "missing");
}

TEST(ProgramFiles, LocatesTheRunningProgramsDirectory) {
  ProgramFiles files;
  // The path passed in is deliberately false: the directory must be found from the running process
  // and not from this argument.
  files.Locate("/nowhere/pastel");
  std::error_code ec;
  // Resolved to its canonical form, so that a symbolic link on the way to the build directory does
  // not make the comparison fail. Directory() ends in one '/', which is why it is added here.
  const std::string expected = std::filesystem::canonical(PASTEL_BIN_DIR, ec).string() + "/";
  ASSERT_FALSE(ec);
  EXPECT_EQ(files.Directory(), expected);
  EXPECT_EQ(files.ProgramFileName(".INI"), expected + "PASTEL.INI");
  EXPECT_EQ(files.ProgramFileName(".CAP"), expected + "PASTEL.CAP");
}

// Given with or without its last '/', the directory yields the same file names.
TEST(ProgramFiles, SetDirectoryAddsTheSeparatorOnce) {
  ProgramFiles files;
  files.SetDirectory("/opt/Pastel");
  EXPECT_EQ(files.ProgramFileName(".LOG"), "/opt/Pastel/PASTEL.LOG");
  files.SetDirectory("/opt/Pastel/");
  EXPECT_EQ(files.ProgramFileName(".TMP"), "/opt/Pastel/PASTEL.TMP");
}

TEST(SideFileDirectories, FollowTheXdgVariablesElseTheHomeDirectory) {
  struct Case {
    const char* config;
    const char* state;
    const char* home;
    const char* expectedConfig;
    const char* expectedState;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/home/ann", "/home/ann/.config/pastel/", "/home/ann/.local/state/pastel/"},
      {"/cfg", "/st", "/home/ann", "/cfg/pastel/", "/st/pastel/"},
      {"", "", "/home/ann", "/home/ann/.config/pastel/", "/home/ann/.local/state/pastel/"},
      // Relative values do not count.
      {"cfg", "st", "/home/ann", "/home/ann/.config/pastel/", "/home/ann/.local/state/pastel/"},
      {"/cfg", nullptr, "/home/bob", "/cfg/pastel/", "/home/bob/.local/state/pastel/"},
      // Without a usable HOME, the password database's home; never /tmp.
      {nullptr, nullptr, nullptr, "<pw>/.config/pastel/", "<pw>/.local/state/pastel/"},
      {nullptr, nullptr, "", "<pw>/.config/pastel/", "<pw>/.local/state/pastel/"},
      {nullptr, nullptr, "relative/home", "<pw>/.config/pastel/", "<pw>/.local/state/pastel/"},
      {"/cfg", "/st", nullptr, "/cfg/pastel/", "/st/pastel/"},
      // A home that does not exist is still the home: making the directories fails there.
      {nullptr, nullptr, "/nonexistent", "/nonexistent/.config/pastel/", "/nonexistent/.local/state/pastel/"},
  };
  const std::string pw = PasswordHome();
  ASSERT_FALSE(pw.empty()) << "the test's user has no home in the password database";
  // The loop checks that no result contains /tmp; an account whose home lies there would fail that
  // check for the wrong reason.
  ASSERT_NE(pw.rfind("/tmp", 0), 0u);
  const auto expand = [&pw](std::string text) {
    // rfind with position 0 looks at the start of the text only, so this is a test for the prefix
    // "<pw>". A home of "/" is put in as an empty text, since the rest begins with '/' already.
    if (text.rfind("<pw>", 0) == 0) text.replace(0, 4, pw == "/" ? std::string() : pw);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config ? c.config : "(null)") + " " + (c.state ? c.state : "(null)"));
    const SideDirectories side = SideFileDirectories(c.config, c.state, c.home);
    EXPECT_EQ(side.config, pw == "/" && c.home == nullptr ? "" : expand(c.expectedConfig));
    EXPECT_EQ(side.state, pw == "/" && c.home == nullptr ? "" : expand(c.expectedState));
    EXPECT_EQ(side.config.find("/tmp"), std::string::npos);
  }
}

// The absolute state value is used without looking at the home, so only the config directory lacks
// a base. An empty text is the answer for "no directory", and the two answers are independent of
// each other.
TEST(SideFileDirectories, TheRootDirectoryIsNoHome) {
  const SideDirectories side = SideFileDirectories(nullptr, "/st", "/");
  EXPECT_EQ(side.state, "/st/pastel/");
  // Neither "/" nor the password database's home stands in for a HOME of "/".
  EXPECT_EQ(side.config, "");
}

// Lying somewhere under /usr is not enough, as /usr/src/pastel/build/bin/ shows. The install
// directory is compared after its spelling is evened out, so "/opt/pastel//bin/" matches
// "/opt/pastel/bin/", but its parent "/opt/pastel/" does not match /usr/bin. Without an install
// directory /opt/pastel/bin/ is an ordinary one.
TEST(IsSystemProgramDirectory, TheSystemsDirectoriesAndTheInstallDirectory) {
  const struct {
    const char* dir;
    const char* installBinDir;
    bool system;
  } cases[] = {
      {"/usr/bin/", nullptr, true},
      {"/bin/", nullptr, true},
      {"/usr/local/bin/", nullptr, true},
      {"/usr/sbin/", nullptr, true},
      {"/usr/lib/pastel/", nullptr, true},
      {"/opt/pastel/bin/", "/opt/pastel/bin", true},
      {"/opt/pastel/bin/", "/opt/pastel//bin/", true},
      {"/opt/pastel/bin/", nullptr, false},
      {"/opt/pastel/", "/usr/bin", false},
      {"/home/ann/pastel/", "/usr/local/bin", false},
      {"/usr/src/pastel/build/bin/", "/usr/local/bin", false},
      {"/work/build/bin/", "relative/bin", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSystemProgramDirectory(c.dir, c.installBinDir), c.system) << c.dir;
  }
}

TEST(OpenSideFile, NeverFollowsASymbolicLink) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "target", "kept\n", 0644);
  std::filesystem::create_symlink(dir / "target", dir / "to-file");
  // A plain open that may create files would follow this link and make the file "missing", so the
  // dangling link has to be refused just like the one that leads to a file.
  std::filesystem::create_symlink(dir / "missing", dir / "to-nothing");
  for (const char* link : {"to-file", "to-nothing"}) {
    for (const bool truncate : {false, true}) {
      // Cleared before each call, so that ELOOP below comes from this call and not from the one
      // before.
      errno = 0;
      EXPECT_EQ(OpenSideFile(dir / link, truncate), -1) << link;
      EXPECT_EQ(errno, ELOOP) << link;
    }
  }
  EXPECT_EQ(ReadFile(dir / "target"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A missing file is made; an existing one is opened as it is, or emptied.
  const int made = OpenSideFile(dir / "new", false);
  // A result of zero or more is an open descriptor, which the caller has to close.
  ASSERT_GE(made, 0);
  ::close(made);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "new"));
  WriteFile(dir / "old", "text\n", 0644);
  const int kept = OpenSideFile(dir / "old", false);
  ASSERT_GE(kept, 0);
  ::close(kept);
  EXPECT_EQ(ReadFile(dir / "old"), "text\n");
  const int emptied = OpenSideFile(dir / "old", true);
  ASSERT_GE(emptied, 0);
  ::close(emptied);
  EXPECT_EQ(ReadFile(dir / "old"), "");
}

TEST(ScratchFile, ALinkAtItsNameIsNotFollowed) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::filesystem::create_symlink(dir / "planted", dir / "PASTEL.TMP");
  ScratchFile scratch;
  // Open hands back the error number itself, with 0 for success, unlike OpenSideFile, which
  // returns -1 and leaves the number in errno.
  EXPECT_EQ(scratch.Open(dir / "PASTEL.TMP"), ELOOP);
  EXPECT_FALSE(std::filesystem::exists(dir / "planted"));
}

TEST(SideFileStream, WritesTheLogAndRefusesALink) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  {
    SideFileStream log;
    ASSERT_EQ(log.Open(dir / "PASTEL.LOG"), 0);
    // Mixes short insertions with a single one of 100000 characters, so that both small and large
    // writes must arrive whole and in order.
    log << "line " << 1 << "\n" << std::string(100000, 'x') << "\n";
    log.close();
  }
  EXPECT_EQ(ReadFile(dir / "PASTEL.LOG"), "line 1\n" + std::string(100000, 'x') + "\n");
  std::filesystem::create_symlink(dir / "planted", dir / "LINK.LOG");
  SideFileStream linked;
  EXPECT_EQ(linked.Open(dir / "LINK.LOG"), ELOOP);
  EXPECT_FALSE(std::filesystem::exists(dir / "planted"));
}

TEST(Memory, FiguresComeFromTheSystem) {
  EXPECT_GT(FreeMemory(), 0);
  EXPECT_GT(LargestFreeBlock(), 0);
  // The figures move between two reads: the largest block is compared with the figure it came from.
  const long long free = FreeMemory();
  // The figure just read is passed in, so both sides of the comparison rest on the same reading.
  EXPECT_LE(LargestFreeBlock(free), free);
  EXPECT_EQ(LargestFreeBlock(1000), 1000);  // any address-space limit is far above this
}

// ---------------------------------------------------------------------------------------------
// CopyTextFile

struct CopyRecorder {
  // The abort state keeps the address of log. As log is declared first, it is built before abort
  // and destroyed after it, so the pointer stays good for the recorder's life. A copied recorder
  // would still point at the first one's log, so use it in place.
  CopyRecorder() { abort.batchLog = &log; }
  std::ostringstream log;
  AbortState abort;
};

// The bytes go over unchanged. Only a text whose last line has no line end and that holds no
// Ctrl-Z anywhere gets one added, of the kind that ended its first line, or a plain line feed if
// there was none. So "a\nb\r\nc" gets "\n", although its latest line end was "\r\n".
TEST(CopyTextFile, CopiesBytesAndEndsAFinalLineOnlyWithoutCtrlZ) {
  // The 65535 letters make the carriage return the last byte of the first 64 KiB and the line feed
  // the first byte of the next. A copy reading in blocks of that size must still see the pair as
  // one line end, because the final "y" has to get "\r\n".
  const std::string chunkSplitCrLf = std::string(65535, 'x') + "\r\n" + "y";
  const std::string megabyteLine(1 << 20, 'm');
  const struct {
    const char* name;
    std::string source;
    std::string expected;
  } rows[] = {
      {"lf lines", "a\nb\n", "a\nb\n"},
      {"crlf lines", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"final line gets lf", "a\nb", "a\nb\n"},
      {"final line gets the crlf of the first line", "a\r\nb", "a\r\nb\r\n"},
      {"the first line end decides", "a\nb\r\nc", "a\nb\r\nc\n"},
      {"one line without line end", "only", "only\n"},
      {"ctrl-z at the end is kept", "a\r\nb\r\n\x1a", "a\r\nb\r\n\x1a"},
      {"bytes after ctrl-z are kept, nothing added", "a\n\x1a junk", "a\n\x1a junk"},
      {"ctrl-z in the middle stops the added line end", "a\x1a\nb", "a\x1a\nb"},
      {"empty file", "", ""},
      {"lone cr is text", "a\rb", "a\rb\n"},
      {"nul and high bytes", std::string("a\0\xff\n", 4), std::string("a\0\xff\n", 4)},
      {"crlf split across reads", chunkSplitCrLf, chunkSplitCrLf + "\r\n"},
      {"1 MB line", megabyteLine, megabyteLine + "\n"},
  };
  for (const auto& row : rows) {
    // Every row runs with and without a file at the target. The older contents are longer than the
    // short sources, so a target that was overwritten without being cut to length would show its
    // old tail.
    for (const bool targetExists : {false, true}) {
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      WriteFile(dir / "src.pas", row.source);
      if (targetExists) WriteFile(dir / "dst.pas", "older and longer contents\nthan some sources\n");
      CopyRecorder r;
      EXPECT_TRUE(CopyTextFile(dir / "src.pas", dir / "dst.pas", r.abort)) << row.name;
      EXPECT_EQ(r.abort.Aborted(), ErrorKind::No) << row.name;
      EXPECT_EQ(r.log.str(), "") << row.name;
      EXPECT_EQ(ReadFile(dir / "dst.pas"), row.expected)
          << row.name << (targetExists ? " (over a file)" : "");
      // The exact listing also proves that no temporary file stays in the folder.
      EXPECT_EQ(ListDir(dir.dir()), (std::vector<std::string>{"dst.pas", "src.pas"})) << row.name;
    }
  }
}

TEST(CopyTextFile, AnExistingTargetKeepsItsPermissionBits) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "src.pas", "a\n", 0600);
  // The two files differ in mode on purpose: 0751 must survive, so neither the source's 0600 nor a
  // default may be applied to a target that exists.
  WriteFile(dir / "dst.pas", "old\n", 0751);
  CopyRecorder r;
  ASSERT_TRUE(CopyTextFile(dir / "src.pas", dir / "dst.pas", r.abort));
  EXPECT_EQ(FileMode(dir / "dst.pas"), 0751u);
}

TEST(ScratchFile, OpeningKeepsTheOldTextAndTheWriteReplacesItWhole) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir / "PASTEL.TMP";
  WriteFile(path, std::string(10000, 'x'), 0644);
  ScratchFile scratch;
  // Opening only gets hold of the file; the old text must still be there afterwards. It is
  // replaced once the write starts, and as the 10000 old characters are far longer than the new
  // text, a missing cut to length would show.
  ASSERT_EQ(scratch.Open(path), 0);
  EXPECT_EQ(ReadFile(path), std::string(10000, 'x')) << "emptied before the batch's text was known";
  // The pieces are written one after another with nothing between them. The result of the write is
  // known only from Finish, so that call must come before the file is read back.
  scratch.StartWrite({"new ", "text\n"});
  EXPECT_EQ(scratch.Finish(), 0);
  EXPECT_EQ(ReadFile(path), "new text\n");
}

TEST(ReadFileBytes, ReadsEveryByteOfFilesOfAnySize) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string large(3 * 1024 * 1024 + 123, 'a');
  // Puts changing values into the run of 'a' every 4093 bytes: 0 at the start, then 4093 % 251 =
  // 77, and so on. As 4093 is a little under 4096, the marks drift through the pages, and a block
  // read twice, dropped or shifted is noticed.
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i % 251);
  for (const std::string& text : {std::string(), std::string("x"), std::string("a\0b\x1A\r\n", 6),
                                  std::string(4096, 'p'), large}) {
    const std::string path = dir / "f.pas";
    WriteFile(path, text);
    // The flag may alter how the memory is made ready but not what is read, so both values must
    // give the same bytes.
    for (const bool present : {false, true}) {
      FileBytes bytes;
      ASSERT_TRUE(ReadFileBytes(path, bytes, present)) << text.size();
      // Compared inside EXPECT_TRUE so that a mismatch in the 3 MB text prints the sizes and not
      // both texts.
      EXPECT_TRUE(bytes.view() == text) << text.size() << " bytes read as " << bytes.size;
    }
  }
  FileBytes missing;
  EXPECT_FALSE(ReadFileBytes(dir / "missing.pas", missing, true));
  FileBytes folder;
  // A folder can be opened for reading, but reading from it fails. This reaches the error after a
  // successful open, where the missing file above fails at the open.
  EXPECT_FALSE(ReadFileBytes(dir.dir(), folder, false)) << "a read error is reported";
}

TEST(ReadFileBytes, ReadsOnPastTheSizeTheFileHadWhenOpened) {
  // A pipe tells no size: everything written into it comes after the room made at the start.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  // Opening a pipe waits until its other end is opened too, so writer and reader need separate
  // threads; in one thread the first open would wait forever.
  std::thread writer([&] { WriteFile(path, text); });
  FileBytes bytes;
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the whole program.
  EXPECT_TRUE(ReadFileBytes(path, bytes, true));
  writer.join();
  EXPECT_TRUE(bytes.view() == text) << bytes.size << " of " << text.size();
}

TEST(MakePagesPresent, KeepsWhatTheMemoryHolds) {
  // Five stretches of 4096 bytes and a bit more, entered one byte late, so that with pages of that
  // size neither the start nor the end of the range falls on a page boundary.
  std::vector<char> memory(5 * 4096 + 100);
  // A varying pattern, so that a byte cleared or overwritten while its page is touched shows up in
  // the comparison with the copy.
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(i * 7);
  const std::vector<char> before = memory;
  MakePagesPresent(memory.data() + 1, memory.size() - 1);
  // A length of zero must be accepted and touch nothing.
  MakePagesPresent(memory.data(), 0);
  EXPECT_EQ(memory, before);
}

TEST(PiecewiseReplacement, ALongTextInManyPiecesIsWrittenWhole) {
  // Long enough that stretches of it start on their way to the disk while later pieces come.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string source = dir / "big.pas";
  WriteFile(source, "old\n");
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 12; ++i) {
    // About 300 KiB each and 3.6 MB together. Each piece has its own letter and is one byte longer
    // than the one before, so pieces swapped, lost or cut at a fixed block size change the result.
    pieces.push_back(std::string(300 * 1024 + static_cast<std::size_t>(i), static_cast<char>('a' + i)) + "\n");
    whole += pieces.back();
  }
  // Only the piece loses its line end; whole keeps it, so the comparison at the end checks that
  // Finish adds it.
  pieces.back().pop_back();  // a final line without a line end gets one
  ReplaceRequest request;
  request.source = source;
  // Must be taken after the old text is written and before the replacement: ReplaceSource compares
  // it with the file it then finds and refuses if they differ.
  request.read = IdentifyFile(source);
  request.backup = BackupWanted::None;
  PiecewiseReplacement written(source);
  for (const std::string& piece : pieces) written.Add(piece);
  PreparedReplacement replacement = written.Finish(false);
  ASSERT_TRUE(replacement.ok());
  CopyRecorder r;
  // The replacement is moved in, since ReplaceSource uses it up; the local one is not to be used
  // again.
  const BackupOutcome outcome = ReplaceSource(request, std::move(replacement), r.abort);
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(ReadFile(source), whole);
}

TEST(ScratchFile, AFailedWriteIsReportedWhenFinished) {
  ScratchFile scratch;
  // Linux lets /dev/full be opened but fails every write to it with ENOSPC. Open therefore
  // succeeds and the error must be carried over to Finish, while a missing folder is reported by
  // Open at once.
  ASSERT_EQ(scratch.Open("/dev/full"), 0);
  scratch.StartWrite({"text"});
  EXPECT_EQ(scratch.Finish(), ENOSPC);
  ScratchFile missingFolder;
  EXPECT_EQ(missingFolder.Open("/nonexistent/PASTEL.TMP"), ENOENT);
}

// The target's mode is the source's with the owner's write bit added: 0444 | 0200 = 0644. The
// other modes have that bit and stay the same.
TEST(CopyTextFile, ANewTargetTakesTheSourceBitsWritableForTheOwner) {
  const struct {
    mode_t source;
    mode_t target;
  } rows[] = {{0640, 0640}, {0444, 0644}, {0600, 0600}, {0755, 0755}};
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir / "src.pas", "a\n", row.source);
    CopyRecorder r;
    ASSERT_TRUE(CopyTextFile(dir / "src.pas", dir / "new.pas", r.abort));
    EXPECT_EQ(FileMode(dir / "new.pas"), row.target) << std::oct << row.source;
  }
}

TEST(CopyTextFile, ASymbolicLinkTargetStaysALink) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::filesystem::create_directory(dir / "real");
  WriteFile(dir / "src.pas", "new\n");
  WriteFile(dir / "real/dst.pas", "old\n");
  std::filesystem::create_symlink(dir / "real/dst.pas", dir / "link.pas");
  CopyRecorder r;
  ASSERT_TRUE(CopyTextFile(dir / "src.pas", dir / "link.pas", r.abort));
  // The text must go to the file the link leads to. Putting a new file at the link's own name
  // would turn the link into a regular file and leave real/dst.pas with the old text.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pas"));
  EXPECT_EQ(ReadFile(dir / "real/dst.pas"), "new\n");
  EXPECT_EQ(ListDir(dir / "real"), std::vector<std::string>{"dst.pas"});
}

struct CopyFailureCase {
  const char* name;
  test::ChildOptions child;  // run in a child process when unprivileged or size-limited
  // Prepares the folder and returns {source, target}.
  std::function<std::pair<std::string, std::string>(const TempDir&)> prepare;
  // The abort text after "Abort at line 0. File_Err -- ".
  std::function<std::string(const std::string& source, const std::string& target)> text;
};

// The number after IOResult is the system's error number: 2 for a missing file or folder, 13 for
// access denied, 21 for a directory and 27 for a file grown too large. The word before the path
// tells the step that failed, and the path is that of the file concerned in it.
TEST(CopyTextFile, AFailureIsReportedAndLeavesTheTargetAsItWas) {
  const std::string older = "older contents\r\n";
  const CopyFailureCase rows[] = {
      {"missing source, existing target",
       {},
       [&](const TempDir& d) {
         // The target exists here to show that a source that cannot be opened is noticed before
         // the target is changed.
         WriteFile(d / "dst.pas", older);
         return std::pair(d / "missing.pas", d / "dst.pas");
       },
       [](const std::string& s, const std::string&) { return "Open " + s + " -- IOResult = 2"; }},
      {"missing source creates no target",
       {},
       [](const TempDir& d) { return std::pair(d / "missing.pas", d / "dst.pas"); },
       [](const std::string& s, const std::string&) { return "Open " + s + " -- IOResult = 2"; }},
      {"missing target directory",
       {},
       [](const TempDir& d) {
         WriteFile(d / "src.pas", "a\n");
         return std::pair(d / "src.pas", d / "nodir/dst.pas");
       },
       [](const std::string&, const std::string& t) { return "Open " + t + " -- IOResult = 2"; }},
      {"target is a directory",
       {},
       [](const TempDir& d) {
         WriteFile(d / "src.pas", "a\n");
         // Opening a directory for writing fails at once, so this is reported as "Open" with 21; a
         // directory as the source, further down, gets past the open and fails as "Read" with the
         // same number.
         std::filesystem::create_directory(d / "dst.pas");
         return std::pair(d / "src.pas", d / "dst.pas");
       },
       [](const std::string&, const std::string& t) { return "Open " + t + " -- IOResult = 21"; }},
      {"source cannot be read",
       {},
       [&](const TempDir& d) {
         std::filesystem::create_directory(d / "src.pas");
         WriteFile(d / "dst.pas", older);
         return std::pair(d / "src.pas", d / "dst.pas");
       },
       [](const std::string& s, const std::string&) { return "Read " + s + " -- IOResult = 21"; }},
      {"write fails in the middle",
       {.fileSizeLimit = 4096},
       [&](const TempDir& d) {
         // The source is far larger than the 4096 bytes the child may write to a file, so the copy
         // breaks off part way. The target must still hold its older text, never a part of the new
         // one.
         WriteFile(d / "src.pas", std::string(100000, 'w'));
         WriteFile(d / "dst.pas", older);
         return std::pair(d / "src.pas", d / "dst.pas");
       },
       [](const std::string&, const std::string& t) { return "Write " + t + " -- IOResult = 27"; }},
      {"read-only target",
       {.unprivileged = true},
       [&](const TempDir& d) {
         WriteFile(d / "src.pas", "a\n");
         WriteFile(d / "dst.pas", older, 0444);
         return std::pair(d / "src.pas", d / "dst.pas");
       },
       [](const std::string&, const std::string& t) { return "Open " + t + " -- IOResult = 13"; }},
      {"read-only target directory",
       {.unprivileged = true},
       [&](const TempDir& d) {
         WriteFile(d / "src.pas", "a\n");
         std::filesystem::create_directory(d / "ro");
         // The file itself may be written by anyone; only the folder, closed to writing right
         // after, stands in the way. The copy must then fail and not fall back on overwriting the
         // file directly.
         WriteFile(d / "ro/dst.pas", older, 0666);
         ::chmod((d / "ro").c_str(), 0555);
         return std::pair(d / "src.pas", d / "ro/dst.pas");
       },
       [](const std::string&, const std::string& t) { return "Open " + t + " -- IOResult = 13"; }},
  };
  for (const CopyFailureCase& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    if (row.child.unprivileged) dir.GiveToNobody();
    const auto [source, target] = row.prepare(dir);
    // Empty when there is no target yet, so the comparison at the end also covers the rows in
    // which none may be created.
    const std::optional<std::string> before = ReadFile(target);
    const std::string targetDir = SplitPath(target).dir;
    const std::vector<std::string> listingBefore = ListDir(targetDir);

    std::string log;
    // Both the change of user and the size limit hold for a whole process, so they are applied to
    // a child and leave the test program alone. A negative fileSizeLimit means no limit.
    const bool inChild = row.child.unprivileged || row.child.fileSizeLimit >= 0;
    if (inChild) {
      const auto child = test::RunInChild(row.child, [&] {
        CopyRecorder r;
        const bool copied = CopyTextFile(source, target, r.abort);
        // The child's abort state is lost with the child, so only text comes back. A copy that
        // wrongly succeeded would put "copied" in front and fail the comparison of the log.
        return std::string(copied ? "copied\n" : "") + r.log.str();
      });
      if (child.skipped) {
        std::cerr << "skipped: cannot run as an unprivileged user\n";
        // Goes on with the next row, because the rows that need no unprivileged user can still be
        // checked.
        continue;
      }
      ASSERT_TRUE(child.exited);
      log = child.output;
    } else {
      CopyRecorder r;
      EXPECT_FALSE(CopyTextFile(source, target, r.abort));
      EXPECT_EQ(r.abort.Aborted(), ErrorKind::File_Err);
      log = r.log.str();
    }
    EXPECT_EQ(log, "Abort at line 0. File_Err -- " + row.text(source, target) + "\n");
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_EQ(ListDir(targetDir), listingBefore);
  }
}

// ---------------------------------------------------------------------------------------------
// The backup rule

struct BackupCase {
  const char* name;
  const char* sourceName;
  char backupext;
  bool replaceExisting;
  std::optional<std::string> existingBackup;  // contents of a backup present before the rule
  const char* backupName;
  bool keptExisting;
  bool backupMade;
  std::optional<std::string> backupAfter;  // expected contents at the backup path
};

TEST(ApplyBackupRule, KeepsOrMakesTheBackupAndReplacesTheSource) {
  const std::string original = "program Old;\r\nbegin end.\r\n";
  const std::string formatted = "program New;\r\nbegin\r\nend.\r\n";
  const BackupCase rows[] = {
      {"no backup yet", "MAIN.PAS", '~', false, std::nullopt, "MAIN.~AS", false, true, original},
      {"existing backup kept", "MAIN.PAS", '~', false, "oldest\n", "MAIN.~AS", true, false, "oldest\n"},
      {"existing backup replaced on request", "MAIN.PAS", '~', true, "oldest\n", "MAIN.~AS", false, true,
       original},
      {"letter case makes another file", "MAIN.pas", 'P', false, std::nullopt, "MAIN.Pas", false, true,
       original},
  };
  for (const BackupCase& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string source = dir / row.sourceName;
    const std::string scratch = dir / "PASTEL.TMP";
    const std::string backup = dir / row.backupName;
    WriteFile(source, original);
    WriteFile(scratch, formatted);
    // A time far in the past, so that any later write to the backup gives it a visibly newer
    // stamp.
    struct timespec oldTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    if (row.existingBackup) {
      WriteFile(backup, *row.existingBackup);
      ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), oldTimes, 0), 0);
    }

    CopyRecorder r;
    const BackupOutcome outcome =
        ApplyBackupRule(source, scratch, row.backupext, row.replaceExisting, r.abort);

    // The backup's path is filled in also when the existing backup was kept and nothing was
    // written there.
    EXPECT_EQ(outcome.backupPath, backup);
    EXPECT_EQ(outcome.keptExisting, row.keptExisting);
    EXPECT_EQ(outcome.backupMade, row.backupMade);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_EQ(r.abort.Aborted(), ErrorKind::No);
    EXPECT_EQ(ReadFile(source), formatted);
    EXPECT_EQ(ReadFile(backup), row.backupAfter);
    EXPECT_EQ(ReadFile(scratch), formatted);  // the scratch file stays
    // The contents alone would not tell a backup left alone from one rewritten with the same text,
    // so its time is checked too. In utimensat's pair the second entry is the modification time.
    if (row.existingBackup && row.keptExisting) {
      struct stat st {};
      ASSERT_EQ(::stat(backup.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, oldTimes[1].tv_sec);
    }
    EXPECT_EQ(BackupExists(source, row.backupext), true);
    std::vector<std::string> names{row.backupName, "PASTEL.TMP", row.sourceName};
    // The right order depends on the row: "MAIN.~AS" sorts after "MAIN.PAS", but "MAIN.Pas" sorts
    // before "MAIN.pas".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir.dir()), names);
  }
}

// A backup either shares the source's old file (no byte written, the time stamp kept) or is a
// copy; either way it must hold the source's exact old bytes, stay apart from the new source,
// and stay replaceable by a later run.
TEST(ApplyBackupRule, TheBackupHoldsTheOldTextApartFromTheNewSource) {
  const struct {
    const char* name;
    std::string original;
    mode_t mode;
    bool throughSymlink;  // the source path is a symbolic link to the file
    std::string backupAfter;
    bool keepsTimeStamp;  // the backup is the source's old file itself
    mode_t backupMode;
  } rows[] = {
      {"text ending in a line end", "program A;\nbegin end.\n", 0640, false, "program A;\nbegin end.\n", true, 0640},
      {"dos text ending in ctrl-z", "begin end.\r\n\x1a", 0644, false, "begin end.\r\n\x1a", true, 0644},
      {"ctrl-z before the last line", "a\r\n\x1a b", 0644, false, "a\r\n\x1a b", true, 0644},
      {"empty source", "", 0644, false, "", true, 0644},
      {"final line without line end", "begin end.", 0644, false, "begin end.", true, 0644},
      {"dos text without a final line end", "a\r\nbegin end.", 0600, false, "a\r\nbegin end.", true, 0600},
      {"not writable for its owner is copied writable", "a\n", 0464, false, "a\n", false, 0664},
      {"symbolic link to the source", "program L;\n", 0644, true, "program L;\n", true, 0644},
  };
  const std::string formatted = "program New;\n";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the superuser may write a file whose owner may not (through its group's bit).
    if ((row.mode & S_IWUSR) == 0 && ::geteuid() != 0) continue;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directory(dir / "real");
    // With the link, the file lies in real/ while the path given to the rule lies in the folder
    // above, so the two places can be told apart below.
    const std::string file = row.throughSymlink ? dir / "real/MAIN.PAS" : dir / "MAIN.PAS";
    WriteFile(file, row.original, row.mode);
    if (row.throughSymlink) std::filesystem::create_symlink(file, dir / "MAIN.PAS");
    struct timespec oldTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    // The old stamp is what later tells the two ways apart: the source's old file brings it along
    // under the backup name, while a fresh copy gets the present time. The 0464 row takes the
    // second way and ends as 0464 | 0200 = 0664.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), oldTimes, 0), 0);
    WriteFile(dir / "PASTEL.TMP", formatted);

    CopyRecorder r;
    const BackupOutcome outcome = ApplyBackupRule(dir / "MAIN.PAS", dir / "PASTEL.TMP", '~', false, r.abort);
    EXPECT_TRUE(outcome.backupMade);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_EQ(r.log.str(), "");
    EXPECT_EQ(ReadFile(dir / "MAIN.PAS"), formatted);
    EXPECT_EQ(ReadFile(file), formatted);
    EXPECT_EQ(std::filesystem::is_symlink(dir / "MAIN.PAS"), row.throughSymlink);
    // The backup stands beside the path that was given, so for the linked source it is next to the
    // link and not in real/.
    const std::string backup = dir / "MAIN.~AS";
    EXPECT_EQ(ReadFile(backup), row.backupAfter);
    struct stat backupStat {};
    struct stat sourceStat {};
    // lstat looks at the backup name itself, so a symbolic link there would be seen as one; the
    // source's own file is reached by its real path.
    ASSERT_EQ(::lstat(backup.c_str(), &backupStat), 0);
    ASSERT_EQ(::stat(file.c_str(), &sourceStat), 0);
    EXPECT_TRUE(S_ISREG(backupStat.st_mode));
    // Two different files, or a later write to the source would change the backup as well.
    EXPECT_NE(backupStat.st_ino, sourceStat.st_ino);
    // A second name may be used on the way, but at the end the old file goes by the backup name
    // alone.
    EXPECT_EQ(backupStat.st_nlink, 1u);
    EXPECT_EQ(backupStat.st_mode & 07777, row.backupMode);
    EXPECT_EQ(backupStat.st_mtim.tv_sec == oldTimes[1].tv_sec, row.keepsTimeStamp);
    // No temporary name is left behind.
    EXPECT_EQ(ListDir(dir.dir()), (std::vector<std::string>{"MAIN.PAS", "MAIN.~AS", "PASTEL.TMP", "real"}));
  }
}

TEST(ApplyBackupRule, ReplacingAnExistingBackupReplacesItWhole) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "MAIN.PAS", "program Current;\n");
  // Longer than the source that takes its place, so a backup overwritten without being cut to
  // length would keep a tail of this text.
  WriteFile(dir / "MAIN.~AS", "an older and much longer backup of the source\n");
  WriteFile(dir / "PASTEL.TMP", "program New;\n");
  CopyRecorder r;
  const BackupOutcome outcome = ApplyBackupRule(dir / "MAIN.PAS", dir / "PASTEL.TMP", '~', true, r.abort);
  EXPECT_TRUE(outcome.backupMade);
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(ReadFile(dir / "MAIN.~AS"), "program Current;\n");
  EXPECT_EQ(ReadFile(dir / "MAIN.PAS"), "program New;\n");
  EXPECT_EQ(ListDir(dir.dir()), (std::vector<std::string>{"MAIN.PAS", "MAIN.~AS", "PASTEL.TMP"}));
}

TEST(ApplyBackupRule, AMissingScratchFileLeavesTheSourceAloneAndMakesNoBackup) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "MAIN.PAS", "original\n");
  CopyRecorder r;
  // PASTEL.TMP was not written, so opening the new text fails. That has to happen before any
  // backup is made, because a backup left behind here would be kept as the existing one by the
  // next run.
  const BackupOutcome outcome = ApplyBackupRule(dir / "MAIN.PAS", dir / "PASTEL.TMP", '~', false, r.abort);
  EXPECT_FALSE(outcome.backupMade);
  EXPECT_FALSE(outcome.replaced);
  EXPECT_EQ(r.log.str(), "Abort at line 0. File_Err -- Open " + (dir / "PASTEL.TMP") + " -- IOResult = 2\n");
  EXPECT_EQ(ReadFile(dir / "MAIN.PAS"), "original\n");
  EXPECT_EQ(ListDir(dir.dir()), std::vector<std::string>{"MAIN.PAS"});
}

// A new text that cannot be written (the disk full) is reported under the source's name, and no
// backup is made for it: neither a second name of the source nor a copy that would meet the same
// full disk.
TEST(ReplaceSource, ANewTextThatCannotBeWrittenIsReportedUnderTheSourcesName) {
  // The mode selects how a backup would be made: with 0644 the old file gets a second name, with
  // 0464 it would have to be copied. Neither may leave anything behind.
  for (const mode_t mode : {mode_t{0644}, mode_t{0464}}) {
    SCOPED_TRACE(mode == 0644 ? "backup by a second name" : "backup by a copy");
    if ((mode & S_IWUSR) == 0 && ::geteuid() != 0) continue;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string source = dir / "MAIN.PAS";
    const std::string old(96 * 1024, 'o');
    // Written by the test itself, before the child with its size limit exists. The 96 KiB are
    // above the limit of 64 KiB, as are the 80 KiB of new text.
    WriteFile(source, old, mode);
    test::ChildOptions limited;
    limited.fileSizeLimit = 64 * 1024;  // the new text and a copy of the source are larger
    const test::ChildResult child = test::RunInChild(limited, [&] {
      CopyRecorder r;
      ReplaceRequest request;
      request.source = source;
      request.read = IdentifyFile(source);
      const BackupOutcome outcome =
          ReplaceSource(request, PrepareReplacement({std::string(80 * 1024, 'n')}, source, false), r.abort);
      // Anything done wrongly shows as a word before the log, so the single comparison below
      // covers the outcome and the report together.
      return std::string(outcome.replaced ? "replaced " : "") + (outcome.backupMade ? "backup " : "") + r.log.str();
    });
    ASSERT_TRUE(child.exited);
    // The number is 27 because a size limit plays the full disk here; a disk that is really full
    // gives 28.
    EXPECT_EQ(child.output, "Abort at line 0. File_Err -- Write " + source + " -- IOResult = 27\n");
    EXPECT_EQ(ReadFile(source), old);
    EXPECT_EQ(ListDir(dir.dir()), std::vector<std::string>{"MAIN.PAS"});
  }
}

// ---------------------------------------------------------------------------------------------
// The replacement every mode shares: the cases in which a source is left as it is.

struct RefusalCase {
  const char* name;
  const char* sourceName;
  BackupWanted backup;
  // Sets the folder up beside the source (after it is written); the victim is a file of another
  // folder that nothing may touch.
  std::function<void(const TempDir&, const std::string& victim)> prepare;
  Refusal refusal;
  // The caller tells ReplaceSource of such a clash: in the row that sets this, no file stands at
  // the backup name, so the folder alone would not reveal it.
  bool backupNameTaken = false;
  char backupext = '~';
};

TEST(ReplaceSource, LeavesTheSourceAloneWhereItMayNotBeReplaced) {
  const std::string original = "program Old;\nbegin end.\n";
  const std::string formatted = "program New;\nbegin\nend.\n";
  // Makes a prepare step for the given name. The inner function keeps a copy of the pointer, which
  // stays good after the call because the names passed are string literals.
  const auto link = [](const char* name) {
    return [name](const TempDir& d, const std::string& victim) { std::filesystem::create_symlink(victim, d / name); };
  };
  const RefusalCase rows[] = {
      {"a link at the backup name", "MAIN.PAS", BackupWanted::KeepExisting, link("MAIN.~AS"),
       Refusal::BackupNotRegular},
      {"a link at the backup name, replacing backups", "MAIN.PAS", BackupWanted::ReplaceExisting, link("MAIN.~AS"),
       Refusal::BackupNotRegular},
      {"a dangling link at the backup name", "MAIN.PAS", BackupWanted::ReplaceExisting,
       [](const TempDir& d, const std::string&) { std::filesystem::create_symlink(d / "nowhere", d / "MAIN.~AS"); },
       Refusal::BackupNotRegular},
      {"a directory at the backup name", "MAIN.PAS", BackupWanted::ReplaceExisting,
       [](const TempDir& d, const std::string&) { std::filesystem::create_directory(d / "MAIN.~AS"); },
       Refusal::BackupNotRegular},
      {"a pipe at the backup name", "MAIN.PAS", BackupWanted::KeepExisting,
       [](const TempDir& d, const std::string&) { ::mkfifo((d / "MAIN.~AS").c_str(), 0644); },
       Refusal::BackupNotRegular},
      {"no extension", "MAIN", BackupWanted::KeepExisting, {}, Refusal::NoBackupName},
      {"a lone full stop", "MAIN.", BackupWanted::ReplaceExisting, {}, Refusal::NoBackupName},
      {"backupext equal to the first letter", "MAIN.PAS", BackupWanted::KeepExisting, {}, Refusal::NoBackupName,
       false, 'P'},
      {"the backup name taken by another source", "MAIN.PAS", BackupWanted::KeepExisting, {},
       Refusal::NoBackupName, true},
      {"read-only", "MAIN.PAS", BackupWanted::KeepExisting,
       [](const TempDir& d, const std::string&) { ::chmod((d / "MAIN.PAS").c_str(), 0444); }, Refusal::ReadOnly},
      {"read-only, no backup wanted", "MAIN.PAS", BackupWanted::None,
       [](const TempDir& d, const std::string&) { ::chmod((d / "MAIN.PAS").c_str(), 0444); }, Refusal::ReadOnly},
      {"rewritten in place meanwhile", "MAIN.PAS", BackupWanted::KeepExisting,
       [](const TempDir& d, const std::string&) { WriteFile(d / "MAIN.PAS", "program Saved;\nbegin end.\n"); },
       Refusal::Changed},
      {"saved by a rename meanwhile", "MAIN.PAS", BackupWanted::None,
       [](const TempDir& d, const std::string&) {
         // The very same bytes as the original, so comparing texts would find no change; the
         // source must be recognised as another file by its identity.
         WriteFile(d / "saved", "program Old;\nbegin end.\n");
         std::filesystem::rename(d / "saved", d / "MAIN.PAS");
       },
       Refusal::Changed},
      {"deleted meanwhile", "MAIN.PAS", BackupWanted::KeepExisting,
       [](const TempDir& d, const std::string&) { std::filesystem::remove(d / "MAIN.PAS"); }, Refusal::Changed},
  };
  for (const RefusalCase& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    TempDir elsewhere;
    ASSERT_TRUE(dir.ok() && elsewhere.ok());
    // Kept in a folder of its own, outside the listing compared below, so that its text and its
    // mode are what betray a link that was followed.
    const std::string victim = elsewhere / "precious.txt";
    WriteFile(victim, "precious\n", 0600);
    const std::string source = dir / row.sourceName;
    WriteFile(source, original);
    ReplaceRequest request;
    request.source = source;
    // The identity and the new text are both taken before prepare runs, so what prepare does
    // counts as happening while the source was being formatted.
    request.read = IdentifyFile(source);
    request.backup = row.backup;
    request.backupext = row.backupext;
    request.backupNameTaken = row.backupNameTaken;
    PreparedReplacement replacement = PrepareReplacement({formatted}, source, false);
    ASSERT_TRUE(replacement.ok());
    // The folder is changed first and listed after, once the replacement already exists. A name
    // that preparing had put into the folder would be in this list, and its later removal would
    // make the lists differ.
    const std::vector<std::string> before = [&] {
      // Rows that change nothing on disk give an empty function, and calling one would throw.
      if (row.prepare) row.prepare(dir, victim);
      return ListDir(dir.dir());
    }();
    // Read after the change, so the checks ask for the file as prepare left it. For the deleted
    // source this is empty: the file must not come back.
    const std::optional<std::string> sourceBefore = ReadFile(source);

    CopyRecorder r;
    bool reported = false;
    // The function passed last must not be called for a source that is refused; the refusal is
    // told through the outcome alone.
    const BackupOutcome outcome =
        ReplaceSource(request, std::move(replacement), r.abort, [&](const BackupOutcome&) { reported = true; });
    EXPECT_EQ(outcome.refused, row.refusal);
    EXPECT_EQ(outcome.message, RefusalMessage(source, row.refusal));
    EXPECT_FALSE(outcome.replaced);
    EXPECT_FALSE(outcome.backupMade);
    EXPECT_FALSE(reported);
    EXPECT_EQ(r.log.str(), "");  // no abort: the caller reports and goes on
    EXPECT_EQ(ReadFile(source), sourceBefore);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(FileMode(victim), 0600);
    EXPECT_EQ(ListDir(dir.dir()), before);  // nothing made, nothing removed, no temporary file
  }
  // The loop compares the message with RefusalMessage's own result, so a changed wording would
  // pass there; these lines fix the texts.
  EXPECT_EQ(RefusalMessage("a.pas", Refusal::ReadOnly), "a.pas: read-only, not replaced");
  EXPECT_EQ(RefusalMessage("a.pas", Refusal::NoBackupName), "a.pas -- no backup name of its own, not replaced");
  EXPECT_EQ(RefusalMessage("a.pas", Refusal::BackupNotRegular),
            "a.pas -- backup name is not a regular file, not replaced");
  EXPECT_EQ(RefusalMessage("a.pas", Refusal::Changed),
            "a.pas -- changed while it was being formatted, not replaced");
}

// Where no backup is wanted, a source without a backup name is replaced as any other; the new
// text keeps the source's owner and mode.
TEST(ReplaceSource, WithoutABackupTheNewTextKeepsTheOwnerAndMode) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string source = dir / "MAIN";
  WriteFile(source, "old\n", 0640);
  const bool root = ::geteuid() == 0;
  // Only the superuser may give a file to another user. Otherwise the source stays with the user
  // running the test, and its owner would say nothing about whether it was carried over.
  if (root) {
    ASSERT_EQ(::chown(source.c_str(), test::kNobody, test::kNogroup), 0);
  }
  ReplaceRequest request;
  request.source = source;
  request.read = IdentifyFile(source);
  request.backup = BackupWanted::None;
  CopyRecorder r;
  const BackupOutcome outcome = ReplaceSource(request, PrepareReplacement({"new\n"}, source, true), r.abort);
  EXPECT_TRUE(outcome.replaced);
  // With no backup wanted no path is worked out, unlike the case of an existing backup that is
  // kept.
  EXPECT_EQ(outcome.backupPath, "");
  EXPECT_EQ(ReadFile(source), "new\n");
  EXPECT_EQ(FileMode(source), 0640);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kNobody);
    EXPECT_EQ(st.st_gid, test::kNogroup);
  }
  EXPECT_EQ(ListDir(dir.dir()), std::vector<std::string>{"MAIN"});
}

// An existing backup is never removed or replaced unless asked for, also one the user may not
// read.
TEST(ReplaceSource, AnExistingBackupIsKeptEvenWhenUnreadable) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.GiveToNobody();
  const std::string source = dir / "MAIN.PAS";
  const std::string backup = dir / "MAIN.~AS";
  // Unprivileged and without a size limit. The files are made inside the child so that the
  // unprivileged user owns them, as a user's own files would be.
  const test::ChildResult child = test::RunInChild({true, -1}, [&] {
    WriteFile(source, "old\n");
    // Mode 0200 lets its owner write but not read. Looking for the backup by opening it for
    // reading, as FileExists does, would miss it, and the old text would be lost.
    WriteFile(backup, "oldest\n", 0200);
    CopyRecorder r;
    const BackupOutcome outcome = ApplyBackupRule(source, PrepareReplacement({"new\n"}, source, true), '~',
                                                  false, r.abort);
    return std::string(outcome.keptExisting ? "kept " : "") + (outcome.replaced ? "replaced " : "") + r.log.str();
  });
  if (child.skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
  ASSERT_TRUE(child.exited);
  // An empty log after the two words means that the unreadable backup caused no abort either.
  EXPECT_EQ(child.output, "kept replaced ");
  ::chmod(backup.c_str(), 0600);
  EXPECT_EQ(ReadFile(backup), "oldest\n");
  EXPECT_EQ(ReadFile(source), "new\n");
}

// A second run waits for the lock the first holds on the source while it replaces it; it then
// finds the source changed and leaves it alone.
TEST(ReplaceSource, ASecondRunWaitsForTheLockAndThenFindsTheSourceChanged) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string source = dir / "MAIN.PAS";
  WriteFile(source, "old\n");
  ReplaceRequest request;
  request.source = source;
  request.read = IdentifyFile(source);
  PreparedReplacement replacement = PrepareReplacement({"second\n"}, source, false);
  // A lock taken with flock belongs to the open file and not to the process, so this separate open
  // blocks the one ReplaceSource makes in the other thread just as another program would.
  const int holder = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // Atomic because it is read while the thread runs. The outcome is an ordinary object and may be
  // looked at only after the join.
  std::atomic<bool> finished{false};
  BackupOutcome outcome;
  std::thread second([&] {
    CopyRecorder r;
    outcome = ReplaceSource(request, std::move(replacement), r.abort);
    finished = true;
  });
  // Gives the thread time to reach the lock. On a slow machine the wait may be too short to catch
  // a missing lock, but it cannot make correct code fail, since the lock is held until the close
  // below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // EXPECT, so that the test goes on to release the lock and join the thread; leaving here would
  // end the program.
  EXPECT_FALSE(finished.load());  // still waiting for the lock
  // Meanwhile the holder replaces the source (its own replacement is shown by a save).
  WriteFile(dir / "first", "first\n");
  // The rename puts another file at the source's name, while the lock stays with the old file and
  // goes when the holder is closed. The waiting run must therefore look at the name again after it
  // gets the lock; having the lock does not prove that the file is still the source.
  std::filesystem::rename(dir / "first", source);
  ::close(holder);
  second.join();
  EXPECT_EQ(outcome.refused, Refusal::Changed);
  EXPECT_EQ(ReadFile(source), "first\n");
  EXPECT_EQ(ListDir(dir.dir()), std::vector<std::string>{"MAIN.PAS"});
}

TEST(BackupExists, OnlyForAFileOrTheSourceItself) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "A.PAS", "a\n");
  WriteFile(dir / "B.PAS", "b\n");
  WriteFile(dir / "B.~AS", "b\n");
  // A folder at the backup name is not a backup, although the name is taken; ReplaceSource refuses
  // such a source with BackupNotRegular.
  std::filesystem::create_directory(dir / "C.~AS");
  WriteFile(dir / "elsewhere", "e\n");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "D.~AS");
  EXPECT_FALSE(BackupExists(dir / "D.PAS", '~'));  // a link is never a backup
  EXPECT_FALSE(BackupExists(dir / "A.PAS", '~'));
  EXPECT_TRUE(BackupExists(dir / "B.PAS", '~'));
  EXPECT_FALSE(BackupExists(dir / "C.PAS", '~'));
  // Here the backup name is the source's own name: 'P' replaces the 'P' of ".PAS", and "NOEXT" has
  // no extension to change. The answer is true even though no file NOEXT exists, so it rests on
  // the names being equal and not on finding a file.
  EXPECT_TRUE(BackupExists(dir / "A.PAS", 'P'));
  EXPECT_TRUE(BackupExists(dir / "NOEXT", '~'));
}

}  // namespace
}  // namespace pastel
