// Renders an option dialog (by default "GENERAL") with the default preferences into a PNG:
//   QT_QPA_PLATFORM=offscreen dialog_snapshot OUT.png [BLOCKS|IF_STATEMENTS|SPACES|GENERAL|CAP_RULES]
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/engine.h"
#include "winui/dialogs/option_form.h"

int main(int argc, char* argv[]) {
  using pastel::winui::OptionDialog;
  OptionDialog which = OptionDialog::General;
  bool known = argc == 2;
  for (OptionDialog d : {OptionDialog::Blocks, OptionDialog::IfStatements, OptionDialog::Spaces,
                         OptionDialog::General, OptionDialog::CapRules}) {
    if (argc == 3 && std::string(argv[2]) == pastel::winui::ResourceOf(d)) {
      which = d;
      known = true;
    }
  }
  if (!known) {
    std::cerr << "usage: dialog_snapshot OUT.png [BLOCKS|IF_STATEMENTS|SPACES|GENERAL|CAP_RULES]\n";
    return 2;
  }
  QApplication app(argc, argv);
  // A program directory without PASTEL.INI: the dialog shows the defaults.
  char pattern[] = "/tmp/pastel-snapshot-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  pastel::ProgramFiles files;
  files.SetDirectory(dir.string());
  int status = 0;
  {
    pastel::Engine engine(files);
    engine.ApplySettings();
    pastel::winui::OptionForm dialog(nullptr, engine, which);
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]))) {
      std::cerr << "dialog_snapshot: cannot write " << argv[1] << "\n";
      status = 1;
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
