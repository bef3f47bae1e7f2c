// Speed of the text-mode interface on a large source: a 100,000-line source opens in a file
// window, Reformat Source runs with the progress box shown, and the reformatted copy opens beside
// it (tiled), with the screen written to the terminal after each step as the event loop would.
// The progress box's share is measured inside the run (its drawing time over the whole), and the
// same run is repeated with the box redrawn for every line and with no line redrawn at all.
//
// It needs a terminal: scripts/bench_text_interface.sh runs it in a private tmux server and
// prints the results, which go to the file named by the first argument.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "dosui/desktop.h"
#include "dosui/text_application.h"
#include "engine/engine.h"
#include "services/files.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSourceLines = 100000;

// A unit of the usual mix (declarations, statements, comments, strings, numbers) with exactly
// kSourceLines lines.
std::string GeneratedSource() {
  const char* const chunk[] = {
      "{ Computes the running total of a table. }",
      "procedure Accumulate(var Table: TTable; Count: Integer);",
      "var I, Total: LongInt; Name: string[20];",
      "begin",
      "  Total := 0; Name := 'Total ''sum''';",
      "  for I := 1 to Count do",
      "  begin",
      "    if Table[I].Value > $7F then Total := Total + Table[I].Value * 2 div 3",
      "    else Total := Total - 1; (* keep the sign *)",
      "    WriteLn(Name, ': ', Total:10, #13#10);",
      "  end;",
      "end;",
      "",
  };
  constexpr int kChunk = static_cast<int>(std::size(chunk));
  std::string text = "unit Bench;\r\ninterface\r\nimplementation\r\n";
  int lines = 3;
  while (lines + kChunk <= kSourceLines - 1) {
    for (const char* line : chunk) text.append(line).append("\r\n");
    lines += kChunk;
  }
  for (; lines < kSourceLines - 1; ++lines) text.append("\r\n");
  text += "end.\r\n";
  return text;
}

// Runs the benchmarks from inside the event loop, once the screen is up, then ends the program.
class Driver : public finalcut::FWidget {
 public:
  Driver(finalcut::FWidget* parent, std::function<void(Driver&)> run) : FWidget{parent}, run_(std::move(run)) {
    hide();
    addTimer(100);
  }
  // Writes what changed on the screen to the terminal now, as the event loop does after events.
  void Flush() const { forceTerminalUpdate(); }

  void onTimer(finalcut::FTimerEvent*) override {
    delAllTimers();
    run_(*this);
    finalcut::getFApplication()->quit();
  }

 private:
  std::function<void(Driver&)> run_;
};

struct Setup {
  pastel::dosui::Desktop& desktop;
  Driver& driver;
  std::string source;
};

// state.range(0): the least milliseconds between two progress redraws; -1 for none at all.
void OpenReformatOpen(benchmark::State& state, Setup& setup) {
  pastel::dosui::Desktop& desktop = setup.desktop;
  pastel::dosui::TextModeForm& form = desktop.form();
  const auto interval = state.range(0) < 0 ? std::chrono::hours(24) : std::chrono::milliseconds(state.range(0));
  form.progressInterval = std::chrono::duration_cast<Clock::duration>(interval);
  Clock::duration total{};
  Clock::duration opening{};
  form.progressTime = {};
  form.progressRedraws = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (desktop.OpenFileWindow(setup.source) == nullptr) {
      state.SkipWithError("the source did not open");
      break;
    }
    setup.driver.Flush();
    const auto opened = Clock::now();
    desktop.ReformatSource();
    setup.driver.Flush();
    const auto end = Clock::now();
    total += end - start;
    opening += opened - start;
    state.PauseTiming();
    desktop.DiscardFileWindows();
    setup.driver.Flush();
    state.ResumeTiming();
  }
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const auto perIteration = benchmark::Counter::kAvgIterations;
  state.counters["open_ms"] = benchmark::Counter(ms(opening), perIteration);
  state.counters["reformat_ms"] = benchmark::Counter(ms(total - opening), perIteration);
  state.counters["progress_ms"] = benchmark::Counter(ms(form.progressTime), perIteration);
  state.counters["redraws"] = benchmark::Counter(static_cast<double>(form.progressRedraws), perIteration);
  state.counters["progress_share"] = ms(total) > 0 ? ms(form.progressTime) / ms(total) : 0.0;
  form.progressInterval = pastel::kProgressInterval;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: text_interface_bench [benchmark options] RESULT_FILE (run it through "
                 "scripts/bench_text_interface.sh)\n";
    return 2;
  }
  if (::isatty(STDIN_FILENO) == 0) {
    std::cerr << "text_interface_bench: needs a terminal; scripts/bench_text_interface.sh gives it one\n";
    return 1;
  }
  std::ofstream results(argv[1]);

  // A program directory of its own: default preferences, and the source and its copy beside them.
  char dirTemplate[] = "/tmp/pastel-tuibench.XXXXXX";
  const char* dir = ::mkdtemp(dirTemplate);
  if (dir == nullptr) {
    results << "cannot make a temporary folder\n";
    return 1;
  }
  const std::string source = std::string(dir) + "/big.pas";
  std::ofstream(source, std::ios::binary) << GeneratedSource();

  int status = 0;
  {
    pastel::ProgramFiles files;
    files.SetDirectory(dir);
    pastel::Engine engine(files);
    engine.ApplySettings();

    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    pastel::dosui::TextApplication application(toolkitArgc, toolkitArgv);
    pastel::dosui::Desktop desktop(&application, engine);
    application.desktop = &desktop;
    finalcut::FWidget::setMainWidget(&desktop);
    Driver driver(&desktop, [&](Driver& self) {
      Setup setup{desktop, self, source};
      const struct {
        const char* name;
        int interval;
      } variants[] = {
          {"OpenReformatOpen/throttled", static_cast<int>(pastel::kProgressInterval.count())},
          {"OpenReformatOpen/every_line", 0},
          {"OpenReformatOpen/no_line_redrawn", -1},
      };
      for (const auto& variant : variants) {
        benchmark::RegisterBenchmark(variant.name, [&setup](benchmark::State& state) { OpenReformatOpen(state, setup); })
            ->Arg(variant.interval)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
      }
      benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
      reporter.SetOutputStream(&results);
      reporter.SetErrorStream(&results);
      if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) status = 1;
    });
    desktop.show();
    desktop.ShowFields();
    application.redraw();
    application.exec();
    application.desktop = nullptr;
  }
  std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return status;
}
