// pastelfmt: formats standard input to standard output with the preferences of a preference file
// (or the defaults), without backups or logs. For trying preferences and for scripts.
//   pastelfmt [--parts N] [PREFERENCE_FILE]
// --parts N formats in up to N parts on as many threads, cut at routine headings however short
// the input (the batch does so only for large files): the output must be the same.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/engine.h"

int main(int argc, char** argv) {
  pastel::Settings settings;
  pastel::PartedRunOptions parts;
  int arg = 1;
  if (arg + 1 < argc && std::string(argv[arg]) == "--parts") {
    parts.parts = std::stoi(argv[arg + 1]);
    parts.minPartBytes = 1;
    arg += 2;
  }
  if (arg < argc) {
    std::ifstream in(argv[arg], std::ios::binary);
    pastel::SettingsBytes bytes{};
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      std::cerr << "pastelfmt: cannot read a 141-byte preference file from " << argv[arg] << "\n";
      return 2;
    }
    settings = pastel::DecodeSettings(bytes);
  }
  std::string input;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.append(chunk, got);
  pastel::ProgramFiles files;
  files.SetDirectory("/nonexistent/");
  pastel::Engine engine(files);
  const pastel::FormatResult result = pastel::FormatText(engine, input, settings, parts);
  std::fwrite(result.output.data(), 1, result.output.size(), stdout);
  if (result.kind != pastel::ErrorKind::No) {
    std::cerr << result.report << "\n";
    return 1;
  }
  return 0;
}
