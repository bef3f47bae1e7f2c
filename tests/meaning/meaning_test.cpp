// The meaning check on pairs of texts: each row is a source, a reformatted copy and whether they
// are the same program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "runctl/meaning/guard.h"
#include "runctl/meaning/meaning.h"

namespace {

using namespace std::string_literals;

// Tables of text pairs are run through the comparison of two texts, and the verdict, the message
// and the reported place are checked against what each table expects. A row here goes in as
// original, formatted and filler, and its last flag is the verdict that must come out. Later tests
// build generated programs of some hundred routines, compare them cut into pieces against one
// pass, and then hand over separately checked stretches, true and forged, which must lead to the
// same answer as comparing the whole texts.
struct Row {
  const char* name;
  std::string original;
  std::string formatted;
  bool same;
  // Rows that leave this out compare with '-' as the break line character. Only the row that
  // expects a line of '=' to be dropped sets another.
  char filler = '-';
};

// A hex escape takes in every hex digit after it, so "\x1A" "a  b" is written as two literals:
// joined, the a would become part of the escape. The row with a NUL needs the s suffix, since a
// string made from a plain literal would end at the NUL. A row's position goes into its test name,
// so a row put in the middle renames the tests after it.
const Row kRows[] = {
    // Blanks and line ends.
    {"layout change", "begin x:=1; y:=2 end.", "begin\n  x := 1;\n  y := 2\nend.\n", true},
    {"tabs, VT and FF are blanks", "x\t:=\v1;\f", "x := 1;", true},
    {"CRLF against LF", "a := 1;\r\nb := 2;\r\n", "a := 1;\nb := 2;\n", true},
    {"blank lines left out", "a;\n\n\n   \nb;", "a;\nb;", true},
    {"both empty", "", "\n\n", true},
    {"everything dropped", "x", "", false},
    {"Ctrl-Z ends the text", "x := 1;\r\n\x1A", "x := 1;\n", true},
    {"Ctrl-Zs that end the file", "x := 1;\r\n\x1A\x1A", "x := 1;\n\x1A", true},
    {"Ctrl-Z and a line end that end the file", "x := 1;\r\n\x1A\r\n", "x := 1;\n", true},
    {"text after a Ctrl-Z kept", "x := 1;\r\n\x1A" "garbage\r\n", "x := 1;\n\x1A" "garbage\r\n", true},
    {"text after a Ctrl-Z lost", "x := 1;\r\n\x1A" "garbage", "x := 1;\n", false},
    {"text after a Ctrl-Z changed", "x := 1;\x1A" "a  b", "x := 1;\n\x1A" "a b", false},
    {"text after a Ctrl-Z gained", "x := 1;", "x := 1;\n\x1A" "more", false},
    {"text before Ctrl-Z still counts", "x := 1;\x1A", "x := 2;", false},
    {"range spacing", "a[1..10]", "a[1 .. 10]", true},
    {"byte-order mark kept", "\xEF\xBB\xBFx:=1;", "\xEF\xBB\xBFx := 1;\n", true},
    {"byte-order mark before a break line", "\xEF\xBB\xBF(*---*)\nx;", "\xEF\xBB\xBFx;\n", true},
    {"byte-order mark lost", "\xEF\xBB\xBFx;", "x;\n", false},
    {"byte-order mark gained", "x;", "\xEF\xBB\xBFx;\n", false},
    {"byte-order mark bytes inside a line", "x;\xEF\xBB\xBF", "x;\n", false},
    {"runs of dots pair from the left after a blank", "..... ...", ".. .. . .. .", true},
    {"a split pair in a run of dots", "....", ". .. .", false},

    // Case of code and literals.
    {"case of words", "BEGIN WriteLn(X) END.", "begin writeln(x) end.", true},
    {"case inside a string", "s := 'Abc';", "s := 'abc';", false},
    {"blanks inside a string", "s := 'a b';", "s := 'a  b';", false},
    {"string changed at its last character", "s := 'abcdef';", "s := 'abcdeF';", false},
    {"string closed early", "s := 'abc''def';", "s := 'abc'; def';", false},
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
    {"name changed after a common start", "Counter := 0;", "CounterX := 0;", false},
    {"name cut short", "CounterX := 0;", "Counter := 0;", false},
    {"name changed at its last letter", "Counter := 0;", "COUNTES := 0;", false},
    {"names of mixed case and digits", "Item_2Count := Max_3;", "item_2count := MAX_3;", true},
    {"name runs into the end of the text", "x := Counter", "x := COUNTER", true},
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
    {"comment text changed at its end", "{ helloworld }", "{ helloworlD }", false},
    {"comment closed early", "{ a}b }", "{ a b }", false},
    {"paren-star comment closed early", "(* a*)b *)", "(* a b *)", false},
    {"code right after a brace comment", "{ a}b }", "{ a}b}", true},
    {"code right after a paren-star comment", "(* a*)b *)", "(* a*)b*)", true},
    {"brace comment goes on past a parenthesis", "{ f(x) g }", "{ f(x)  g }", true},
    {"comment text runs into the end of the text", "{ abc", "{ abc", true},
    {"comment words moved across lines", "{ one two\n   three }", "{ one\n two three }", true},
    {"comment word changed after a run of blanks", "{ a  bc }", "{ a bd }", false},
    {"blank before a comment's close dropped", "{ a  }", "{ a}", false},
    {"blank before a paren-star close dropped", "(* a *)", "(* a*)", false},
    {"blanks at a line comment's end", "a; // c  \nb;", "a; // c\nb;", true},
    {"brace comment pulled into a line comment", "x; // a b\n{ c }", "x; // a b { c }", false},
    {"break-shaped line between the words of a comment lost", "{ a\n  (*---*)\n b }", "{ a b }", false},
    {"break-shaped line between the words of a comment kept", "{ a\n  (*---*)\n b }", "{ a\n(*---*)\n   b }", true},
    {"break-shaped line closes a paren-star comment", "(* a\n(*---*)\nx;", "(* a\n  (*---*)\nx;", true},
    {"break-shaped line that closes a comment lost", "(* a\n(*---*)\nx;", "(* a *)\nx;", false},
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
    {"line comment ends at a lone CR", "a; // c\rB;", "a; // c\nb;", true},
    {"code pulled into a line comment across a lone CR", "a; // c\rb;", "a; // c b;", false},
    {"line comment goes on past CRs before its line end", "a; // c\r\r\nb;", "a; // c\nb;", true},

    // Old line ends: a CR followed by text.
    {"lone CR between statements", "x := 1;\rx := 2;\r\n", "x := 1;\nx := 2;\n", true},
    {"lone CR ends an unterminated string", "s := 'abc\rx := 1;", "s := 'abc\nx := 1;", true},
    {"string taken past a lone CR", "s := 'abc\rx';", "s := 'abc x';", false},
    {"break line after a lone CR", "x;\r(*---*)\ry;", "x;\ny;", true},

    // Unterminated strings.
    {"unterminated string", "s := 'abc   \nx := 1;", "s := 'abc\n  x := 1;", true},
    {"unterminated string swallows code", "s := 'abc\nx", "s := 'abc x", false},

    // Break lines.
    {"break lines left out", "procedure A;\n(*------*)\nbegin end;",
     "(*---*)\nprocedure A;\nbegin end;\n  (*-*)  \n", true},
    {"break-shaped line inside a comment lost", "{ a\n(*---*)\nb }", "{ a\nb }", false},
    {"break line right after a comment", "{ a }\n(*---*)\nb;", "{ a }\nb;", true},
    {"break line of another filler", "x;", "(*===*)\nx;", false},
    {"break line of the filler in force", "x;", "(*===*)\nx;", true, '='},
    {"(**) is no break line", "x;", "(**)\nx;", false},
    {"indented break line with CR LF", "x;\r\n \t (*---*) \r\ny;", "x;\ny;", true},
    {"a line that only begins like a break line", "(*-*) x;", "(*-*)\nx;", false},
    {"break line after a blank line", "x;\n   \n(*---*)\ny;", "x;\ny;", true},
    {"long break line", "x;\n(*-----------------------*)\ny;", "x;\ny;", true},
    {"long break-shaped line with another character early", "x;\n(*--+--------------------*)\ny;", "x;\ny;", false},
    {"long break-shaped line with another character late", "x;\n(*--------------------+--*)\ny;", "x;\ny;", false},
};

// GoogleTest finds this through the namespace of Row, so it must stay beside the type. Without it
// a failing row would be shown as the raw bytes of the object.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The fixture holds no state; it only gives the test body GetParam, and each row becomes a test of
// its own, so one failing row does not hide the others.
class MeaningTable : public ::testing::TestWithParam<Row> {};

TEST_P(MeaningTable, Compares) {
  const Row& row = GetParam();
  const pastel::MeaningResult r = pastel::CompareMeaning(row.original, row.formatted, row.filler);
  // The message is printed on failure because it tells where the comparison saw a difference when
  // the row expected none.
  EXPECT_EQ(r.same, row.same) << r.message;
  // This compares with the verdict returned, not the one expected: a message must be there exactly
  // when the texts are found different, even in a row whose verdict is wrong.
  EXPECT_EQ(r.message.empty(), r.same);
}

// Turns a row's description into a name GoogleTest accepts, which allows letters, digits and
// underscores only. "Ctrl-Z ends the text", the seventh row, has index 6 and becomes
// Ctrl_Z_ends_the_text_6.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    const char c = *p;
    // The ranges are spelled out so that the result does not hang on the locale or on whether char
    // is signed.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  // The index keeps names unique, which GoogleTest demands: two descriptions that differ only in
  // punctuation would otherwise turn into the same name.
  return name + "_" + std::to_string(info.index);
}

