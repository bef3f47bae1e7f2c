// The formatter's core: the block stack, the per-token primitives, the item dispatcher and the
// run of one file. Every loop that waits for a token also ends at the end of the file and once
// the run is aborted.
#include <string>

#include "engine/engine.h"

namespace pastel {

using namespace tk;

namespace {

// Words ParseItem refuses while inDeclare is set. Case can be among them because FieldList takes
// variant parts itself. Begin and Asm are in neither set.
const KindSet kNotInDeclarations = {And,  Array, Case, Div, Do,    Downto, Else, File,  For, Goto,
                                    If,   In,    Inherited, Mod, Nil, Not,  Of,    Or,  Packed,
                                    Repeat, Set, Shl,  Shr, Then,  To,     Until, While, With, Xor};
const KindSet kNotInStatements = {Const, Constructor, Destructor, Function, Implementation,
                                  Interface, Label, Object, Procedure, Program,
                                  Record, Type, Unit, Uses, Var};
const KindSet kFirstTokens = {Begin, Const, Function, Label, Procedure, Program, Type, Unit, Uses, Var};

}  // namespace

Formatter::Formatter(Engine& engine)
    : e_(engine),
      emitter_(engine.emitter),
      scanner_(engine.scanner),
      layout_(engine.layout),
      abort_(engine.abort),
      current_(&engine.scanner.CurrentToken) {}

// Only the comment's first line is compared, and it must match the marker as a whole, not just
// start with it.
bool Formatter::IsVerbatimStart(const Token& t) const {
  if (!IsComment(t.kind) || !t.comment || t.comment->isBlank || t.comment->lines.empty()) return false;
  const std::string_view line = t.comment->lines.front();
  const std::string_view marker = e_.settings.verbatimstart;
  // Most comments differ from the marker in one of their first two characters.
  for (std::size_t i = 0; i < 2 && i < line.size() && i < marker.size(); ++i) {
    if (UpCase(line[i]) != UpCase(marker[i])) return false;
  }
  return SameTextEq(line, marker);
}

void Formatter::StackOverflow() {
  if (!Aborted()) e_.abort.Abort(ErrorKind::Nest_Error, "Stack overflow");
}

void Formatter::StackUnderflow() {
  if (!Aborted()) e_.abort.Abort(ErrorKind::Nest_Error, "Stack underflow");
}

void Formatter::PushArmBlock(TokenKind k) {
  if (armEntries >= 2 * kMaxElseIfArms) {
    StackOverflow();
    return;
  }
  BlockStack[static_cast<std::size_t>(blockDepth)] = k;
  ++blockDepth;
  ++armEntries;
  if (layout_.indentKinds.contains(k)) ++indentLevel;
}

void Formatter::PopArmBlock() {
  if (armEntries <= 0) {
    StackUnderflow();
    return;
  }
  PopBlock();
  --armEntries;
}

bool Formatter::InBlock(TokenKind k) const {
  for (std::int32_t i = 0; i < blockDepth; ++i) {
    if (BlockStack[static_cast<std::size_t>(i)] == k) return true;
  }
  return false;
}

// The level is read when the line is flushed, not when its tokens are written. That is why the
// lists call EndLine before PopBlock.
void Formatter::EndLine() { e_.writer.FlushLine(indentLevel); }

void Formatter::WantedBlankLine(TokenKind k) {
  if (e_.settings.keepblank) return;
  if (e_.writer.lastPieceBlank) return;
  if ((inInterface || inDeclList) && (k == Procedure || k == Function || k == Constructor || k == Destructor)) {
    return;
  }
  e_.writer.AppendSpace();
  EndLine();
}

void Formatter::StepOverComments() {
  for (;;) {
    if (IsVerbatimStart(scanner_.CurrentToken)) {
      VerbatimRegion();
      return;
    }
    if (Aborted()) return;
    emitter_.EmitToken();
    scanner_.Advance();
    if (!IsComment(Current())) return;
  }
}

// The stop token is left for the caller, and nothing is written if it is already current. The loop
// may also end at the end of the file or on an abort, so finding a stop is not guaranteed.
void Formatter::EmitUntil(const KindSet& stops) {
  while (!Aborted() && !stops.contains(Current()) && Current() != EndFile) Step();
}

bool Formatter::BeginItem(TokenKind k) {
  // An item that would start again on the token the previous item started on has not been
  // consumed by anyone: a stray word. Without this the waiting loops would repeat for ever.
  if (k != EndFile && e_.advanceSerial == lastItemSerial_) {
    StrayWord(k);
    return false;
  }
  lastItemSerial_ = e_.advanceSerial;

  if (inDeclare ? kNotInDeclarations.contains(k) : kNotInStatements.contains(k)) {
    MisplacedWord(k);
    return false;
  }

  BlankLine(k, BlankPosition::Before);
  endedAtFileEnd = false;
  return true;
}

void Formatter::StrayWord(TokenKind k) {
  // An identifier already written is named as it was written.
  const Scanner& sc = e_.scanner;
  const std::string spelling(k >= EndDot                              ? e_.words[k]
                             : k == Identifier && sc.emitted ? e_.casing.CasedIdentifier(sc.CurrentToken.text)
                                                             : sc.CurrentToken.text);
  e_.abort.Abort(ErrorKind::Nest_Error, "unexpected " + spelling);
}

void Formatter::MisplacedWord(TokenKind k) {
  e_.abort.Abort(ErrorKind::Unexpected_Token, e_.words[k] + (inDeclare ? " -- In declare" : " -- Not in declare"));
}

void Formatter::EndItem(TokenKind k) {
  if (Aborted()) return;
  if (endedAtFileEnd) {
    endedAtFileEnd = false;
    return;
  }
  BlankLine(k, BlankPosition::After);
}

void Formatter::ParseItem() {
  if (Aborted()) return;
  const TokenKind k = Current();
  if (!BeginItem(k)) return;

  switch (k) {
    case PComment:
    case BComment:
      if (IsVerbatimStart(e_.scanner.CurrentToken)) {
        VerbatimRegion();
      } else {
        Step();
      }
      break;
    case Interface: InterfaceItem(); break;
    case Implementation: ImplementationItem(); break;
    case Uses:
    case Label: NameList(); break;
    case Const: ConstantList(); break;
    case Var: VariableList(); break;
    case Type: TypeSection(); break;
    case Procedure:
    case Function:
    case Constructor:
    case Destructor: SubprogramItem(); break;
    case Inline:
      if (e_.scanner.PeekKind() != LParen) {
        SimpleItem();
        break;
      }
      // Copied lines keep their indentation relative to the least indented of them, the last
      // one included: when that last line, with the ')', waited for what follows, it would be
      // written at the level of whatever ends it (the end of the routine, an else), and the
      // next run would shift the lines between by the difference. So a copy over several lines
      // ends its line at its own level.
      if (InlineBlock()) {
        if (Current() == Semicolon) Step();
        EndLine();
      } else if (Current() == Semicolon) {
        Step();
      }
      break;
    case Asm: AsmBlock(); break;
    case Begin: CompoundStatement(); break;
    case If: IfStatement(); break;
    case For:
    case While:
    case With: DoStatement(); break;
    case Case: CaseStatement(); break;
    case Repeat: RepeatStatement(); break;
    default: SimpleItem(); break;
  }

  EndItem(k);
}

void Formatter::StartFile(const SourceLines& source, const std::string& outputName) {
  ResetRun(source);
  e_.writer.outputFile = &ownedOutput_;
  if (e_.abort.CheckIO("Open " + outputName, ownedOutput_.Open(outputName))) return;
  WriteByteOrderMark(source);
  BeginScan();
}

void Formatter::StartFile(const SourceLines& source, OutputSink& output) {
  ResetRun(source);
  e_.writer.outputFile = &output;
  WriteByteOrderMark(source);
  BeginScan();
}

void Formatter::WriteByteOrderMark(const SourceLines& source) {
  // The mark stands before the first line in the source: it begins the output the same way.
  if (source.byteOrderMark) e_.writer.WriteLineAsIs(kByteOrderMark, {});
}

void Formatter::ResetRun(const SourceLines& source) {
  inInterface = false;
  inParamList = false;
  inDeclare = true;
  inDeclList = false;
  blockDepth = 0;
  armEntries = 0;
  e_.abort.Abort(ErrorKind::No, "");
  indentLevel = 0;
  e_.writer.ClearLine();
  e_.writer.lastPieceBlank = true;
  e_.writer.leftMarginOff = false;
  e_.writer.closed = false;
  e_.writer.trimPieces = true;
  e_.writer.widthOverride = -1;
  typeDepth = 0;
  prevKind = None;
  endedAtFileEnd = false;
  lastItemSerial_ = -1;
  labelItemSerial_ = -1;
  labelSerial_ = -1;
  e_.pos.parenDepth = 0;
  e_.scanner.assemblerText = false;
  e_.ApplySettings();

  e_.pos.source = &source;
  e_.pos.filler = e_.settings.filler;
  e_.pos.lineIndex = -1;
  e_.pos.column = 1;
  e_.pos.atEnd = false;
  e_.writer.lineEnd = source.crlf ? "\r\n" : "\n";
}

void Formatter::BeginScan() {
  e_.scanner.StartScan();
  // Tokens before the first opening word are written as they come. In a source with none of these
  // words this reaches the end, and FormatFile has nothing left to do.
  EmitUntil(kFirstTokens);
  if (Current() == Unit && e_.settings.skipinterface) InterfaceSkip();
}

void Formatter::FormatFile(ItemGate* gate) {
  while (Current() != EndFile && !Aborted()) {
    // The item's first token is current but not yet written, so stopping here neither loses nor
    // repeats it. FinishFile is left to the caller.
    if (gate != nullptr && gate->StopBefore()) return;
    ParseItem();
  }
}

void Formatter::FinishFile() {
  e_.writer.holdBreakShapedLines = false;
  e_.writer.FlushLine(0);
  e_.writer.holdBreakShapedLines = true;
  // What followed a Ctrl-Z in mid-file was never read: it ends the output as it stood, after
  // the text after a module's end and after a region copied to the end of the file.
  if (e_.pos.source != nullptr && !e_.pos.source->afterEnd.empty()) e_.writer.WriteLineAsIs(e_.pos.source->afterEnd, {});
  if (e_.writer.outputFile == &ownedOutput_) {
    const int code = ownedOutput_.Close();
    // A write that failed only when the buffers were flushed still fails the run.
    if (!Aborted()) e_.abort.CheckIO("Writeln", code);
  }
  e_.scanner.FinishScan();
}

void Formatter::ResetContext() {
  blockDepth = 0;
  armEntries = 0;
}

}  // namespace pastel
