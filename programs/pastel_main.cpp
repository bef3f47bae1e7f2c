// PASTEL, the text-mode program: batch mode from the command line, otherwise its full-screen
// interface.

#include <iostream>
#include <string>

#include "runctl/batch.h"

namespace {

int StartTextInterface(pastel::Engine&, const std::string&, int, char**) {
  std::cout << "pastel: the text-mode interface is not built yet\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, StartTextInterface);
}
