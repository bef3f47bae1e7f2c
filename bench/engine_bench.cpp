// Speed of the whole engine on real code, next to a scan-only pass over the same bytes.
//
// The sources are Debian's fpc-source (/usr/share/fpcsrc/3.2.2):
//   - LargeUnit: the implementation bodies of the Free Vision units joined into one unit of about
//     5 MB (a body is taken only where the joined text formats without an abort);
//   - RealFiles: every file of Free Vision, rtl/inc, rtl/objpas and fcl-base that formats without
//     an abort, each formatted on its own.
// Format* runs FormatText (load into lines, scan, format, write into memory) with the default
// preferences; Scan* loads the same text into lines and runs the scanner alone to the end of the
// file. Both report bytes processed, so MB/s compare directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFpcSource = "/usr/share/fpcsrc/3.2.2";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::vector<fs::path> PascalFiles(const fs::path& dir, bool recursive) {
  std::vector<fs::path> files;
  std::error_code ec;
  auto add = [&](const fs::directory_entry& entry) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".pas" || ext == ".pp" || ext == ".inc")) files.push_back(entry.path());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) add(*it);
  } else {
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) add(*it);
  }
  std::sort(files.begin(), files.end());
  return files;
}

pastel::ProgramFiles NoSideFiles() {
  pastel::ProgramFiles files;
  files.SetDirectory("/nonexistent/");
  return files;
}

// One engine for the whole program, as a program has.
struct Bench {
  pastel::ProgramFiles files = NoSideFiles();
  pastel::Engine engine{files};

  bool FormatsCleanly(const std::string& text) {
    return pastel::FormatText(engine, text, pastel::Settings{}).kind == pastel::ErrorKind::No;
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Trimmed, lower-cased line without a trailing comment in braces.
std::string Bare(const std::string& line) {
  std::string s = Lower(line);
  const std::size_t brace = s.find('{');
  if (brace != std::string::npos && s.find('}', brace) != std::string::npos) s.erase(brace);
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The lines between `implementation` and the unit's final `end.`, without its uses clause.
std::string ImplementationBody(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::size_t start = lines.size();
  std::size_t finish = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string bare = Bare(lines[i]);
    if (start == lines.size() && bare == "implementation") start = i;
    if (bare == "end.") finish = i;
  }
  std::string body;
  if (start == lines.size() || finish <= start + 1) return body;
  bool inUses = false;
  bool usesDone = false;
  for (std::size_t i = start + 1; i < finish; ++i) {
    const std::string bare = Bare(lines[i]);
    if (!usesDone && !inUses && (bare == "uses" || bare.rfind("uses ", 0) == 0)) inUses = true;
    if (inUses) {
      if (lines[i].find(';') != std::string::npos) {
        inUses = false;
        usesDone = true;
      }
      continue;
    }
    body += lines[i];
    body += '\n';
  }
  return body;
}

const std::string& LargeUnit() {
  static const std::string text = [] {
    const std::string header = "unit Big;\ninterface\nimplementation\n";
    std::string accepted;
    for (const fs::path& path : PascalFiles(kFpcSource / "packages/fv/src", false)) {
      if (path.extension() != ".pas") continue;
      const std::string body = ImplementationBody(ReadAll(path));
      if (body.empty()) continue;
      // Twice, so that a body ending in an initialization part (nothing may follow it) is left out.
      if (TheBench().FormatsCleanly(header + accepted + body + body + "end.\n")) accepted += body;
    }
    std::string unit = header;
    if (accepted.empty()) return unit + "end.\n";
    while (unit.size() < (5u << 20)) unit += accepted;
    return unit + "end.\n";
  }();
  return text;
}

const std::vector<std::string>& RealFiles() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> kept;
    const std::pair<const char*, bool> dirs[] = {
        {"packages/fv/src", false}, {"rtl/inc", true}, {"rtl/objpas", true}, {"packages/fcl-base/src", true}};
    for (const auto& [dir, recursive] : dirs) {
      for (const fs::path& path : PascalFiles(kFpcSource / dir, recursive)) {
        std::string text = ReadAll(path);
        if (TheBench().FormatsCleanly(text)) kept.push_back(std::move(text));
      }
    }
    return kept;
  }();
  return texts;
}

std::int64_t TotalBytes(const std::vector<std::string>& texts) {
  std::int64_t total = 0;
  for (const std::string& t : texts) total += static_cast<std::int64_t>(t.size());
  return total;
}

bool SkipWithoutSources(benchmark::State& state, std::int64_t bytes) {
  if (bytes > 100) return false;
  state.SkipWithError("no formattable fpc-source files (install Debian's fpc-source)");
  return true;
}

