/*
 * Shows active defense through Qt: each log row goes to the model, start prompts are opened and
 * tracked by QPointer so destroyed ones read as null, and prompt answers and cloud hand-overs
 * reach the decider only while one is set. decider_ may be null at any time, so each forwarding
 * checks it when it runs, not when it was arranged.
 */
#include "gui/DefenseWindows.h"

#include <QMetaObject>
#include <algorithm>

#include "defense/StartDecision.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormVevezoRezezad.h"
#include "gui/ShieldLogModel.h"

namespace zq {

DefenseWindows::DefenseWindows(const ShieldLog& log, std::function<void()> bringMainWindowForward,
                               QObject* parent)
    : QObject(parent),
      log_(log),
      bringForward_(std::move(bringMainWindowForward)),
      model_(new ShieldLogModel(this)) {}

// QPointer gives null for prompts already destroyed, and deleting null does nothing.
DefenseWindows::~DefenseWindows() {
  // A prompt left open would answer into nothing.
  for (const auto& prompt : prompts_) delete prompt.data();
}

// Oldest first because prompts are appended on opening; hidden or destroyed ones are left out.
std::vector<FormVevezoRezezad*> DefenseWindows::OpenPrompts() const {
  std::vector<FormVevezoRezezad*> out;
  for (const auto& prompt : prompts_) {
    if (prompt && prompt->isVisible()) out.push_back(prompt.data());
  }
  return out;
}

void DefenseWindows::ShieldLogRowAdded(const ShieldLogRow& row) {
  model_->RowAdded(log_, row);
}

void DefenseWindows::BringMainWindowForward() {
  if (bringForward_) bringForward_();
}

void DefenseWindows::ShowProtectionNotice(const std::string& message) {
  FormAlertMessage::Show(message);
}

void DefenseWindows::OpenStartPrompt(const StartPrompt& prompt) {
  // Drops pointers to prompts already destroyed, so the list does not grow with every prompt.
  prompts_.erase(std::remove_if(prompts_.begin(), prompts_.end(), [](const auto& p) { return p.isNull(); }),
                 prompts_.end());
  FormVevezoRezezad* form = FormVevezoRezezad::Open(prompt);
  prompts_.emplace_back(form);
  // With this object as context, the connection ends when either side is destroyed.
  connect(form, &FormVevezoRezezad::Answered, this, [this](uint32_t requestId, bool run, bool remember) {
    if (decider_) decider_->AnswerPrompt(requestId, run, remember);
  });
}

void DefenseWindows::CloseStartPrompt(uint32_t requestId) {
  for (const auto& prompt : prompts_) {
    // Every live prompt with this id is withdrawn, not just the first.
    if (prompt && prompt->RequestId() == requestId) prompt->Withdraw();
  }
}

void DefenseWindows::CloudAnswerWaiting() {
  // From a worker thread: the decision itself runs on the event-loop thread.
  // With this object as the context, a call still queued when it is gone is dropped.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // decider_ is read when the queued call runs, so SetDecider(nullptr) in between turns it
        // into a no-op.
        if (decider_) decider_->TakeCloudAnswers();
      },
      Qt::QueuedConnection);
}

}  // namespace zq
