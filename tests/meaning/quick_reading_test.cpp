// The quick reading of the meaning check (the codes of both texts compared in blocks) against the
// comparison unit by unit: where the quick reading finds two texts the same, the comparison unit
// by unit must too, and the public result must be the one of the comparison unit by unit on
// every pair. The pairs are a table of the cases where the two readings are easiest to part
// (blanks in comments, gaps, carets, break lines, line ends) and seeded mutations of them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runctl/meaning/meaning.h"

namespace {

using namespace std::string_literals;

struct Pair {
  std::string original;
  std::string formatted;
};

const Pair kPairs[] = {
    // Code: blanks, gaps, pairs of symbols, numbers before words.
    {"begin x:=1; y:=2 end.", "begin\n  x := 1;\n  y := 2\nend.\n"},
    {"a b", "ab"},
    {"ab", "a b"},
    {"x: =1", "x := 1"},
    {"x := 1", "x: =1"},
    {"if a=1then b", "if a = 1 then b"},
    {"if a = 1 then b", "if a=1then b"},
    {"c:=#8else;", "c := #8 else;"},
    {"x:=$FFthen", "x := $FF then"},
    {"..... ...", ".. .. . .. ."},
    {"a[1..10]", "a[1 .. 10]"},
    {"x := 1.5e+3 ;", "x := 1.5e +3;"},
    {"x := 2else", "x := 2 else"},
    // Runs of the same code with the same spaces, parting at the end of a pair or at a blank.
    {"x := a.b.c..d;", "x := a.b.c. .d;"},
    {"if a <> b then c", "if a < > b then c"},
    {"x := y; z := w;", "x := y; z : = w;"},
    {"p := q ... r;", "p := q .. . r;"},
    {"a := b >= c;", "a := b > = c;"},
    {"Caption := Value + Rest;", "Caption := VALUE + Rest;"},
    {"Caption := Value + Rest;", "Caption := Val ue + Rest;"},
    {"Caption := Value + Rest;", "Caption := Value+Rest;"},
    {"Caption := Value + Rest;", "Caption := Value +Rests;"},
    {"Count := Count + 1;\tNext", "Count := Count + 1;\t Next"},
    {"x := (a) * b; (*c*) d", "x := (a) * b; (* c*) d"},
    {"a := f(b(*c*)d);", "a := f(b(*c*) d);"},
    {"a := f(b(*c*)d);", "a := f(b(.c*)d);"},
    {"a := f(b (. c .) d);", "a := f(b (* c .) d);"},
    {"a := b / c; // d\ne", "a := b / c; //d\ne"},
    {"a := b/c//d\ne", "a := b/c/ /d\ne"},
    {"a := b/c/d\ne", "a := b/c//d\ne"},
    {"a := f(b", "a := f(*b"},
    {"a := f(", "a := f(*"},
    {"a := b /", "a := b //"},
    // Comments: blanks fold, line ends, closing characters.
    {"{ a  b\n   c }", "{ a b c }"},
    {"{ a\n b }", "{ a  b }"},
    {"{ a\n b }", "{ a\n  b }"},
    {"{a }x", "{a}x"},
    {"(* a *) x", "(*a *)x"},
    {"(*)*) x", "(*)*)x"},
    {"// one  two   \nx", "// one two\nx"},
    {"// one\r\nx", "// one\nx"},
    {"{ \xFF\xFF  a }", "{ \xFF\xFF a }"},
    {"{ x\t\t y }", "{ x y }"},
    {"{ word word word word word word word }", "{ word word word  word word word word }"},
    {"{12345678 2345678 }", "{12345678  2345678 }"},
    // String literals, the double-quoted text of assembler, unterminated literals.
    {"s := 'It''s';", "s :=\n  'It''s';"},
    {"s := 'a b';", "s := 'a  b';"},
    {"s := 'abc  \nx", "s := 'abc\nx"},
    {"asm db \"a{b\" end;", "asm\n  db \"a{b\"\nend;"},
    {"s := 'a\xFF';", "s := 'a\xFF';"},
    // Carets and literal elements.
    {"c := ^M;", "c := ^m;"},
    {"s := ^M^J;", "s := ^M ^J;"},
    {"type p = ^{x}integer;", "type p = ^ {x} integer;"},
    {"s := #13^'';", "s := #13 ^'';"},
    {"s := 'a'^M'b';", "s := 'a' ^M 'b';"},
    {"x := p^.next^.next;", "x := p^ .next ^.next;"},
    // Break lines, blank lines, line ends.
    {"procedure A;\n(*------*)\nbegin end;", "(*---*)\nprocedure A;\nbegin end;\n  (*-*)  \n"},
    {"{ a\n(*---*)\nb }", "{ a\nb }"},
    // Long break lines, their fillers read eight at a time, and ones with another character in.
    {"x;\n(*----------------*)\ny;", "x;\ny;"},
    {"x;\n(*-----------------------*)\ny;", "x;\ny;"},
    {"x;\n(*---------------+-------*)\ny;", "x;\ny;"},
    {"x;\n(*-----------------------+*)\ny;", "x;\ny;"},
    {"x;\n(*-------+--------*)\ny;", "x;\ny;"},
    {"x;\r\n \t (*---*) \r\ny;", "x;\ny;"},
    {"a\rb", "a\nb"},
    {"a\r\r\nb", "a\nb"},
    {"a := 1;\r", "a := 1;"},
    // Ctrl-Z, byte-order mark, NUL.
    {"x := 1;\r\n\x1A", "x := 1;\n"},
    {"x := 1;\x1A" "a  b", "x := 1;\n\x1A" "a b"},
    {"\xEF\xBB\xBFx:=1;", "\xEF\xBB\xBFx := 1;\n"},
    {"\xEF\xBB\xBFx;", "x;\n"},
    {"a\0b"s, "a b"},
    // Longer texts, read in runs of eight bytes, for the mutations.
    {"procedure TView.Draw;{ draws   the view\n   on the screen }\nvar p:^TRect; s:string;\nbegin\n"
     "  if p^.a.x>=1then s:='It''s '#13^M'done' else s:=^G; { ring\t the bell }\n"
     "  (* the end of\n     it all *) Inc(x,$FF); // count   it\r\nend;\n",
     "PROCEDURE TView.Draw; { draws the view on the screen }\nVAR\n  P: ^TRect;\n  S: STRING;\n"
     "  BEGIN\n    IF P^.A.X >= 1 THEN\n      S := 'It''s '#13^M'done'\n    ELSE\n      S := ^G; { ring the bell }\n"
     "    (* the end of it all *)\n    Inc(X, $FF); // count it\n  END;\n"},
    {"{*************************************************************************}\n"
     "{  Tileable -> Platforms DOS/DPMI/WIN/NT/OS2 - Updated 22Oct99 LdB        }\n"
     "FUNCTION Tileable (P: PView): Boolean;\nBEGIN\n   Tileable := (P^.Options AND ofTileable <> 0) AND"
     "   { View is tileable }\n     (P^.State AND sfVisible <> 0);                   { View is visible }\nEND;\n",
     "{*************************************************************************}\n"
     "{  Tileable -> Platforms DOS/DPMI/WIN/NT/OS2 - Updated 22Oct99 LdB        }\n"
     "(*----*)\nfunction Tileable(P: PView): Boolean;\n  begin\n    Tileable := (P^.Options and ofTileable <> 0) and"
     " { View is tileable }\n      (P^.State and sfVisible <> 0); { View is visible }\n  end;\n"},
};

// Bytes that change how a text reads, and pieces of text that do.
const char kBytes[] = " \n\r\t{}()*'\"^#$0123456789aeEx._:=/<>;@\x1A\xFF\v";
const char* const kPieces[] = {"^",       "^M",   "^'",  "^{",  "#13",   "#$0D^M", "(*",     "*)",
                               "}",       "{",    "//",  "\r",  "\r\n",  "\x1A",   "'x'",    "\"",
                               "(*--*)\n", "1then", "..", ":=",  "  ",    "\n\n",   "\xEF\xBB\xBF"};

// One to three changes at random places: a byte changed, put in or taken out, a blank or a line
// end put in or taken out, a letter's case changed, a word split, a piece put in.
std::string Mutate(std::string s, std::mt19937& rng) {
  const auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int changes = 1 + static_cast<int>(below(3));
  for (int k = 0; k < changes; ++k) {
    if (s.empty()) s = " ";
    const std::size_t at = below(s.size());
    switch (below(8)) {
      case 0:
        s[at] = kBytes[below(sizeof kBytes - 1)];
        break;
      case 1:
        s.insert(at, 1, kBytes[below(sizeof kBytes - 1)]);
        break;
      case 2:
        s.erase(at, 1);
        break;
      case 3:
        s.insert(at, below(2) == 0 ? " " : "\n");
        break;
      case 4: {
        const std::size_t blank = s.find_first_of(" \n", at);
        if (blank != std::string::npos) s.erase(blank, 1);
        break;
      }
      case 5:
        if ((s[at] >= 'a' && s[at] <= 'z') || (s[at] >= 'A' && s[at] <= 'Z')) s[at] ^= 0x20;
        break;
      case 6:
        for (std::size_t i = at; i + 1 < s.size(); ++i) {
          if (std::isalnum(static_cast<unsigned char>(s[i])) && std::isalnum(static_cast<unsigned char>(s[i + 1]))) {
            s.insert(i + 1, " ");
            break;
          }
        }
        break;
      default:
        s.insert(at, kPieces[below(std::size(kPieces))]);
        break;
    }
  }
  return s;
}

std::string_view UpToCtrlZ(std::string_view text) { return text.substr(0, text.find('\x1A')); }

void ExpectReadingsAgree(const std::string& original, const std::string& formatted) {
  const pastel::MeaningResult precise = pastel::CompareMeaningUnitByUnit(original, formatted, '-');
  const pastel::MeaningResult result = pastel::CompareMeaning(original, formatted, '-');
  EXPECT_EQ(result.same, precise.same);
  EXPECT_EQ(result.message, precise.message);
  EXPECT_EQ(result.originalLine, precise.originalLine);
  EXPECT_EQ(result.undecided, precise.undecided);
  if (pastel::QuickReadingFindsSame(original, formatted, '-')) {
    EXPECT_TRUE(pastel::CompareMeaningUnitByUnit(UpToCtrlZ(original), UpToCtrlZ(formatted), '-').same);
  }
}

TEST(MeaningQuickReading, AgreesWithTheComparisonUnitByUnitOnTheTable) {
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.original + " | " + pair.formatted);
    ExpectReadingsAgree(pair.original, pair.formatted);
    ExpectReadingsAgree(pair.formatted, pair.original);
  }
}