void BM_FormatLargeUnit(benchmark::State& state) {
  const std::string& text = LargeUnit();
  const auto bytes = static_cast<std::int64_t>(text.size());
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  for (auto _ : state) {
    const pastel::FormatResult r = pastel::FormatText(engine, text, pastel::Settings{});
    if (r.kind != pastel::ErrorKind::No) state.SkipWithError(r.report.c_str());
    benchmark::DoNotOptimize(r.output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_FormatLargeUnit)->Unit(benchmark::kMillisecond);

// The same with identifiers and reserved words cased (Cap, Upper): every identifier is cased.
void BM_FormatLargeUnitCased(benchmark::State& state) {
  const std::string& text = LargeUnit();
  const auto bytes = static_cast<std::int64_t>(text.size());
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  pastel::Settings settings;
  settings.identcase = pastel::Cap;
  settings.reservedcase = pastel::Upper;
  for (auto _ : state) {
    const pastel::FormatResult r = pastel::FormatText(engine, text, settings);
    if (r.kind != pastel::ErrorKind::No) state.SkipWithError(r.report.c_str());
    benchmark::DoNotOptimize(r.output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_FormatLargeUnitCased)->Unit(benchmark::kMillisecond);

// The sorted dictionary of the text's words (every word once, in SameText order), every other
// one spelt in upper case and the rest in lower case, so that most identifiers change.
std::vector<std::string> DictionaryOf(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c) || c == '_') {
      std::size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      words.push_back(Lower(text.substr(i, j - i)));
      i = j;
    } else {
      ++i;
    }
  }
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return pastel::SameText(a, b) < 0;
  });
  words.erase(std::unique(words.begin(), words.end(),
                          [](const std::string& a, const std::string& b) { return pastel::SameTextEq(a, b); }),
              words.end());
  if (words.size() > static_cast<std::size_t>(pastel::Dictionary::kMaxEntries)) {
    words.resize(static_cast<std::size_t>(pastel::Dictionary::kMaxEntries));
  }
  for (std::size_t i = 1; i < words.size(); i += 2) {
    for (char& c : words[i]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return words;
}

// The same with the dictionary on, filled with the unit's words (nothing is asked).
void BM_FormatLargeUnitDictionary(benchmark::State& state) {
  const std::string& text = LargeUnit();
  const auto bytes = static_cast<std::int64_t>(text.size());
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  engine.dictionary.entries = DictionaryOf(text);
  pastel::Settings settings;
  settings.usedict = true;
  for (auto _ : state) {
    const pastel::FormatResult r = pastel::FormatText(engine, text, settings);
    if (r.kind != pastel::ErrorKind::No) state.SkipWithError(r.report.c_str());
    benchmark::DoNotOptimize(r.output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["words"] = static_cast<double>(engine.dictionary.dictcount());
  engine.dictionary.ClearDictionary();
}
BENCHMARK(BM_FormatLargeUnitDictionary)->Unit(benchmark::kMillisecond);

// The same source formatted in parts, one per core (at most 16), as a batch formats it.
void BM_FormatLargeUnitInParts(benchmark::State& state) {
  const std::string& text = LargeUnit();
  const auto bytes = static_cast<std::int64_t>(text.size());
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  pastel::PartedRunOptions parts;
  parts.parts = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  int joined = 0;
  for (auto _ : state) {
    const pastel::FormatResult r = pastel::FormatText(engine, text, pastel::Settings{}, parts);
    if (r.kind != pastel::ErrorKind::No) state.SkipWithError(r.report.c_str());
    joined = r.parts;
    benchmark::DoNotOptimize(r.output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["parts"] = joined;
}
BENCHMARK(BM_FormatLargeUnitInParts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanLargeUnit(benchmark::State& state) {
  const std::string& text = LargeUnit();
  const auto bytes = static_cast<std::int64_t>(text.size());
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  std::int64_t tokens = 0;
  for (auto _ : state) {
    pastel::SourceLines lines;
    pastel::LoadSourceText(text, lines);
    tokens = pastel::ScanOnly(engine, lines, pastel::Settings{});
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanLargeUnit)->Unit(benchmark::kMillisecond);

void BM_FormatRealFiles(benchmark::State& state) {
  const std::vector<std::string>& texts = RealFiles();
  const std::int64_t bytes = TotalBytes(texts);
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const pastel::FormatResult r = pastel::FormatText(engine, text, pastel::Settings{});
      benchmark::DoNotOptimize(r.output.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_FormatRealFiles)->Unit(benchmark::kMillisecond);

void BM_ScanRealFiles(benchmark::State& state) {
  const std::vector<std::string>& texts = RealFiles();
  const std::int64_t bytes = TotalBytes(texts);
  if (SkipWithoutSources(state, bytes)) return;
  pastel::Engine& engine = TheBench().engine;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      pastel::SourceLines lines;
      pastel::LoadSourceText(text, lines);
      benchmark::DoNotOptimize(pastel::ScanOnly(engine, lines, pastel::Settings{}));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_ScanRealFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
