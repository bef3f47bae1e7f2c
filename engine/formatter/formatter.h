// The formatter: follows the structure of the source by recursive descent over the tokens and
// decides line ends, blank lines and the indentation level. It never counts columns; every token
// reaches the writer once, in source order, through EmitToken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/output/layout_sets.h"
#include "engine/output/output_sink.h"
#include "engine/source/token.h"
#include "services/abort.h"

namespace pastel {

class Engine;
struct SourceLines;
class OutputSink;

enum class BlankPosition { Before, After };

class Formatter {
 public:
  static constexpr int kMaxDepth = 100;
  static constexpr int kMaxTypeDepth = 1000;  // nested type denoters (array of array of ...)

  explicit Formatter(Engine& engine);

  // Run of one file. The first form creates the output file itself ("Open " + name on failure);
  // the second writes to a sink the caller owns.
  void StartFile(const SourceLines& source, const std::string& outputName);
  void StartFile(const SourceLines& source, OutputSink& output);
  // Formats up to the end of the source. A gate, when given, is asked before each top-level
  // item whether the run stops there (another engine formats on from it).
  class ItemGate {
   public:
    virtual ~ItemGate() = default;
    virtual bool StopBefore() = 0;
  };
  void FormatFile(ItemGate* gate = nullptr);
  void FinishFile();
  void ResetContext();

  // Primitives.
  void PushBlock(TokenKind k);
  void PopBlock();
  bool InBlock(TokenKind k) const;
  void EndLine();
  void BlankLine(TokenKind k, BlankPosition position);
  void Step();
  void EmitUntil(const KindSet& stops);
  void ParseItem();

  // Declarations and types.
  void InterfaceItem();
  void ImplementationItem();
  void NameList();
  void ConstantList();
  void VariableList();
  void TypeSection();
  void TypeDenoter();
  void FieldEntry();
  void FieldList();
  void VariantPart();
  void VariantFields();
  void ConstValue();
  void SkipExpression();

  // Statements.
  void CompoundStatement();
  void IfStatement();
  void DoStatement();
  void CaseStatement();
  void RepeatStatement();
  void SimpleItem();

  // Subprograms.
  void SubprogramItem();
  void SubprogramBody(TokenKind w);
  void ParamList();
  void HeadingName();

  // Verbatim copying.
  void CopyVerbatim(const Token& first, const Token& last);
  void CopySkippedText(const Token& first);
  void InlineBlock();
  void AsmBlock();
  void InterfaceSkip();
  void VerbatimRegion();

  // The module's final end. True when an end a simple item meets here closes the module: at
  // depth 0 (a unit's end), or in the main block itself (its innermost begin, case, record or
  // object entry is the first entry of the stack, and a begin).
  bool EndsMainBlock() const;
  // With the current end followed by '.' and then by anything but comments and blank lines:
  // writes the end line with the rest of the file as it stands, ends the run's writing and
  // returns true (the current token is then the end of file). Otherwise changes nothing.
  bool CopyModuleTail();

  std::array<TokenKind, kMaxDepth> BlockStack{};
  std::int32_t blockDepth = 0;
  std::int32_t indentLevel = 0;
  bool inDeclare = true;
  bool inInterface = false;
  bool inParamList = false;
  bool inDeclList = false;
  TokenKind prevKind = tk::None;
  std::int32_t typeDepth = 0;
  // True when the last compound statement ended the file (no blank line after it).
  bool endedAtFileEnd = false;

 private:
  friend struct RunState;
  void ResetRun(const SourceLines& source);
  void BeginScan();
  // Writes the byte-order mark that began the source, if it had one.
  void WriteByteOrderMark(const SourceLines& source);
  bool Aborted() const { return abort_.IsAborted(); }
  TokenKind Current() const { return current_->kind; }
  // Current token is the end of file, or the run is aborted.
  bool AtEnd() const { return Current() == tk::EndFile || Aborted(); }
  bool IsVerbatimStart(const Token& t) const;
  bool DirectiveStartsEntry(TokenKind follower) const;

  Engine& e_;
  const AbortState& abort_;
  const Token* current_;  // the scanner's CurrentToken, which keeps its address for good
  FileSink ownedOutput_;
  // The stray-word guard: the token the previous ParseItem began with.
  std::int64_t lastItemSerial_ = -1;
};

}  // namespace pastel
