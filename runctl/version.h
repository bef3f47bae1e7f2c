// The version of the programs, one for all of them: what --version prints and what the About
// boxes show. It is the project's version (CMakeLists.txt); the "3.00" at the start of
// PASTEL.INI is the preference file's format tag, not this.
#pragma once

namespace pastel {

const char* ProgramVersion();

}  // namespace pastel
