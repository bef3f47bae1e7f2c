// libFuzzer target: formats arbitrary bytes under an arbitrary preference record and checks
// that the engine neither crashes nor hangs (the sanitizers and libFuzzer watch for that), that
// it touches no file, and that a run which did not abort wrote the same program it read.
//
// Input: the first 141 bytes, when the input has that many, are a preference record in the
// layout of the preference file; the rest is the source text. Shorter inputs are all text,
// formatted under the default preferences.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "tools/meaning/meaning.h"

namespace {

// The program directory of the fuzzing engine: an empty scratch directory that must stay empty.
struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pastel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_format: mkdtemp");
      std::abort();
    }
    dir = pattern;
    files.SetDirectory(dir + "/");
  }
  ~Scratch() { rmdir(dir.c_str()); }

  // True when something other than "." and ".." is in the directory.
  bool HasFiles() const {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return true;
    bool found = false;
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        found = true;
        break;
      }
    }
    closedir(d);
    return found;
  }

  std::string dir;
  pastel::ProgramFiles files;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

pastel::Engine& TheEngine() {
  static pastel::Engine engine(TheScratch().files);
  return engine;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_format: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pastel::Settings settings;
  if (size >= pastel::kSettingsFileSize) {
    pastel::SettingsBytes bytes{};
    std::memcpy(bytes.data(), data, bytes.size());
    settings = pastel::DecodeSettings(bytes);
    data += bytes.size();
    size -= bytes.size();
  }
  // The dictionary would be read from and written to the program directory, and new words
  // would be asked for.
  settings.usedict = false;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pastel::FormatResult result = pastel::FormatText(TheEngine(), text, settings);

  if (TheScratch().HasFiles()) Fail("the run wrote into the program directory", TheScratch().dir);
  // A caret directly before a quote is either a control-character element or the pointer symbol
  // before a string, depending on where it stands; the check cannot tell which reading the
  // formatter took, and such text is not valid Pascal either way.
  const bool caretBeforeQuote = text.find("^'") != std::string_view::npos;
  if (result.kind == pastel::ErrorKind::No && !caretBeforeQuote) {
    const pastel::MeaningResult meaning = pastel::CompareMeaning(text, result.output, settings.filler);
    if (!meaning.same) Fail("the formatted text is not the same program", meaning.message);
  }
  return 0;
}
