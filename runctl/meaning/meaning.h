// The meaning check: are a Pascal source and its reformatted copy the same program?
//
// The check reads both texts with its own small lexer (it shares no code with the formatter, so
// a fault in the formatter's scanner cannot hide itself) and compares them as three streams:
//
// - code: every character outside comments and string literals, blanks (space, TAB, CR, LF,
//   VT, FF, NUL) removed, letters compared without regard to case;
// - string literals: quote strings compared character for character (a doubled quote stays
//   doubled; an unterminated quote string runs to the end of its line, trailing blanks not
//   counted; a NUL is a character like any other there);
// - comments: `{...}`, `(*...*)` and `//` to the end of the line, their text (delimiters
//   included) compared with every run of blanks and line ends folded into one blank and blanks
//   at the very start and end dropped, because the writer re-indents comment lines.
//
// Break lines (a line that, trimmed, is "(*", one or more filler characters and "*)") are left out
// of both texts where a line begins outside a comment, and so are blank lines; inside a comment
// such a line is comment text. Two letters, digits or underscores
// that stood apart in the source must stay apart in the result (fused words change the program),
// and so must the halves of the symbols := .. <> <= >= (. .) . The reverse, a break inserted
// between two such characters, is accepted only where the source's characters already form two
// tokens (a number followed by a word, as in `1then`, `2else` or `#8else`); a split identifier,
// number or symbol is a difference.
//
// `#` and `^` elements of string literals go through the code comparison: the formatter's scanner
// may read `^M` as a literal in one place and as `^` and `M` in another, with the same characters.
//
// A Ctrl-Z (character 26) ends a text, as in DOS text files; the bytes after it (when text follows
// it, not only Ctrl-Zs, blanks and line ends) must stand unchanged after the Ctrl-Z of the formatted text, which
// ends with them. LF and CRLF both end a line, and so
// does a CR followed by text (an old line end). A byte-order mark that begins a text is compared
// on its own: both texts have it or neither has.
// The check runs in one linear pass over both texts; a large text is read in pieces at the same
// time (see MeaningSplit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pastel {

struct MeaningResult {
  bool same = true;
  // Empty when same; otherwise "original L:C, formatted L:C: " followed by what differs and an
  // excerpt of each text at that place. Lines and columns are 1-based and count raw bytes.
  std::string message;
  // Where they differ: the 1-based line of the original (0 when same).
  std::size_t originalLine = 0;
  // The texts differ under every reading tried, but not every reading of their carets could be
  // tried (more ambiguous carets than the check follows up): it cannot tell, and a caller that
  // guards a replacement lets it go ahead.
  bool undecided = false;
};

// Compares original and formatted; filler is the break-line filler character in force.
MeaningResult CompareMeaning(std::string_view original, std::string_view formatted, char filler = '-');

// How a large original is compared in pieces on several threads (cut before routine headings
// that both texts hold); the result is that of one pass in every case.
struct MeaningSplit {
  std::size_t from = std::size_t{1} << 20;     // originals of this many bytes and more
  std::size_t minPiece = std::size_t{256} << 10;  // bytes of the original per piece at least
  std::size_t threads = 0;                      // pieces at most; 0: the cores the process may use
};
MeaningResult CompareMeaning(std::string_view original, std::string_view formatted, char filler,
                             const MeaningSplit& split);

// One stretch of a large original on its own, for a caller whose formatted text is in pieces,
// each made from a known stretch of the original (a run formatted in parts, checked part by part
// as the parts are done): the original's bytes [from, to) against the piece made from them. True
// only when the two read the same in a way that holds inside the whole texts too: the stretch
// begins at a line start, neither holds a Ctrl-Z, no caret needed its second reading, and
// neither ends inside a { } or (* *) comment unless the stretch runs to the original's end.
// When the stretches cover the original one after the other, the pieces cover the formatted
// text the same way, each piece but the last ends with a line end and every stretch reads the
// same, then the whole texts read the same (see MeaningSplit for why).
bool StretchReadsTheSame(std::string_view original, std::size_t from, std::size_t to, std::string_view piece,
                         char filler);

// The check reads two texts first by the codes of their units alone, written out in blocks and
// compared as they come: where those are the same to the end, the texts read the same. Only
// where they differ does it compare them unit by unit, which finds the place, the reason and the
// other readings of carets. For the tests that hold the two against each other: CompareMeaning
// with the comparison unit by unit alone, in one pass, and whether the codes alone find the
// texts, up to their first Ctrl-Z, the same (true only where the comparison unit by unit would).
MeaningResult CompareMeaningUnitByUnit(std::string_view original, std::string_view formatted, char filler);
bool QuickReadingFindsSame(std::string_view original, std::string_view formatted, char filler);

}  // namespace pastel
