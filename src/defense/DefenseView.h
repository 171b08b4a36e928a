#pragma once

#include <cstdint>
#include <string>

#include "defense/ShieldLog.h"

namespace zq {

// What the start prompt shows for one held start.
struct StartPrompt {
  uint32_t requestId = 0;  // hand it back to StartDecider::AnswerPrompt
  std::string path;
  std::string fingerprint;  // "" when the file could not be read
  std::string commandLine;
  std::string iconKey;  // the file whose small and large icons the prompt shows
};

// The windows of active defense as the start decision sees them. Everything
// is called on the event-loop thread except CloudAnswerWaiting.
class DefenseView {
 public:
  virtual ~DefenseView() = default;

  // A row was appended to the shield log (the log may have dropped its
  // oldest row to make room: show ShieldLog::Rows()).
  virtual void ShieldLogRowAdded(const ShieldLogRow& row) = 0;
  // Raise the main window (before a notice, and before a prompt).
  virtual void BringMainWindowForward() = 0;
  // Open a new notice with this message; never waits.
  virtual void ShowProtectionNotice(const std::string& message) = 0;
  // Open a new start prompt on top of any that are open and return at once.
  // Its 运行 and 禁止 buttons call StartDecider::AnswerPrompt with the
  // prompt's request id, whether to run, and whether "记住本操作" is ticked.
  virtual void OpenStartPrompt(const StartPrompt& prompt) = 0;
  // Close the prompt of this request without an answer: the start has gone
  // on (the guard stopped waiting for it).
  virtual void CloseStartPrompt(uint32_t requestId) = 0;
  // Called on a worker thread when a cloud answer is waiting: arrange for
  // StartDecider::TakeCloudAnswers() to run on the event-loop thread (a
  // queued call) and return. Must be safe from any thread.
  virtual void CloudAnswerWaiting() = 0;
};

}  // namespace zq
