// The formatter: follows the structure of the source by recursive descent over the tokens and
// decides line ends, blank lines and the indentation level. It never counts columns; every token
// reaches the writer once, in source order, through EmitToken.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/output/emission.h"
#include "engine/output/layout_sets.h"
#include "engine/output/output_sink.h"
#include "engine/source/scanner.h"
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
  // Arms of an else-if chain, which a loop takes one after another (no recursion). Each holds two
  // entries of the block stack (its else and its if), which count against this bound instead of
  // kMaxDepth: a long chain is one construct however many arms it has.
  static constexpr int kMaxElseIfArms = 4000;
  static constexpr int kBlockStackSize = kMaxDepth + 2 * kMaxElseIfArms;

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

  // Primitives. PushBlock and PopBlock come with every statement: inline, with the overflow
  // and underflow reported out of line.
  void PushBlock(TokenKind k) {
    if (blockDepth - armEntries >= kMaxDepth) {
      StackOverflow();
      return;
    }
    BlockStack[static_cast<std::size_t>(blockDepth)] = k;
    ++blockDepth;
    if (layout_.indentKinds.contains(k)) ++indentLevel;
  }
  void PopBlock() {
    if (blockDepth <= 0) {
      StackUnderflow();
      return;
    }
    if (layout_.indentKinds.contains(BlockStack[static_cast<std::size_t>(blockDepth - 1)])) --indentLevel;
    --blockDepth;
  }
  // The same for the else and the if of an else-if arm.
  void PushArmBlock(TokenKind k);
  void PopArmBlock();
  bool InBlock(TokenKind k) const;
  void EndLine();
  // A blank line before or after an item of kind k, as the layout and the context want one.
  // Most kinds want none: their set is asked here, inline, before anything else.
  void BlankLine(TokenKind k, BlankPosition position) {
    const KindSet& wanted = position == BlankPosition::Before ? layout_.blankBefore : layout_.blankAfter;
    if (wanted.contains(k)) WantedBlankLine(k);
  }
  // Writes the current token and makes the next one current, and so on over the comments that
  // follow it (a verbatim region among them is copied). Inline, as the formatter takes this step
  // for every token: the comments, which are few, are taken out of line.
  void Step() {
    prevKind = Current();
    if (Aborted()) return;
    emitter_.EmitToken();
    scanner_.Advance();
    if (IsComment(Current())) StepOverComments();
  }
  void EmitUntil(const KindSet& stops);
  void ParseItem();
  // ParseItem's checks before an item of kind k and the blank line before it (false once the run
  // is aborted), and the blank line after it.
  bool BeginItem(TokenKind k);
  void EndItem(TokenKind k);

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
  // The statement of a then or else branch or of a case arm, with the labels in front of it.
  void BranchStatement(bool caseArm = false);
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
  // True when the copied text spans lines.
  bool InlineBlock();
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

  std::array<TokenKind, kBlockStackSize> BlockStack{};
  std::int32_t blockDepth = 0;
  // Entries of the block stack pushed for else-if arms.
  std::int32_t armEntries = 0;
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
  // BeginItem's aborts (kept out of its way): a word no item consumed, a word out of its part.
  void StrayWord(TokenKind k);
  void MisplacedWord(TokenKind k);
  // Aborts the run with "Stack overflow" or "Stack underflow" (once).
  void StackOverflow();
  void StackUnderflow();
  // BlankLine's part for a kind whose set wants a blank line.
  void WantedBlankLine(TokenKind k);
  // Step's part after a comment became current.
  void StepOverComments();
  bool DirectiveStartsEntry(TokenKind follower) const;

  Engine& e_;
  Emitter& emitter_;
  Scanner& scanner_;
  const LayoutSets& layout_;
  const AbortState& abort_;
  const Token* current_;  // the scanner's CurrentToken, which keeps its address for good
  FileSink ownedOutput_;
  // The stray-word guard: the token the previous ParseItem began with.
  std::int64_t lastItemSerial_ = -1;
  // The last simple item that was a label (one name or number and a colon): the token it began
  // with, the token after it.
  std::int64_t labelItemSerial_ = -1;
  std::int64_t labelSerial_ = -1;
};

}  // namespace pastel
