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
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "runctl/meaning/meaning.h"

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

// A caret directly before a quote, a brace or a comment opener is either a control-character
// element or the pointer symbol before a string or comment, depending on where it stands (inside a
// type, inside a literal); the check cannot tell which reading the formatter took, and such text
// is not valid Pascal either way.
bool Ambiguous(std::string_view text) {
  for (std::size_t p = text.find('^'); p != std::string_view::npos; p = text.find('^', p + 1)) {
    if (p + 1 < text.size()) {
      const char next = text[p + 1];
      if (next == '\'' || next == '{' || next == '(' || next == '/') return true;
    }
  }
  return false;
}

// A line of the output that reads as a break line but is not one the writer made: a comment such
// as (*---*) that could not share a line with anything (the last text of a file). Like a break line
// written in the source by hand, the next run drops it; that is how break lines are recognised.
bool HasOwnBreakShapedLine(std::string_view out, const pastel::Settings& s) {
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.size() >= 5 && line.substr(0, 2) == "(*" && line.substr(line.size() - 2) == "*)" &&
        line.find_first_not_of(s.filler, 2) == line.size() - 2) {
      // The writer's own break lines span the whole width between the margins.
      const std::size_t width = static_cast<std::size_t>(std::max(5, s.rightm - s.leftm));
      if (line.size() != width) return true;
    }
    start = end + 1;
  }
  return false;
}

// True when text may hold a place to cut it into parts: a routine heading at the start of a line
// after "implementation". Only such texts are formatted in parts as well, which costs threads.
bool MayCut(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t implementation = lower.find("implementation");
  if (implementation == std::string::npos) return false;
  for (const char* word : {"\nprocedure", "\nfunction", "\nconstructor", "\ndestructor"}) {
    if (lower.find(word, implementation) != std::string::npos) return true;
  }
  return false;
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
  // Formatted in parts, cut at every routine heading, the text comes out the same. Both runs start
  // on fresh engines: a run leaves spellings in its engine's word table for the next.
  if (MayCut(text)) {
    pastel::PartedRunOptions parts;
    parts.parts = 4;
    parts.minPartBytes = 1;
    pastel::Engine oneEngine(TheScratch().files);
    pastel::Engine partsEngine(TheScratch().files);
    const pastel::FormatResult whole = pastel::FormatText(oneEngine, text, settings);
    const pastel::FormatResult parted = pastel::FormatText(partsEngine, text, settings, parts);
    if (parted.kind != whole.kind || parted.report != whole.report || parted.output != whole.output) {
      Fail("formatting in parts gave another result", "parts joined: " + std::to_string(parted.parts));
    }
  }
  if (result.kind == pastel::ErrorKind::No && !Ambiguous(text) &&
      !HasOwnBreakShapedLine(result.output, settings)) {
    const pastel::MeaningResult meaning = pastel::CompareMeaning(text, result.output, settings.filler);
    if (!meaning.same) Fail("the formatted text is not the same program", meaning.message);
  }
  return 0;
}
