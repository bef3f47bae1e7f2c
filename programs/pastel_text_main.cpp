// pastel-text: PASTEL with its full-screen interface linked in. pastel starts it in its own place
// when there is no batch to run; started directly, it does everything pastel does.

#include "dosui/application.h"
#include "runctl/batch.h"

int main(int argc, char** argv) {
  return pastel::RunProgram(argc, argv, pastel::dosui::StartTextInterface);
}
