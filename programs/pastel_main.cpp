// PASTEL, the text-mode program: batch mode from the command line, otherwise its full-screen
// interface.

#include <iostream>
#include <string>

#include "runctl/batch.h"

namespace {

void StartTextInterface(pastel::Engine&, const std::string&) {
  std::cout << "pastel: the text-mode interface is not built yet\n";
}

}  // namespace

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, StartTextInterface);
}
