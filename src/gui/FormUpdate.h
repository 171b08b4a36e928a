#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/SkinnedWindow.h"
#include "update/AutoUpdate.h"
#include "update/UpdateRun.h"
#include "update/UpdateViews.h"

class QLabel;
class QTreeWidget;

namespace zq {

class SkinButton;

// What a finished update asks of the rest of the program, as hooks the
// desktop program sets once at start-up. An unset hook does nothing, except
// reloading the signatures, which needs nobody else.
class UpdateHostHooks : public UpdateHost {
 public:
  std::function<void()> refreshVersions;
  std::function<void()> reloadSignatures;  // empty: LoadSignatures()
  // Called from the event loop after the run has returned, so the process
  // never ends inside the run's own stack, and only once `busy` (a scan run
  // in progress) says no: the restart waits for the end of the run, and the
  // update window says so meanwhile.
  std::function<void()> requestRestart;
  std::function<bool()> busy;

  void RefreshVersions() override;
  void ReloadSignatures() override;
  void RequestRestart() override;

  // How often a waiting restart looks whether the scan run has ended.
  static constexpr int kBusyPollMs = 200;

 private:
  void RestartWhenIdle();
  bool waiting_ = false;
};

// The update window (升级): the file list of the last run, 检测更新 and
// 停止更新, the message line and the automatic-update lines. Loaded once and
// kept for the whole run of the program; closing it only hides it, so the
// automatic update goes on and the last list stays.
class FormUpdate : public SkinnedWindow, public UpdateRunView, public AutoUpdateView {
  Q_OBJECT

 public:
  // `clock` drives the automatic-update countdown (whole seconds, forward only).
  explicit FormUpdate(QWidget* parent = nullptr, std::function<std::int64_t()> clock = ClockSeconds);

  // The program's one update window (created and loaded on first use).
  static FormUpdate* Instance();
  // Opens the window modally over `owner` (or the screen); returns once it is hidden.
  void Open(QWidget* owner = nullptr);

  // The host every update window reports a finished run to.
  static UpdateHostHooks& Host();
  // Where a hidden window's notices go; the hook must not wait for the notice
  // to close. Unset, a notice shows in a plain box at the lower right of the
  // screen that does not wait either.
  static std::function<void(const QString&)>& NoticeHook();

  UpdateRun& Runner() { return run_; }
  AutoUpdateTimer& AutoUpdate() { return autoUpdate_; }
  QTreeWidget* ListViewUpdate() const { return list_; }
  SkinButton* CommandUpdate() const { return commandUpdate_; }
  SkinButton* CommandStop() const { return commandStop_; }
  QLabel* LabelAutoUpdateMsg() const { return labelMessage_; }
  QLabel* LabelAutoUpdateState() const { return labelState_; }
  QLabel* LabelUpdateLeftTime() const { return labelLeftTime_; }
  QTimer* TimerAutoUpdate() { return &timerAutoUpdate_; }

  // UpdateRunView.
  bool IsWindowVisible() const override;
  void ClearRows() override;
  void AddRow(const std::string& id, const std::string& name) override;
  void SetRowProgress(int row, const std::string& progress) override;
  void EnableButtons(bool update, bool stop) override;
  void ShowMessageBox(const std::string& text) override;
  void ShowMessageLine(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  // AutoUpdateView.
  void ShowAutoUpdateState(const std::string& text) override;
  void ShowTimeLeft(const std::string& text) override;

 protected:
  void FormLoad() override;
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const QString& text, int x, int y, int width);

  UpdateRun run_;
  AutoUpdateTimer autoUpdate_;
  QTimer timerAutoUpdate_;
  QTreeWidget* list_;
  SkinButton* commandUpdate_;
  SkinButton* commandStop_;
  QLabel* labelMessage_;
  QLabel* labelState_;
  QLabel* labelLeftTime_;
  QPointer<QWidget> owner_;
  bool placed_ = false;
};

}  // namespace zq
