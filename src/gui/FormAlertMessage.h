#pragma once

#include <QTimer>
#include <string>

#include "ui/SkinnedWindow.h"

class QLabel;

namespace zq {

// A protection notice "提醒": one message in the lower right corner with
// "notify.wav". With [Shield] AutoCloseAlertMessage 1 it counts
// AutoCloseAlertMessageInterval seconds down to 0 and closes a second after
// the 0 showed; otherwise it stays until its close image is clicked. A new
// window for every notice; they all open at one place, the newest on top.
class FormAlertMessage : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormAlertMessage(QWidget* parent = nullptr);

  // Creates and shows a notice without owner and returns at once; it
  // deletes itself when it closes.
  static FormAlertMessage* Show(const std::string& message);

  QLabel* LabelInfo() const { return labelInfo_; }
  QLabel* LabelAutoCloseAlertInterval() const { return labelInterval_; }
  QLabel* LabelLabelAutoTip() const { return labelTip_; }
  const QTimer& TimerBringToTop() const { return bringToTop_; }
  const QTimer& TimerAutoUnload() const { return autoUnload_; }

  // One tick of each timer, as the timers run them.
  void BringToTop();
  void AutoUnloadTick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* labelInfo_;
  QLabel* labelInterval_;
  QLabel* labelTip_;
  QTimer bringToTop_;
  QTimer autoUnload_;
};

}  // namespace zq