// ValuesIn copies the rows, and RowName supplies the last part of each test's name, as in
// Rules/MeaningTable.Compares/both_empty_4.
INSTANTIATE_TEST_SUITE_P(Rules, MeaningTable, ::testing::ValuesIn(kRows), RowName);

// A pair that must differ, with the start of the message expected for it. There is no verdict
// field because the test demands a difference from each row.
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
    // No filler is passed, so the row with a break line also relies on '-' being the default.
    const pastel::MeaningResult r = pastel::CompareMeaning(row.original, row.formatted);
    // A fatal check: if a pair is found the same, the test ends here and the rows after it are not
    // tried.
    ASSERT_FALSE(r.same);
    // substr stops at the end of a short message, so a message shorter than the prefix shows up as
    // a mismatch and does not throw.
    EXPECT_EQ(r.message.substr(0, row.prefix.size()), row.prefix) << r.message;
  }
}

TEST(MeaningPlace, QuotesBothTexts) {
  const pastel::MeaningResult r = pastel::CompareMeaning("x := Alpha;", "x := Alpah;");
  ASSERT_FALSE(r.same);
  // The full message is pinned here, quotes included. Alpha and Alpah begin at column 6 and share
  // "Alp", so the first difference is the fourth letter, at column 9.
  EXPECT_EQ(r.message, "original 1:9, formatted 1:9: code differs: \"x := Alpha;\" vs \"x := Alpah;\"");
}

}  // namespace

