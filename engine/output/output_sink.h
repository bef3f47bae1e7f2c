// Where the writer's output goes: a file in the programs, memory in tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pastel {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Returns 0 or the errno of a failed write.
  virtual int Write(std::string_view text) = 0;
  // Returns 0 or the errno of a failed close (a delayed write error shows here).
  virtual int Close() { return 0; }
  // Writes one output line: blanks blanks, text, lineEnd. Returns 0 or the errno of the failed
  // part; marginFailed tells whether that part was the blanks. The plain form makes one Write
  // per part (blanks at most 256 at a time), so an error is reported on the part it hit.
  virtual int WriteLine(std::size_t blanks, std::string_view text, std::string_view lineEnd,
                        bool& marginFailed);
  // The text of a sink that collects its output in memory, where a writer may append whole
  // lines itself (such a sink never fails); nullptr for every other sink.
  virtual std::string* MemoryText() { return nullptr; }
};

class MemorySink final : public OutputSink {
 public:
  int Write(std::string_view text) override {
    out.append(text);
    return 0;
  }
  // Memory never fails: the line goes in at once.
  int WriteLine(std::size_t blanks, std::string_view text, std::string_view lineEnd,
                bool& marginFailed) override {
    marginFailed = false;
    // One growth for the whole line: blanks first, then the text and the line end over its tail.
    const std::size_t at = out.size() + blanks;
    out.append(blanks + text.size() + lineEnd.size(), ' ');
    text.copy(out.data() + at, text.size());
    std::size_t i = at + text.size();
    for (char c : lineEnd) out[i++] = c;  // one or two characters
    return 0;
  }
  std::string* MemoryText() override { return &out; }
  std::string out;
};

// A file opened for writing; buffered, errors reported per write and at close.
class FileSink : public OutputSink {
 public:
  ~FileSink() override;
  // Creates (or truncates) the file; 0 or errno.
  int Open(const std::string& path);
  int Write(std::string_view text) override;
  int Close() override;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace pastel
