/*
 * Lets the user pick a source file by typing a name or by choosing a row of a directory listing.
 * Both ways work on the same directory and wildcard: a change to either refills the list, while a
 * file stores its path and ends the modal loop with Accept. Typed text is first resolved to a
 * wildcard, a directory or a file; a chosen row already says which it is. The caller's history is
 * read once when the dialog is built and added to as names are entered.
 */
#include "dosui/open_dialog.h"

#include <final/final.h>

#include <algorithm>
#include <functional>

#include "dosui/desktop_cells.h"
#include "dosui/edit_line.h"
#include "dosui/layout.h"
#include "dosui/open_names.h"

namespace pastel::dosui {

namespace {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

constexpr int kWidth = 56;
constexpr int kHeight = 20;

class OpenSourceDialog : public finalcut::FDialog {
 public:
  OpenSourceDialog(finalcut::FWidget* parent, std::vector<std::string>& history)
      : FDialog{parent}, history_(history) {
    setText(L"Open Source File");
    setModal();
    const int rows = DesktopRows(*this);
    // The height follows the desktop between 12 and 20 rows: a desktop of 15 rows gives 15, one of
    // 8 still gives 12, one of 50 gives 20.
    setGeometry(CentredOnDesktop(*this, kWidth, kHeight),
                FSize{kWidth, static_cast<std::size_t>(std::min(kHeight, std::max(12, rows)))});
    const int clientWidth = static_cast<int>(getClientWidth());
    const int clientHeight = static_cast<int>(getClientHeight());

    name_.setLabelText(L"&Name");
    name_.setLabelOrientation(finalcut::FLineEdit::LabelOrientation::Left);
    name_.setGeometry(FPoint{8, 1}, FSize{static_cast<std::size_t>(clientWidth - 9), 1});
    name_.takeKey = [this](FKey key) { return NameKey(key); };
    // The wildcard, then the typed names, the newest first: Down goes back in time, Up forward.
    choices_.push_back(kSourceWildcard);
    // The wildcard already stands at index 0, so an identical history entry is skipped; one in
    // other letter case, such as "*.pas", is kept.
    for (const std::string& typed : history_) {
      if (typed != kSourceWildcard) choices_.push_back(typed);
    }
    ShowChoice(0);

    list_.setGeometry(FPoint{2, 3}, FSize{static_cast<std::size_t>(clientWidth - 2),
                                          static_cast<std::size_t>(std::max(3, clientHeight - 6))});
    list_.addCallback("row-changed", [this] { ShowSelectedName(); });
    list_.addCallback("clicked", [this] { ChooseSelected(); });

    const int buttonY = clientHeight - 2;
    open_.setGeometry(FPoint{clientWidth - 25, buttonY}, FSize{10, 1});
    cancel_.setGeometry(FPoint{clientWidth - 12, buttonY}, FSize{10, 1});
    open_.addCallback("clicked", [this] { ChooseTyped(); });
    cancel_.addCallback("clicked", [this] { done(ResultCode::Reject); });

    // Directory and wildcard must both be set before the first Relist, which reads them.
    directory_ = NormalDirectory(".");
    wildcard_ = kSourceWildcard;
    Relist();
    name_.setFocus();
  }

  const std::string& chosen() const { return chosen_; }

 private:
  bool NameKey(FKey key) {
    switch (key) {
      case FKey::Enter:
      case FKey::Return:
        ChooseTyped();
        return true;
      case FKey::Escape:
      case FKey::Escape_mintty:
        done(ResultCode::Reject);
        return true;
      case FKey::Down:
        ShowChoice(choice_ + 1);
        return true;
      case FKey::Up:
        ShowChoice(choice_ - 1);
        return true;
      default:
        return false;
    }
  }

  // An index outside the choices is ignored, so Up at the wildcard and Down at the oldest name
  // leave the field as it is.
  void ShowChoice(int index) {
    if (index < 0 || index >= static_cast<int>(choices_.size())) return;
    choice_ = index;
    SetName(choices_[static_cast<std::size_t>(index)]);
  }

