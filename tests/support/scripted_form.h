// A scripted user interface for tests: records every message, prompt and progress call, and
// answers from queues that the test fills. Install it on an Interaction to make that
// interaction interactive with this form.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "services/interaction.h"

namespace pastel::test {

class ScriptedForm : public InteractionForm {
 public:
  struct Message {
    std::string text;
    std::uint16_t options = 0;
  };
  struct Prompt {
    std::string title;
    std::string label;
    std::string text;  // the proposed text as it came in
    int limit = 0;
  };
  // An answer to InputText: the code, and the text that OK puts in place.
  struct InputAnswer {
    std::uint16_t code = cmOK;
    std::string text;
  };

  // Makes interaction interactive and routes it to this form.
  void Install(Interaction& interaction) {
    interaction.interactive = true;
    interaction.form = this;
  }

  std::uint16_t ShowMessage(const std::string& text, std::uint16_t options) override {
    messages.push_back({text, options});
    events.push_back("message " + text);
    if (!answers.empty()) {
      const std::uint16_t answer = answers.front();
      answers.pop_front();
      return answer;
    }
    // Unscripted: Yes where Yes is offered, otherwise OK.
    return (options & mfYesButton) != 0 ? cmYes : cmOK;
  }

  std::uint16_t InputText(const std::string& title, const std::string& label, std::string& text,
                          int limit) override {
    prompts.push_back({title, label, text, limit});
    events.push_back("input " + label);
    if (inputAnswers.empty()) return cmOK;  // unscripted: OK with the proposed text
    const InputAnswer answer = inputAnswers.front();
    inputAnswers.pop_front();
    if (answer.code == cmOK) text = answer.text;
    return answer.code;
  }

  void ProgressOpen(const std::string& text) override {
    progressTexts.push_back(text);
    progressOpen = true;
    events.push_back("open " + text);
  }
  void ProgressLine(std::int32_t index) override {
    progressLines.push_back(index);
    events.push_back("line " + std::to_string(index));
  }
  void ProgressClose() override {
    ++progressCloses;
    progressOpen = false;
    events.push_back("close");
  }

  // Scripted answers, used front first.
  std::deque<std::uint16_t> answers;
  std::deque<InputAnswer> inputAnswers;

  // What the code under test asked for.
  std::vector<Message> messages;
  std::vector<Prompt> prompts;
  std::vector<std::string> progressTexts;
  std::vector<std::int32_t> progressLines;
  int progressCloses = 0;
  bool progressOpen = false;
  // Every call in order: "message <text>", "input <label>", "open <text>", "line <n>", "close".
  std::vector<std::string> events;
};

}  // namespace pastel::test
