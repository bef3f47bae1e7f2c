// The tolerant reading: conditional alternatives read in turn, stretches that cannot be read
// copied unchanged through the engine's verbatim regions.
#include "runctl/tolerant.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "engine/source/word_table.h"

namespace pastel {

namespace {

// The readings one call may make: as many as read about this many bytes, within these bounds.
constexpr std::size_t kReadingBytes = std::size_t{256} << 20;
constexpr std::size_t kLeastReadings = 16;
constexpr std::size_t kMostReadings = 2000;

constexpr char kCtrlZ = 26;

// One line of a text: its characters [begin, end) and its line end [end, next).
struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// Whole lines of a text, 0-based, both included.
struct Lines {
  int first = 0;
  int last = 0;
  bool operator==(const Lines&) const = default;
};

std::vector<LineSpan> SplitIntoLines(std::string_view text) {
  std::vector<LineSpan> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    LineSpan line;
    line.begin = at;
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      line.end = line.next = text.size();
    } else {
      line.end = lf > at && text[lf - 1] == '\r' ? lf - 1 : lf;
      line.next = lf + 1;
    }
    lines.push_back(line);
    at = line.next;
  }
  return lines;
}

// Sorted, with overlapping and adjoining stretches joined.
std::vector<Lines> Merged(std::vector<Lines> stretches) {
  std::sort(stretches.begin(), stretches.end(),
            [](const Lines& a, const Lines& b) { return a.first < b.first || (a.first == b.first && a.last < b.last); });
  std::vector<Lines> merged;
  for (const Lines& s : stretches) {
    if (s.last < s.first) continue;
    if (!merged.empty() && s.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

// What a conditional directive does to the alternatives.
enum class Conditional { If, Else, End };

std::optional<Conditional> ConditionalAt(std::string_view line, std::size_t at) {
  if (at >= line.size() || line[at] != '$') return std::nullopt;
  std::string word;
  for (std::size_t k = at + 1; k < line.size() && word.size() < 8; ++k) {
    const char c = UpCase(line[k]);
    if (c < 'A' || c > 'Z') break;
    word.push_back(c);
  }
  if (word == "IF" || word == "IFDEF" || word == "IFNDEF" || word == "IFOPT") return Conditional::If;
  if (word == "ELSE" || word == "ELSEIF") return Conditional::Else;
  if (word == "ENDIF" || word == "IFEND") return Conditional::End;
  return std::nullopt;
}

// The words at which the engine stops copying the text before the first item.
bool IsFirstWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {"begin", "const", "function", "label", "procedure",
                                                "program", "type", "unit", "uses", "var"};
  for (std::string_view w : kWords) {
    if (word.size() == w.size() && SameTextEq(word, w)) return true;
  }
  return false;
}

struct Directive {
  int line = 0;      // where its comment begins
  int lastLine = 0;  // where it ends
  Conditional kind = Conditional::If;
  bool beginsLine = false;  // only blanks stand before it on its line
};

// What the tolerant reading needs to know of a text's lines: where they are, which of them a
// copied stretch may not begin with (nor end just before), and where the conditional directives
// stand. A stretch may not cut a comment or a region marked for verbatim copying; nor the text
// the engine copies with its lines' relative indentation (an asm block, an inline list, the
// interface part it skips): a copied stretch keeps its own indentation, which would move the
// rest of such a text on every run. The survey follows the engine's scanner: { } and (* *)
// comments, // to the end of the line, quote strings that end at the latest with their line.
struct TextSurvey {
  std::vector<LineSpan> lines;
  std::vector<char> startsInside;
  std::vector<Directive> directives;
  std::vector<int> parentheses;  // for each line: its ( outside comments and strings less its )

  int Count() const { return static_cast<int>(lines.size()); }
};

TextSurvey Survey(std::string_view text, const Settings& settings) {
  TextSurvey survey;
  survey.lines = SplitIntoLines(text);
  const int count = survey.Count();
  survey.startsInside.assign(survey.lines.size(), 0);
  survey.parentheses.assign(survey.lines.size(), 0);
  const auto lineText = [&](int i) {
    const LineSpan& s = survey.lines[static_cast<std::size_t>(i)];
    return text.substr(s.begin, s.end - s.begin);
  };
  // Lines after..to belong to a text that begins on line after - 1.
  const auto keepWhole = [&](int from, int to) {
    for (int i = from + 1; i <= to && i < count; ++i) survey.startsInside[static_cast<std::size_t>(i)] = 1;
  };
  enum class In { Code, Brace, Paren } in = In::Code;
  // The text copied with relative indentation that is open, and the line it began on.
  enum class Copy { None, InlineWord, Inline, Asm, Interface } copy = Copy::None;
  int copyLine = -1;
  bool headingSeen = false;  // the first word at which the engine stops copying leading text
  int openLine = -1;
  std::size_t openAt = 0;
  std::optional<Conditional> openDirective;
  bool openBeginsLine = false;
  int regionUntil = -1;  // the lines up to this one belong to a marked region
  for (int i = 0; i < count; ++i) {
    if (i <= regionUntil) {
      survey.startsInside[static_cast<std::size_t>(i)] = 1;
      continue;
    }
    if (in != In::Code) survey.startsInside[static_cast<std::size_t>(i)] = 1;
    const std::string_view line = lineText(i);
    std::size_t k = 0;
    while (k < line.size()) {
      if (in != In::Code) {
        // As the scanner does, the closing bracket is looked for from the opening one on, so
        // that (*) is a whole comment.
        const std::size_t from = openLine == i ? openAt : k;
        const std::size_t close = in == In::Brace ? line.find('}', from) : line.find("*)", from);
        if (close == std::string_view::npos) break;
        k = close + (in == In::Brace ? 1 : 2);
        in = In::Code;
        if (openDirective) survey.directives.push_back({openLine, i, *openDirective, openBeginsLine});
        if (openLine == i && SameTextEq(line.substr(openAt, k - openAt), settings.verbatimstart)) {
          // A marked region: copied by the engine from the next line up to its end marker.
          int end = i + 1;
          while (end < count && !SameTextEq(Trim(lineText(end)), settings.verbatimend)) ++end;
          regionUntil = std::min(end, count - 1);
          break;
        }
        continue;
      }
      const char c = line[k];
      const char next = k + 1 < line.size() ? line[k + 1] : '\0';
      if (c == '{' || (c == '(' && next == '*')) {
        in = c == '{' ? In::Brace : In::Paren;
        openLine = i;
        openAt = k;
        openDirective = ConditionalAt(line, k + (c == '{' ? 1 : 2));
        openBeginsLine = survey.startsInside[static_cast<std::size_t>(i)] == 0 && IsBlankText(line.substr(0, k));
        k += c == '{' ? 1 : 2;
        continue;
      }
      if (c == '/' && next == '/') break;
      if (c == ' ' || c == '\t') {
        ++k;
        continue;
      }
      // The word inline opens its list only when a ( follows it.
      if (copy == Copy::InlineWord) copy = c == '(' ? Copy::Inline : Copy::None;
      if (c == '\'') {
        const std::size_t close = line.find('\'', k + 1);
        k = close == std::string_view::npos ? line.size() : close + 1;
      } else if (IsIdentStart(c)) {
        std::size_t e = k;
        while (e < line.size() && IsIdentChar(line[e])) ++e;
        const std::string_view word = line.substr(k, e - k);
        const bool labelled = k > 0 && line[k - 1] == '@';  // @End is a label in assembler text
        if (copy == Copy::None) {
          if (SameTextEq(word, "asm")) {
            copy = Copy::Asm;
            copyLine = i;
          } else if (SameTextEq(word, "inline")) {
            copy = Copy::InlineWord;
            copyLine = i;
          } else if (!headingSeen && IsFirstWord(word)) {
            headingSeen = true;
            if (settings.skipinterface && SameTextEq(word, "unit")) {
              copy = Copy::Interface;
              copyLine = i;
            }
          }
        } else if (copy == Copy::Asm && !labelled && SameTextEq(word, "end")) {
          keepWhole(copyLine, i);
          copy = Copy::None;
        } else if (copy == Copy::Interface && SameTextEq(word, "implementation")) {
          keepWhole(copyLine, i - 1);
          copy = Copy::None;
        }
        k = e;
      } else {
        if (c == '(') ++survey.parentheses[static_cast<std::size_t>(i)];
        if (c == ')') --survey.parentheses[static_cast<std::size_t>(i)];
        if (copy == Copy::Inline && c == ')') {
          keepWhole(copyLine, i);
          copy = Copy::None;
        }
        ++k;
      }
    }
  }
  if (copy == Copy::Asm || copy == Copy::Inline || copy == Copy::Interface) keepWhole(copyLine, count - 1);
  return survey;
}

// The conditionals of a text as a tree. Each branch is a stretch of whole lines: the first from
// the line of the {$IF...} to the line before the first {$ELSE...}, each further one from the
// line of its {$ELSE...} to the line before the next, the last to the line of the {$ENDIF} (a
// conditional left open runs to the end of the text). A conditional with a directive that does
// not begin its line (only blanks before it) has branches that share a line with other code: it
// counts as one branch, read as it stands. (Were only the {$ELSE...} asked for, a long line the
// engine wraps before an {$ELSE...} would make a conditional it formatted one to read in turn on
// the next run, which would then come out otherwise.)
struct ConditionalNode {
  std::vector<Lines> branches;
  std::vector<std::vector<std::size_t>> inner;  // the conditionals inside each branch
  int alternatives = 1;                          // see CountAlternatives
};

struct ConditionalTree {
  std::vector<ConditionalNode> nodes;
  std::vector<std::size_t> top;
  int alternatives = 1;  // the readings that take every branch once: the most of any at the top
};

// The alternatives of a conditional: for each branch, the most alternatives of a conditional in
// it (1 without one), summed over the branches. Conditionals side by side are taken in the same
// readings.
int CountAlternatives(ConditionalTree& tree, std::size_t n) {
  ConditionalNode& node = tree.nodes[n];
  int sum = 0;
  for (const std::vector<std::size_t>& inside : node.inner) {
    int most = 1;
    for (const std::size_t child : inside) most = std::max(most, CountAlternatives(tree, child));
    sum += most;
  }
  node.alternatives = std::max(sum, 1);
  return node.alternatives;
}

ConditionalTree ConditionalsOf(const TextSurvey& survey) {
  struct Open {
    std::size_t node;
    int branchStart;
    bool sharesLine;
  };
  ConditionalTree tree;
  std::vector<Open> open;
  const auto attach = [&](std::size_t n) {
    if (open.empty()) {
      tree.top.push_back(n);
    } else {
      tree.nodes[open.back().node].inner.back().push_back(n);
    }
  };
  const auto close = [&](int endLine) {
    const Open o = open.back();
    open.pop_back();
    ConditionalNode& node = tree.nodes[o.node];
    node.branches.push_back({o.branchStart, endLine});
    if (o.sharesLine) {
      // One branch from the {$IF...} to the {$ENDIF}, with every conditional inside it.
      std::vector<std::size_t> all;
      for (const std::vector<std::size_t>& inside : node.inner) all.insert(all.end(), inside.begin(), inside.end());
      node.branches = {{node.branches.front().first, endLine}};
      node.inner = {all};
    }
  };
  for (const Directive& d : survey.directives) {
    switch (d.kind) {
      case Conditional::If:
        tree.nodes.push_back({});
        tree.nodes.back().inner.emplace_back();
        attach(tree.nodes.size() - 1);
        open.push_back({tree.nodes.size() - 1, d.line, !d.beginsLine});
        break;
      case Conditional::Else: {
        if (open.empty()) break;
        Open& o = open.back();
        if (!d.beginsLine) o.sharesLine = true;
        if (o.sharesLine) break;
        ConditionalNode& node = tree.nodes[o.node];
        node.branches.push_back({o.branchStart, d.line - 1});
        node.inner.emplace_back();
        o.branchStart = d.line;
        break;
      }
      case Conditional::End:
        if (open.empty()) break;  // an {$ENDIF} without its {$IF...}: nothing to pair
        if (!d.beginsLine) open.back().sharesLine = true;
        close(d.lastLine);
        break;
    }
  }
  while (!open.empty()) close(survey.Count() - 1);
  for (const std::size_t n : tree.top) tree.alternatives = std::max(tree.alternatives, CountAlternatives(tree, n));
  return tree;
}

// The branches reading number p (0-based) copies: in each conditional, every branch but the one
// that holds alternative p (the last, once p is past them), and then the same in the branch
// taken, with p counted from that branch's first alternative.
void CopiedInReading(const ConditionalTree& tree, std::size_t n, int p, std::vector<Lines>& copied) {
  const ConditionalNode& node = tree.nodes[n];
  p = std::min(p, node.alternatives - 1);
  int from = 0;
  for (std::size_t b = 0; b < node.branches.size(); ++b) {
    int most = 1;
    for (const std::size_t child : node.inner[b]) most = std::max(most, tree.nodes[child].alternatives);
    if (p >= from && p < from + most) {
      for (const std::size_t child : node.inner[b]) CopiedInReading(tree, child, p - from, copied);
    } else {
      copied.push_back(node.branches[b]);
    }
    from += most;
  }
}

// The words that begin a heading or a declaration part.
bool IsHeadingWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {"program",   "unit",      "library",        "uses",
                                                "interface", "implementation", "const", "type",
                                                "var",       "label",     "procedure",      "function",
                                                "constructor", "destructor", "begin"};
  for (std::string_view w : kWords) {
    if (SameTextEq(word, w) && word.size() == w.size()) return true;
  }
  return false;
}

bool IsReadingErrorKind(ErrorKind kind) {
  return kind == ErrorKind::Nest_Error || kind == ErrorKind::EOFError || kind == ErrorKind::Unexpected_Token ||
         kind == ErrorKind::Unknown_Token;
}

// The 0-based line in an engine report "Abort at line N. ...", or -1.
int ReportLine(std::string_view report) {
  constexpr std::string_view lead = "Abort at line ";
  if (report.substr(0, lead.size()) != lead) return -1;
  int line = 0;
  std::size_t k = lead.size();
  if (k >= report.size() || report[k] < '0' || report[k] > '9') return -1;
  for (; k < report.size() && report[k] >= '0' && report[k] <= '9' && line < 100000000; ++k) {
    line = line * 10 + (report[k] - '0');
  }
  return line - 1;
}

// The report with its line number replaced.
std::string ReportAtLine(std::string_view report, int line) {
  const std::size_t dot = report.find(". ");
  if (report.substr(0, 14) != "Abort at line " || dot == std::string_view::npos) return std::string(report);
  return "Abort at line " + std::to_string(line + 1) + std::string(report.substr(dot));
}

// One reading of a text with some of its stretches copied.
struct Reading {
  bool done = false;
  ErrorKind kind = ErrorKind::No;
  std::string report;
  int culprit = -1;     // the line of the text that the abort is laid to (the one its report names)
  int reportLine = -1;  // the same, kept with a copied stretch
  std::string output;
  std::vector<int> origin;  // for each output line: the line of the text it holds unchanged, or -1
};

// A stretch copied because it could not be read, with the abort that made it so.
struct Repair {
  Lines lines;
  std::string report;
  int reportLine = -1;
};

struct Budget {
  std::size_t readings = 0;
  bool Take() {
    if (readings == 0) return false;
    --readings;
    return true;
  }
};

// Reads one text again and again, each time with other stretches copied.
class StretchReader {
 public:
  StretchReader(Engine& engine, std::string_view text, const Settings& settings, Budget& budget)
      : engine_(engine), text_(text), settings_(settings), budget_(budget), survey_(Survey(text, settings)) {
    lineEnd_ = !survey_.lines.empty() && survey_.lines.front().next == survey_.lines.front().end + 2 ? "\r\n" : "\n";
    tagLead_ = "{copied unchanged #";
    while (text_.find(tagLead_) != std::string_view::npos) tagLead_ += "#";
  }

  const TextSurvey& survey() const { return survey_; }
  std::string_view text() const { return text_; }

  // The stretch grown so that it begins and ends outside comments and marked regions.
  Lines Widened(Lines s) const {
    const int count = survey_.Count();
    s.first = std::clamp(s.first, 0, count - 1);
    s.last = std::clamp(s.last, s.first, count - 1);
    while (s.first > 0 && survey_.startsInside[static_cast<std::size_t>(s.first)] != 0) --s.first;
    while (s.last + 1 < count && survey_.startsInside[static_cast<std::size_t>(s.last + 1)] != 0) ++s.last;
    return s;
  }

  // The stretch grown, by up to kParenthesisReach lines each way, to the line that opens a
  // parenthesis it closes and the line that closes one it opens: a table of values the engine
  // cannot read is copied with the ( before it, so that the reading goes on after the ). As it
  // was when that reach does not balance it.
  Lines Balanced(Lines s) const {
    constexpr int kParenthesisReach = 32;
    const auto at = [&](int i) { return survey_.parentheses[static_cast<std::size_t>(i)]; };
    int balance = 0;
    for (int i = s.first; i <= s.last; ++i) balance += at(i);
    Lines b = s;
    for (int k = 0; balance < 0 && b.first > 0 && k < kParenthesisReach; ++k) balance += at(--b.first);
    for (int k = 0; balance > 0 && b.last + 1 < survey_.Count() && k < kParenthesisReach; ++k) balance += at(++b.last);
    return balance == 0 ? Widened(b) : s;
  }

  // The first line that begins (outside a comment) with a heading or declaration word, or -1.
  int FirstHeadingLine() const {
    for (int i = 0; i < survey_.Count(); ++i) {
      if (survey_.startsInside[static_cast<std::size_t>(i)] != 0) continue;
      const LineSpan& s = survey_.lines[static_cast<std::size_t>(i)];
      std::size_t k = s.begin;
      while (k < s.end && (text_[k] == ' ' || text_[k] == '\t')) ++k;
      std::size_t e = k;
      while (e < s.end && IsIdentChar(text_[e])) ++e;
      if (e > k && IsHeadingWord(text_.substr(k, e - k))) return i;
    }
    return -1;
  }

  // Reads the text with the given stretches (merged, widened) copied; nothing when the bound on
  // readings is reached.
  std::optional<Reading> Read(const std::vector<Lines>& stretches) {
    if (!budget_.Take()) return std::nullopt;
    std::string marked;
    std::vector<int> toText;  // for each line of marked: the line of the text it stands for
    marked.reserve(text_.size() + stretches.size() * (settings_.verbatimstart.size() + settings_.verbatimend.size() + 40));
    toText.reserve(survey_.lines.size() + 3 * stretches.size());
    std::size_t next = 0;
    for (int i = 0; i < survey_.Count();) {
      if (next < stretches.size() && stretches[next].first == i) {
        const Lines& s = stretches[next];
        // Indented as the stretch is, so that an engine that copies the text around it with its
        // relative indentation finds the same least indentation.
        const std::string_view indent = IndentationOf(s);
        marked.append(indent).append(settings_.verbatimstart).append(lineEnd_);
        marked.append(indent).append(Tag(next)).append(lineEnd_);
        marked.append(indent).append(settings_.verbatimend).append(lineEnd_);
        toText.insert(toText.end(), {s.first, s.first, s.last});
        i = s.last + 1;
        ++next;
        continue;
      }
      const LineSpan& line = survey_.lines[static_cast<std::size_t>(i)];
      marked.append(text_.substr(line.begin, line.next - line.begin));
      toText.push_back(i);
      ++i;
    }

    FormatResult run = FormatText(engine_, marked, settings_);
    Reading reading;
    if (run.kind != ErrorKind::No) {
      reading.kind = run.kind;
      reading.report = run.report.empty() ? std::string("Abort") : run.report;
      if (toText.empty()) return reading;
      // The report names the line the scanner was on when the reading stopped: the line of a
      // character it cannot read, else the line of the token after the one that stopped it.
      const auto mapped = [&](int line) {
        return toText[static_cast<std::size_t>(std::clamp(line, 0, static_cast<int>(toText.size()) - 1))];
      };
      const int named = ReportLine(reading.report);
      reading.culprit = mapped(named < 0 ? 0 : named);
      reading.reportLine = reading.culprit;
      return reading;
    }
    if (!PutStretchesBack(run.output, stretches, reading)) {
      // The marked regions did not come out as they went in: this reading is of no use.
      reading.kind = ErrorKind::Nest_Error;
      reading.report = "Abort";
      return reading;
    }
    reading.done = true;
    return reading;
  }

 private:
  std::string Tag(std::size_t k) const { return tagLead_ + std::to_string(k) + "}"; }

  // The blanks before the text of the least indented line of the stretch that is not blank.
  std::string_view IndentationOf(const Lines& s) const {
    std::string_view least;
    bool found = false;
    for (int i = s.first; i <= s.last; ++i) {
      const LineSpan& line = survey_.lines[static_cast<std::size_t>(i)];
      const std::string_view t = text_.substr(line.begin, line.end - line.begin);
      if (IsBlankText(t)) continue;
      std::size_t n = 0;
      while (n < t.size() && (t[n] == ' ' || t[n] == '\t')) ++n;
      if (!found || n < least.size()) least = t.substr(0, n);
      found = true;
      if (least.empty()) break;
    }
    return least;
  }

  // Replaces each marked region of the engine's output (the line ending in the start marker, the
  // tag line, the end marker line) by the exact text of its stretch.
  bool PutStretchesBack(const std::string& output, const std::vector<Lines>& stretches, Reading& reading) const {
    const std::vector<LineSpan> out = SplitIntoLines(output);
    const auto lineText = [&](std::size_t i) { return std::string_view(output).substr(out[i].begin, out[i].end - out[i].begin); };
    const std::string_view start = TrimEnd(settings_.verbatimstart);
    std::string& text = reading.output;
    std::vector<int>& origin = reading.origin;
    text.reserve(output.size() + text_.size() / 8);
    std::size_t at = 0;  // the first output line not yet taken
    for (std::size_t k = 0; k < stretches.size(); ++k) {
      const std::string tag = Tag(k);
      std::size_t t = at;
      while (t < out.size() && Trim(lineText(t)) != tag) ++t;
      if (t == 0 || t + 1 >= out.size() || t - 1 < at) return false;
      const std::string_view before = TrimEnd(lineText(t - 1));
      if (before.size() < start.size() || !SameTextEq(before.substr(before.size() - start.size()), start)) return false;
      if (!SameTextEq(Trim(lineText(t + 1)), Trim(settings_.verbatimend))) return false;
      for (; at + 1 < t; ++at) {
        text.append(output, out[at].begin, out[at].next - out[at].begin);
        origin.push_back(-1);
      }
      // The start marker may have joined the line before it; what stood there stays.
      const std::string_view kept = TrimEnd(before.substr(0, before.size() - start.size()));
      if (!kept.empty()) {
        text.append(kept).append(output, out[t - 1].end, out[t - 1].next - out[t - 1].end);
        origin.push_back(-1);
      }
      const Lines& s = stretches[k];
      const std::size_t from = survey_.lines[static_cast<std::size_t>(s.first)].begin;
      text.append(text_.substr(from, survey_.lines[static_cast<std::size_t>(s.last)].next - from));
      for (int i = s.first; i <= s.last; ++i) origin.push_back(i);
      at = t + 2;
    }
    // After a stretch that ends the text, the engine may have ended with blank lines of its own:
    // the text ended with the stretch.
    bool blankTail = !stretches.empty() && stretches.back().last == survey_.Count() - 1;
    for (std::size_t j = at; blankTail && j < out.size(); ++j) blankTail = IsBlankText(lineText(j));
    for (; at < out.size() && !blankTail; ++at) {
      text.append(output, out[at].begin, out[at].next - out[at].begin);
      origin.push_back(-1);
    }
    return true;
  }

  Engine& engine_;
  std::string_view text_;
  const Settings& settings_;
  Budget& budget_;
  TextSurvey survey_;
  std::string lineEnd_;
  std::string tagLead_;
};

// The stretches tried around the line an abort is laid to, smallest first; before them the text
// before the first heading or declaration word when the abort lies in it.
std::vector<Lines> Candidates(int culprit, int count, int headingLine) {
  std::vector<Lines> list;
  const auto add = [&](int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last) return;
    const Lines s{first, last};
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
  };
  if (headingLine > 0 && culprit < headingLine) add(0, headingLine - 1);
  const int c = culprit;
  add(c, c);
  add(c - 1, c);
  add(c, c + 1);
  add(c - 1, c + 1);
  add(c - 2, c);
  add(c, c + 2);
  for (const int size : {4, 6, 8, 12, 16, 24, 32, 48, 64}) {
    add(c - size + 1, c);
    add(c - size / 2, c - size / 2 + size - 1);
    add(c, c + size - 1);
  }
  add(c, count - 1);
  return list;
}

