#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "defense/DefenseView.h"
#include "defense/ShieldLog.h"

namespace zq {

class FormVevezoRezezad;
class ShieldLogModel;
class StartDecider;

// The windows of active defense behind the start decision: the shield log's
// rows (ShieldLogModel, for the main window's shield page), the notices, the
// start prompts and the queued hand-over of cloud answers.
//
// Wiring, in the composition root:
//   DefenseWindows windows(log, [&] { /* raise the main window */ });
//   listViewShieldLog->setModel(windows.LogModel());
//   auto decider = InstallStartDecision(log, windows);
//   windows.SetDecider(decider.get());
//   ...
//   windows.SetDecider(nullptr);  // before the decider goes
// After the log's pop-up menu removed rows or emptied it: windows.LogModel()->Reload(log).
class DefenseWindows : public QObject, public DefenseView {
  Q_OBJECT

 public:
  DefenseWindows(const ShieldLog& log, std::function<void()> bringMainWindowForward,
                 QObject* parent = nullptr);
  ~DefenseWindows() override;

  // The decision whose prompts and cloud answers these windows serve; null
  // leaves answers unanswered (the guard's limit then lets the start go).
  void SetDecider(StartDecider* decider) { decider_ = decider; }

  ShieldLogModel* LogModel() const { return model_; }
  // Prompts that are open now, oldest first.
  std::vector<FormVevezoRezezad*> OpenPrompts() const;

  void ShieldLogRowAdded(const ShieldLogRow& row) override;
  void BringMainWindowForward() override;
  void ShowProtectionNotice(const std::string& message) override;
  void OpenStartPrompt(const StartPrompt& prompt) override;
  void CloseStartPrompt(uint32_t requestId) override;
  void CloudAnswerWaiting() override;

 private:
  const ShieldLog& log_;
  std::function<void()> bringForward_;
  ShieldLogModel* model_;
  StartDecider* decider_ = nullptr;
  std::vector<QPointer<FormVevezoRezezad>> prompts_;
};

}  // namespace zq