// A large text is compared in pieces on several threads; the result must be that of one pass,
// whether the pieces line up, a comment runs across a cut or the texts differ in a late piece.
namespace {

// Builds one program in either of two layouts that differ in letter case, blanks and line ends but
// hold the same tokens. The middle text goes in unchanged in both layouts, so a caller that wants
// a difference there passes different texts.
std::string Program(int routines, bool formatted, const std::string& middle = "") {
  std::string text = formatted ? "UNIT U;\nIMPLEMENTATION\n" : "unit U;\nimplementation\n";
  for (int i = 0; i < routines; ++i) {
    const std::string n = std::to_string(i);
    // With 400 routines the middle goes right before routine 200. With no routines it would not go
    // in at all, as the loop body never runs.
    if (i == routines / 2) text += middle;
    // The formatted routine starts with a blank line, yet its heading still begins a line of its
    // own, which the cuts made before headings further down depend on.
    text += formatted ? "\nPROCEDURE P" + n + "(A: Integer);\n  BEGIN\n    X := A + " + n + ";\n  END;\n"
                      : "procedure p" + n + "(a:integer);\nbegin x:=a+" + n + "; end;\n";
  }
  return text + "end.\n";
}

// No verdict is stored: what is expected of the comparison in pieces is whatever one pass over the
// same pair gives.
struct SplitRow {
  const char* name;
  std::string original;
  std::string formatted;
};

// Changes the first match only, and gives the text back unchanged when there is none, so the
// pattern must follow the layout Program writes to the letter. The semicolon in "X := A + 3;"
// keeps it from matching routine 30 or 300.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(MeaningSplit, PiecesGiveTheResultOfOnePass) {
  // 400 routines make the compact text about 19,000 bytes long, many times the minPiece of 512 set
  // below.
  const int n = 400;
  // Longer than a piece: some cut falls inside it, before a heading in the comment.
  std::string inComment;
  // 200 lines that look like routine headings, 3,090 bytes in total. They hold no closing brace,
  // so a brace comment around them stays open until its own end.
  for (int i = 0; i < 200; ++i) inComment += "procedure Q" + std::to_string(i) + ";\n";
  const std::string comment = "{ a comment over headings\n" + inComment + "}\n";
  // Put in twice, this makes the heading of routine 7 occur three times, so the heading alone does
  // not tell which place in one text belongs to which in the other.
  const std::string repeated = "procedure p7(a:integer);\nbegin x:=a+7 end;\n";
  // A caret chain that only its other reading (the ^' element) matches; one pass goes back three
  // times for each and runs out of tries over all of them, a piece would not.
  std::string caretsA;
  std::string caretsB;
  for (int i = 0; i < 120; ++i) {
    const std::string k = std::to_string(i);
    // Read with 'b' as a string, the pair differs in letter case. Read with ^' as an element, b is
    // code, where case does not count, and the quote after it opens a string that ends with the
    // line. At three steps back for each, 120 chains come to 360.
    caretsA += "procedure c" + k + ";\nbegin c:=^A^'b'#39;\nend;\n";
    caretsB += "PROCEDURE C" + k + ";\nBEGIN C:=^A^'B'#39;\nEND;\n";
  }
  std::string wordEnds;
  std::string wordEndsFormatted;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    // There is no semicolon after end, so only the line end keeps that word apart from the next
    // heading. One row takes this line end out before routine 300, which fuses the two words.
    wordEnds += "procedure p" + k + ";\nbegin x end\n";
    wordEndsFormatted += "PROCEDURE P" + k + ";\n  BEGIN\n    X\n  END\n";
  }
  // Each row aims at a different way for pieces to go wrong: a change near the end or the start, a
  // comment longer than a piece, headings that repeat, a routine gone so that the texts fall out
  // of step, words that meet at a cut, and a text that ends in its middle.
  const SplitRow rows[] = {
      {"same program", Program(n, false), Program(n, true)},
      {"token dropped late", Program(n, false), Replace(Program(n, true), "X := A + 390;", "X := A 390;")},
      {"token changed early", Program(n, false), Replace(Program(n, true), "X := A + 3;", "X := A - 3;")},
      {"comment over a cut", Program(n, false, comment), Program(n, true, comment)},
      {"comment closed early in the result", Program(n, false, comment),
       Program(n, true, "{ a comment over headings }\n" + inComment + "\n")},
      // Read from a cut inside the comment, the last line would be code, where letter case is
      // no difference; in the comment it is one.
      {"comment changed after a cut", Program(n, false, comment + "{\n" + inComment + "xyz }\n"),
       Program(n, true, comment + "{\n" + inComment + "XYZ }\n")},
      {"repeated headings", Program(n, false, repeated + repeated), Program(n, true, repeated + repeated)},
      {"routine missing", Program(n, false), Replace(Program(n, true), "\nPROCEDURE P250(A: Integer);\n  BEGIN\n    X := A + 250;\n  END;\n", "")},
      // A word ends the line before every cut: one pass reads a gap there in both texts.
      {"word before a cut", wordEnds, wordEndsFormatted},
      {"word before a cut, split", Replace(wordEnds, "end\nprocedure p300;", "endprocedure p300;"), wordEndsFormatted},
      {"carets read the other way", caretsA, caretsB},
      {"Ctrl-Z in the middle", Program(n, false, "\x1A"), Program(n, true, "\x1A garbage")},
  };
  pastel::MeaningSplit whole;
  // The largest size_t is a length no text reaches, so this setting keeps to one pass and gives
  // the result the pieces are measured against.
  whole.from = ~std::size_t{0};
  pastel::MeaningSplit pieces;
  // Zero lets a text of whatever length be split; the small minPiece then leaves room for many
  // cuts in texts of this size.
  pieces.from = 0;
  pieces.minPiece = 512;
  pieces.threads = 8;
  for (const SplitRow& row : rows) {
    SCOPED_TRACE(row.name);
    const pastel::MeaningResult one = pastel::CompareMeaning(row.original, row.formatted, '-', whole);
    const pastel::MeaningResult split = pastel::CompareMeaning(row.original, row.formatted, '-', pieces);
    // The verdict alone would not do: a piece counts its lines from its own start, so the line and
    // the message show whether the place was carried over to the whole text. The undecided flag
    // must agree too, since a piece taken alone has fewer carets to try than the whole.
    EXPECT_EQ(split.same, one.same);
    EXPECT_EQ(split.originalLine, one.originalLine);
    EXPECT_EQ(split.message, one.message);
    EXPECT_EQ(split.undecided, one.undecided);
  }
  // The rows above tell apart what they should.
  const auto split = [&](std::string_view name) {
    for (const SplitRow& row : rows) {
      // Compares by content, as name is a string_view, and runs the row again in pieces.
      if (name == row.name) return pastel::CompareMeaning(row.original, row.formatted, '-', pieces);
    }
    // A misspelled name fails the test by itself, whatever the expectation around the call makes
    // of the default result returned next.
    ADD_FAILURE() << "no row " << name;
    return pastel::MeaningResult{};
  };
  // The loop above only asks for two equal results, which a comparison with one constant answer
  // would also give. These lines pin the verdicts themselves.
  EXPECT_TRUE(split("same program").same);
  EXPECT_FALSE(split("token dropped late").same);
  EXPECT_TRUE(split("comment over a cut").same);
  EXPECT_FALSE(split("comment closed early in the result").same);
  EXPECT_FALSE(split("comment changed after a cut").same);
  EXPECT_TRUE(split("word before a cut").same);
  EXPECT_FALSE(split("word before a cut, split").same);
  // Makes sure the caret row really does run out of tries; otherwise it would not test that the
  // pieces give up where one pass does.
  EXPECT_TRUE(split("carets read the other way").undecided);
}

}  // namespace