struct Pass {
  bool done = false;
  Reading reading;
  std::vector<Repair> repairs;  // in the order of their lines, none adjoining another
};

void AddRepair(std::vector<Repair>& repairs, Lines lines, const Reading& abort) {
  Repair added{lines, abort.report, abort.reportLine};
  std::vector<Repair> kept;
  for (Repair& r : repairs) {
    if (r.lines.last + 1 < added.lines.first || r.lines.first > added.lines.last + 1) {
      kept.push_back(std::move(r));
      continue;
    }
    // Joined into one stretch, reported with the abort of the earlier.
    if (r.lines.first < added.lines.first) {
      added.report = std::move(r.report);
      added.reportLine = r.reportLine;
    }
    added.lines = {std::min(r.lines.first, added.lines.first), std::max(r.lines.last, added.lines.last)};
  }
  kept.push_back(std::move(added));
  std::sort(kept.begin(), kept.end(), [](const Repair& a, const Repair& b) { return a.lines.first < b.lines.first; });
  repairs = std::move(kept);
}

// Reads a reader's text with some stretches copied (fixed), and copies more where it aborts
// until it reads to the end.
class Repairer {
 public:
  Repairer(StretchReader& reader, const std::vector<Lines>& fixedStretches)
      : reader_(reader), headingLine_(reader.FirstHeadingLine()) {
    for (const Lines& s : fixedStretches) fixed_.push_back(reader.Widened(s));
    fixed_ = Merged(std::move(fixed_));
  }

