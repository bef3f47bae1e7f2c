// The line write of every sink, and the file form of the output sink.
#include "engine/output/output_sink.h"

#include <algorithm>
#include <cerrno>

namespace pastel {

// Writes a line as margin, text and line end, stopping at the first part that fails, and sends
// output to a stdio file whose errors come back as errno values. FileSink needs a successful Open
// before Write, which otherwise returns EBADF.
int OutputSink::WriteLine(std::size_t blanks, std::string_view text, std::string_view lineEnd,
                          bool& marginFailed) {
  static const std::string kBlanks(256, ' ');
  // Set before the loop so that an early return blames the blanks; 600 of them go out as 256, 256
  // and 88.
  marginFailed = true;
  while (blanks > 0) {
    const std::size_t n = std::min(blanks, kBlanks.size());
    if (const int code = Write(std::string_view(kBlanks).substr(0, n)); code != 0) return code;
    blanks -= n;
  }
  marginFailed = false;
  if (const int code = Write(text); code != 0) return code;
  return Write(lineEnd);
}

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

int FileSink::Open(const std::string& path) {
  if (file_ != nullptr) std::fclose(file_);
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return errno != 0 ? errno : EIO;
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  return 0;
}

int FileSink::Write(std::string_view text) {
  if (file_ == nullptr) return EBADF;
  if (text.empty()) return 0;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return errno != 0 ? errno : EIO;
  return 0;
}

int FileSink::Close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int rc = std::fclose(file_);
  // fclose ends the stream even when it fails; clearing the pointer keeps the destructor from
  // closing it again.
  file_ = nullptr;
  if (rc != 0) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace pastel
