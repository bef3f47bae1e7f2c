// PASTELW, the windowed program: batch mode from the command line, otherwise its multiple-document
// interface. Batch mode runs before anything of the toolkit exists, so it needs no display.

#include "runctl/batch.h"
#include "winui/start.h"

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, pastel::winui::StartWindowedInterface);
}
