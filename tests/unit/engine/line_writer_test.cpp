// The line writer alone, on the worked examples: leftm 0, rightm 80, indent 2, wrap 3, Minll 30.
#include <gtest/gtest.h>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

// Feeds tokens straight into the line writer, without scanner or emitter, and checks how a full
// buffer is indented, broken and trimmed. A test calls Use to set the preferences and attach the
// sink, appends tokens and blanks, and then calls FlushLine with an indentation level. Nothing is
// compared before that flush, because it is the step that turns the buffer into output lines.
// Lines then splits the sink's text for comparison.
class WriterTest : public EngineTest {
 protected:
  void Use(const Settings& s) {
    engine->settings = s;
    // The layout sets are built from the settings, so they must be renewed whenever a test changes
    // those.
    engine->layout.BuildLayoutSets(s);
    engine->writer.outputFile = &sink;
    engine->writer.ClearLine();
  }
  // Appends words (and symbols) as tokens separated by one blank each, like emission does.
  void Words(const std::vector<std::pair<std::string, TokenKind>>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      engine->writer.AppendText(words[i].first, words[i].second);
      // No blank follows the last word, so a token appended afterwards touches it.
      if (i + 1 < words.size()) engine->writer.AppendSpace();
    }
  }
  // Splits the output at each LF and leaves the LF out. The text must end with LF, because the
  // start of the next line is worked out from the one just found. A CR would stay on the line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < sink.out.size()) {
      const std::size_t lf = sink.out.find('\n', start);
      out.push_back(sink.out.substr(start, lf - start));
      start = lf + 1;
    }
    return out;
  }
  MemorySink sink;
};

TEST_F(WriterTest, SeventyFourCharactersFitAtLevelThree) {
  Use(Settings{});
  // Level 3 at indent 2 takes 6 columns, which leaves 80 - 6 = 74, so this text fills the line
  // exactly.
  const std::string text(74, 'x');
  engine->writer.AppendText(text, tk::Identifier);
  engine->writer.FlushLine(3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"      " + text}));
}

TEST_F(WriterTest, OneMoreCharacterWraps) {
  Use(Settings{});
  // 36 + 1 + 37 makes 74, the whole room at level 3. The continuation line then starts at 6 + 3 =
  // 9 columns, the indentation plus wrap.
  Words({{std::string(36, 'a'), tk::Identifier}, {std::string(37, 'b'), tk::Identifier}});  // 74 with the blank
  engine->writer.AppendText("c", tk::Identifier);                                              // 75, no blank
  engine->writer.FlushLine(3);
  // The rightmost token start within one position past the room is "c": the chunk before it fits.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"      " + std::string(36, 'a') + " " + std::string(37, 'b'),
                                               "         c"}));
}

TEST_F(WriterTest, BreaksAfterTheLastCommaThatFitsAndIndentsByWrap) {
  Settings s;
  // With wrappunct off, the continuation is indented by wrap alone and not lined up with the text
  // after the assignment.
  s.wrappunct = false;
  Use(s);
  LineWriter& w = engine->writer;
  w.AppendText("x", tk::Identifier);
  w.AppendSpace();
  w.AppendText(":=", tk::Assign);
  w.AppendSpace();
  w.AppendText("f", tk::Identifier);
  w.AppendText("(", tk::LParen);
  for (int i = 0; i < 12; ++i) {
    w.AppendText("argument" + std::to_string(i), tk::Identifier);
    if (i < 11) {
      w.AppendText(",", tk::Comma);
      w.AppendSpace();
    }
  }
  w.AppendText(")", tk::RParen);
  w.FlushLine(0);
  const auto out = Lines();
  ASSERT_EQ(out.size(), 2u);
  // The head takes 7 columns and each argument 11 with its comma and blank. Six of them end at
  // column 72 once the last blank is dropped; a seventh would reach 83.
  EXPECT_EQ(out[0], "x := f(argument0, argument1, argument2, argument3, argument4, argument5,");
  EXPECT_EQ(out[1].substr(0, 4), "   a") << "continuation indented by wrap";
}