// Pairs that differ only in blanks, line ends, case of code and break lines: the quick reading
// alone finds them the same (no comparison unit by unit is needed).
const Pair kLayoutOnly[] = {
    {"{ a\n b }", "{ a  b }"},
    {"{ a\n b }", "{ a b }"},
    {"{ a \t\n  b }", "{ a b }"},
    {"// x  y\n", "// x y   \n"},
    {"(* one\n   two *)", "(* one two *)"},
    // Long enough for the comment text to be read eight bytes at a time.
    {"{ first line of the comment\n second line of it, at one blank }",
     "{ first line of the comment\n     second line of it, at one blank }"},
    {"{ first line of the comment\n second line of it, at one blank }",
     "{ first line of the comment  second line of it, at one blank }"},
    {"{ first line of the comment\n\t second  line of it,   at blanks }",
     "{ first line of the comment second line of it, at blanks }"},
    {"// a line comment with  two blanks in it  \nx := 1;", "// a line comment with two blanks in it\nX := 1;"},
    {"begin x:=1 end.", "BEGIN\n  X := 1\nEND.\n"},
    {"if a <> b then c := d..e + f.g;", "IF a <> b THEN\n  c := d..e+f.g;"},
    {"x := a.b.c + d >= e;", "x := a.b.c + d>=e;"},
    {"a := b^.c^;", "a := b ^ . c ^ ;"},
    {"x;\n(*---*)\ny;", "x;\r\ny;\r\n"},
    {"s := 'a'#13'b';", "s := 'a' #13 'b';"},
    {"a[1.. .2]", "a[1...2]"},
    {"x := 1; // note\n(*---*)\ny := 2;", "x := 1; // note\ny := 2;"},
    {"(*)*) x; { same } (* same *)", "(*)*)\nx;\n{ same }\n(* same *)\n"},
};

