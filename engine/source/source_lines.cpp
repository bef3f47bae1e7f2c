// Loading a source into lines, and the scan position that walks them.
#include "engine/source/source_lines.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <climits>
#include <cstring>
#include <barrier>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/source/word_table.h"
#include "services/cores.h"
#include "services/files.h"
#include "services/interaction.h"

namespace pastel {

namespace {

constexpr char kCtrlZ = 26;

// The number of line feeds in data[0, size). Sixteen bytes are compared at a time where the
// processor can: each compare marks the lanes that hold a line feed with -1, which is taken off
// one byte counter per lane for at most 255 blocks, before the lanes are added up. That reads
// every byte once without a call per line. Elsewhere memchr finds them one after the other.
std::size_t CountLineFeeds(const char* data, std::size_t size) {
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (size - i >= 16) {
    const std::size_t blocks = std::min<std::size_t>((size - i) / 16, 255);
    __m128i lanes = _mm_setzero_si128();
    for (std::size_t b = 0; b < blocks; ++b, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
    }
    // The two halves' sums, each below 8 * 255.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  const char* const end = data + size;
  for (const char* p = data + i; p < end; ++count) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// A CR ends a line of its own (an old line end) when the run of CRs it stands in is followed by
// text; a run that is followed by a LF, or that ends the text, belongs to the line end or to the
// line's trailing whitespace, as in CR LF and CR CR LF.

// True when some CR in data[from, to) is followed by a byte other than LF (so that a CR there
// may end a line). The CRs are found by memchr.
bool MayHoldLoneCr(const char* data, std::size_t from, std::size_t to, std::size_t size) {
  for (std::size_t i = from; i < to;) {
    const void* hit = std::memchr(data + i, '\r', to - i);
    if (hit == nullptr) return false;
    const auto j = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    if (j + 1 < size && data[j + 1] != '\n') return true;
    i = j + 1;
  }
  return false;
}

// The CRs in data[from, to) that end a line.
std::size_t CountLoneCrs(const char* data, std::size_t from, std::size_t to, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = from; i < to;) {
    const void* hit = std::memchr(data + i, '\r', to - i);
    if (hit == nullptr) break;
    const auto r = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    std::size_t q = r;
    while (q < size && data[q] == '\r') ++q;
    if (q < size && data[q] != '\n') count += std::min(q, to) - r;
    i = q;
  }
  return count;
}

// Where the line that holds from ends: the first LF from there on, or the first CR before it
// that ends a line (loneCr is then set); size when neither comes.
std::size_t LineEndFrom(const char* data, std::size_t from, std::size_t size, bool& loneCr) {
  const void* hit = std::memchr(data + from, '\n', size - from);
  const std::size_t lf = hit == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
  loneCr = false;
  if (const void* cr = std::memchr(data + from, '\r', lf - from)) {
    const auto r = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
    std::size_t q = r;
    while (q < lf && data[q] == '\r') ++q;
    if (q < lf) {
      loneCr = true;
      return r;
    }
  }
  return lf;
}

// Sources from this size on are read and split on several threads.
constexpr std::size_t kParallelFrom = 1u << 20;
constexpr std::size_t kBytesPerThread = 256u << 10;
constexpr std::size_t kMostThreads = 8;

// Threads for a text of size bytes: one below kParallelFrom, and no more than the cores this
// process may run on (on one core further threads only take turns).
std::size_t ThreadsFor(std::size_t size) {
  if (size < kParallelFrom) return 1;
  return std::clamp<std::size_t>(size / kBytesPerThread, 1, std::min(kMostThreads, UsableCores()));
}

// Runs work(0) .. work(count - 1), each but the first on a thread of its own.
template <class Work>
void RunInParallel(std::size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count > 0 ? count - 1 : 0);
  for (std::size_t k = 1; k < count; ++k) threads.emplace_back([&work, k] { work(k); });
  if (count > 0) work(0);
  for (std::thread& t : threads) t.join();
}

// The lines that start in one stretch of the text, and what splitting them found.
struct LineRange {
  std::size_t from = 0;   // where its first line starts
  std::size_t limit = 0;  // its lines start before this
  std::size_t firstIndex = 0;
  std::size_t count = 0;
  std::int32_t maxLength = 0;
  std::vector<std::pair<std::int32_t, std::size_t>> moved;
  std::string movedText;
  std::size_t loneCrs = 0;  // CRs of the stretch that end a line
  std::vector<std::int32_t> loneCrLines;
};

// Splits the lines of range into their slots of source.spans and makes their normalised forms:
// the character after a line's text becomes its appended blank. That character is the line end,
// the spare blank after the text, or a trailing blank, and so no byte of any line as read
// changes; after other trailing whitespace (a TAB) the form is copied aside instead. Writes only
// up to the line end of its last line, where the next range's first line has not begun.
// With loneCrs, a CR that is followed by text ends a line too (see MayHoldLoneCr).
void SplitRange(SourceLines& source, std::size_t size, LineRange& range, bool loneCrs) {
  char* const data = source.text.data();
  std::size_t index = range.firstIndex;
  for (std::size_t start = range.from; start < range.limit && start < size;) {
    bool loneCr = false;
    std::size_t lf = 0;
    if (loneCrs) {
      lf = LineEndFrom(data, start, size, loneCr);
    } else {
      const void* hit = std::memchr(data + start, '\n', size - start);
      lf = hit == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    }
    std::size_t end = lf;
    if (!loneCr && lf < size && end > start && data[end - 1] == '\r') --end;
    if (loneCr) range.loneCrLines.push_back(static_cast<std::int32_t>(index));
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(end - start, INT32_MAX));
    range.maxLength = std::max(range.maxLength, length);

    const std::size_t kept = TrimEnd(std::string_view(data + start, end - start)).size();
    SourceLines::Line line{start, end - start, kept + 1};
    const std::size_t blankAt = start + kept;
    if (blankAt == end || data[blankAt] == ' ') {
      data[blankAt] = ' ';
    } else {
      range.moved.emplace_back(static_cast<std::int32_t>(index), range.movedText.size());
      range.movedText.append(data + start, kept);
      range.movedText.push_back(' ');
      line.normalLength |= SourceLines::kMoved;
    }
    source.spans[index++] = line;
    start = lf + 1;
  }
}

// Splitting source.text (already cut at a Ctrl-Z) into line spans and making the normalised lines
// in place, stretch by stretch on several threads at once: each stretch counts its line feeds,
// the lines are numbered, and each stretch splits its own lines into their slots. NUL characters
// stay as they are: between tokens the scanner skips them like blanks, and inside string
// literals and comments they are part of the text that must come out unchanged.
class LineSplit {
 public:
  // Takes the text as it stands; threads stretches (at least one).
  LineSplit(SourceLines& source, std::size_t threads) : source_(source), ranges_(std::max<std::size_t>(threads, 1)) {
    auto& text = source.text;
    size_ = text.size();
    text.push_back(' ');  // the last line's appended blank, when no line end follows it
    const char* const data = text.data();
    source.moved.clear();
    source.movedText.clear();
    const void* firstEnd = std::memchr(data, '\n', size_);
    const std::size_t firstLf =
        firstEnd == nullptr ? size_ : static_cast<std::size_t>(static_cast<const char*>(firstEnd) - data);
    source.crlf = firstEnd != nullptr && firstLf > 0 && data[firstLf - 1] == '\r';
    source.byteOrderMark = std::string_view(data, size_).starts_with(kByteOrderMark);
    firstLineAt_ = source.byteOrderMark ? kByteOrderMark.size() : 0;
  }
  std::size_t Stretches() const { return ranges_.size(); }