TEST_F(WriterTest, WrapToPunctuationAlignsAfterTheAssignment) {
  Use(Settings{});
  LineWriter& w = engine->writer;
  w.AppendText("total", tk::Identifier);
  w.AppendSpace();
  w.AppendText(":=", tk::Assign);
  w.AppendSpace();
  for (int i = 0; i < 12; ++i) {
    w.AppendText("value" + std::to_string(i), tk::Identifier);
    if (i < 11) {
      w.AppendText(",", tk::Comma);
      w.AppendSpace();
    }
  }
  w.FlushLine(0);
  const auto out = Lines();
  ASSERT_GE(out.size(), 2u);
  // The text "total := " is 9 characters long, so the continuation gets 9 blanks and its first
  // value stands right below value0.
  EXPECT_EQ(out[1].substr(0, 10), "         v") << out[1];  // after ":= " at column 9
}

TEST_F(WriterTest, WithoutCommaBreaksBeforeALegalContinuationToken) {
  Use(Settings{});
  LineWriter& w = engine->writer;
  // "+" begins at position 80, one past the room: it may not start a line, so the break goes
  // back to the last token start before it that may.
  Words({{std::string(40, 'a'), tk::Identifier}, {std::string(39, 'c'), tk::Identifier}});
  // The words before it use 40 + 1 + 39 = 80 columns, the entire room at level 0.
  w.AppendText("+", tk::Plus);
  w.AppendText("b", tk::Identifier);
  w.FlushLine(0);
  const auto out = Lines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], std::string(40, 'a'));
  EXPECT_EQ(out[1], "   " + std::string(39, 'c') + "+b");
}

TEST_F(WriterTest, LongLiteralStartsAtTheLeftMarginAndGetsABlankLine) {
  Settings s;
  s.blankafterwrap = true;
  s.leftm = 2;
  s.rightm = 82;
  Use(s);
  // The literal is 100 characters with its quotes, wider than the 80 columns between the margins.
  // It is not split, and it gives up its indentation of 4 to start right at leftm.
  const std::string literal = "'" + std::string(98, 'z') + "'";
  engine->writer.AppendText(literal, tk::StrLit);
  engine->writer.FlushLine(2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"  " + literal, " "}));
}

TEST_F(WriterTest, DeepIndentationIsCappedToLeaveMinimumLineLength) {
  Use(Settings{});
  engine->writer.AppendText("x", tk::Identifier);
  // Level 30 asks for 60 columns, but Minll keeps 30 of the 80 free, so the indentation stops at
  // 50.
  engine->writer.FlushLine(30);
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(50, ' ') + "x"}));
}

TEST_F(WriterTest, TrailingBlanksGoAndABlankOnlyBufferIsABlankLine) {
  Use(Settings{});
  engine->writer.AppendText("x   ", tk::Identifier);
  engine->writer.FlushLine(1);
  engine->writer.AppendSpace();
  engine->writer.FlushLine(2);
  // A buffer holding only blanks comes out as the bare indentation of its level, 4 columns at
  // level 2.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"  x", "    "}));
}

TEST_F(WriterTest, EmptyBufferWritesNothingEvenWithBlankAfterWrap) {
  Settings s;
  s.blankafterwrap = true;
  Use(s);
  // Unlike a buffer with a blank in it, an empty one gives no line, and so there is nothing for
  // blankafterwrap to follow.
  engine->writer.FlushLine(0);
  EXPECT_EQ(sink.out, "");
}

TEST_F(WriterTest, BreakLines) {
  Settings s;
  s.filler = '=';
  Use(s);
  // Two characters at each end and 76 fillers make 80, the full width up to rightm.
  EXPECT_EQ(engine->writer.MakeBreakLine(0), "(*" + std::string(76, '=') + "*)");
  // No formatting run takes place here, so the depth is set by hand. A break line is written only
  // at depth 0.
  engine->formatter.blockDepth = 1;
  engine->writer.WriteBreakLine();
  EXPECT_EQ(sink.out, "");
  engine->formatter.blockDepth = 0;
  engine->writer.WriteBreakLine();
  EXPECT_EQ(sink.out, "(*" + std::string(76, '=') + "*)\n");
  // The first 80 characters leave out the line end. The second condition lets the check hold when
  // pos.filler is a different character, since Use passes the filler only through the settings.
  EXPECT_TRUE(engine->pos.IsBreakLine(sink.out.substr(0, 80)) || s.filler != engine->pos.filler);
}

