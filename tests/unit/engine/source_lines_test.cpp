// Loading lines (DOS and Unix text files), normalising, break lines and the scan position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// Splits raw bytes into SourceLines and then moves a ScanPosition over them. The loading tests
// compare the lines as read, their normalised form, the line end that followed them, and facts
// about the whole text such as its longest line or what came after a Ctrl-Z. Where several threads
// do the work, the result of one thread on the same bytes is the reference. The scan tests first
// load text into the fixture's lines and point pos.source at them, since NextLine and
// RestorePosition read from there.
struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  // Counted in bytes without the line end. An empty line counts 0 although it reads as one blank,
  // and a CR kept in its line counts, so "a\r" is 2.
  std::int32_t maxLength;
  bool crlf;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }


class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, Lines) {
  const LoadCase& c = GetParam();
  SourceLines s;
  LoadSourceText(c.bytes, s);
  EXPECT_EQ(s.Lines(), c.lines);
  EXPECT_EQ(s.maxLength, c.maxLength);
  EXPECT_EQ(s.crlf, c.crlf);
  // The expectation is derived from the bytes themselves, so the rows need no column for it.
  EXPECT_EQ(s.byteOrderMark, std::string_view(c.bytes).starts_with(kByteOrderMark));
}

const LoadCase kLoadCases[] = {
    {"empty_file", "", {}, 0, false},
    {"one_empty_line", "\n", {" "}, 0, false},
    {"lf", "ab\ncde\n", {"ab", "cde"}, 3, false},
    {"crlf", "ab\r\ncde\r\n", {"ab", "cde"}, 3, true},
    {"no_final_line_end", "ab\r\ncd", {"ab", "cd"}, 2, true},
    {"ctrl_z_ends_text", "ab\r\n\x1A junk\r\n", {"ab"}, 2, true},
    {"byte_order_mark_before_the_first_line", "\xEF\xBB\xBF" "ab\ncd\n", {"ab", "cd"}, 2, false},
    {"byte_order_mark_alone", "\xEF\xBB\xBF", {}, 0, false},
    {"byte_order_mark_only_at_the_start", "ab\n\xEF\xBB\xBF" "cd\n", {"ab", "\xEF\xBB\xBF" "cd"}, 5, false},
    {"lone_cr_ends_its_line", "a\rb\n", {"a", "b"}, 1, false},
    {"lone_cr_in_a_crlf_file", "x := 1;\rx := 2;\r\ny;\r\n", {"x := 1;", "x := 2;", "y;"}, 7, true},
    {"each_cr_of_a_run_before_text_ends_a_line", "a\r\rb\n", {"a", " ", "b"}, 1, false},
    {"cr_run_before_lf_stays_in_its_line", "a\r\r\nb", {"a\r", "b"}, 2, true},
    {"cr_at_the_end_stays_in_its_line", "a\rb\r", {"a", "b\r"}, 2, false},
    {"tabs_and_nul_kept", std::string("\ta\0b\n", 5), {std::string("\ta\0b", 4)}, 4, false},
};
INSTANTIATE_TEST_SUITE_P(Table, LoadTable, ::testing::ValuesIn(kLoadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A line of a million bytes must be neither cut nor split, and the shorter line after it, which
// has no line end, must not change the maximum.
TEST(LoadSource, LongLinesAreKeptWhole) {
  SourceLines s;
  const std::string line(1'000'000, 'x');
  LoadSourceText(line + "\n" + std::string(300, 'y'), s);
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s[0], line);
  EXPECT_EQ(s[1].size(), 300u);
  EXPECT_EQ(s.maxLength, 1'000'000);
}

TEST(LoadSource, MissingFileGivesItsErrorCode) {
  SourceLines s;
  // Success returns 0, failure the system's error number, and the lines stay empty.
  EXPECT_EQ(LoadSource("/nonexistent/x.pas", s), ENOENT);
  EXPECT_EQ(s.count(), 0);
}

TEST(LoadSourceText, NormalisedLinesLoseTrailingWhitespaceAndGainOneBlankWhileTheLinesAsReadStay) {
  // Normalising strips whitespace at the end, whatever its mix, and then adds one blank: "abc
  // \t" becomes "abc ". A NUL is not whitespace here and stays, and a leading TAB is left alone.
  const struct {
    const char* name;
    std::string line;
    std::string normalised;
  } rows[] = {
      {"blanks_and_tab", "abc   \t", "abc "},      {"only_blanks", "   ", " "},
      {"nul_kept", std::string("a\0b", 3), std::string("a\0b ", 4)}, {"empty", "", " "},
      {"control_whitespace", "x\f\v", "x "},     {"leading_tab_kept", "\tb\t", "\tb "},
      {"tab_then_blank", "c\t ", "c "},          {"blank_then_tab", "d \t", "d "},
  };
  std::string text;
  for (const auto& row : rows) text += row.line + "\n";
  SourceLines s;
  LoadSourceText(text, s);
  // The rows are joined into one text, so line i must be row i. The count is asserted first
  // because the loop uses it to index the rows.
  ASSERT_EQ(s.count(), static_cast<std::int32_t>(std::size(rows)));
  for (std::int32_t i = 0; i < s.count(); ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.Normalised(i), row.normalised) << row.name;
    // Normalising leaves the line as read untouched, except that an empty line reads as one blank.
    EXPECT_EQ(s[i], row.line.empty() ? " " : row.line) << row.name;
  }
}