  void SetName(const std::string& name) {
    name_.setText(finalcut::FString{DisplayText(name)});
    name_.setCursorPosition(name_.getText().getLength() + 1);
    // Selected, so that a name typed now replaces it (the wildcard, a name from the list or the
    // history).
    name_.SelectAll();
    name_.redraw();
  }

  // Fills the list in the order of entries_; Selected relies on this to turn a row number into an
  // entry.
  void Relist() {
    entries_ = ListDirectory(directory_, wildcard_);
    list_.clear();
    for (const DirectoryEntry& entry : entries_) {
      list_.insert(finalcut::FString{DisplayText(entry.name)},
                   entry.directory ? finalcut::BracketType::Brackets : finalcut::BracketType::None);
    }
    // The list's frame shows the directory, its end when it is too long.
    list_.setText(finalcut::FString{FitTitle(DisplayText(directory_), static_cast<int>(getClientWidth()) - 8)});
    list_.redraw();
  }

  const DirectoryEntry* Selected() const {
    const std::size_t row = list_.currentItem();  // 1-based, 0 when empty
    if (row == 0 || row > entries_.size()) return nullptr;
    return &entries_[row - 1];
  }

  // A directory row leaves the name field alone, so a typed name or wildcard stays there while the
  // user moves past it.
  void ShowSelectedName() {
    const DirectoryEntry* entry = Selected();
    if (entry == nullptr || entry->directory) return;
    SetName(entry->name);
  }

  // dir must end in '/', because file paths are made by appending the entry's name to directory_.
  void ChangeDirectory(const std::string& dir) {
    directory_ = dir;
    Relist();
  }

  void ChooseSelected() {
    const DirectoryEntry* entry = Selected();
    if (entry == nullptr) return;
    if (entry->directory) {
      // From "/src/lib/" the row ".." gives "/src/lib/..", which is normalised to "/src/".
      // Relisting replaces entries_, so entry must not be used after this call.
      ChangeDirectory(NormalDirectory(directory_ + entry->name));
      return;
    }
    chosen_ = directory_ + entry->name;
    done(ResultCode::Accept);
  }

  void ChooseTyped() {
    const std::string typed = name_.getText().toString();
    const OpenChoice choice = ResolveTypedName(directory_, typed);
    if (choice.kind == OpenChoice::Kind::Nothing) return;
    // Remembered before the name is acted on, so wildcards and directories enter the history too.
    // choices_ is not rebuilt, so Up and Down offer the name only when the dialog is next opened.
    RememberName(history_, typed);
    switch (choice.kind) {
      case OpenChoice::Kind::Wildcard:
        // Set before the directory changes, since that call lists with wildcard_.
        wildcard_ = choice.wildcard;
        ChangeDirectory(choice.directory);
        break;
      case OpenChoice::Kind::Directory:
        ChangeDirectory(choice.directory);
        // The wildcard still applies in the new directory and replaces the typed directory name in
        // the field.
        SetName(wildcard_);
        break;
      case OpenChoice::Kind::File:
        chosen_ = choice.path;
        done(ResultCode::Accept);
        break;
      case OpenChoice::Kind::Nothing:
        break;
    }
  }

  // The caller's own vector, which must outlive the dialog.
  std::vector<std::string>& history_;
  std::string directory_;
  std::string wildcard_;
  std::string chosen_;
  std::vector<DirectoryEntry> entries_;
  std::vector<std::string> choices_;  // what Up and Down bring into the name field
  int choice_ = 0;
  // The name field hands Enter, Esc, Up and Down to the dialog first.
  EditLine name_{this};
  finalcut::FListBox list_{this};
  finalcut::FButton open_{L"&Open", this};
  finalcut::FButton cancel_{L"Cancel", this};
};

}  // namespace

std::string AskSourceFile(finalcut::FWidget* parent, std::vector<std::string>& history) {
  OpenSourceDialog dialog(parent, history);
  // Cancelling drops only the choice; names entered before it, such as a new wildcard, stay in
  // history.
  if (dialog.exec() != finalcut::FDialog::ResultCode::Accept) return {};
  return dialog.chosen();
}

}  // namespace pastel::dosui