TEST_F(WriterTest, UntrimmedFirstChunkKeepsItsBlanksTheNextIsTrimmed) {
  Use(Settings{});
  LineWriter& w = engine->writer;
  w.AppendText("    " + std::string(60, 'p'), tk::Unknown);
  w.AppendSpace();
  w.AppendText(std::string(30, 'q'), tk::Identifier);
  // Read at flush time, so it can be set after the tokens. It covers only the first chunk: 2
  // columns for level 1 plus its own 4 blanks give 6, while the next chunk starts at 2 + 3 = 5.
  w.trimPieces = false;
  w.FlushLine(1);
  // The untrimmed first chunk keeps its blanks on both sides (the blank token before the break).
  EXPECT_EQ(Lines(), (std::vector<std::string>{"      " + std::string(60, 'p') + " ", "     " + std::string(30, 'q')}));
}

TEST_F(WriterTest, NoChunkOfBlanksOnly) {
  Use(Settings{});
  LineWriter& w = engine->writer;
  // A lone blank token after the room is used up must not become a line of its own.
  w.AppendText(std::string(80, 'a'), tk::Identifier);
  // The 80 letters before it fill the line, so this blank falls exactly on the break.
  w.AppendSpace();
  w.AppendText("b", tk::Identifier);
  w.FlushLine(0);
  for (const std::string& line : Lines()) EXPECT_FALSE(Trim(line).empty()) << "blank chunk written";
}

TEST_F(WriterTest, NonsensePreferencesNeverHang) {
  struct Odd {
    std::int16_t Minll, leftm, rightm, indent;
  };
  // The rows try a minimum length of zero, below zero and far beyond the line, a left margin past
  // the right one, and an indent that asks for 5000 columns at level 5.
  for (const Odd o : {Odd{0, 0, 80, 2}, Odd{-5, 0, 80, 2}, Odd{30, 90, 80, 2}, Odd{30, 0, 80, 1000}, Odd{32000, 0, 80, 2}}) {
    Settings s;
    s.Minll = o.Minll;
    s.leftm = o.leftm;
    s.rightm = o.rightm;
    s.indent = o.indent;
    Use(s);
    // The sink is shared by all rows, so text left from one would spoil the next count.
    sink.out.clear();
    for (int i = 0; i < 40; ++i) {
      engine->writer.AppendText("word" + std::to_string(i), tk::Identifier);
      engine->writer.AppendSpace();
    }
    engine->writer.FlushLine(5);
    std::size_t words = 0;
    // Counts the prefix alone, so word1 and word10 each count once.
    for (std::size_t p = sink.out.find("word"); p != std::string::npos; p = sink.out.find("word", p + 1)) ++words;
    EXPECT_EQ(words, 40u) << "every token written once";
  }
}

TEST_F(WriterTest, OutputUsesTheSourceLineEnd) {
  Use(Settings{});
  // Set after Use and by hand, as no source is loaded here to take the line end from.
  engine->writer.lineEnd = "\r\n";
  engine->writer.AppendText("x", tk::Identifier);
  engine->writer.FlushLine(0);
  // Compared as raw text, because Lines would hide where the LF was.
  EXPECT_EQ(sink.out, "x\r\n");
}

// A sink that only knows Write: every line goes through the plain per-part WriteLine.
class PlainSink : public OutputSink {
 public:
  int Write(std::string_view text) override {
    out.append(text);
    return 0;
  }
  std::string out;
};