TEST(LoadSourceText, EveryLineFeedEndsALineWhereverItStands) {
  // Line feeds at every place within and across blocks of sixteen bytes, in texts long enough
  // that the line feeds are counted in several rounds, on one thread and on several.
  for (const std::size_t size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{4079},
                                 std::size_t{4080}, std::size_t{4081}, std::size_t{70001}}) {
    for (const std::size_t every : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{16}, std::size_t{33},
                                    std::size_t{5000}}) {
      std::string text(size, 'x');
      std::int32_t feeds = 0;
      // The first line feed is at index every - 1. With every = 1 the text is nothing but line
      // feeds; with every larger than size there are none.
      for (std::size_t i = every - 1; i < size; i += every, ++feeds) text[i] = '\n';
      // Text after the last line feed is one more line. For 15 bytes and a line feed every 7, the
      // feeds are at 6 and 13, so the last byte makes a third line.
      const std::int32_t lines = feeds + (text.back() == '\n' ? 0 : 1);
      for (const int threads : {1, 3}) {
        SourceLines source;
        LoadSourceText(text, source, threads);
        ASSERT_EQ(source.count(), lines) << size << " bytes, a line feed every " << every << ", " << threads << " threads";
        for (std::int32_t l = 0; l < source.count(); ++l) {
          ASSERT_EQ(source.AsRead(l).find('\n'), std::string_view::npos) << size << " bytes, line " << l;
        }
      }
    }
  }
}

TEST(LoadSourceText, SplitOnSeveralThreadsGivesTheLinesOfOne) {
  // Line ends, empty lines, trailing whitespace kept aside (a TAB first) and a last line without
  // a line end fall on every side of the stretches' edges as the thread count changes.
  std::string crlf;
  std::string lf;
  for (int i = 0; i < 40; ++i) {
    const std::string line = std::string(static_cast<std::size_t>(i % 7), 'x') + (i % 5 == 0 ? "\t " : i % 3 == 0 ? "  " : "");
    lf += line + "\n";
    crlf += line + "\r\n";
    // Only the LF text gets these extra empty lines, five of them, so it has 45 lines where the CR
    // LF text has 40.
    if (i % 9 == 0) lf += "\n";
  }
  // Old line ends (a CR followed by text, runs of them too) among CR LF and CR CR LF ones.
  std::string loneCr;
  for (int i = 0; i < 40; ++i) {
    // Four steps make five lines: an empty one, y, another empty one, yy, and yyy with one CR
    // kept. An edge between threads can thus fall inside a run of CRs whose meaning depends on the
    // byte after it.
    loneCr += std::string(static_cast<std::size_t>(i % 4), 'y') + (i % 4 == 0 ? "\r" : i % 4 == 1 ? "\r\r" : i % 4 == 2 ? "\r\n" : "\r\r\n");
  }
  // The shortest texts have fewer bytes than there are threads, so some threads may have nothing
  // to split.
  for (const std::string& text : {lf, crlf, lf + "last", std::string("\n\n\n"), std::string("a"), loneCr, loneCr + "\r",
                                 std::string(kByteOrderMark) + "a", std::string(kByteOrderMark) + lf}) {
    SourceLines one;
    LoadSourceText(text, one, 1);
    for (int threads = 2; threads <= 9; ++threads) {
      SourceLines many;
      LoadSourceText(text, many, threads);
      // An assertion, since the loop below indexes both results by the count of the first.
      ASSERT_EQ(many.count(), one.count()) << threads << " threads";
      EXPECT_EQ(many.maxLength, one.maxLength);
      EXPECT_EQ(many.crlf, one.crlf);
      for (std::int32_t i = 0; i < one.count(); ++i) {
        EXPECT_EQ(many[i], one[i]) << "line " << i << ", " << threads << " threads";
        EXPECT_EQ(many.Normalised(i), one.Normalised(i)) << "line " << i << ", " << threads << " threads";
        EXPECT_EQ(many.LineEndAfter(i), one.LineEndAfter(i)) << "line " << i << ", " << threads << " threads";
      }
    }
  }
}

