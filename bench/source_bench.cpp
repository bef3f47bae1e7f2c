// Speed of loading a source into lines and of scanning it into tokens (the baseline for the
// whole engine), on a large generated Pascal source.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/engine.h"

namespace {

// A unit body of the usual mix: declarations, statements, comments, strings and numbers.
std::string GeneratedSource(std::size_t bytes) {
  const std::string chunk =
      "{ Computes the running total of a table. }\n"
      "procedure Accumulate(var Table: TTable; Count: Integer);\n"
      "var I, Total: LongInt; Name: string[20];\n"
      "begin\n"
      "  Total := 0; Name := 'Total ''sum''';\n"
      "  for I := 1 to Count do\n"
      "  begin\n"
      "    if Table[I].Value > $7F then Total := Total + Table[I].Value * 2 div 3\n"
      "    else Total := Total - 1; (* keep the sign *)\n"
      "    WriteLn(Name, ': ', Total:10, #13#10);\n"
      "  end;\n"
      "end;\n\n";
  std::string text;
  // The loop below stops at the first chunk that reaches the wanted size, so the text runs over by
  // less than one chunk, plus the closing line.
  text.reserve(bytes + chunk.size());
  text += "unit Bench;\ninterface\nimplementation\n";
  while (text.size() < bytes) text += chunk;
  text += "end.\n";
  return text;
}

// Built on the first call and kept until the program ends. 50u << 20 is 52,428,800 bytes, the
// least size of the text.
const std::string& Source50MB() {
  static const std::string text = GeneratedSource(50u << 20);
  return text;
}

void BM_LoadSource(benchmark::State& state) {
  const std::string path = "/tmp/pastel-bench-50mb.pas";
  {
    // The inner block closes the stream, which writes out its buffer, before the timed loop reads
    // the file.
    std::ofstream out(path, std::ios::binary);
    out << Source50MB();
  }
  for (auto _ : state) {
    // A fresh object for each pass, so that building and freeing the lines is part of the measured
    // time.
    pastel::SourceLines lines;
    benchmark::DoNotOptimize(pastel::LoadSource(path, lines));
    benchmark::DoNotOptimize(lines.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Source50MB().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadSource)->Unit(benchmark::kMillisecond);

// Loads the text once, outside the timed loop, so the figure covers the scanner alone, run again
// and again over the same lines.
void BM_ScanOnly(benchmark::State& state) {
  static const std::string text = GeneratedSource(8u << 20);
  pastel::SourceLines lines;
  pastel::LoadSourceText(text, lines);
  pastel::ProgramFiles files;
  files.SetDirectory("/nonexistent/");
  pastel::Engine engine(files);
  std::int64_t tokens = 0;
  // Overwritten on each pass, so the counter shows the tokens of one pass, not a sum over the
  // iterations.
  for (auto _ : state) tokens = pastel::ScanOnly(engine, lines, pastel::Settings{});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

// Starts from the raw text on each pass, so loading it into lines counts here, unlike in
// BM_ScanOnly.
void BM_FormatText(benchmark::State& state) {
  static const std::string text = GeneratedSource(8u << 20);
  pastel::ProgramFiles files;
  files.SetDirectory("/nonexistent/");
  pastel::Engine engine(files);
  for (auto _ : state) {
    const pastel::FormatResult r = pastel::FormatText(engine, text, pastel::Settings{});
    benchmark::DoNotOptimize(r.output.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FormatText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
