#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/SkinnedWindow.h"

class QLabel;

namespace zq {

class SkinButton;

// The summary at the end of a scan run: its title ("扫描完成" or "扫描中止")
// and the counts. 关闭 and the close image close it.
class FormScanFinish : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormScanFinish(QWidget* parent = nullptr);

  void SetSummary(const QString& title, const QString& message);

  QLabel* LabelTitle() const { return labelTitle_; }
  QLabel* LabelMessage() const { return labelMessage_; }
  SkinButton* CommandClose() const { return commandClose_; }

 private:
  QLabel* labelTitle_;
  QLabel* labelMessage_;
  SkinButton* commandClose_;
};

// Shows the summary modally over `parent`; returns once it is closed. The
// test hook below may close it at once instead.
void ShowScanFinish(QWidget* parent, const std::string& title, const std::string& message);

// The test hook: with auto-close on, the summary is recorded and not shown.
// `onShown` is called with the dialog once it is really shown and waiting.
namespace ScanFinishHook {
void SetAutoClose(bool autoClose);
void SetOnShown(std::function<void(FormScanFinish*)> onShown);
const std::vector<std::pair<std::string, std::string>>& Shown();
void Reset();
}  // namespace ScanFinishHook

}  // namespace zq