// A file of a megabyte and more is read, counted and split by several threads in turn; what it
// gives must be what one thread gives for the same bytes, a Ctrl-Z in the middle included.
TEST(LoadSource, ALargeFileReadOnSeveralThreadsGivesTheLinesOfOne) {
  std::string body;
  // Three times 2^19 is 1,572,864 bytes, enough for the file to be read on several threads.
  for (int i = 0; body.size() < (std::size_t{3} << 19); ++i) {
    body += std::string(static_cast<std::size_t>(i % 11), 'x') + (i % 5 == 0 ? "\t " : "") + (i % 3 == 0 ? "\r\n" : "\n");
  }
  char pattern[] = "/tmp/pastel-load-XXXXXX";
  // mkstemp creates the file and writes its unique name over the X characters, so the pattern must
  // be a writable array. The descriptor is not needed, as the file is reopened by name for each
  // text.
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string path = pattern;
  // The lines stop halfway, and the second half must arrive in afterEnd even though the whole file
  // was read in stretches.
  const std::string ctrlZ = body.substr(0, body.size() / 2) + "\x1A" + body.substr(body.size() / 2);
  std::string loneCrs = body;
  for (std::size_t at = 1000; at < loneCrs.size(); at += 7919) {
    // Only an x is replaced, so the line ends already there remain. The new CR may end a line,
    // join a line feed, or stay in its line before a CR LF, depending on what follows it.
    if (loneCrs[at] == 'x') loneCrs[at] = '\r';
  }
  for (const std::string& text : {body, body + "last", ctrlZ, loneCrs}) {
    {
      // Binary mode writes the bytes unchanged, and the inner block closes the stream so that
      // everything is on disk before LoadSource reads it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << text;
    }
    SourceLines read;
    ASSERT_EQ(LoadSource(path, read), 0);
    SourceLines one;
    LoadSourceText(text, one, 1);
    ASSERT_EQ(read.count(), one.count());
    EXPECT_EQ(read.maxLength, one.maxLength);
    EXPECT_EQ(read.crlf, one.crlf);
    EXPECT_EQ(read.afterEnd, one.afterEnd);
    std::int32_t differs = -1;
    // The loop stops at the first difference, so one early slip gives a single message and not one
    // for each line after it.
    for (std::int32_t i = 0; i < one.count() && differs < 0; ++i) {
      if (read.AsRead(i) != one.AsRead(i) || read.Normalised(i) != one.Normalised(i) ||
          read.LineEndAfter(i) != one.LineEndAfter(i)) {
        differs = i;
      }
    }
    EXPECT_EQ(differs, -1) << "the first line that differs";
  }
  std::remove(path.c_str());
}

// The lines stop at a Ctrl-Z; what follows it is kept aside as it stands, unless it is nothing but
// further Ctrl-Zs (the end mark of a DOS file).
TEST(LoadSourceText, TextAfterACtrlZInMidFileIsKeptApart) {
  // The text kept aside begins with the Ctrl-Z itself. A line end after the Ctrl-Z still counts as
  // nothing, but one more character, as in "\x1A\r\n.", keeps the whole tail.
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
    std::string afterEnd;
  } cases[] = {
      {"ab\r\n\x1A junk\r\nmore", {"ab"}, "\x1A junk\r\nmore"},
      {"ab\x1A\x1A" "cd", {"ab"}, "\x1A\x1A" "cd"},
      {"ab\r\n\x1A", {"ab"}, ""},
      {"ab\r\n\x1A\x1A", {"ab"}, ""},
      {"ab\r\n\x1A\r\n", {"ab"}, ""},
      {"ab\r\n\x1A\r\n.", {"ab"}, "\x1A\r\n."},
      {"ab\r\n", {"ab"}, ""},
  };
  for (const auto& c : cases) {
    SourceLines s;
    LoadSourceText(c.bytes, s);
    EXPECT_EQ(s.Lines(), c.lines) << c.bytes;
    EXPECT_EQ(s.afterEnd, c.afterEnd) << c.bytes;
  }
}

// Each line keeps the line end it had, so that text copied as it stands keeps its bytes.
TEST(LoadSourceText, LinesTellTheLineEndThatFollowedThem) {
  SourceLines s;
  LoadSourceText("a\rb\r\nc\nd\r\r\ne", s);
  ASSERT_EQ(s.count(), 5);
  std::string again;
  // The lines are a, b, c, "d\r" and e, followed by CR, CR LF, LF, CR LF and nothing. Joining them
  // in turn must rebuild the source exactly.
  for (std::int32_t i = 0; i < s.count(); ++i) again += std::string(s.AsRead(i)) + std::string(s.LineEndAfter(i));
  EXPECT_EQ(again, "a\rb\r\nc\nd\r\r\ne");
}

