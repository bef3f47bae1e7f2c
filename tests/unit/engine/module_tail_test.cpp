// Text after the module's final end: copied byte for byte, with each line's own line end, and
// the output formats to itself (nothing is added after the copied text, so it cannot grow).
#include <cstdint>
#include <string>

#include "unit/engine/engine_fixture.h"

namespace pastel::test {
namespace {

struct TailCase {
  const char* name;
  std::string source;
  std::string expected;
  std::int16_t leftm = 0;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

const TailCase kTailCases[] = {
    {"lf_tail_gets_a_last_line_end", "begin end.\nnotes 100%", "begin\nend.\nnotes 100%\n"},
    {"crlf_tail_gets_a_crlf_last_line_end", "begin\r\nend.\r\n'open\r\nx % y", "begin\r\nend.\r\n'open\r\nx % y\r\n"},
    {"each_tail_line_keeps_its_own_line_end", "begin\r\nend.\r\na\nb\r\nc\n",
     "begin\r\nend.\r\na\nb\r\nc\n"},
    {"blanks_and_tabs_kept_as_they_stand", "begin end.  \t junk  \n\n   \n\tmore  \n",
     "begin\nend.  \t junk  \n\n   \n\tmore  \n"},
    {"character_right_after_the_dot", "begin end.%\n", "begin\nend.%\n"},
    {"comment_then_text_on_the_dot_line", "begin end. { c } ! \n", "begin\nend. { c } ! \n"},
    {"text_on_a_later_line_after_comments", "begin end.\n{ c }\n\n(* d *) ?\n",
     "begin\nend.\n{ c }\n\n(* d *) ?\n"},
    {"text_after_a_ctrl_z_follows_the_tail", "begin\r\nend.\r\n# note\r\n\x1A junk %\r\n",
     "begin\r\nend.\r\n# note\r\n\x1A junk %\r\n"},
    {"ctrl_z_that_ends_the_file_dropped", "begin\r\nend.\r\n# note\x1A", "begin\r\nend.\r\n# note\r\n"},
    {"old_cr_line_ends_kept_in_the_tail", "begin end.\nnote a\rnote b\r\r\nc\r", "begin\nend.\nnote a\rnote b\r\r\nc\r\n"},
    {"break_shaped_tail_line_kept", "begin end.\n(*-------*)\nx\n", "begin\nend.\n(*-------*)\nx\n"},
    {"tail_lines_without_the_left_margin", "begin end. a\n  b\n", "    begin\n    end. a\n  b\n", 4},
};

class ModuleTailTable : public EngineTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ModuleTailTable, CopiedAsItStandsAndStable) {
  const TailCase& c = GetParam();
  Settings s;
  s.breakline = false;
  s.leftm = c.leftm;
  const std::string out = Format(c.source, s);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(Format(out, s), out) << "second run";
}

// An end line too wide for the margins is wrapped as ever, but the blank line that would follow
// the wrap is left out: the tail joins the last piece, and nothing is written after the tail.
TEST_F(EngineTest, WrappedEndLineGetsNoBlankLineBeforeItsTail) {
  Settings s;
  s.breakline = false;
  s.blankafterwrap = true;
  const std::string head = "begin end {" + std::string(70, 'x') + "} { more } .";
  const std::string alone = Format(head + "\n", s);
  const std::string blankLine = " \n";
  ASSERT_GT(alone.size(), blankLine.size());
  ASSERT_EQ(alone.substr(alone.size() - blankLine.size()), blankLine) << "the end line must wrap";
  const std::string withoutBlank = alone.substr(0, alone.size() - blankLine.size() - 1);
  EXPECT_EQ(Format(head + " tail\ny\n", s), withoutBlank + " tail\ny\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleTailTable, ::testing::ValuesIn(kTailCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pastel::test