  // Stretch k takes the line that starts at 0 (the first) or after one of its line feeds; a line
  // feed that ends the text starts no line.
  void Count(std::size_t k) {
    const char* const data = source_.text.data();
    const std::size_t threads = ranges_.size();
    const std::size_t a = size_ * k / threads;
    const std::size_t b = size_ * (k + 1) / threads;
    LineRange& range = ranges_[k];
    range.limit = b + 1;
    range.count = CountLineFeeds(data + a, b - a);
    if (b == size_ && size_ > 0 && data[size_ - 1] == '\n') --range.count;
    range.loneCrs = MayHoldLoneCr(data, a, b, size_) ? CountLoneCrs(data, a, b, size_) : 0;
    range.count += range.loneCrs;
    if (k == 0) {
      range.from = firstLineAt_;
      range.count += size_ > firstLineAt_ ? 1 : 0;
      // The first line is this stretch's even when a byte-order mark fills the whole stretch.
      range.limit = std::max(range.limit, range.from + 1);
    } else if (range.loneCrs > 0) {
      bool loneCr = false;
      const std::size_t end = LineEndFrom(data, a, size_, loneCr);
      range.from = end < b ? end + 1 : b + 1;
    } else {
      const void* lf = std::memchr(data + a, '\n', b - a);
      range.from = lf == nullptr ? b + 1 : static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    }
  }
  // Once every stretch is counted.
  void Number() {
    std::size_t lines = 0;
    for (LineRange& range : ranges_) {
      range.firstIndex = lines;
      lines += range.count;
      loneCrs_ = loneCrs_ || range.loneCrs > 0;
    }
    source_.spans.resize(lines);  // left uninitialised: each stretch fills its own slots
  }
  void Split(std::size_t k) {
    // One thread alone makes the pages of the line table present first (see LoadSource).
    if (ranges_.size() == 1) MakePagesPresent(source_.spans.data(), ranges_[0].count * sizeof(SourceLines::Line));
    SplitRange(source_, size_, ranges_[k], loneCrs_);
  }
  // Once every stretch is split.
  void Finish() {
    source_.maxLength = 0;
    source_.loneCrEnds.clear();
    for (LineRange& range : ranges_) {
      source_.loneCrEnds.insert(source_.loneCrEnds.end(), range.loneCrLines.begin(), range.loneCrLines.end());
      source_.maxLength = std::max(source_.maxLength, range.maxLength);
      for (const auto& [line, at] : range.moved) source_.moved.emplace_back(line, source_.movedText.size() + at);
      source_.movedText += range.movedText;
    }
  }