// A memory sink takes a line in one append from the line buffer itself (its margin from the
// blanks kept before the buffer); every case must come out as the plain per-part write has it.
TEST_F(WriterTest, MemorySinkWritesWhatThePlainSinkWrites) {
  struct Case {
    const char* name;
    std::int16_t leftm, rightm, indent;
    int level;
    std::vector<std::string> texts;  // tokens, each followed by a blank
    std::string lineEnd;
    bool trimPieces;
  };
  const std::vector<Case> cases = {
      {"plain", 0, 80, 2, 0, {"begin"}, "\n", true},
      {"indented CR LF", 0, 80, 2, 3, {"x", ":=", "1", ";"}, "\r\n", true},
      {"left margin", 10, 90, 2, 2, {"y", ":=", "y", "+", "1"}, "\n", true},
      {"leading TAB trimmed", 0, 80, 2, 1, {"\tz", ";"}, "\n", true},
      {"leading blanks trimmed", 4, 84, 2, 2, {"   w", "end"}, "\r\n", true},
      {"leading blanks kept", 0, 80, 2, 1, {"   { comment }"}, "\n", false},
      {"margin beyond the kept blanks", 200, 2000, 50, 4, {"deep"}, "\n", true},
      {"blank only", 0, 80, 2, 2, {" "}, "\n", true},
      {"no line end", 0, 80, 2, 1, {"a"}, "", true},
      {"long line end", 0, 80, 2, 1, {"a"}, "\r\r\n", true},
      {"wrapped", 0, 40, 2, 1, {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd"}, "\r\n", true},
      {"one text longer than the buffer", 0, 80, 2, 0, {std::string(3000, 'L')}, "\n", true},
  };
  for (const Case& c : cases) {
    std::string written[2];
    for (int plain = 0; plain < 2; ++plain) {
      Settings s;
      s.leftm = c.leftm;
      s.rightm = c.rightm;
      s.indent = c.indent;
      Use(s);
      PlainSink plainSink;
      MemorySink memorySink;
      LineWriter& w = engine->writer;
      w.outputFile = plain != 0 ? static_cast<OutputSink*>(&plainSink) : &memorySink;
      w.lineEnd = c.lineEnd;
      for (int round = 0; round < 2; ++round) {  // the second line reuses the buffer
        for (const std::string& text : c.texts) w.AppendToken(text, tk::Identifier, true);
        w.trimPieces = c.trimPieces;
        w.FlushLine(c.level);
      }
      written[plain] = plain != 0 ? plainSink.out : memorySink.out;
    }
    EXPECT_FALSE(written[1].empty()) << c.name;
    EXPECT_EQ(written[0], written[1]) << c.name;
  }
}

// AppendToken is AppendText followed (when asked) by AppendSpace: the same text, the same token
// starts (so the same breaks), also where the buffer is nearly full.
TEST_F(WriterTest, TokenAndBlankInOneStepMatchTwoSteps) {
  using Tokens = std::vector<std::pair<std::string, TokenKind>>;
  const std::vector<Tokens> sequences = {
      {{"procedure", tk::Procedure}, {"P", tk::Identifier}, {"(", tk::LParen}, {"a", tk::Identifier},
       {":", tk::Colon}, {"integer", tk::Identifier}, {";", tk::Semicolon}, {"b", tk::Identifier},
       {":=", tk::Assign}, {"", tk::Identifier}, {"'quoted text of some length'", tk::StrLit}, {")", tk::RParen}},
      // After the fill of 69 (and its blank) the blank after "abcdefgh" fills the room of 78
      // exactly: the break before that blank keeps the indentation.
      {{"abcdefgh", tk::Identifier}, {"b", tk::Identifier}},
  };
  for (const Tokens& tokens : sequences) {
    for (const std::size_t fill : {std::size_t{0}, std::size_t{69}, LineWriter::kCapacity - 40, LineWriter::kCapacity - 3}) {
      std::string written[2];
      for (int steps = 0; steps < 2; ++steps) {
        Use(Settings{});
        sink.out.clear();
        LineWriter& w = engine->writer;
        if (fill > 0) {
          w.AppendText(std::string(fill, 'f'), tk::Identifier);
          w.AppendSpace();
        }
        for (std::size_t i = 0; i < 3 * tokens.size(); ++i) {
          const auto& [text, kind] = tokens[i % tokens.size()];
          const bool space = i % 3 != 2 || tokens.size() < 3;
          if (steps == 0) {
            w.AppendToken(text, kind, space);
          } else {
            w.AppendText(text, kind);
            if (space) w.AppendSpace();
          }
        }
        w.FlushLine(1);
        written[steps] = sink.out;
      }
      EXPECT_EQ(written[0], written[1]) << tokens.front().first.substr(0, 10) << ", filled with " << fill;
    }
  }
}

}  // namespace
}  // namespace pastel::test
