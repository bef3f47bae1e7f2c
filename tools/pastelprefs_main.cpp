// pastelprefs: writes a preference file from the defaults with some fields changed, or shows
// the fields of one.
//
//   pastelprefs OUTFILE [field=value ...]
//   pastelprefs --show FILE
//
// Field names are those of the preferences record (indent, rightm, identcase, ...; block rows
// as loops.blockindent, beginend.blocknlafter, ...). The values are not validated, so test
// scripts can also make preference sets that the option dialogs would refuse.
// Exit status: 0 done, 1 the file could not be read or written, 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/settings/settings.h"

namespace {

int Usage() {
  std::cerr << "usage: pastelprefs OUTFILE [field=value ...]\n"
               "       pastelprefs --show FILE\n"
               "fields:";
  for (const std::string& name : pastel::SettingsFieldNames()) std::cerr << ' ' << name;
  std::cerr << '\n';
  return 2;
}

int Show(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "pastelprefs: cannot open " << path << '\n';
    return 1;
  }
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < pastel::kSettingsFileSize) {
    std::cerr << "pastelprefs: " << path << " holds " << data.size() << " bytes, a preference record needs "
              << pastel::kSettingsFileSize << '\n';
    return 1;
  }
  pastel::SettingsBytes bytes{};
  std::memcpy(bytes.data(), data.data(), bytes.size());
  const pastel::Settings s = pastel::DecodeSettings(bytes);
  for (const std::string& name : pastel::SettingsFieldNames()) {
    std::cout << name << '=' << pastel::GetSettingsField(s, name) << '\n';
  }
  return 0;
}

int Write(const char* path, int count, char** pairs) {
  pastel::Settings s;
  for (int i = 0; i < count; ++i) {
    const std::string pair = pairs[i];
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      std::cerr << "pastelprefs: expected field=value, not \"" << pair << "\"\n";
      return 2;
    }
    const std::string error = pastel::SetSettingsField(s, pair.substr(0, eq), pair.substr(eq + 1));
    if (!error.empty()) {
      std::cerr << "pastelprefs: " << error << '\n';
      return 2;
    }
  }
  const pastel::SettingsBytes bytes = pastel::EncodeSettings(s);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "pastelprefs: cannot write " << path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "--show") == 0) {
    if (argc != 3) return Usage();
    return Show(argv[2]);
  }
  if (argv[1][0] == '-') return Usage();
  return Write(argv[1], argc - 2, argv + 2);
}