// The CR of a CR LF must not hide the blanks before it from trimming, and a last line without a
// line end gets its blank like the others.
TEST(LoadSourceText, NormalisedLinesFollowCrLfLinesAndALastLineWithoutEnd) {
  SourceLines s;
  LoadSourceText("a  \r\n\r\nlast", s);
  ASSERT_EQ(s.count(), 3);
  EXPECT_EQ(s.Normalised(0), "a ");
  EXPECT_EQ(s.Normalised(1), " ");
  EXPECT_EQ(s.Normalised(2), "last ");
}

TEST_F(EngineTest, BreakLines) {
  // A break line is (* and *) with at least one filler character and nothing else between them;
  // blanks may stand around it. So (**) fails for having no filler, and (*===*) for having another
  // character.
  engine->pos.filler = '-';
  for (const char* yes : {"(*---*)", "   (*-*)", "(*-----*)   "}) EXPECT_TRUE(engine->pos.IsBreakLine(yes)) << yes;
  for (const char* no : {"(*===*)", "(*--x--*)", "(**)", "(*-*) x"}) EXPECT_FALSE(engine->pos.IsBreakLine(no)) << no;
}

TEST_F(EngineTest, NextLineSkipsBreakLinesAndReachesTheEnd) {
  LoadSourceText("a\n(*---*)\n  (*-*)  \nb\n(*--*)\n(*-*)", lines);
  ScanPosition& p = engine->pos;
  p.source = &lines;
  p.lineIndex = -1;
  p.NextLine();
  EXPECT_EQ(p.currentLine, "a ");
  p.NextLine();
  EXPECT_EQ(p.lineIndex, 3);
  EXPECT_EQ(p.currentLine, "b ");
  p.NextLine();
  EXPECT_TRUE(p.atEnd) << "the last lines are all break lines";
}

TEST_F(EngineTest, RestorePositionResumesAfterTheEnd) {
  LoadSourceText("first\nsecond", lines);
  ScanPosition& p = engine->pos;
  p.source = &lines;
  p.RestorePosition(5, 1, 0);
  EXPECT_TRUE(p.atEnd);
  p.RestorePosition(1, 3, 2);
  EXPECT_FALSE(p.atEnd);
  EXPECT_EQ(p.currentLine, "second ");
  EXPECT_EQ(p.column, 3);
  EXPECT_EQ(p.parenDepth, 2);
}

TEST_F(EngineTest, ManyLinesAreCountedIn32Bits) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "x;\n";
  text += "y }";
  const FormatResult r = FormatText(*engine, text, Settings{});
  EXPECT_EQ(r.report, "Abort at line 40001. Unknown_Token -- before character position 4");
}

}  // namespace
}  // namespace pastel::test

namespace pastel::test {
namespace {

TEST(LoadSource, LargeBinaryFileLosesNoByte) {
  // 100 MB of arbitrary bytes (NUL and high bytes included; no CR and no Ctrl-Z, which have
  // meanings of their own) come back line by line, every byte in place.
  std::string bytes(100u << 20, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits by definition, and the start value is fixed, so each
    // run tests the same bytes. The top byte is used because the low bits of such a generator
    // repeat after short periods.
    state = state * 1103515245u + 12345u;
    char b = static_cast<char>(state >> 24);
    if (b == '\r' || b == 26) b = 'x';
    c = b;
  }
  // The process number keeps test runs at the same time from writing to one file.
  const std::string path = "/tmp/pastel-large-" + std::to_string(::getpid()) + ".bin";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  SourceLines s;
  ASSERT_EQ(LoadSource(path, s), 0);
  std::remove(path.c_str());
  std::string joined;
  joined.reserve(bytes.size());
  for (std::size_t i = 0; i < s.spans.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    // The spans give offsets and lengths into the loaded text. Reading them directly avoids the
    // blank that an empty line shows when read by index, which would add bytes here.
    joined.append(s.text.data() + s.spans[i].begin, s.spans[i].length);
  }
  // The spans alone do not tell "a\nb" from "a\nb\n", as both have two lines. The loop adds line
  // feeds only between lines, so a final one is added here.
  if (!bytes.empty() && bytes.back() == '\n') joined.push_back('\n');
  // Compared as a plain truth value, so that a failure does not print two strings of 100 MB.
  EXPECT_TRUE(joined == bytes) << "a byte was lost or changed";
}

}  // namespace
}  // namespace pastel::test
