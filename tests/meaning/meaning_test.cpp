// The meaning check on pairs of texts: each row is a source, a reformatted copy and whether they
// are the same program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "runctl/meaning/meaning.h"

namespace {

using namespace std::string_literals;

struct Row {
  const char* name;
  std::string original;
  std::string formatted;
  bool same;
  char filler = '-';
};

const Row kRows[] = {
    // Blanks and line ends.
    {"layout change", "begin x:=1; y:=2 end.", "begin\n  x := 1;\n  y := 2\nend.\n", true},
    {"tabs, VT and FF are blanks", "x\t:=\v1;\f", "x := 1;", true},
    {"CRLF against LF", "a := 1;\r\nb := 2;\r\n", "a := 1;\nb := 2;\n", true},
    {"blank lines left out", "a;\n\n\n   \nb;", "a;\nb;", true},
    {"both empty", "", "\n\n", true},
    {"everything dropped", "x", "", false},
    {"Ctrl-Z ends the text", "x := 1;\r\n\x1A" "garbage", "x := 1;\n", true},
    {"text before Ctrl-Z still counts", "x := 1;\x1A", "x := 2;", false},
    {"range spacing", "a[1..10]", "a[1 .. 10]", true},
    {"runs of dots pair from the left after a blank", "..... ...", ".. .. . .. .", true},
    {"a split pair in a run of dots", "....", ". .. .", false},

    // Case of code and literals.
    {"case of words", "BEGIN WriteLn(X) END.", "begin writeln(x) end.", true},
    {"case inside a string", "s := 'Abc';", "s := 'abc';", false},
    {"blanks inside a string", "s := 'a b';", "s := 'a  b';", false},
    {"doubled quote kept", "s := 'It''s';", "s :=\n  'It''s';", true},
    {"doubled quote split", "s := 'It''s';", "s := 'It' 's';", false},
    {"NUL in a string is part of it", "s := 'a\0b';"s, "s := 'a b';", false},
    {"caret constant either case", "c := ^M;", "c := ^m;", true},
    {"caret read as pointer and name", "c := ^M;", "c := ^ M;", true},
    {"caret element hides a brace", "s := 'a'^{X};", "s := 'a'^{x};", true},
    {"caret chain read as pointers before a comment", "type P = ^^^{c};", "type P = ^^^\n{c};", true},
    {"caret element after a quote keeps a brace", "s := 'a'^^^{X};", "s := 'a'^^^{x};", true},
    {"caret chain read as elements before a quote", "x := ^^^'e^^^ts;", "x := ^^^'e^^^t s;", true},
    {"caret chains read both ways in one text", "type P = ^^^{c};\nx := ^^^'e^^^ts;",
     "type P = ^^^\n{c};\nx := ^^^'e^^^t s;", true},
    {"caret chain changed under both readings", "type P = ^^^{c d};", "type P = ^^^{cd};", false},
    {"hash elements", "s := 'a'#9'b'#$0D;", "s := 'a'#9'b'#$0d;", true},

    // Tokens.
    {"dropped token", "a := b + c;", "a := b c;", false},
    {"added token", "x := 1;", "x := 1;;", false},
    {"fused words", "a b", "ab", false},
    {"fused directive and number", "external 'LIB' index 5;", "external 'LIB' index5;", false},
    {"split identifier", "Counter := 0;", "Coun ter := 0;", false},
    {"split number", "x := 123;", "x := 1 23;", false},
    {"split hex number", "x := $FF;", "x := $F F;", false},
    {"number and word apart", "if x=1then y", "if x = 1 then y", true},
    {"hex number and word apart", "x := $FFxor y", "x := $FF xor y", true},
    {"char code and word apart", "s := 'ok'#8else", "s := 'ok'#8 else", true},
    {"caret element and word apart", "s := ^A^Gxor;", "s := ^A^G xor;", true},
    {"split name after a pointer caret", "p^ts := 1;", "p^t s := 1;", false},
    {"number with a dot and word apart", "x := 1.ec;", "x := 1. ec;", true},
    {"range number and word apart", "x := 0..Emax;", "x := 0.. Emax;", true},
    {"split range number", "x := 1..10;", "x := 1..1 0;", false},
    {"e without digits begins a word", "x := 2else;", "x := 2 else;", true},
    {"exponent split", "x := 1e5;", "x := 1 e5;", false},
    {"assignment split", "x := 1;", "x : = 1;", false},
    {"colon and equal joined", "a : = b", "a := b", false},
    {"range symbol split", "a[1..2]", "a[1. .2]", false},
    {"not-equal split", "if a <> b then", "if a < > b then", false},
    {"dots read in pairs", "x....y", "x.. ..y", true},
    {"pair after a caret element", "c := ^^^:=1;", "c := ^^^: =1;", true},
    {"code turned into a comment", "x := ( *a);", "x := (*a);", false},

    // Comments.
    {"re-indented comment lines", "  { first\n      second\n  }", "{ first\n  second\n}", true},
    {"comment spaces folded", "{a   b}", "{a b}", true},
    {"comment text changed", "{ hello }", "{ Hello }", false},
    {"comment words joined", "{a b}", "{ab}", false},
    {"comment after code moved", "x := 1; { note }", "x := 1;\n{ note }", true},
    {"comment dropped", "x := 1; { note }", "x := 1;", false},
    {"paren-star comment", "(* one\n   two *)", "(* one\ntwo *)", true},
    {"(*) is a whole comment", "(*) Foo", "(*)\nfoo", true},
    {"comments do not nest", "{ a { b } C", "{ a { b }\nc", true},
    {"brace inside paren-star comment", "(* a } B *)", "(* a } b *)", false},
    {"comment open at the end", "x; { open\n  more  \n", "x;\n{ open\nmore", true},
    {"line comment kept", "x := 1; // note\ny := 2;", "x := 1;  // note  \n  y := 2;", true},
    {"line comment text changed", "x := 1; // note", "x := 1; // Note", false},
    {"code pulled into a line comment", "a; // c\nb;", "a; // c b;", false},
    {"line comment ends at CRLF", "a; // c\r\nB;", "a; // c\nb;", true},

    // Unterminated strings.
    {"unterminated string", "s := 'abc   \nx := 1;", "s := 'abc\n  x := 1;", true},
    {"unterminated string swallows code", "s := 'abc\nx", "s := 'abc x", false},

    // Break lines.
    {"break lines left out", "procedure A;\n(*------*)\nbegin end;",
     "(*---*)\nprocedure A;\nbegin end;\n  (*-*)  \n", true},
    {"break line inside a comment", "{ a\n(*---*)\nb }", "{ a\nb }", true},
    {"break line of another filler", "x;", "(*===*)\nx;", false},
    {"break line of the filler in force", "x;", "(*===*)\nx;", true, '='},
    {"(**) is no break line", "x;", "(**)\nx;", false},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class MeaningTable : public ::testing::TestWithParam<Row> {};

TEST_P(MeaningTable, Compares) {
  const Row& row = GetParam();
  const pastel::MeaningResult r = pastel::CompareMeaning(row.original, row.formatted, row.filler);
  EXPECT_EQ(r.same, row.same) << r.message;
  EXPECT_EQ(r.message.empty(), r.same);
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Rules, MeaningTable, ::testing::ValuesIn(kRows), RowName);

struct PlaceRow {
  const char* name;
  std::string original;
  std::string formatted;
  std::string prefix;  // the message must begin with this
};

const PlaceRow kPlaces[] = {
    {"changed number", "program P;\nbegin\n  x := 1;\nend.\n",
     "program P;\n\nbegin\n    x := 2;\nend.\n", "original 3:8, formatted 4:10: code differs: "},
    {"joined words", "a b", "ab", "original 1:3, formatted 1:2: tokens joined: "},
    {"string after CRLF lines", "x;\r\ny := 'A';\r\n", "x;\ny := 'a';\n",
     "original 2:7, formatted 2:7: string literals differ: "},
    {"formatted text longer", "a;", "a;\n\nb", "original 1:3, formatted 3:1: the formatted text has more: "},
    {"formatted text shorter", "a;\n  b", "a;", "original 2:3, formatted 1:3: the formatted text ends early: "},
    {"comment in lines after a break line", "(*---*)\n{ a b }", "{ a c }",
     "original 2:5, formatted 1:5: comments differ: "},
};

TEST(MeaningPlace, NamesTheFirstDifference) {
  for (const PlaceRow& row : kPlaces) {
    SCOPED_TRACE(row.name);
    const pastel::MeaningResult r = pastel::CompareMeaning(row.original, row.formatted);
    ASSERT_FALSE(r.same);
    EXPECT_EQ(r.message.substr(0, row.prefix.size()), row.prefix) << r.message;
  }
}

TEST(MeaningPlace, QuotesBothTexts) {
  const pastel::MeaningResult r = pastel::CompareMeaning("x := Alpha;", "x := Alpah;");
  ASSERT_FALSE(r.same);
  EXPECT_EQ(r.message, "original 1:9, formatted 1:9: code differs: \"x := Alpha;\" vs \"x := Alpah;\"");
}

}  // namespace
