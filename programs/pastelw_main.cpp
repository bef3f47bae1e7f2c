// PASTELW, the windowed program: batch mode from the command line, otherwise its multiple-document
// interface.

#include <iostream>
#include <string>

#include "runctl/batch.h"

namespace {

void StartWindowedInterface(pastel::Engine&, const std::string&) {
  std::cout << "pastelw: the windowed interface is not built yet\n";
}

}  // namespace

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, StartWindowedInterface);
}
