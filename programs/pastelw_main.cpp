// PASTELW, the windowed program: batch mode from the command line, otherwise its multiple-document
// interface.

#include <iostream>
#include <string>

#include "runctl/batch.h"

namespace {

int StartWindowedInterface(pastel::Engine&, const std::string&, int, char**) {
  std::cout << "pastelw: the windowed interface is not built yet\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, StartWindowedInterface);
}
