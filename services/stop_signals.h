// SIGINT and SIGTERM during a batch: instead of ending the program where it stands, they ask the
// batch driver to stop after the file it is replacing, so that no temporary file is left, the log
// gets its end and the exit status tells which signal came (128 + its number).
#pragma once

#include <signal.h>

#include <atomic>

namespace pastel {

class StopSignals {
 public:
  // Catches both signals until destroyed; the previous handling comes back then.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // 0, or the number of the first signal caught.
  int Received() const { return received_.load(std::memory_order_relaxed); }
  // "SIGINT" or "SIGTERM" for the signal caught, empty before one came.
  const char* ReceivedName() const;
  // 128 + the signal's number once one came (130, 143), 0 before.
  int ExitStatus() const { return Received() == 0 ? 0 : 128 + Received(); }

 private:
  static void Handle(int signal);
  static void Catch(int signal, const struct sigaction& action, struct sigaction& previous);

  // A signal handler reaches only static state: the one object in force writes here.
  static std::atomic<int> received_;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace pastel
