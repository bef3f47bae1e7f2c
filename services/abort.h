// Abort state of a formatting run: one recorded ErrorKind, reported once when it is recorded.
// Nothing unwinds: every routine of a run tests Aborted() after each step and returns.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace pastel {

class Interaction;

enum class ErrorKind : std::uint8_t {
  No = 0,
  Silent = 1,
  File_Err = 2,
  Nest_Error = 3,
  EOFError = 4,
  Unexpected_Token = 5,
  Unknown_Token = 6,
  Memory = 7,
};

// The name of a kind as it appears in a report ("No", "File_Err", ...).
const char* ErrorKindName(ErrorKind kind);

class AbortState {
 public:
  // Records the kind; unless it is No or Silent, builds the report
  // "Abort at line <n>. <Kind> -- <text>" and shows it (interactive) or logs it (batch).
  void Abort(ErrorKind kind, std::string_view text);

  // The recorded kind; every value other than No means the run is aborted.
  ErrorKind Aborted() const { return abortKind; }
  bool IsAborted() const { return abortKind != ErrorKind::No; }

  // Tests the result code of a file operation (0 = success, otherwise the errno value).
  // On failure aborts with File_Err, "<context> -- IOResult = <code>", and returns true.
  bool CheckIO(std::string_view context, int code);

  // The report text Abort would produce for kind and text at the current line.
  std::string Report(ErrorKind kind, std::string_view text) const;

  // Plug points, set by whoever owns the pieces.
  const std::int32_t* lineIndex = nullptr;  // the scanner's 0-based source line index
  Interaction* interaction = nullptr;       // message boxes when interactive
  std::ostream* batchLog = nullptr;         // PASTEL.LOG while a batch run has it open

  ErrorKind abortKind = ErrorKind::No;
  // The file operation whose failure CheckIO reported first, for callers that report it in words
  // of their own: its context and errno (0 while none failed).
  std::string failedIO;
  int failedIOCode = 0;
};

}  // namespace pastel
