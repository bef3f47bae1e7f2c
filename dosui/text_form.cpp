#include "dosui/text_form.h"

#include <final/final.h>

#include <array>
#include <functional>
#include <vector>

#include "dosui/desktop_cells.h"
#include "dosui/edit_line.h"
#include "dosui/layout.h"

namespace pastel::dosui {

namespace {

using finalcut::FPoint;
using finalcut::FSize;

constexpr int kMessageWidth = 40;
constexpr int kMessageHeight = 9;
// The title row, the two frame rows and the buttons with their shadow.
constexpr int kMessageRowsBesidesText = 5;
constexpr int kButtonWidth = 10;
constexpr int kButtonGap = 2;

struct ButtonSpec {
  std::uint16_t flag;
  const wchar_t* label;
  std::uint16_t answer;
};
// Table order is screen order from left to right, and the first entry whose flag is set also gets
// the focus, so moving a row changes what Enter answers.
constexpr std::array<ButtonSpec, 4> kButtons{{
    {mfYesButton, L"&Yes", cmYes},
    {mfNoButton, L"&No", cmNo},
    {mfOKButton, L"O&K", cmOK},
    {mfCancelButton, L"Cancel", cmCancel},
}};

// A modal dialog whose buttons set the answer and close it; Esc leaves the answer at Cancel.
class AnswerDialog : public finalcut::FDialog {
 public:
  AnswerDialog(finalcut::FWidget* parent, const finalcut::FString& title) : FDialog{parent} {
    setText(title);
    setModal();
  }
  std::uint16_t Run() {
    exec();
    return answer;
  }
  // The dialog closes with Accept for every code, cmCancel included, so callers must look at
  // answer and not at the dialog's own result.
  void Answer(std::uint16_t code) {
    answer = code;
    done(ResultCode::Accept);
  }
  std::uint16_t answer = cmCancel;  // also the answer of Esc, which closes the box
};

class MessageBox : public AnswerDialog {
 public:
  MessageBox(finalcut::FWidget& desktop, const std::string& text, std::uint16_t options)
      : AnswerDialog{&desktop, MessageTitle(options)} {
    const int textWidth = kMessageWidth - 5;  // from column 3 to 2 before the right edge
    std::vector<std::wstring> lines = WrapMessage(DisplayText(text), textWidth);
    // Paths are used at full length here, so a question can need more lines than the box's
    // usual height holds: the box grows downwards as far as the desktop allows instead of
    // hiding the end of the question.
    const int wanted = std::max(kMessageHeight, static_cast<int>(lines.size()) + kMessageRowsBesidesText);
    // Never below the usual 9 rows, even on a smaller desktop. With 12 lines wanted is 17: a
    // desktop of 23 rows gives 17, one of 15 rows gives 15.
    const int height = std::max(kMessageHeight, std::min(wanted, DesktopRows(desktop)));
    setGeometry(CentredOnDesktop(desktop, kMessageWidth, height),
                FSize{kMessageWidth, static_cast<std::size_t>(height)});
    // The two rows taken off hold the buttons and their shadow. Lines are cut only when the
    // desktop has limited the height, since a box of the wanted height has a row for each line.
    const int textRows = static_cast<int>(getClientHeight()) - 2;
    if (static_cast<int>(lines.size()) > textRows) lines.resize(static_cast<std::size_t>(textRows));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto label = std::make_unique<finalcut::FLabel>(finalcut::FString{lines[i]}, this);
      label->setGeometry(FPoint{2, 1 + static_cast<int>(i)}, FSize{static_cast<std::size_t>(textWidth), 1});
      labels_.push_back(std::move(label));
    }
    AddButtons(options);
  }

