// The engine object and the in-memory formatting entry point.
#include "engine/engine.h"

namespace pastel {

// Members are built in the order the class declares them, not in the order of this list. The
// settings reference needs prefs before it, and casing binds to settings in its own constructor,
// so moving a declaration in the class can break this.
Engine::Engine(const ProgramFiles& programFiles)
    : files(programFiles),
      prefs(interaction, programFiles),
      settings(prefs.settings),
      pos(interaction),
      scanner(*this),
      writer(*this),
      emitter(*this),
      casing(*this),
      dictionary(*this),
      formatter(*this) {
  // These pointers lead into this same object, so abort follows the current line without being
  // told; a copied engine would still point at the first one.
  abort.lineIndex = &pos.lineIndex;
  abort.interaction = &interaction;
  prefs.SetDefaults();
  prefs.acceptedsettings = prefs.settings;
  layout.BuildLayoutSets(settings);
  writer.ClearLine();
  formatter.ResetContext();
}

void Engine::ApplySettings() {
  if (fixedSettings != nullptr) {
    settings = *fixedSettings;
    prefs.acceptedsettings = settings;
  } else {
    prefs.LoadSettings();
    // A refused record is said at once while a user interface is there (before each run); the
    // start-up read, the batch and the command line say it themselves.
    if (!prefs.refusal.empty() && interaction.interactive && interaction.form != nullptr) {
      interaction.ShowMessage(prefs.refusal, static_cast<std::uint16_t>(Error | mfOKButton), cmOK);
    }
  }
  layout.BuildLayoutSets(settings);
}

FormatResult FormatText(Engine& engine, std::string_view text, const Settings& settings) {
  return FormatText(engine, text, settings, PartedRunOptions{});
}

FormatResult FormatText(Engine& engine, std::string_view text, const Settings& settings,
                        const PartedRunOptions& parts) {
  FormatResult result;
  SourceLines& source = engine.textSource;
  LoadSourceText(text, source);

  // Nothing is asked and no side file is touched: the preferences are given, the dictionary is
  // only used when the caller has filled it.
  const Settings* savedFixed = engine.fixedSettings;
  const bool savedInteractive = engine.interaction.interactive;
  const bool savedSilent = engine.interaction.silent;
  std::ostream* savedLog = engine.abort.batchLog;
  // The caller's record is only lent to the engine and need not outlive the call, as the old
  // pointer is put back at the end.
  engine.fixedSettings = &settings;
  engine.interaction.interactive = false;
  engine.interaction.silent = true;

  // No put area is set, so characters written to the log arrive in overflow one by one and gather
  // in text.
  struct ReportCapture : std::streambuf {
    std::string text;
    int overflow(int c) override {
      if (c != EOF) text.push_back(static_cast<char>(c));
      return c;
    }
  } capture;
  std::ostream log(&capture);
  engine.abort.batchLog = &log;

  MemorySink sink;
  // The output is about as long as the input (indentation may add some): one allocation, and
  // no copying of the text written so far as it grows.
  sink.out.reserve(text.size() + text.size() / 4 + 256);
  engine.formatter.StartFile(source, sink);
  // The run is finished even after an abort (which writes nothing more).
  bool finished = false;
  if (!engine.abort.IsAborted()) {
    // Set after StartFile and in the engine's own record, so the caller's settings stay unchanged.
    engine.settings.promptnew = false;
    // With usedict set the text is formatted in one go, however many parts were asked for.
    const PartedResult done = parts.parts > 1 && !engine.settings.usedict ? FormatInParts(engine, source, parts)
                                                                          : FormatToEnd(engine);
    result.parts = done.joined;
    result.joinedParts = done.joinedParts;
    // The pieces follow the text already in the sink, so their order is the order of the output.
    for (const std::string& piece : done.pieces) sink.out.append(piece);
    finished = done.end != PartedEnd::AbortedFormatting;
  }
  if (!finished) engine.formatter.FinishFile();

  result.kind = engine.abort.Aborted();
  result.report = capture.text;
  while (!result.report.empty() && (result.report.back() == '\n' || result.report.back() == '\r')) {
    result.report.pop_back();
  }
  result.output = std::move(sink.out);

  engine.fixedSettings = savedFixed;
  engine.interaction.interactive = savedInteractive;
  engine.interaction.silent = savedSilent;
  // log and capture end with this call, so the engine must not keep a pointer to them.
  engine.abort.batchLog = savedLog;
  return result;
}

std::int64_t ScanOnly(Engine& engine, const SourceLines& source, const Settings& settings) {
  // Unlike the two interaction flags, the settings and layout sets are not put back here, so a
  // later run on this engine has to apply its own.
  engine.settings = settings;
  engine.layout.BuildLayoutSets(settings);
  engine.abort.Abort(ErrorKind::No, "");
  const bool savedSilent = engine.interaction.silent;
  const bool savedInteractive = engine.interaction.interactive;
  engine.interaction.silent = true;
  engine.interaction.interactive = false;
  engine.settings.usedict = false;
  engine.pos.source = &source;
  engine.pos.filler = settings.filler;
  engine.pos.parenDepth = 0;
  engine.scanner.StartScan();
  std::int64_t tokens = 0;
  do {
    engine.scanner.Advance();
    // The end token counts too: a text of three tokens gives 4, and one without tokens gives 1.
    ++tokens;
  } while (engine.scanner.CurrentToken.kind != tk::EndFile && !engine.abort.IsAborted());
  engine.scanner.FinishScan();
  engine.interaction.silent = savedSilent;
  engine.interaction.interactive = savedInteractive;
  return tokens;
}

}  // namespace pastel
