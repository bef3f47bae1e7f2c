// PASTEL, the text-mode program: batch mode from the command line, otherwise its full-screen
// interface.

#include "dosui/application.h"
#include "runctl/batch.h"

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, pastel::dosui::StartTextInterface);
}