 private:
  void AddButtons(std::uint16_t options) {
    std::vector<const ButtonSpec*> shown;
    for (const ButtonSpec& spec : kButtons) {
      if ((options & spec.flag) != 0) shown.push_back(&spec);
    }
    const int count = static_cast<int>(shown.size());
    // Gaps lie only between buttons: two buttons take 2 * 10 + 2 = 22 columns, so with a client
    // width of 38 they start at columns 9 and 21. With no flag set the result is -2, which does no
    // harm because nothing is placed.
    const int group = count * kButtonWidth + (count - 1) * kButtonGap;
    int x = 1 + (static_cast<int>(getClientWidth()) - group) / 2;
    const int y = static_cast<int>(getClientHeight()) - 1;
    for (const ButtonSpec* spec : shown) {
      auto button = std::make_unique<finalcut::FButton>(finalcut::FString{spec->label}, this);
      button->setGeometry(FPoint{x, y}, FSize{kButtonWidth, 1});
      const std::uint16_t answerCode = spec->answer;
      button->addCallback("clicked", [this, answerCode] { Answer(answerCode); });
      buttons_.push_back(std::move(button));
      x += kButtonWidth + kButtonGap;
    }
    // Enter presses the first button, as in the framework's own message box.
    if (!buttons_.empty()) buttons_.front()->setFocus();
  }

  // Members of the derived class are destroyed before the FDialog base, so these child widgets are
  // gone before the dialog that is their parent.
  std::vector<std::unique_ptr<finalcut::FLabel>> labels_;
  std::vector<std::unique_ptr<finalcut::FButton>> buttons_;
};

constexpr int kInputWidth = 60;
constexpr int kInputHeight = 8;
// The widest label the prompt shows in full; the input line after it is then 28 columns wide.
constexpr int kInputLabelWidth = 24;

class InputBox : public AnswerDialog {
 public:
  InputBox(finalcut::FWidget& desktop, const std::string& title, const std::string& label, const std::string& text,
           int limit)
      : AnswerDialog{&desktop, finalcut::FString{DisplayText(title)}} {
    setGeometry(CentredOnDesktop(desktop, kInputWidth, kInputHeight), FSize{kInputWidth, kInputHeight});
    // The label from column 2 of row 2; the input line from two columns after it up to 3
    // columns before the right edge (client coordinates count from the frame).
    // A long word is shown cut, so that the box keeps its frame and the line its width.
    const std::wstring shownLabel = FitLabel(DisplayText(label), kInputLabelWidth);
    const int labelWidth = static_cast<int>(shownLabel.size());
    label_.setText(finalcut::FString{shownLabel});
    label_.setGeometry(FPoint{2, 2}, FSize{static_cast<std::size_t>(std::max(1, labelWidth)), 1});
    const int editX = 4 + labelWidth;
    const int editWidth = std::max(4, kInputWidth - 4 - editX);
    edit_.setGeometry(FPoint{editX, 2}, FSize{static_cast<std::size_t>(editWidth), 1});
    edit_.setMaxLength(static_cast<std::size_t>(std::max(1, limit)));
    edit_.setText(finalcut::FString{DisplayText(text)});
    edit_.addCallback("activate", [this] { Answer(cmOK); });
    // Esc in the line, where the focus is when the box opens, cancels as it does anywhere else.
    edit_.onEscape = [this] { Answer(cmCancel); };
    const int buttonY = static_cast<int>(getClientHeight()) - 1;
    const int cancelX = static_cast<int>(getClientWidth()) - kButtonWidth - 1;
    ok_.setGeometry(FPoint{cancelX - kButtonWidth - kButtonGap, buttonY}, FSize{kButtonWidth, 1});
    cancel_.setGeometry(FPoint{cancelX, buttonY}, FSize{kButtonWidth, 1});
    ok_.addCallback("clicked", [this] { Answer(cmOK); });
    cancel_.addCallback("clicked", [this] { Answer(cmCancel); });
    edit_.setFocus();
  }
  std::string Text() const { return edit_.getText().toString(); }

