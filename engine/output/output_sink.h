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
};

class MemorySink : public OutputSink {
 public:
  int Write(std::string_view text) override {
    out.append(text);
    return 0;
  }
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