  Pass Run() {
    Pass pass;
    std::optional<Reading> reading = reader_.Read(fixed_);
    while (reading && !reading->done) {
      if (!Repairable(*reading)) return pass;
      std::optional<Reading> next = Grow(*reading, pass.repairs);
      if (!next) next = Add(*reading, pass.repairs);
      if (!next) return pass;
      reading = std::move(next);
    }
    if (!reading) return pass;
    pass.done = true;
    pass.reading = std::move(*reading);
    return pass;
  }

 private:
  std::vector<Lines> CopiedWith(const std::vector<Repair>& repairs) const {
    std::vector<Lines> all = fixed_;
    for (const Repair& r : repairs) all.push_back(r.lines);
    return Merged(std::move(all));
  }

  // An abort that copying a stretch around it may get past. Not a block stack that overflows:
  // the reading went astray long before (unknown words nesting deeper and deeper), and nothing
  // copied where the stack is full would set it right.
  static bool Repairable(const Reading& reading) {
    return IsReadingErrorKind(reading.kind) && reading.culprit >= 0 &&
           reading.report.find("Stack overflow") == std::string::npos;
  }

  // The last line of the copied stretch that holds the given lines.
  static int EndOfCopy(const std::vector<Lines>& copied, const Lines& lines) {
    for (const Lines& s : copied) {
      if (s.first <= lines.first && lines.last <= s.last) return s.last;
    }
    return lines.last;
  }

