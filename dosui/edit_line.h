// The input line of the text-mode boxes and dialogs, as in classic text-mode dialogs: entering it
// selects its text, so that typing replaces it (a cursor key, a click or a character typed
// ends the selection); Backspace or Delete on the selected text empties the line. Esc, which
// FINAL CUT's line edit keeps to itself, and any other key a box wants first go to the box.
#pragma once

#include <final/final.h>

#include <functional>
#include <utility>

namespace pastel::dosui {

class EditLine : public finalcut::FLineEdit {
 public:
  using FLineEdit::FLineEdit;

  // A key the box takes before the line does: true when taken.
  std::function<bool(finalcut::FKey)> takeKey;
  // Esc: empty leaves Esc to the line edit.
  std::function<void()> onEscape;

  // The whole text is selected, as on entering the line.
  void SelectAll() { selected_ = true; }
  bool selected() const { return selected_; }

  void onKeyPress(finalcut::FKeyEvent* event) override {
    const finalcut::FKey key = event->key();
    if ((key == finalcut::FKey::Escape || key == finalcut::FKey::Escape_mintty) && onEscape) {
      event->accept();
      onEscape();
      return;
    }
    if (takeKey && takeKey(key)) {
      event->accept();
      return;
    }
    if (selected_) {
      selected_ = false;
      if (key == finalcut::FKey::Backspace || key == finalcut::FKey::Del_char) {
        Empty();
        event->accept();
        return;
      }
      // A character: it replaces the selected text.
      if (static_cast<std::uint32_t>(key) >= 0x20 && static_cast<std::uint32_t>(key) < 0x110000 &&
          key != finalcut::FKey::Tab) {
        Empty();
      }
    }
    FLineEdit::onKeyPress(event);
  }
  void onMouseDown(finalcut::FMouseEvent* event) override {
    selected_ = false;
    FLineEdit::onMouseDown(event);
  }
  void onFocusIn(finalcut::FFocusEvent* event) override {
    selected_ = true;
    FLineEdit::onFocusIn(event);
  }

 private:
  void Empty() {
    setText(finalcut::FString{});
    redraw();
  }

  bool selected_ = false;
};

}  // namespace pastel::dosui
