#pragma once

#include <QColor>
#include <QPointer>

#include "ui/SkinnedWindow.h"

class QLabel;

namespace zq {

class SkinButton;

// The about box: the product's name and a link to the maker's home page.
// Created when opened and gone when closed.
class FormAbout : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormAbout(QWidget* parent = nullptr);

  // Opens the box modally over `owner` (or the screen); returns once it is closed.
  static void Open(QWidget* owner = nullptr);

  QLabel* Label1() const { return label1_; }
  QLabel* LabelHomePage() const { return labelHomePage_; }
  QLabel* LabelVersion() const { return labelVersion_; }
  SkinButton* CommandOK() const { return commandOK_; }

  static constexpr QColor kLinkColour{0, 0, 255};
  static constexpr QColor kLinkHoverColour{255, 0, 0};

 protected:
  void FormLoad() override;
  void BackgroundMouseMove() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // No close image: Esc does what 确定 does.
  void EscapeAction() override;

 private:
  void ShowAddress();
  // "软件版本：… 病毒库版本：…" from Version.ini, read at each showing.
  void ShowVersions();
  void ShowLinkHot(bool hot);

  QLabel* label1_;
  QLabel* labelHomePage_;
  QLabel* labelVersion_;
  SkinButton* commandOK_;
  QPointer<QWidget> owner_;  // the window it was opened from
};

}  // namespace zq