  // A reading that got past line end: it read to the end, or its abort lies after that line.
  static bool GotPast(const Reading& reading, int end) {
    return reading.done || (IsReadingErrorKind(reading.kind) && reading.culprit > end);
  }

  // The smallest stretch around the abort, from the candidates, that the reading gets past;
  // nothing when none does or the readings are used up.
  std::optional<Reading> Add(const Reading& abort, std::vector<Repair>& repairs) {
    const std::vector<Lines> current = CopiedWith(repairs);
    for (const Lines& candidate : Candidates(abort.culprit, reader_.survey().Count(), headingLine_)) {
      const Lines stretch = reader_.Balanced(reader_.Widened(candidate));
      std::vector<Repair> tried = repairs;
      AddRepair(tried, stretch, abort);
      const std::vector<Lines> copied = CopiedWith(tried);
      if (copied == current) continue;
      std::optional<Reading> next = reader_.Read(copied);
      if (!next) return std::nullopt;
      if (GotPast(*next, EndOfCopy(copied, stretch))) {
        repairs = std::move(tried);
        return next;
      }
    }
    return std::nullopt;
  }

  // The lines a stretch of the given length may be from the next abort and still grow to take
  // it in: none after one line, up to 4 after a longer stretch.
  static int JoinGap(int length) { return std::min(length / 2, 4); }