TEST(MeaningQuickReading, FindsTheSameWhereOnlyTheLayoutChanged) {
  for (const Pair& pair : kLayoutOnly) {
    SCOPED_TRACE(pair.original + " | " + pair.formatted);
    EXPECT_TRUE(pastel::QuickReadingFindsSame(pair.original, pair.formatted, '-'));
    EXPECT_TRUE(pastel::QuickReadingFindsSame(pair.formatted, pair.original, '-'));
  }
}

TEST(MeaningQuickReading, FindsTheSameInLongTexts) {
  // Long enough to take several blocks, with comments, literals and carets throughout.
  std::string original;
  std::string formatted;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    original += "procedure p" + n + "(a:integer);{ routine   " + n + "\n   does this }\nbegin x:=a+" + n +
                "; s:='It''s '+#13^M; p^.next:=nil end;\n";
    formatted += "\nPROCEDURE P" + n + "(A: Integer); { routine " + n + " does this }\n  BEGIN\n    X := A + " +
                 n + ";\n    S := 'It''s ' + #13^M;\n    P^.Next := NIL\n  END;\n";
  }
  EXPECT_TRUE(pastel::QuickReadingFindsSame(original, formatted, '-'));
  ExpectReadingsAgree(original, formatted);
  // One change anywhere is found, with the place the comparison unit by unit gives.
  std::string changed = formatted;
  changed[changed.size() * 2 / 3] ^= 1;
  EXPECT_FALSE(pastel::QuickReadingFindsSame(original, changed, '-'));
  ExpectReadingsAgree(original, changed);
}

TEST(MeaningQuickReading, AgreesWithTheComparisonUnitByUnitOnMutations) {
  std::mt19937 rng(20270103);
  for (const Pair& pair : kPairs) {
    for (int round = 0; round < 60; ++round) {
      std::string original = pair.original;
      std::string formatted = pair.formatted;
      switch (round % 4) {
        case 0:
          original = Mutate(original, rng);
          break;
        case 1:
          formatted = Mutate(formatted, rng);
          break;
        case 2:
          formatted = Mutate(original, rng);
          break;
        default:
          original = Mutate(original, rng);
          formatted = Mutate(formatted, rng);
          break;
      }
      SCOPED_TRACE(original + " | " + formatted);
      ExpectReadingsAgree(original, formatted);
    }
  }
}

}  // namespace
