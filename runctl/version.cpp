/*
 * Hands out the version string fixed at compile time.
 */
#include "runctl/version.h"

#ifndef PASTEL_VERSION
// Applies only when the build defines none.
#define PASTEL_VERSION "0"
#endif

namespace pastel {

const char* ProgramVersion() { return PASTEL_VERSION; }

}  // namespace pastel