  // Aborts line after line (a table in a notation the engine does not know) would take a reading
  // or more per line. When the abort lies just after the stretch copied last (within JoinGap),
  // that stretch grows instead, doubling, until the reading gets past it and the lines after it,
  // or stops just after it for another reason (the run has ended; the next abort is of another
  // kind and is looked at on its own), and is then cut back by halves to the smallest end that
  // still does.
  std::optional<Reading> Grow(const Reading& abort, std::vector<Repair>& repairs) {
    if (repairs.empty()) return std::nullopt;
    const Repair& last = repairs.back();
    const int gap = JoinGap(last.lines.last - last.lines.first + 1);
    if (abort.culprit < last.lines.first || abort.culprit > last.lines.last + 1 + gap) return std::nullopt;
    const int count = reader_.survey().Count();
    const int first = last.lines.first;
    const auto goesOn = [&](const Reading& next, int copiedEnd) {
      return GotPast(next, copiedEnd + 1 + gap) || (GotPast(next, copiedEnd) && next.kind != abort.kind);
    };
    const auto attempt = [&](int end, std::vector<Repair>& grown) -> std::optional<Reading> {
      grown = repairs;
      grown.back().lines = reader_.Balanced(reader_.Widened({first, end}));
      return reader_.Read(CopiedWith(grown));
    };
    int short_ = last.lines.last;  // an end the reading does not get past
    int step = std::max(1, last.lines.last - first + 1);
    std::vector<Repair> grown;
    std::optional<Reading> found;
    std::vector<Repair> foundRepairs;
    int foundEnd = -1;
    while (!found) {
      if (short_ >= count - 1) return std::nullopt;
      const int end = std::min(short_ + step, count - 1);
      std::optional<Reading> next = attempt(end, grown);
      if (!next) return std::nullopt;
      const int copiedEnd = EndOfCopy(CopiedWith(grown), grown.back().lines);
      if (goesOn(*next, copiedEnd)) {
        found = std::move(next);
        foundRepairs = grown;
        foundEnd = grown.back().lines.last;
      } else {
        short_ = grown.back().lines.last;
        step *= 2;
      }
    }
    while (foundEnd - short_ > 1) {
      const int middle = short_ + (foundEnd - short_) / 2;
      std::optional<Reading> next = attempt(middle, grown);
      if (!next) break;  // the readings are used up: the longer stretch stands
      const int copiedEnd = EndOfCopy(CopiedWith(grown), grown.back().lines);
      if (grown.back().lines.last < foundEnd && goesOn(*next, copiedEnd)) {
        found = std::move(next);
        foundRepairs = grown;
        foundEnd = grown.back().lines.last;
      } else {
        short_ = middle;
      }
    }
    repairs = std::move(foundRepairs);
    return found;
  }

