// pastelcheck: says whether a Pascal source and its reformatted copy are the same program.
//
//   pastelcheck ORIGINAL FORMATTED [--filler C]
//     exit 0, no output: the same program; exit 1: they differ (the message says where);
//     exit 2: usage or read error.
//   pastelcheck --pairs LISTFILE [--filler C]
//     LISTFILE holds lines "original<TAB>formatted"; one line is printed per failing pair, then
//     "N pairs, M differ". Exit 0 when no pair differs, 1 when some do, 2 when the list or one of
//     its files cannot be read (such a pair counts as differing).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "runctl/meaning/meaning.h"

namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

int Usage() {
  std::cerr << "usage: pastelcheck ORIGINAL FORMATTED [--filler C]\n"
               "       pastelcheck --pairs LISTFILE [--filler C]\n";
  return 2;
}

int CheckPairs(const std::string& listPath, char filler) {
  std::string list;
  if (!ReadFile(listPath, list)) {
    std::cerr << "pastelcheck: cannot read " << listPath << "\n";
    return 2;
  }
  long pairs = 0;
  long differ = 0;
  bool readError = false;
  std::string original;
  std::string formatted;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find('\n', pos);
    if (end == std::string::npos) end = list.size();
    std::string_view line(list.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    ++pairs;
    if (tab == std::string_view::npos) {
      std::cout << line << ": no TAB between original and formatted\n";
      ++differ;
      readError = true;
      continue;
    }
    const std::string a(line.substr(0, tab));
    const std::string b(line.substr(tab + 1));
    if (!ReadFile(a, original)) {
      std::cout << a << ": cannot read\n";
      ++differ;
      readError = true;
      continue;
    }
    if (!ReadFile(b, formatted)) {
      std::cout << b << ": cannot read\n";
      ++differ;
      readError = true;
      continue;
    }
    const pastel::MeaningResult r = pastel::CompareMeaning(original, formatted, filler);
    if (!r.same) {
      std::cout << a << "\t" << b << ": " << r.message << "\n";
      ++differ;
    }
  }
  std::cout << pairs << " pairs, " << differ << " differ\n";
  if (readError) return 2;
  return differ > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pairsList;
  std::string files[2];
  int fileCount = 0;
  char filler = '-';
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--filler") {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).size() != 1) return Usage();
      filler = argv[++i][0];
    } else if (arg == "--pairs") {
      if (i + 1 >= argc || !pairsList.empty()) return Usage();
      pairsList = argv[++i];
    } else if (fileCount < 2) {
      files[fileCount++] = std::string(arg);
    } else {
      return Usage();
    }
  }
  if (!pairsList.empty()) {
    if (fileCount != 0) return Usage();
    return CheckPairs(pairsList, filler);
  }
  if (fileCount != 2) return Usage();

  std::string original;
  std::string formatted;
  for (int k = 0; k < 2; ++k) {
    if (!ReadFile(files[k], k == 0 ? original : formatted)) {
      std::cerr << "pastelcheck: cannot read " << files[k] << "\n";
      return 2;
    }
  }
  const pastel::MeaningResult r = pastel::CompareMeaning(original, formatted, filler);
  if (r.same) return 0;
  std::cout << r.message << "\n";
  return 1;
}
