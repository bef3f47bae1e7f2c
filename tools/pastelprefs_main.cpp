// pastelprefs: writes a preference file from the defaults with some fields changed, or shows
// the fields of one.
//
//   pastelprefs OUTFILE [field=value ...]
//   pastelprefs --show FILE
//
// Field names are those of the preferences record (indent, rightm, identcase, ...; block rows
// as loops.blockindent, beginend.blocknlafter, ...). The values are not validated, so test
// scripts can also make preference sets that the option dialogs would refuse. --show prints the
// form that the modern command line also reads as a text preference file.
// Exit status: 0 done, 1 the file could not be read or written, 2 bad arguments.
#include <CLI/CLI.hpp>

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/settings/settings.h"
#include "services/help_text.h"

namespace {

int Show(const std::string& path) {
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

int Write(const std::string& path, const std::vector<std::string>& pairs) {
  pastel::Settings s;
  for (const std::string& pair : pairs) {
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

int Run(int argc, char** argv) {
  CLI::App app{"Writes the preference record OUTFILE from the defaults with the fields given changed (not "
               "validated), or shows the fields of one as NAME=VALUE lines.",
               "pastelprefs"};
  app.set_help_flag("-h,--help", "Show this help and exit");
  std::string show;
  std::string outfile;
  std::vector<std::string> pairs;
  app.add_option("--show", show, "Print the fields of the record FILE, one NAME=VALUE a line")
      ->type_name("FILE");
  app.add_option("OUTFILE", outfile, "The preference file to write")->type_name("");
  app.add_option("FIELD=VALUE", pairs, "Fields to change")->type_name("");
  std::string fields = "Fields:";
  for (const std::string& name : pastel::SettingsFieldNames()) fields += " " + name;
  app.footer(fields + "\nExit status: 0 done, 1 the file could not be read or written, 2 bad arguments.");
  try {
    app.parse(argc, argv);
    if (!show.empty() && !outfile.empty()) throw CLI::ValidationError("--show FILE takes no OUTFILE");
    if (show.empty() && outfile.empty()) throw CLI::ValidationError("OUTFILE or --show FILE is required");
  } catch (const CLI::CallForHelp&) {
    std::cout << pastel::WrapHelp(app.help());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "pastelprefs: " << e.what() << " (see pastelprefs --help)\n";
    return 2;
  }
  return show.empty() ? Write(outfile, pairs) : Show(show);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "pastelprefs: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "pastelprefs: " << e.what() << "\n";
  }
  return 2;
}
