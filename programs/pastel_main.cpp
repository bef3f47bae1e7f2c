// PASTEL, the text-mode program. The batch and the modern command line run here; the
// full-screen interface is the program pastel-text beside this one, started in this process's
// place when there is no batch to run. So a batch, which may be started once per file, never
// loads the interface library, and this program carries its C++ run-time library itself.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "engine/engine.h"
#include "runctl/batch.h"

namespace {

int StartInterfaceProgram(pastel::Engine& engine, const std::string&, int, char** argv) {
  // Beside this program, where the interface program finds the same side files.
  const std::string path = engine.files.Directory() + "pastel-text";
  std::cout.flush();
  ::execv(path.c_str(), argv);
  const int error = errno;
  std::cerr << "pastel: cannot start the text-mode interface " << path << ": " << std::strerror(error) << "\n";
  // Installed from the packages, the interface comes in a package of its own.
  if (error == ENOENT) std::cerr << "pastel: the package pastel-text holds it\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) { return pastel::RunProgram(argc, argv, StartInterfaceProgram); }
