// The abort state of a formatting run and its one report.
#include "services/abort.h"

#include <string>

#include "services/interaction.h"

namespace pastel {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::No:
      return "No";
    case ErrorKind::Silent:
      return "Silent";
    case ErrorKind::File_Err:
      return "File_Err";
    case ErrorKind::Nest_Error:
      return "Nest_Error";
    case ErrorKind::EOFError:
      return "EOFError";
    case ErrorKind::Unexpected_Token:
      return "Unexpected_Token";
    case ErrorKind::Unknown_Token:
      return "Unknown_Token";
    case ErrorKind::Memory:
      return "Memory";
  }
  // A value outside the enumeration can only come from a cast; it still gets a printable name.
  return "Unknown";
}

std::string AbortState::Report(ErrorKind kind, std::string_view text) const {
  // The line number is 1-based; before the first line of a run is fetched the index is -1,
  // which reports as line 0, and so does a state with no scanner attached.
  const long long line = lineIndex != nullptr ? static_cast<long long>(*lineIndex) + 1 : 0;
  std::string report = "Abort at line ";
  report += std::to_string(line);
  report += ". ";
  report += ErrorKindName(kind);
  report += " -- ";
  report += text;
  return report;
}

void AbortState::Abort(ErrorKind kind, std::string_view text) {
  abortKind = kind;
  // No clears the state (the start of a run); Silent stops the run without a word.
  if (kind == ErrorKind::No || kind == ErrorKind::Silent) return;
  const std::string report = Report(kind, text);
  if (interaction != nullptr && interaction->interactive) {
    interaction->ShowMessage(report, static_cast<std::uint16_t>(Error | mfOKButton), cmOK);
    return;
  }
  // Batch mode: one line in the log. A failing log write is not itself reported.
  if (batchLog != nullptr) {
    *batchLog << report << '\n';
    batchLog->flush();
  }
}

bool AbortState::CheckIO(std::string_view context, int code) {
  if (code == 0) return false;
  if (failedIOCode == 0) {
    failedIO = context;
    failedIOCode = code;
  }
  std::string text(context);
  text += " -- IOResult = ";
  text += std::to_string(code);
  Abort(ErrorKind::File_Err, text);
  return true;
}

}  // namespace pastel
