// pastelcheck: says whether a Pascal source and its reformatted copy are the same program.
//
//   pastelcheck ORIGINAL FORMATTED [--filler C]
//     exit 0, no output: the same program; exit 1: they differ (the message says where);
//     exit 2: usage or read error.
//   pastelcheck --pairs LISTFILE [--filler C]
//     LISTFILE holds lines "original<TAB>formatted"; one line is printed per failing pair, then
//     "N pairs, M differ". Exit 0 when no pair differs, 1 when some do, 2 when the list or one of
//     its files cannot be read (such a pair counts as differing).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <vector>
#include <string>
#include <string_view>

#include "runctl/meaning/meaning.h"
#include "services/help_text.h"

namespace {

// Reads in binary mode, so line endings reach the comparison unchanged. When the open fails, out
// keeps its old content; when a read fails midway, it holds the part read so far. Callers must use
// out only after true.
bool ReadFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
  // fread returns 0 both at the end and on an error, so only ferror tells them apart, and it has
  // to be asked before fclose ends the stream.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// A bad line or unreadable file is reported and counted, then the loop goes on, so one run covers
// the whole list. Only an unreadable list stops it at once, without the closing count.
int CheckPairs(const std::string& listPath, char filler) {
  std::string list;
  if (!ReadFile(listPath, list)) {
    std::cerr << "pastelcheck: cannot read " << listPath << "\n";
    return 2;
  }
  long pairs = 0;
  long differ = 0;
  bool readError = false;
  // Declared outside the loop so that their storage can be reused from pair to pair; ReadFile
  // clears them before filling.
  std::string original;
  std::string formatted;
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find('\n', pos);
    // A last line without a newline still counts: pos then becomes list.size() + 1, which ends the
    // loop.
    if (end == std::string::npos) end = list.size();
    // The view points into list, which must stay unchanged while the loop runs.
    std::string_view line(list.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    // Counted before the TAB check, so a malformed line adds to both totals and differ never
    // exceeds pairs.
    ++pairs;
    if (tab == std::string_view::npos) {
      std::cout << line << ": no TAB between original and formatted\n";
      ++differ;
      readError = true;
      continue;
    }
    const std::string a(line.substr(0, tab));
    // Only the first TAB splits: "a<TAB>b<TAB>c" gives the second path "b<TAB>c".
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
  // A read error outranks a difference: one unreadable pair and three differing ones give 2, not
  // 1.
  if (readError) return 2;
  return differ > 0 ? 1 : 0;
}

int Run(int argc, char** argv) {
  CLI::App app{"Says whether a Pascal source and its reformatted copy are the same program.", "pastelcheck"};
  app.set_help_flag("-h,--help", "Show this help and exit");
  std::string pairsList;
  std::vector<std::string> files;
  std::string fillerText = "-";
  app.add_option("--pairs", pairsList,
                 "Check every pair of LISTFILE's lines \"original<TAB>formatted\"; one line per failing "
                 "pair, then \"N pairs, M differ\"")
      ->type_name("LISTFILE");
  app.add_option("--filler", fillerText, "The filler character of break lines (default -)")
      ->check(CLI::Validator(
          [](const std::string& value) {
            // An empty result means accepted. The size is in bytes, so a character that takes two
            // bytes in UTF-8 is refused.
            return value.size() == 1 ? std::string() : "expected one character, not \"" + value + "\"";
          },
          "C", "one character"))
      ->type_name("C");
  // Zero must be allowed here for --pairs; the exact count is checked after parsing.
  app.add_option("ORIGINAL FORMATTED", files, "The source and its reformatted copy")
      ->expected(0, 2)
      ->type_name("");
  app.footer(
      "Exit status: 0 the same program; 1 they differ (the message says where); 2 a usage error or a file "
      "that cannot be read (with --pairs: a list or a file of it that cannot be read).");
  // CallForHelp derives from ParseError, so its handler must come first, or --help would end as a
  // usage error. The ValidationErrors thrown below are ParseErrors too and share the message and
  // status 2.
  try {
    app.parse(argc, argv);
    if (!pairsList.empty() && !files.empty())
      throw CLI::ValidationError("--pairs takes no ORIGINAL FORMATTED");
    if (pairsList.empty() && files.size() != 2)
      throw CLI::ValidationError("ORIGINAL and FORMATTED are required");
  } catch (const CLI::CallForHelp&) {
    std::cout << pastel::WrapHelp(app.help());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "pastelcheck: " << e.what() << " (see pastelcheck --help)\n";
    return 2;
  }
  // Indexing is in range because the text is either the default "-" or a value the validator held
  // to one byte.
  const char filler = fillerText[0];
  if (!pairsList.empty()) return CheckPairs(pairsList, filler);

  std::string original;
  std::string formatted;
  for (int k = 0; k < 2; ++k) {
    if (!ReadFile(files[static_cast<std::size_t>(k)], k == 0 ? original : formatted)) {
      std::cerr << "pastelcheck: cannot read " << files[static_cast<std::size_t>(k)] << "\n";
      return 2;
    }
  }
  const pastel::MeaningResult r = pastel::CompareMeaning(original, formatted, filler);
  if (r.same) return 0;
  std::cout << r.message << "\n";
  return 1;
}

}  // namespace

// Both handlers fall through to status 2, so an exception is not mistaken for a difference, which
// is 1.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "pastelcheck: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "pastelcheck: " << e.what() << "\n";
  }
  return 2;
}