// A run formatted in parts is checked part by part: each stretch of the original against the
// piece made from it. The checks prove the whole only when they tile both texts at line starts;
// anything less, and the guard compares the whole texts, so that no difference slips through a
// gap, an overlap or a cut inside a line.
namespace {

// Stretch i of the original runs from cuts[i] up to, not including, cuts[i + 1] and belongs to
// pieces[i], so there must be one cut more than there are pieces.
struct Tiled {
  std::string original;
  std::vector<std::string> pieces;
  std::vector<std::size_t> cuts;  // where each stretch of the original begins, then its size
};

// The original and its formatted copy cut before the same routines (every 100th).
Tiled CutBeforeRoutines(const std::string& original, const std::string& formatted) {
  // The loop cuts before routines 100, 200 and 300, which gives four pieces and five cuts. Both
  // texts must hold these headings in the letter case searched for, because the positions found
  // are used directly.
  Tiled t;
  t.original = original;
  t.cuts.push_back(0);
  std::size_t fromB = 0;
  for (int i = 100; i < 400; i += 100) {
    const std::size_t a = original.find("procedure p" + std::to_string(i) + "(");
    const std::size_t b = formatted.find("PROCEDURE P" + std::to_string(i) + "(");
    t.cuts.push_back(a);
    // The cut lies at the heading, so the blank line before it stays at the end of the earlier
    // piece. Put together, the pieces give the formatted text again byte for byte.
    t.pieces.push_back(formatted.substr(fromB, b - fromB));
    fromB = b;
  }
  t.pieces.push_back(formatted.substr(fromB));
  // The closing cut is the original's size, so that the last stretch ends where the text does.
  t.cuts.push_back(original.size());
  return t;
}

// Makes honest checks: the ranges come from the cuts and the verdict from really comparing each
// stretch with its piece.
std::vector<pastel::CheckedStretch> CheckEach(const Tiled& t) {
  std::vector<pastel::CheckedStretch> checks;
  for (std::size_t i = 0; i < t.pieces.size(); ++i) {
    pastel::CheckedStretch c;
    c.from = t.cuts[i];
    c.to = t.cuts[i + 1];
    // The whole original goes in with a range, not a copy of the stretch, because the answer also
    // depends on what stands around it, such as whether the range begins a line.
    c.same = pastel::StretchReadsTheSame(t.original, c.from, c.to, t.pieces[i], '-');
    checks.push_back(c);
  }
  return checks;
}

TEST(MeaningStretch, AStretchReadsTheSameOnlyWhereTheWholeWould) {
  const std::string original = Program(400, false);
  const std::string formatted = Program(400, true);
  const Tiled t = CutBeforeRoutines(original, formatted);
  for (const pastel::CheckedStretch& c : CheckEach(t)) EXPECT_TRUE(c.same) << c.from;

  // The tests below work on the second stretch, routines 100 to 199, because it has text on both
  // sides in the original.
  const std::size_t at = t.cuts[1];
  const std::string& piece = t.pieces[1];
  // Not at a line start: a token of the line before could run into the stretch.
  EXPECT_FALSE(pastel::StretchReadsTheSame(original, at + 1, t.cuts[2], piece.substr(1), '-'));
  // One byte early is the line end of the line before. The piece gets the same line end in front,
  // so the texts still match and only the starting place can make this fail.
  EXPECT_FALSE(pastel::StretchReadsTheSame(original, at - 1, t.cuts[2], "\n" + piece, '-'));
  // Out of range.
  EXPECT_FALSE(pastel::StretchReadsTheSame(original, t.cuts[2], at, piece, '-'));
  EXPECT_FALSE(pastel::StretchReadsTheSame(original, at, original.size() + 1, piece, '-'));
  // A token dropped inside it.
  EXPECT_FALSE(pastel::StretchReadsTheSame(original, at, t.cuts[2], Replace(piece, "X := A + 150;", "X := A 150;"), '-'));

  // Ending inside a comment counts only where the original ends there too.
  const std::string open = "x := 1;\n{ open\n";
  // The same first 15 bytes as the text above, but here the comment goes on after them. The
  // stretch ends at a line start and matches its piece, and still must not count, since the next
  // stretch would begin inside a comment.
  const std::string openThenMore = open + "y := 2; }\n";
  EXPECT_FALSE(pastel::StretchReadsTheSame(openThenMore, 0, open.size(), "X := 1;\n{ open\n", '-'));
  EXPECT_TRUE(pastel::StretchReadsTheSame(open, 0, open.size(), "X := 1;\n{ open\n", '-'));
  // A Ctrl-Z ends a text: what follows it is not read, so a stretch holding one proves nothing.
  EXPECT_FALSE(pastel::StretchReadsTheSame("x;\n\x1A" "y;\n", 0, 6, "X;\n\x1A" "y;\n", '-'));
  // Here the Ctrl-Z is in the piece alone. Reading would stop after x in the piece while the
  // original goes on to y.
  EXPECT_FALSE(pastel::StretchReadsTheSame("x;\ny;\n", 0, 6, "X;\n\x1A" "z;\n", '-'));
}

TEST(MeaningStretch, ChecksProveTheWholeOnlyWhenTheyTileBothTexts) {
  const std::string original = Program(400, false);
  const std::string formatted = Program(400, true);
  const Tiled same = CutBeforeRoutines(original, formatted);
  // An empty result means no difference: four true checks that cover both texts without a gap are
  // enough.
  EXPECT_EQ(pastel::MeaningDifference(original, same.pieces, CheckEach(same), '-'), std::nullopt);

  // A token dropped in the third piece: its check fails and the whole comparison names the line.
  const std::string dropped = Replace(formatted, "X := A + 250;", "X := A 250;");
  const Tiled t = CutBeforeRoutines(original, dropped);
  const std::optional<int> whole = pastel::MeaningDifference(original, dropped, '-');
  // Without this the comparisons with whole below could pass with both sides empty, which would
  // mean that the dropped token was missed everywhere.
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(pastel::MeaningDifference(original, t.pieces, CheckEach(t), '-'), whole);

  // Checks that claim more than they show are not taken at their word.
  struct Forged {
    const char* name;
    // A plain function pointer: the lambdas capture nothing and can change only the checks and
    // pieces handed to them.
    void (*forge)(std::vector<pastel::CheckedStretch>&, std::vector<std::string>&);
  };
  // Each entry breaks the tiling in one way: a byte between two stretches, the last byte of the
  // original, a piece with no check, a cut within a line. The pieces joined together still spell
  // the same text, so the expected answer does not change.
  const Forged forgeries[] = {
      {"a stretch left out between two",
       [](std::vector<pastel::CheckedStretch>& c, std::vector<std::string>&) { c[2].from += 1; }},
      {"the original's end left out", [](std::vector<pastel::CheckedStretch>& c, std::vector<std::string>&) { c.back().to -= 1; }},
      {"a piece left unchecked",
       [](std::vector<pastel::CheckedStretch>& c, std::vector<std::string>&) { c.pop_back(); }},
      {"a piece cut inside a line",
       [](std::vector<pastel::CheckedStretch>&, std::vector<std::string>& p) {
         // "END;\n\n" becomes "END" and the next piece begins with ";\n\n".
         p[2].insert(0, p[1].substr(p[1].size() - 3));
         // The tail is cut off only after the insert has copied it to the front of the next piece;
         // the other way round, the wrong three characters would move.
         p[1].resize(p[1].size() - 3);
       }},
  };
  for (const Forged& f : forgeries) {
    SCOPED_TRACE(f.name);
    std::vector<pastel::CheckedStretch> checks = CheckEach(t);
    // This also marks the third check as passed, though its piece lacks the plus sign. If the
    // flags were believed despite the broken tiling, the result would be empty.
    for (pastel::CheckedStretch& c : checks) c.same = true;
    // Each forgery works on fresh checks and a copy of the pieces, so that one does not carry over
    // into the next.
    std::vector<std::string> pieces = t.pieces;
    f.forge(checks, pieces);
    // Only a comparison of the whole texts can give this value here, as every check claims that
    // its stretch is the same.
    EXPECT_EQ(pastel::MeaningDifference(original, pieces, checks, '-'), whole);
  }
}

}  // namespace
