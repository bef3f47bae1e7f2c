// pastelfmt: formats standard input to standard output with the preferences of a preference file
// (or the defaults), without backups or logs. For trying preferences and for scripts.
//   pastelfmt [--parts N] [PREFERENCE_FILE]
// The preference file is the 141-byte record or NAME=VALUE lines, and must pass the preference
// checks. --parts N formats in up to N parts on as many threads, cut at routine headings however
// short the input (the batch does so only for large files): the output must be the same.
// Exit status: 0 formatted, 1 the engine aborted (the output so far and the report are written),
// 2 a usage error, a preference file that cannot be used, or no memory.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "engine/engine.h"
#include "engine/settings/preference_text.h"
#include "services/help_text.h"

namespace {

int Run(int argc, char** argv) {
  CLI::App app{"Formats standard input to standard output with the preferences of PREFERENCE_FILE (the "
               "141-byte record or NAME=VALUE lines; default: the defaults).",
               "pastelfmt"};
  app.set_help_flag("-h,--help", "Show this help and exit");
  int parts = 0;
  std::string preferences;
  app.add_option("--parts", parts,
                 "Format in up to N parts on as many threads, cut at every routine heading (the output "
                 "must be the same)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_option("PREFERENCE_FILE", preferences, "The preferences to format with")->type_name("");
  app.footer("Exit status: 0 formatted, 1 the engine aborted (the output so far and the report are written), "
             "2 a usage error or a preference file that cannot be used.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << pastel::WrapHelp(app.help());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "pastelfmt: " << e.what() << " (see pastelfmt --help)\n";
    return 2;
  }

  pastel::Settings settings;
  if (!preferences.empty()) {
    const pastel::PreferenceFileRead read = pastel::ReadPreferenceFile(preferences);
    if (!read.error.empty()) {
      std::cerr << read.error << "\n";
      return 2;
    }
    settings = read.settings;
  }
  pastel::PartedRunOptions options;
  if (parts > 0) {
    options.parts = parts;
    options.minPartBytes = 1;
  }
  std::string input;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.append(chunk, got);
  pastel::ProgramFiles files;
  files.SetDirectory("/nonexistent/");
  pastel::Engine engine(files);
  const pastel::FormatResult result = pastel::FormatText(engine, input, settings, options);
  std::fwrite(result.output.data(), 1, result.output.size(), stdout);
  if (result.kind != pastel::ErrorKind::No) {
    std::cerr << result.report << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "pastelfmt: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "pastelfmt: " << e.what() << "\n";
  }
  return 2;
}
