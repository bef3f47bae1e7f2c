// The formatting engine: one object holding every module's state, so that a program has one
// instance and a test can build a fresh one. The pipeline is
//   source lines -> scanner -> formatter -> emission -> line writer -> output sink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/capitalisation/casing.h"
#include "engine/capitalisation/dictionary.h"
#include "engine/formatter/formatter.h"
#include "engine/formatter/parted_run.h"
#include "engine/output/emission.h"
#include "engine/output/layout_sets.h"
#include "engine/output/line_writer.h"
#include "engine/settings/settings.h"
#include "engine/source/scanner.h"
#include "engine/source/source_lines.h"
#include "engine/source/word_table.h"
#include "services/abort.h"
#include "services/files.h"
#include "services/interaction.h"

namespace pastel {

class Engine {
 public:
  // Sets up every module; the program directory decides where the side files are.
  explicit Engine(const ProgramFiles& files);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // LoadSettings, then BuildLayoutSets. When the record read fails the preference checks, the
  // last accepted one is used and prefs.refusal says why; while the interaction has a user
  // interface's form, the refusal is also shown there (Error, OK).
  void ApplySettings();

  // When set, ApplySettings uses this record instead of reading PASTEL.INI (tests, fuzzing,
  // tools that pass preferences directly).
  const Settings* fixedSettings = nullptr;

  const ProgramFiles& files;
  Interaction interaction;
  AbortState abort;
  SettingsStore prefs;
  Settings& settings;  // prefs.settings, the record in force
  LayoutSets layout;
  WordTable words;
  ScanPosition pos;
  Scanner scanner;
  LineWriter writer;
  Emitter emitter;
  Casing casing;
  Dictionary dictionary;
  Formatter formatter;
  // Incremented whenever a token becomes current (guards against items that never advance).
  std::int64_t advanceSerial = 0;
  // The lines of the text FormatText formats, kept from run to run so that their buffers are
  // reused instead of allocated (and their pages touched) anew for every text.
  SourceLines textSource;
};

// Formats text with the given preferences entirely in memory (no side files are read or
// written, nothing is asked). Returns the abort kind; out holds what was written.
struct FormatResult {
  ErrorKind kind = ErrorKind::No;
  std::string report;  // the abort report, when there was one
  std::string output;
  int parts = 1;  // the parts whose text makes the output (see FormatInParts)
  std::vector<std::size_t> joinedParts{0};  // their indices, in order (see PartedResult)
};
FormatResult FormatText(Engine& engine, std::string_view text, const Settings& settings);
// The same, formatted in parts on several threads when parts asks for more than one (see
// FormatInParts); the result is the same in every case.
FormatResult FormatText(Engine& engine, std::string_view text, const Settings& settings,
                        const PartedRunOptions& parts);

// Runs the scanner alone over loaded lines (no formatting, no output) and returns the number of
// tokens it made current; the baseline that the formatter's speed is compared with.
std::int64_t ScanOnly(Engine& engine, const SourceLines& source, const Settings& settings);

}  // namespace pastel
