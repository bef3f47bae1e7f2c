// A FINAL CUT application for the screen tests of the option dialogs: a menu bar whose items
// open the five dialogs (F2 General, F3 Spaces, F4 'if' Statements, F5 Block Structure,
// F6 Capitalization Rules; F9 exits), the preferences of PROGDIR/PASTEL.INI, and a message box
// for what the save reports. Every result goes to LOG (the screen belongs to the dialogs):
//   message <text>            a message the save showed
//   <dialog> accepted|refused  what RunOptionDialog returned
//   settings name=value ...    the record in force afterwards
//
//   dialog_probe PROGDIR LOG
#include <final/final.h>

#include <fstream>
#include <iostream>
#include <string>

#include "dosui/dialogs/option_dialogs.h"
#include "engine/engine.h"

namespace {

using pastel::dosui::OptionDialog;

class ProbeLog {
 public:
  explicit ProbeLog(const std::string& path) : out_{path, std::ios::trunc} {}
  void Line(const std::string& text) { out_ << text << std::endl; }

 private:
  std::ofstream out_;
};

// Shows the save's messages in a FINAL CUT message box with the title of their kind. The probe's
// dialogs never prompt or show progress.
class ProbeForm : public pastel::InteractionForm {
 public:
  ProbeForm(ProbeLog& log, finalcut::FWidget*& parent) : log_{log}, parent_{parent} {}

  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) override {
    log_.Line("message " + text);
    static const wchar_t* const kTitles[] = {L"Warning", L"Error", L"Information", L"Confirm"};
    finalcut::FMessageBox box{kTitles[options & 3], finalcut::FString{std::wstring(text.begin(), text.end())},
                              finalcut::FMessageBox::ButtonType::Ok, finalcut::FMessageBox::ButtonType::Reject,
                              finalcut::FMessageBox::ButtonType::Reject, parent_};
    box.exec();
    return pastel::cmOK;
  }
  std::uint16_t InputText(const std::string&, const std::string&, std::string&, int) override {
    log_.Line("unexpected prompt");
    return pastel::cmCancel;
  }
  void ProgressOpen(const std::string&) override { log_.Line("unexpected progress"); }
  void ProgressLine(std::int32_t) override {}
  void ProgressClose() override {}

 private:
  ProbeLog& log_;
  finalcut::FWidget*& parent_;
};

class ProbeWindow : public finalcut::FWidget {
 public:
  ProbeWindow(finalcut::FWidget* parent, pastel::Engine& engine, ProbeLog& log)
      : FWidget{parent}, engine_{engine}, log_{log} {
    Add(finalcut::FKey::F2, L"&General", OptionDialog::General, "General");
    Add(finalcut::FKey::F3, L"&Spaces", OptionDialog::Spaces, "Spaces");
    Add(finalcut::FKey::F4, L"&'if' Statements", OptionDialog::IfStatements, "IfStatements");
    Add(finalcut::FKey::F5, L"&Block Structure", OptionDialog::BlockStructure, "BlockStructure");
    Add(finalcut::FKey::F6, L"&Capitalization Rules", OptionDialog::CapitalizationRules, "CapitalizationRules");
    exit_.addCallback("clicked", [] { finalcut::FApplication::getApplicationObject()->quit(); });
  }

 private:
  void Add(finalcut::FKey key, const wchar_t* text, OptionDialog which, std::string name) {
    auto* item = new finalcut::FMenuItem{key, finalcut::FString{text}, &menu_};
    item->addCallback("clicked", [this, which, name = std::move(name)] {
      const bool accepted = pastel::dosui::RunOptionDialog(this, engine_, which);
      log_.Line(name + (accepted ? " accepted" : " refused"));
      std::string record = "settings";
      for (const std::string& field : pastel::SettingsFieldNames()) {
        record += " " + field + "=" + pastel::GetSettingsField(engine_.settings, field);
      }
      log_.Line(record);
    });
  }

  pastel::Engine& engine_;
  ProbeLog& log_;
  finalcut::FMenuBar bar_{this};
  finalcut::FMenu menu_{L"&Control", &bar_};
  finalcut::FMenuItem exit_{finalcut::FKey::F9, L"E&xit", &menu_};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dialog_probe PROGDIR LOG\n";
    return 2;
  }
  pastel::ProgramFiles files;
  files.SetDirectory(argv[1]);
  pastel::Engine engine{files};
  engine.ApplySettings();
  ProbeLog log{argv[2]};

  int fcArgc = 1;
  finalcut::FApplication app{fcArgc, argv};
  // The application object takes one child, the main window; message boxes go over that.
  finalcut::FWidget* messageParent = nullptr;
  ProbeForm form{log, messageParent};
  engine.interaction.interactive = true;
  engine.interaction.form = &form;

  ProbeWindow window{&app, engine, log};
  finalcut::FWidget::setMainWidget(&window);
  messageParent = &window;
  window.show();
  log.Line("ready");
  return app.exec();
}
