#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "defense/DefenseView.h"
#include "defense/StartDecision.h"

namespace zq::test {

// Records what the decision shows, in order, one line per call:
// "log 放行 remark", "front", "notice TEXT", "prompt ID", "close ID".
class FakeDefenseView : public DefenseView {
 public:
  void ShieldLogRowAdded(const ShieldLogRow& row) override {
    events.push_back("log " + row.event + " " + row.remark);
    rows.push_back(row);
  }
  void BringMainWindowForward() override { events.push_back("front"); }
  void ShowProtectionNotice(const std::string& message) override { events.push_back("notice " + message); }
  void OpenStartPrompt(const StartPrompt& prompt) override {
    events.push_back("prompt " + std::to_string(prompt.requestId));
    prompts.push_back(prompt);
  }
  void CloseStartPrompt(uint32_t requestId) override {
    events.push_back("close " + std::to_string(requestId));
  }
  void CloudAnswerWaiting() override { ++wakes; }

  std::vector<std::string> events;
  std::vector<ShieldLogRow> rows;
  std::vector<StartPrompt> prompts;
  std::atomic<int> wakes{0};
};

// Replies given later, by request id.
struct RecordedReplies {
  std::map<uint32_t, uint32_t> replies;
  StartDecider::Answer Answer() {
    return [this](uint32_t id, uint32_t reply) {
      replies[id] = reply;
      return true;
    };
  }
};

}  // namespace zq::test