 private:
  finalcut::FLabel label_{this};
  EditLine edit_{this};
  finalcut::FButton ok_{L"O&K", this};
  finalcut::FButton cancel_{L"Cancel", this};
};

}  // namespace

// The progress box: shown without a modal loop while the engine keeps control of the program.
class WaitBox : public finalcut::FDialog {
 public:
  WaitBox(finalcut::FWidget& desktop, const std::string& text) : FDialog{&desktop} {
    const std::wstring shown = DisplayText(text);
    // The box grows with its text: 20 characters give a width of 26, which leaves the frame and
    // two blank columns on each side.
    const int width = static_cast<int>(shown.size()) + 6;
    constexpr int kHeight = 7;
    setText(L"WAIT");
    unsetTitlebarButtonVisibility();
    setGeometry(CentredOnDesktop(desktop, width, kHeight), FSize{static_cast<std::size_t>(width), kHeight});
    text_.setText(finalcut::FString{shown});
    text_.setAlignment(finalcut::Align::Center);
    text_.setGeometry(FPoint{1, 1}, FSize{getClientWidth(), 1});
    line_.setText(L"Line# .....");
    // Twelve columns hold the six characters of "Line# " and a number of up to six digits.
    line_.setGeometry(FPoint{2, 3}, FSize{12, 1});
  }
  void SetLine(std::int32_t index) {
    line_.setText(finalcut::FString{L"Line# " + std::to_wstring(index)});
    line_.redraw();
    // No event loop runs while the engine works, so without this the new number could wait in the
    // output buffer.
    forceTerminalUpdate();
  }
  void Draw() {
    redraw();
    forceTerminalUpdate();
  }

 private:
  finalcut::FLabel text_{this};
  finalcut::FLabel line_{this};
};

const char* MessageTitle(std::uint16_t options) {
  // The mask is needed because options also carries the button flags. The fourth value of the two
  // bits falls to the default.
  switch (options & 3u) {
    case Warning:
      return "Warning";
    case Error:
      return "Error";
    case Information:
      return "Information";
    default:
      return "Confirm";
  }
}

TextModeForm::TextModeForm(finalcut::FWidget& desktop) : desktop_(desktop) {}

// Defined here, where WaitBox is a complete type, because destroying the unique_ptr needs its
// destructor.
TextModeForm::~TextModeForm() = default;

std::uint16_t TextModeForm::ShowMessage(const std::string& text, std::uint16_t options) {
  if (stopNow && stopNow()) return cmCancel;
  MessageBox box(desktop_, text, options);
  const std::uint16_t answer = box.Run();
  if (wait_) wait_->Draw();
  return answer;
}

std::uint16_t TextModeForm::InputText(const std::string& title, const std::string& label, std::string& text,
                                      int limit) {
  if (stopNow && stopNow()) return cmCancel;
  InputBox box(desktop_, title, label, text, limit);
  const std::uint16_t answer = box.Run();
  if (answer == cmOK) text = box.Text();
  if (wait_) wait_->Draw();
  return answer;
}

void TextModeForm::ProgressOpen(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  wait_ = std::make_unique<WaitBox>(desktop_, text);
  wait_->show();
  wait_->Draw();
  // Opening counts as a redraw, so the first line number appears only after a full interval.
  lastRedraw_ = std::chrono::steady_clock::now();
  progressTime += lastRedraw_ - start;
}

void TextModeForm::ProgressLine(std::int32_t index) {
  if (stopNow) stopNow();
  if (!wait_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastRedraw_ < progressInterval) return;
  ++progressRedraws;
  wait_->SetLine(index);
  lastRedraw_ = std::chrono::steady_clock::now();
  progressTime += lastRedraw_ - now;
}

// May be called with no box open; the reset then does nothing.
void TextModeForm::ProgressClose() {
  const auto start = std::chrono::steady_clock::now();
  wait_.reset();
  progressTime += std::chrono::steady_clock::now() - start;
}

}  // namespace pastel::dosui
