// A fresh engine per test, with its side files in a temporary directory, and helpers that run
// single stages (scanner, writer) on small inputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace pastel::test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-engine-XXXXXX";
    dir = mkdtemp(pattern);
    files.SetDirectory(dir + "/");
    engine = std::make_unique<Engine>(files);
    engine->interaction.interactive = false;
    engine->interaction.silent = true;
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(dir);
  }

  // Formats text with settings and returns the output (the abort report on failure).
  std::string Format(const std::string& text, const Settings& s = Settings{}) {
    const FormatResult r = FormatText(*engine, text, s);
    return r.kind == ErrorKind::No ? r.output : "ABORT: " + r.report;
  }

  // Scans text with the scanner alone and returns every token up to the end of the file.
  std::vector<Token> Scan(const std::string& text, const Settings& s = Settings{}) {
    LoadSourceText(text, lines);
    engine->settings = s;
    engine->pos.source = &lines;
    engine->pos.filler = s.filler;
    engine->pos.parenDepth = 0;
    engine->abort.Abort(ErrorKind::No, "");
    engine->scanner.StartScan();
    std::vector<Token> tokens;
    for (int guard = 0; guard < 100000; ++guard) {
      engine->scanner.Advance();
      if (engine->abort.IsAborted()) break;
      tokens.push_back(engine->scanner.CurrentToken);
      if (tokens.back().kind == tk::EndFile) break;
    }
    return tokens;
  }

  std::string dir;
  ProgramFiles files;
  std::unique_ptr<Engine> engine;
  SourceLines lines;
};

}  // namespace pastel::test
