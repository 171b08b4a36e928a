/*
 * A notice window that brings itself to the front once shown and may close itself on a countdown.
 * Show builds, places and shows it. The non-spontaneous show event starts a 10 ms single-shot
 * timer; its BringToTop raises the window, plays the sound and reads the auto-close settings,
 * which decide whether the one-second autoUnload_ timer runs. AutoUnloadTick keeps the remaining
 * seconds nowhere but in labelInterval_'s text, lowering it each tick and closing the window once
 * it reads 0.
 */
#include "gui/FormAlertMessage.h"

#include <QLabel>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

#include "gui/WindowPlacement.h"
#include "platform/Sound.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "ui/ImageArray.h"

namespace zq {

FormAlertMessage::FormAlertMessage(QWidget* parent) : SkinnedWindow("FormAlertMessage", parent) {
  const PixelRect panel = Layout().panel;
  labelInfo_ = new QLabel(QStringLiteral("info"), this);
  labelInfo_->setObjectName(QStringLiteral("LabelInfo"));
  labelInfo_->setTextFormat(Qt::PlainText);  // paths and names from the file system are shown as they are
  labelInfo_->setWordWrap(true);
  labelInfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labelInfo_->setGeometry(panel.x + 8, panel.y + 8, panel.width - 16, panel.height - 16);
  const int footerY = height() - kFooterHeight + (kFooterHeight - 18) / 2;
  labelInterval_ = new QLabel(QStringLiteral("0"), this);
  labelInterval_->setObjectName(QStringLiteral("LabelAutoCloseAlertInterval"));
  labelInterval_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labelInterval_->setGeometry(panel.x + 8, footerY, 24, 18);
  labelTip_ = new QLabel(QStringLiteral("秒后自动关闭。"), this);
  labelTip_->setObjectName(QStringLiteral("LabelLabelAutoTip"));
  labelTip_->setGeometry(panel.x + 34, footerY, 140, 18);

  // Single shot, restarted by showEvent on each non-spontaneous show, so each such showing raises
  // the notice and plays the sound once.
  bringToTop_.setSingleShot(true);
  bringToTop_.setInterval(10);
  connect(&bringToTop_, &QTimer::timeout, this, &FormAlertMessage::BringToTop);
  autoUnload_.setInterval(1000);
  connect(&autoUnload_, &QTimer::timeout, this, &FormAlertMessage::AutoUnloadTick);
}

FormAlertMessage* FormAlertMessage::Show(const std::string& message) {
  auto* notice = new FormAlertMessage;
  notice->setAttribute(Qt::WA_DeleteOnClose);
  notice->Load();
  PlaceInLowerRightCorner(notice);
  notice->labelInfo_->setText(QString::fromStdString(message));
  notice->show();
  notice->raise();
  notice->activateWindow();
  return notice;
}

void FormAlertMessage::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  if (!event->spontaneous()) bringToTop_.start();
}

void FormAlertMessage::BringToTop() {
  bringToTop_.stop();
  QWindow* window = windowHandle();
  // Stay-on-top is set only around the raise and is cleared again below. The notice jumps in front
  // once but is not held above other windows afterwards.
  if (window) window->setFlag(Qt::WindowStaysOnTopHint, true);
  raise();
  activateWindow();
  PlaySoundFile(GetAppFilePath("notify.wav"));
  if (window) window->setFlag(Qt::WindowStaysOnTopHint, false);
  const Settings settings = Settings::Snapshot();
  if (settings.SwitchValue(SettingKey::AutoCloseAlertMessage) == 1) {
    // A negative interval (only a hand edit gives one) would count down for
    // ever: it closes the notice at the first tick, like 0.
    const int seconds = std::max(0, settings.Number(SettingKey::AutoCloseAlertMessageInterval));
    labelInterval_->setText(QString::number(seconds));
    labelInterval_->show();
    labelTip_->show();
    autoUnload_.start();
  } else {
    autoUnload_.stop();
    labelInterval_->hide();
    labelTip_->hide();
  }
  if (ImageArray* close = CloseImages()) close->ShowOnly(0);
}

void FormAlertMessage::AutoUnloadTick() {
  // The label's text is the counter. With 3 shown, the ticks show 2, 1 and 0, and the fourth tick
  // closes, so 3 gives about four seconds. Text that is not a number reads as 0 and closes at the
  // first tick.
  const int left = labelInterval_->text().toInt();
  if (left > 0) {
    labelInterval_->setText(QString::number(left - 1));
    labelInterval_->repaint();
    return;
  }
  autoUnload_.stop();
  close();
}

}  // namespace zq
