// SIGINT and SIGTERM become a request to stop that the batch driver reads between files.
#include "services/stop_signals.h"

#include <unistd.h>

namespace pastel {

std::atomic<int> StopSignals::received_{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void StopSignals::Handle(int signal) {
  // A second signal means: stop at once. Unnamed temporary files vanish with the process.
  int none = 0;
  if (!received_.compare_exchange_strong(none, signal)) ::_exit(128 + received_.load());
}

StopSignals::StopSignals() {
  received_.store(0);
  struct sigaction action {};
  action.sa_handler = &StopSignals::Handle;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: the driver looks at the request only between files.
  action.sa_flags = SA_RESTART;
  // A signal ignored when the program started (a batch started in the background by a shell,
  // or under nohup) stays ignored.
  Catch(SIGINT, action, previousInt_);
  Catch(SIGTERM, action, previousTerm_);
}

void StopSignals::Catch(int signal, const struct sigaction& action, struct sigaction& previous) {
  ::sigaction(signal, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
}

const char* StopSignals::ReceivedName() const {
  switch (Received()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
  }
}

}  // namespace pastel
