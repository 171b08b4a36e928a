#pragma once

#include <QTimer>
#include <cstdint>

#include "defense/DefenseView.h"
#include "ui/SkinnedWindow.h"

class QCheckBox;
class QLabel;

namespace zq {

class SkinButton;

// The start prompt "系统防护": asks whether one held program may start. A new
// window for every request, shown modally in the lower right corner without
// waiting; several can be open, the newest on top and answered first. 运行 or 禁止 answers
// once (both are disabled at the first click) and unloads the prompt; it
// has no close button.
class FormVevezoRezezad : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormVevezoRezezad(QWidget* parent = nullptr);

  // Creates, fills, places and shows a prompt; returns at once. The prompt
  // deletes itself once answered.
  static FormVevezoRezezad* Open(const StartPrompt& prompt);
  // Shows the request: path, fingerprint, command line and the file's icons.
  void Fill(const StartPrompt& prompt);

  uint32_t RequestId() const { return requestId_; }
  // Closes the prompt without an answer (the start has gone on); a click
  // still queued for it does nothing.
  void Withdraw();
  QLabel* Label1() const { return label1_; }
  QLabel* LabelFile() const { return labelFile_; }
  QLabel* LabelSignature() const { return labelSignature_; }
  QLabel* LabelCommand() const { return labelCommand_; }
  QLabel* ImageFileIcon() const { return imageFileIcon_; }
  QLabel* ImageFileIconShow() const { return imageFileIconShow_; }
  QCheckBox* CheckRemember() const { return checkRemember_; }
  SkinButton* CommandRun() const { return commandRun_; }
  SkinButton* CommandBlock() const { return commandBlock_; }
  QLabel* LabelHowToDoAction() const { return labelHowTo_; }
  const QTimer& TimerBringToTop() const { return bringToTop_; }

 signals:
  // The user's answer: run or block, and whether "记住本操作" was ticked.
  void Answered(uint32_t requestId, bool run, bool remember);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Answer(bool run);
  void BringToTop();

  uint32_t requestId_ = 0;
  bool answered_ = false;
  QLabel* label1_;
  QLabel* labelFile_;
  QLabel* labelSignature_;
  QLabel* labelCommand_;
  QLabel* imageFileIcon_;
  QLabel* imageFileIconShow_;
  QLabel* imageDefault16x16Icon_;
  QCheckBox* checkRemember_;
  SkinButton* commandRun_;
  SkinButton* commandBlock_;
  QLabel* labelHowTo_;
  QTimer bringToTop_;
};

}  // namespace zq