 private:
  SourceLines& source_;
  std::size_t size_ = 0;
  std::size_t firstLineAt_ = 0;  // after a byte-order mark
  bool loneCrs_ = false;         // some CR ends a line
  std::vector<LineRange> ranges_;
};

void SplitLines(SourceLines& source, std::size_t threads) {
  LineSplit split(source, threads);
  RunInParallel(split.Stretches(), [&](std::size_t k) { split.Count(k); });
  split.Number();
  RunInParallel(split.Stretches(), [&](std::size_t k) { split.Split(k); });
  split.Finish();
}

// Reads stretch k of threads stretches of the count bytes from the start of fd into data; the
// bytes read (fewer than the stretch when the file shrank meanwhile).
std::size_t ReadStretch(int fd, char* data, std::size_t count, std::size_t threads, std::size_t k) {
  const std::size_t a = count * k / threads;
  const std::size_t b = count * (k + 1) / threads;
  std::size_t done = 0;
  while (a + done < b) {
    const ssize_t n = ::pread(fd, data + a + done, b - a - done, static_cast<off_t>(a + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The bytes read from the start before the first short stretch.
std::size_t ReadBefore(const std::vector<std::size_t>& got, std::size_t count) {
  const std::size_t threads = got.size();
  std::size_t total = 0;
  for (std::size_t k = 0; k < threads; ++k) {
    total += got[k];
    if (got[k] != count * (k + 1) / threads - count * k / threads) break;
  }
  return total;
}

// The text from its first Ctrl-Z on, when text follows it; otherwise (only further Ctrl-Zs, blanks
// and line ends: the end mark of a DOS file) empty.
std::string_view AfterEnd(std::string_view text) {
  const std::size_t z = text.find(kCtrlZ);
  if (z == std::string_view::npos) return {};
  const std::string_view rest = text.substr(z);
  return rest.find_first_not_of("\x1A\r\n\t ") == std::string_view::npos ? std::string_view() : rest;
}

// Reads on from got to the end of the file (one that grew meanwhile, or reported no size), then
// cuts the text at a Ctrl-Z (keeping what follows it in afterEnd) and to its length.
void ReadToEnd(int fd, std::vector<char, UninitialisedAllocator<char>>& text, std::size_t got, std::string& afterEnd) {
  for (;;) {
    if (got == text.size()) text.resize(text.size() + (1 << 16));
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A read error after a successful open is not reported: the text read so far is kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  afterEnd.clear();
  if (const void* z = std::memchr(text.data(), kCtrlZ, got)) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(z) - text.data());
    afterEnd = AfterEnd(std::string_view(text.data() + at, got - at));
    got = at;
  }
  text.resize(got);
}

}  // namespace

std::string_view SourceLines::MovedLine(std::int32_t i) const {
  const auto at = std::lower_bound(moved.begin(), moved.end(), i,
                                   [](const std::pair<std::int32_t, std::size_t>& m, std::int32_t line) {
                                     return m.first < line;
                                   });
  const std::size_t length = spans[static_cast<std::size_t>(i)].normalLength & ~kMoved;
  return std::string_view(movedText).substr(at->second, length);
}

std::string_view SourceLines::LineEndAfter(std::int32_t i) const {
  // The next line begins right after the line end; the text ends with one spare blank. The line
  // end's own bytes may have become the line's appended blank, so only the gap tells.
  const Line& line = spans[static_cast<std::size_t>(i)];
  const std::size_t next = i + 1 < count() ? spans[static_cast<std::size_t>(i) + 1].begin : text.size() - 1;
  switch (next - (line.begin + line.length)) {
    case 0: return {};
    case 1: return std::binary_search(loneCrEnds.begin(), loneCrEnds.end(), i) ? "\r" : "\n";
    default: return "\r\n";
  }
}

std::vector<std::string> SourceLines::Lines() const {
  std::vector<std::string> out;
  out.reserve(spans.size());
  for (std::int32_t i = 0; i < count(); ++i) out.emplace_back((*this)[i]);
  return out;
}

void LoadSourceText(std::string_view text, SourceLines& source, int threads) {
  source.afterEnd = AfterEnd(text);
  if (const std::size_t z = text.find(kCtrlZ); z != std::string_view::npos) text = text.substr(0, z);
  source.text.reserve(text.size() + 1);  // and the spare blank
  source.text.assign(text.begin(), text.end());
  SplitLines(source, threads > 0 ? static_cast<std::size_t>(threads) : ThreadsFor(text.size()));
}

int LoadSource(const std::string& path, SourceLines& source) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  // Read straight into the text, sized from the file; a file that grows meanwhile (or reports no
  // size) is read on in steps until its end.
  struct stat st {};
  const std::size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  auto& text = source.text;
  text.resize(expected + 1);  // one byte over, so that the end of the file is seen in one read
  const std::size_t threads = ThreadsFor(expected);
  if (threads == 1) {
    // The pages are made present at once, which costs less than a fault for each. Threads that
    // load side by side do not: each request holds the memory map for as long as it fills, and
    // the others' faults and thread starts would queue behind it.
    MakePagesPresent(text.data(), text.size());
    ReadToEnd(fd, text, 0, source.afterEnd);
    ::close(fd);
    SplitLines(source, 1);
    return 0;
  }
  // A large file: the same threads read their stretches, count the line feeds of theirs once the
  // text is whole, and split their lines once the lines are numbered (threads are made once: making
  // them is a good part of the time here).
  std::vector<std::size_t> got(threads, 0);
  std::optional<LineSplit> split;
  int phase = 0;
  std::barrier step(static_cast<std::ptrdiff_t>(threads), [&]() noexcept {
    if (phase == 0) {
      ReadToEnd(fd, text, ReadBefore(got, expected), source.afterEnd);
      split.emplace(source, threads);
    } else {
      split->Number();
    }
    ++phase;
  });
  RunInParallel(threads, [&](std::size_t k) {
    got[k] = ReadStretch(fd, text.data(), expected, threads, k);
    step.arrive_and_wait();
    split->Count(k);
    step.arrive_and_wait();
    split->Split(k);
  });
  ::close(fd);
  split->Finish();
  return 0;
}

std::string_view ScanPosition::LineText(std::int32_t index) const {
  if (source == nullptr || index < 0 || index >= source->count()) {
    interaction_.ProgressLine(index);
    return {};
  }
  return (*source)[index];
}

bool ScanPosition::IsBreakLine(std::string_view text) const {
  // Most lines fail on their first character that is not a blank or TAB: it must open "(*".
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
  if (first == text.size() || text[first] != '(') return false;
  const std::string_view t = Trim(text);
  if (t.size() < 5) return false;
  if (t.substr(0, 2) != "(*" || t.substr(t.size() - 2) != "*)") return false;
  for (std::size_t i = 2; i + 2 < t.size(); ++i) {
    if (t[i] != filler) return false;
  }
  return true;
}

bool ScanPosition::IsBreakLineAt(std::int32_t index) const {
  // A break line ends in "*)": most lines are turned away by their last character before the
  // appended blank.
  const std::string_view line = source->Normalised(index);
  return line.size() >= 2 && line[line.size() - 2] == ')' && IsBreakLine(line);
}

bool ScanPosition::FindLine(std::int32_t& index) const {
  const std::int32_t count = source == nullptr ? 0 : source->count();
  for (; index < count; ++index) {
    if (!IsBreakLineAt(index)) return true;
  }
  return false;
}

void ScanPosition::FetchLine(std::int32_t& index) {
  if (FindLine(index)) {
    currentLine = (*source)[index];
    return;
  }
  interaction_.ProgressLine(index);
  atEnd = true;
  currentLine = {};
}

void ScanPosition::LoadNormalised(std::int32_t& index) {
  if (FindLine(index)) {
    currentLine = source->Normalised(index);
    return;
  }
  interaction_.ProgressLine(index);
  atEnd = true;
  currentLine = " ";
}

void ScanPosition::NextLine() {
  // Most lines are kept in place and do not end in ")" before their appended blank, so they are
  // no break lines: they are loaded at once, the rest goes the whole way.
  const std::int32_t next = lineIndex + 1;
  if (source != nullptr && next >= 0 && static_cast<std::size_t>(next) < source->spans.size()) {
    const SourceLines::Line& line = source->spans[static_cast<std::size_t>(next)];
    const std::size_t length = line.normalLength;
    const char* const data = source->text.data() + line.begin;
    if ((length & SourceLines::kMoved) == 0 && (length < 2 || data[length - 2] != ')')) {
      atEnd = false;
      lineIndex = next;
      currentLine = std::string_view(data, length);
      interaction_.ProgressLine(next);
      column = 1;
      return;
    }
  }
  StepToNextLine(true);
}

void ScanPosition::NextLineInComment() { StepToNextLine(false); }

void ScanPosition::StepToNextLine(bool inCode) {
  atEnd = false;
  ++lineIndex;
  const std::int32_t count = source == nullptr ? 0 : source->count();
  if (lineIndex >= count) {
    interaction_.ProgressLine(lineIndex);
    atEnd = true;
    currentLine = {};
    return;
  }
  if (inCode) {
    LoadNormalised(lineIndex);
  } else {
    currentLine = source->Normalised(lineIndex);
  }
  interaction_.ProgressLine(lineIndex);
  column = 1;
}

void ScanPosition::RestoreLineInCode(std::int32_t index, std::int32_t depth) {
  FindLine(index);
  RestorePosition(index, 1, depth);
}

void ScanPosition::RestorePosition(std::int32_t line, std::int32_t col, std::int32_t depth) {
  lineIndex = line;
  column = col;
  parenDepth = depth;
  const std::int32_t count = source == nullptr ? 0 : source->count();
  if (lineIndex >= count || lineIndex < 0) {
    atEnd = true;
    return;
  }
  atEnd = false;
  currentLine = source->Normalised(lineIndex);
}

}  // namespace pastel
