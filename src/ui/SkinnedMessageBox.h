#pragma once

#include <QPixmap>

#include "ui/MessageBox.h"
#include "ui/SkinnedWindow.h"

class QLabel;

namespace zq {

class SkinButton;

// The message box as a skinned dialog: the title strip and body of the
// current skin, the message with its picture on the panel, the buttons below.
// Sized to its text, within limits.
class SkinnedMessageBox : public SkinnedWindow {
  Q_OBJECT

 public:
  SkinnedMessageBox(QWidget* parent, const QString& text, MessageButtons buttons, MessageIcon icon);

  // Shows the box modally and returns the answer.
  MessageAnswer Ask();
  MessageAnswer Answer() const { return answer_; }

  QLabel* TextLabel() const { return text_; }
  SkinButton* Button(MessageAnswer answer) const;
  MessageIcon Icon() const { return icon_; }

  // The skin's pictures put together for a box of this size; a plain frame
  // when the skin has none.
  static QPixmap ComposeBackground(QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void CustomCloseAction() override;
  void EscapeAction() override { CustomCloseAction(); }

 private:
  void Finish(MessageAnswer answer);

  MessageButtons buttons_;
  MessageIcon icon_;
  MessageAnswer answer_;
  QLabel* text_;
  std::vector<std::pair<MessageAnswer, SkinButton*>> buttonList_;
  QPixmap background_;
};

}  // namespace zq
