// The file form of the output sink.
#include "engine/output/output_sink.h"

#include <cerrno>

namespace pastel {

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
  file_ = nullptr;
  if (rc != 0) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace pastel
