#pragma once

#include <string>

namespace zq {

// The update window as an update run sees it: the file list (ListViewUpdate:
// ID, 文件, 升级进度), the two buttons, the message line and the two ways of
// telling the user something. Rows are addressed by their place, from 0.
class UpdateRunView {
 public:
  virtual ~UpdateRunView() = default;
  // Whether the window is on screen now: a shown window reports in message
  // boxes, a hidden one in its message line and a notice.
  virtual bool IsWindowVisible() const = 0;
  virtual void ClearRows() = 0;
  // Appends a row; `name` is printable (control characters escaped).
  virtual void AddRow(const std::string& id, const std::string& name) = 0;
  virtual void SetRowProgress(int row, const std::string& progress) = 0;
  // 检测更新 and 停止更新.
  virtual void EnableButtons(bool update, bool stop) = 0;
  // An information message box with OK; returns once it is closed.
  virtual void ShowMessageBox(const std::string& text) = 0;
  // LabelAutoUpdateMsg.
  virtual void ShowMessageLine(const std::string& text) = 0;
  // The notice window at the lower right of the screen (as active defense
  // shows its notices). May return before the notice closes.
  virtual void ShowNotice(const std::string& text) = 0;
};

// The automatic-update lines of the update window.
class AutoUpdateView {
 public:
  virtual ~AutoUpdateView() = default;
  // After "自动更新：": "已启用" or "未启用".
  virtual void ShowAutoUpdateState(const std::string& text) = 0;
  // After "更新倒计时：": the time left, as CountdownText writes it.
  virtual void ShowTimeLeft(const std::string& text) = 0;
};

// What a finished run asks of the rest of the program. Each is called at most
// once per run, after the completion message, in this order.
class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // Installed versions may have changed: show them again (the main window's
  // version display).
  virtual void RefreshVersions() = 0;
  // Signature files were replaced: load the database again so they act now.
  virtual void ReloadSignatures() = 0;
  // The desktop program's executable was replaced: end this process in good
  // order and start the new one once the instance lock has been released.
  virtual void RequestRestart() = 0;
};

}  // namespace zq