  StretchReader& reader_;
  std::vector<Lines> fixed_;
  int headingLine_;
};

Pass ReadRepairing(StretchReader& reader, const std::vector<Lines>& fixedStretches) {
  return Repairer(reader, fixedStretches).Run();
}

// A verbatim start marker that the engine reads as one comment, which a copied stretch can be
// marked with.
bool MarkersUsable(const Settings& settings) {
  const std::string_view start = Trim(settings.verbatimstart);
  if (start.find('\n') != std::string_view::npos || start.find('\r') != std::string_view::npos) return false;
  if (settings.verbatimend.find('\n') != std::string::npos) return false;
  if (start.size() >= 2 && start.front() == '{') return start.find('}') == start.size() - 1;
  if (start.size() >= 4 && start.substr(0, 2) == "(*") return start.find("*)") == start.size() - 2;
  return false;
}

// The 0-based line of the original that line j of a first reading's output stands for: the line
// it holds unchanged, else a line counted on from the last such line before it.
int OriginalLine(const std::vector<int>& origin, int j, int originalCount) {
  if (j < 0 || origin.empty()) return std::max(j, 0);
  j = std::min(j, static_cast<int>(origin.size()) - 1);
  for (int k = j; k >= 0; --k) {
    if (origin[static_cast<std::size_t>(k)] >= 0) {
      return std::min(origin[static_cast<std::size_t>(k)] + (j - k), std::max(originalCount - 1, 0));
    }
  }
  return std::min(j, std::max(originalCount - 1, 0));
}

