// The tolerant reading of the modern command line: where the engine's reading of a text aborts,
// format what can be read and copy the rest unchanged.
//
// It is asked only after the engine has aborted on a text, so every text the engine formats keeps
// its output. Two things are done:
//
// - Conditional compilation ({$IFDEF} {$IFNDEF} {$IFOPT} {$IF} ... {$ELSE} {$ELSEIF} ...
//   {$ENDIF} {$IFEND}, nested): the text is read with every else part copied unchanged, so the
//   first branches are read as code; that result is read again with the first branches copied
//   and the else parts read as code (a nested conditional adds a reading for each further
//   alternative it holds). Each branch is so formatted once, among the code of its own
//   alternative. A conditional whose {$ELSE} does not begin its line is read as it stands; texts
//   without an else part skip this.
// - What still cannot be read is copied unchanged: on an abort, the smallest stretch of whole
//   lines around the line its report names that lets the reading get past it is copied, and the
//   text is read again; text before the first heading or declaration word is tried first, and
//   aborts line after line grow one stretch (doubling, then cut back by halves). A stretch never
//   begins or ends inside a comment, a region marked for verbatim copying, or text the engine
//   copies with relative indentation (asm, inline, a skipped interface part), which a stretch
//   with its own indentation would shift on every run. An overflowing block stack is not mended.
//
// A copied stretch reaches the result as the exact bytes of the text (line ends and blanks
// included). The engine is told to leave it alone through its own verbatim markers: each stretch
// is replaced by a marked region that holds one tag comment, and the tag's lines in the output are
// replaced by the stretch. So the engine never scans what it cannot read, and keeps the
// indentation and nesting of the code around it.
//
// The readings are bounded per call: as many as read about 256 MB of text, at least 16 and at most
// 2000, so that a large text with much it cannot read is soon given up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/abort.h"

namespace pastel {

class Engine;
struct Settings;

// A stretch of the text given that the result holds as it stood: 1-based lines, both included.
struct CopiedStretch {
  int firstLine = 0;
  int lastLine = 0;
  // The report of the abort that made it copied, its line counted in the text given:
  // "Abort at line N. Kind -- text".
  std::string reason;
};

struct TolerantResult {
  // False when the text could not be read to its end within the bound (or the preferences'
  // verbatim markers cannot mark a region): the caller then reports the engine's abort.
  bool formatted = false;
  std::string output;
  // In the order of their lines; empty when only the alternatives of conditionals were copied in
  // turn (everything was formatted).
  std::vector<CopiedStretch> copied;
};

// Reads text tolerantly with the given preferences (in memory, as FormatText). Call it only for a
// text on which FormatText aborted with a reading error (see IsReadingError).
TolerantResult FormatTolerantly(Engine& engine, std::string_view text, const Settings& settings);

// True for the abort kinds of a reading that met text it could not follow (Nest_Error,
// EOFError, Unexpected_Token, Unknown_Token); not for a user's stop, a file or a memory error.
bool IsReadingError(ErrorKind kind);

// "PATH:L1: note: lines L1-L2 copied unchanged (REASON)", the form editors read.
std::string CopiedNote(const std::string& path, const CopiedStretch& stretch);

}  // namespace pastel
