// The FINAL CUT side of the option dialogs: widgets built from the forms of dialog_forms.h, the
// values moved between them and DialogValues, and the save through run control.
#include "dosui/dialogs/option_dialogs.h"

#include <final/final.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "dosui/desktop_cells.h"
#include "dosui/edit_line.h"
#include "dosui/dialogs/dialog_forms.h"
#include "dosui/layout.h"
#include "engine/engine.h"
#include "runctl/commands.h"
#include "runctl/cp437.h"

namespace pastel::dosui {

namespace {

using finalcut::FPoint;
using finalcut::FSize;
using finalcut::FString;

// Preference bytes are shown as code page 437 characters, and read back the same way (Cp437Bytes).
FString ShownText(const std::string& bytes) { return FString{Cp437DisplayWide(bytes)}; }

FSize CellSize(int width, int height) {
  return FSize{static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

// With the title in a row of its own above the frame (kTitleRows), a cell (column, row) counted
// from the box's top-left corner, frame included, is the client cell (column, row).

// Puts a window's title row at a screen cell (1-based), whatever the parent's padding.
void PlaceOnScreen(finalcut::FWidget& window, int screenColumn, int screenRow) {
  const FPoint want{std::max(1, screenColumn), std::max(1, screenRow)};
  window.setPos(want, false);
  window.setPos(window.getPos() + (want - window.getTermPos()), false);
}

// FINAL CUT reads every key waiting at the terminal in one go and hands them all to the widget
// that had the focus before the first of them. Keys typed ahead of the screen (a quick typist, a
// paste, a slow link) would all land on the control a Tab has just left. A control that gets the
// focus points the keyboard at itself at once, so the keys after a Tab reach it.
void TakeKeysOnFocus(finalcut::FWidget* widget) {
  widget->addCallback("focus-in", [widget] { finalcut::FApplication::setKeyboardWidget(widget); });
}

class NoteDialog : public finalcut::FDialog {
 public:
  NoteDialog(finalcut::FWidget* parent, const NoteForm& form) : FDialog{parent} {
    setText(ShownText(form.title));
    setResizeable(false);
    setMinimizable(false);
    setSize(CellSize(form.width, form.height + kTitleRows), false);
    // Centred on the desktop, title row included.
    PlaceOnScreen(*this, (DesktopWidth(*this) - form.width) / 2 + 1,
                  kDesktopTopRow + (DesktopRows(*this) - form.height - kTitleRows) / 2);
    int row = 2;
    for (const std::string& line : form.lines) {
      if (!line.empty()) {
        auto* label = new finalcut::FLabel{ShownText(line), this};
        label->setGeometry(FPoint{2, row}, CellSize(static_cast<int>(line.size()), 1));
      }
      ++row;
    }
    ok_ = new finalcut::FButton{FString{L"&Ok"}, this};
    ok_->setGeometry(FPoint{form.okColumn, form.okRow}, CellSize(10, 1));
    ok_->addCallback("clicked", [this] { done(ResultCode::Accept); });
    TakeKeysOnFocus(ok_);
  }

  void Run() {
    setModal();
    ok_->setFocus();
    exec();
  }

 private:
  finalcut::FButton* ok_ = nullptr;
};

// The widgets of one control; only those of its kind are set.
struct ControlWidgets {
  finalcut::FCheckBox* check = nullptr;
  std::array<finalcut::FRadioButton*, 4> radios{};
  finalcut::FLineEdit* edit = nullptr;
  finalcut::FWidget* focus = nullptr;  // what takes the focus, for focusable controls
};

class OptionDialogWindow : public finalcut::FDialog {
 public:
  OptionDialogWindow(finalcut::FWidget* parent, const DialogForm& form, const DialogValues& values)
      : FDialog{parent}, form_{form} {
    setText(ShownText(form.title));
    setResizeable(false);
    setMinimizable(false);
    setSize(CellSize(form.width, form.height + kTitleRows), false);
    // The framed box stands at the form's desktop cell; the title row above it.
    PlaceOnScreen(*this, form.column + 1, kDesktopTopRow + form.row - kTitleRows);
    widgets_.resize(form.controls.size());
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
      Build(form.controls[i], values.at(i), widgets_[i]);
      if (widgets_[i].focus != nullptr) TakeKeysOnFocus(widgets_[i].focus);
      // Up and Down move the focus between the items of a case group.
      for (finalcut::FRadioButton* radio : widgets_[i].radios) {
        if (radio != nullptr && radio != widgets_[i].focus) TakeKeysOnFocus(radio);
      }
    }
  }

  ResultCode Run() {
    setModal();
    for (const ControlWidgets& w : widgets_) {
      if (w.focus != nullptr) {
        w.focus->setFocus();
        break;
      }
    }
    return exec();
  }

  // OK: true lets the dialog close; false keeps it open with the values as they are.
  std::function<bool(const DialogValues&)> onOk;

  // Gives the focus to the control of the preference named field (its text selected).
  void FocusField(const std::string& field) {
    const int index = ControlOfField(form_, field);
    if (index < 0) return;
    finalcut::FWidget* focus = widgets_[static_cast<std::size_t>(index)].focus;
    if (focus == nullptr) return;
    focus->setFocus();
    if (auto* edit = dynamic_cast<EditLine*>(focus)) edit->SelectAll();
    redraw();
  }

  DialogValues Values() const {
    DialogValues values(form_.controls.size());
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
      const ControlWidgets& w = widgets_[i];
      if (w.check != nullptr) values[i].checked = w.check->isChecked();
      for (int item = 0; item < 4; ++item) {
        if (w.radios[item] != nullptr && w.radios[item]->isChecked()) values[i].selected = item;
      }
      if (w.edit != nullptr) values[i].text = Cp437Bytes(w.edit->getText().toWString());
    }
    return values;
  }

 private:
  void Build(const Control& c, const ControlValue& value, ControlWidgets& w) {
    const FPoint at{c.column, c.row};
    switch (c.kind) {
      case ControlKind::StaticText: {
        auto* label = new finalcut::FLabel{ShownText(c.text), this};
        label->setGeometry(at, CellSize(c.width, 1));
        break;
      }
      case ControlKind::CheckBox:
        w.check = new finalcut::FCheckBox{ShownText(c.text), this};
        w.check->setGeometry(at, CellSize(c.width, 1));
        w.check->setChecked(value.checked);
        w.focus = w.check;
        break;
      case ControlKind::RadioGroup: {
        auto* group = new finalcut::FButtonGroup{this};
        // A button group keeps a cell of room on every side for its frame, drawn or not; the
        // group without a frame is placed so that its four items stand at the control's cells.
        group->unsetBorder();
        group->setHorizontalScrollBarMode(finalcut::ScrollBarMode::Hidden);
        group->setVerticalScrollBarMode(finalcut::ScrollBarMode::Hidden);
        group->setGeometry(FPoint{c.column - 1, c.row - 1}, CellSize(c.width + 2, 4 + 2));
        for (int item = 0; item < 4; ++item) {
          auto* radio = new finalcut::FRadioButton{ShownText(kCaseItems[item]), group};
          radio->setGeometry(FPoint{1, 1 + item}, CellSize(c.width, 1));
          w.radios[item] = radio;
        }
        auto* selected = w.radios.at(static_cast<std::size_t>(value.selected));
        selected->setChecked();
        // Up and Down select the item they move to, as in classic text-mode dialogs (the focus
        // comes to the checked item when the group is entered, so entering it changes nothing).
        for (finalcut::FRadioButton* radio : w.radios) {
          radio->addCallback("focus-in", [radio, radios = w.radios, group] {
            if (radio->isChecked()) return;
            for (finalcut::FRadioButton* other : radios) other->setChecked(other == radio);
            group->redraw();
          });
        }
        // The group hands the focus on to its checked item only when the focus moves in while
        // the dialog runs; before that the item itself has to take it.
        w.focus = selected;
        break;
      }
      case ControlKind::InputLine:
        {
          // Esc cancels the dialog from an input line too.
          auto* edit = new EditLine{this};
          edit->onEscape = [this] { done(ResultCode::Reject); };
          w.edit = edit;
        }
        w.edit->unsetShadow();
        w.edit->setGeometry(at, CellSize(c.width, 1));
        w.edit->setMaxLength(static_cast<std::size_t>(c.maxLength));
        if (std::holds_alternative<std::int16_t Settings::*>(c.binding)) w.edit->setInputFilter("[0-9]");
        w.edit->setText(ShownText(value.text));
        w.focus = w.edit;
        break;
      case ControlKind::NoteButton:
        w.focus = AddButton(c, [this, note = c.note] { NoteDialog{this, NoteFormOf(note)}.Run(); });
        break;
      case ControlKind::OkButton:
        w.focus = AddButton(c, [this] {
          if (!onOk || onOk(Values())) done(ResultCode::Accept);
        });
        break;
      case ControlKind::CancelButton:
        w.focus = AddButton(c, [this] { done(ResultCode::Reject); });
        break;
    }
  }

  template <typename Action>
  finalcut::FButton* AddButton(const Control& c, Action action) {
    auto* button = new finalcut::FButton{ShownText(c.text), this};
    button->setGeometry(FPoint{c.column, c.row}, CellSize(c.width, 1));
    button->addCallback("clicked", std::move(action));
    return button;
  }

  const DialogForm& form_;
  std::vector<ControlWidgets> widgets_;
};

}  // namespace

bool RunOptionDialog(finalcut::FWidget* parent, Engine& engine, OptionDialog which) {
  const DialogForm& form = DialogFormOf(which);
  // What another instance of the program saved meanwhile is what the dialog shows.
  RefreshSettingsForDialog(engine);
  const Settings shown = engine.settings;
  OptionDialogWindow dialog{parent, form, ShowValues(form, shown)};
  bool accepted = false;
  // OK saves at once. A value the checks refuse: their message over the dialog, which stays open
  // with every edit as it was and the refused field focused.
  dialog.onOk = [&](const DialogValues& values) {
    Settings settings = shown;
    StoreValues(form, values, settings);
    accepted = SaveDialogSettings(engine, shown, settings);
    if (!accepted) dialog.FocusField(engine.prefs.failedField);
    return accepted;
  };
  return dialog.Run() == finalcut::FDialog::ResultCode::Accept && accepted;
}

}  // namespace pastel::dosui