CopiedStretch Noted(const Repair& r) {
  return {r.lines.first + 1, r.lines.last + 1, ReportAtLine(r.report, r.reportLine)};
}

// Reads the alternatives of the conditionals in turn, each reading on the result of the one
// before: reading p copies the branches that do not hold alternative p (see CopiedInReading),
// and the stretches earlier readings could not read. False when a reading cannot be finished.
bool ReadAlternatives(Engine& engine, StretchReader& first, const ConditionalTree& firstTree,
                      const Settings& settings, Budget& budget, TolerantResult& result) {
  const int count = first.survey().Count();
  std::string text;               // the text of the reading before
  std::vector<int> toOriginal;    // for each of its lines: the line of the original it holds, or -1
  std::vector<Lines> carried;     // the stretches copied for want of a reading, in its lines
  std::vector<CopiedStretch> noted;
  for (int p = 0; p < firstTree.alternatives; ++p) {
    std::optional<StretchReader> later;
    if (p > 0) later.emplace(engine, text, settings, budget);
    StretchReader& reader = p == 0 ? first : *later;
    const ConditionalTree tree = p == 0 ? firstTree : ConditionalsOf(reader.survey());
    std::vector<Lines> fixed = carried;
    for (const std::size_t n : tree.top) CopiedInReading(tree, n, p, fixed);
    Pass pass = ReadRepairing(reader, Merged(std::move(fixed)));
    if (!pass.done) return false;
    const auto original = [&](int j) {
      if (p == 0) return j;
      return j >= 0 && j < static_cast<int>(toOriginal.size()) ? toOriginal[static_cast<std::size_t>(j)] : -1;
    };
    for (const Repair& r : pass.repairs) {
      // Reported with the lines of the original the stretch holds; a stretch made only of text an
      // earlier reading formatted holds none.
      int lo = -1;
      int hi = -1;
      for (int j = r.lines.first; j <= r.lines.last; ++j) {
        const int o = original(j);
        if (o < 0) continue;
        lo = lo < 0 ? o : std::min(lo, o);
        hi = std::max(hi, o);
      }
      if (lo < 0) continue;
      Repair mapped = r;
      mapped.lines = {lo, hi};
      mapped.reportLine = p == 0 ? r.reportLine : OriginalLine(toOriginal, r.reportLine, count);
      noted.push_back(Noted(mapped));
      carried.push_back(r.lines);
    }
    // The stretches carried on, in the lines of this reading's result.
    const std::vector<int>& origin = pass.reading.origin;
    std::vector<Lines> moved;
    for (const Lines& c : Merged(std::move(carried))) {
      int from = -1;
      int to = -1;
      for (std::size_t j = 0; j < origin.size(); ++j) {
        if (origin[j] < c.first || origin[j] > c.last) continue;
        if (from < 0) from = static_cast<int>(j);
        to = static_cast<int>(j);
      }
      if (from >= 0) moved.push_back({from, to});
    }
    carried = std::move(moved);
    std::vector<int> next(origin.size(), -1);
    for (std::size_t j = 0; j < origin.size(); ++j) next[j] = original(origin[j]);
    toOriginal = std::move(next);
    text = std::move(pass.reading.output);
  }
  result.formatted = true;
  result.output = std::move(text);
  std::sort(noted.begin(), noted.end(),
            [](const CopiedStretch& x, const CopiedStretch& y) { return x.firstLine < y.firstLine; });
  result.copied = std::move(noted);
  return true;
}

}  // namespace

