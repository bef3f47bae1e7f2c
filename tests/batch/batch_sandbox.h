// A throw-away program directory and source folder for running the built programs in batch mode.
// The program directory is the directory of the binary, so each sandbox holds its own copies of
// `pastel` and `pastelw` and with them its own PASTEL.INI, PASTEL.LOG and PASTEL.TMP.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pastel::testutil {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Length of the signed decimal number at text[at], 0 when there is none.
inline std::size_t NumberLength(const std::string& text, std::size_t at) {
  std::size_t end = at;
  if (end < text.size() && text[end] == '-') ++end;
  const std::size_t digits = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end == digits ? 0 : end - at;
}

// The memory figures change from run to run; the rest of their lines must not. Every
// "MemAvail <n> MaxAvail <m>" becomes "MemAvail # MaxAvail #".
inline std::string MaskMemory(const std::string& text) {
  static const std::string mem = "MemAvail ";
  static const std::string max = " MaxAvail ";
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(mem, at);
    if (found == std::string::npos) break;
    const std::size_t first = found + mem.size();
    const std::size_t firstLength = NumberLength(text, first);
    const std::size_t second = first + firstLength + max.size();
    if (firstLength == 0 || text.compare(first + firstLength, max.size(), max) != 0 ||
        NumberLength(text, second) == 0) {
      out.append(text, at, first - at);
      at = first;
      continue;
    }
    out.append(text, at, found - at);
    out += "MemAvail # MaxAvail #";
    at = second + NumberLength(text, second);
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Splits at '\n'; a final line end does not make an extra empty line.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Quotes text for the shell.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

struct RunResult {
  int status = -1;                   // exit status, or -1 when the program did not exit normally
  std::vector<std::string> console;  // standard output, memory figures masked
  std::string errors;                // standard error
};

class Sandbox {
 public:
  // Without programs the sandbox is only a pair of empty folders.
  explicit Sandbox(bool withPrograms = true) {
    std::string pattern = (fs::temp_directory_path() / "pastel-batch-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    prog = root / "prog";
    src = root / "src";
    fs::create_directory(prog);
    fs::create_directory(src);
    if (!withPrograms) return;
    for (const char* program : {"pastel", "pastel-text", "pastelw"}) {
      fs::copy_file(fs::path(PASTEL_BIN_DIR) / program, prog / program, fs::copy_options::overwrite_existing);
    }
  }
  ~Sandbox() {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Runs prog/<program> with the arguments (each quoted for the shell) in the directory cwd (the
  // source folder when empty). With asUser set the program runs under that uid and gid.
  RunResult Run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd = {},
                int asUser = -1) const {
    std::string command = "cd " + Quote((cwd.empty() ? src : cwd).string()) + " && ";
    if (asUser >= 0) {
      const std::string id = std::to_string(asUser);
      command += "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- ";
    }
    command += Quote((prog / program).string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    const fs::path out = root / "console.txt";
    const fs::path err = root / "stderr.txt";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    RunResult result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.console = SplitLines(MaskMemory(ReadBytes(out)));
    result.errors = ReadBytes(err);
    return result;
  }

  std::vector<std::string> LogLines() const { return SplitLines(MaskMemory(ReadBytes(LogPath()))); }
  fs::path LogPath() const { return prog / "PASTEL.LOG"; }
  fs::path ScratchPath() const { return prog / "PASTEL.TMP"; }
  std::string Source(const std::string& name) const { return (src / name).string(); }

  fs::path root;
  fs::path prog;  // the program directory
  fs::path src;   // the source folder
};

}  // namespace pastel::testutil