bool IsReadingError(ErrorKind kind) { return IsReadingErrorKind(kind); }

std::string CopiedNote(const std::string& path, const CopiedStretch& stretch) {
  return path + ":" + std::to_string(stretch.firstLine) + ": note: lines " + std::to_string(stretch.firstLine) + "-" +
         std::to_string(stretch.lastLine) + " copied unchanged (" + stretch.reason + ")";
}

TolerantResult FormatTolerantly(Engine& engine, std::string_view text, const Settings& settings) {
  TolerantResult result;
  if (!MarkersUsable(settings)) return result;
  // The engine reads nothing after a Ctrl-Z.
  if (const std::size_t z = text.find(kCtrlZ); z != std::string_view::npos) text = text.substr(0, z);
  if (text.empty()) return result;
  Budget budget{std::clamp(kReadingBytes / text.size(), kLeastReadings, kMostReadings)};

  StretchReader first(engine, text, settings, budget);
  const ConditionalTree conditionals = ConditionalsOf(first.survey());
  if (conditionals.alternatives > 1) {
    if (ReadAlternatives(engine, first, conditionals, settings, budget, result)) return result;
  }

  // No alternatives to read in turn, or they could not be read so: the text as it stands.
  Pass plain = ReadRepairing(first, {});
  if (!plain.done) return result;
  result.formatted = true;
  result.output = std::move(plain.reading.output);
  for (const Repair& r : plain.repairs) result.copied.push_back(Noted(r));
  return result;
}

}  // namespace pastel
