/*
 * TrayMenu builds the fixed tray menu with every action disabled until SetCommand wires it, and
 * enables the exit action only when two flags allow it. TrayIcon shows the icon once a system tray
 * is available, checking again every two seconds until then. It maps tray activations through
 * DecideTrayAction to either a restore request or the menu popping up at the cursor.
 */
#include "gui/TrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QIcon>

#include "shell/TrayState.h"
#include "storage/Profile.h"

namespace zq {
namespace {

constexpr int kTrayRetryMs = 2000;

}  // namespace

TrayMenu::TrayMenu(QWidget* parent) : QMenu(QStringLiteral("托盘图标"), parent) {
  setObjectName(QStringLiteral("m_TrayMenu"));
  const auto add = [this](Item item, const char* name, const char* caption) {
    QAction* action = addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    action->setEnabled(false);
    // Actions are stored by the Item's enum value, one slot per item in declaration order.
    actions_[static_cast<int>(item)] = action;
  };
  add(Item::About, "m_About", "关于");
  addSeparator()->setObjectName(QStringLiteral("m_S7"));
  add(Item::Homepage, "m_Homepage", "官方网站");
  addSeparator()->setObjectName(QStringLiteral("m_S2"));
  add(Item::Setting, "m_Setting", "设置");
  addSeparator()->setObjectName(QStringLiteral("m_S3"));
  add(Item::Quarantine, "m_Quarantine", "隔离区");
  add(Item::BlackAndWhiteList, "m_BlackAndWhiteList", "黑白名单");
  add(Item::Update, "m_Update", "升级");
  addSeparator()->setObjectName(QStringLiteral("m_S1"));
  add(Item::Exit, "m_Exit", "退出");
}

QAction* TrayMenu::Action(Item item) const {
  return actions_[static_cast<int>(item)];
}

void TrayMenu::SetCommand(Item item, std::function<void()> command) {
  QAction* action = Action(item);
  // Drops every connection from this action to the menu, including the lambda from an earlier
  // SetCommand, so a new command replaces the old one instead of adding to it. An empty command
  // leaves the item disabled.
  action->disconnect(this);
  const bool wired = static_cast<bool>(command);
  if (wired) connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
  if (item == Item::Exit) {
    // Exit is enabled only when it both has a command and is allowed by EnableExit. Each of the
    // two calls records its own half and works the state out again.
    exitWired_ = wired;
    action->setEnabled(wired && exitAllowed_);
  } else {
    action->setEnabled(wired);
  }
}

void TrayMenu::EnableExit(bool enabled) {
  exitAllowed_ = enabled;
  Action(Item::Exit)->setEnabled(exitWired_ && enabled);
}

TrayIcon::TrayIcon(TrayMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
  icon_.setIcon(QIcon(QString::fromStdString(GetAppFilePath("zq.ico"))));
  icon_.setToolTip(QStringLiteral("澄岳杀毒软件 · 主动防御未开启"));
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
  // Not single-shot: the timer keeps firing every interval until TryShow finds a tray and stops
  // it.
  retry_.setInterval(kTrayRetryMs);
  connect(&retry_, &QTimer::timeout, this, &TrayIcon::TryShow);
}

void TrayIcon::Add() {
  wanted_ = true;
  TryShow();
}

void TrayIcon::Remove() {
  wanted_ = false;
  retry_.stop();
  icon_.hide();
}

bool TrayIcon::Shown() const {
  return icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::TryShow() {
  // After Remove, a pending retry or a late call does nothing.
  if (!wanted_) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // No tray yet (a panel still starting, or none at all): look again later.
    if (!retry_.isActive()) retry_.start();
    return;
  }
  retry_.stop();
  if (!icon_.isVisible()) {
    icon_.show();
    // Emitted only on the change to visible, so repeated Add calls do not signal again.
    emit Appeared();
  }
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  // Reasons other than the three handled, such as the middle button or an unknown one, count as a
  // middle click.
  TrayClick click = TrayClick::Middle;
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      click = TrayClick::Double;
      break;
    case QSystemTrayIcon::Trigger:
      click = TrayClick::Single;
      break;
    case QSystemTrayIcon::Context:
      click = TrayClick::Context;
      break;
    default:
      break;
  }
  switch (DecideTrayAction(click, TrayReportsDoubleClicks())) {
    case TrayAction::RestoreWindow:
      emit RestoreRequested();
      break;
    case TrayAction::OpenMenu:
      menu_->popup(QCursor::pos());
      break;
    case TrayAction::None:
      break;
  }
}

bool TrayIcon::TrayReportsDoubleClicks() {
  // Qt talks StatusNotifierItem whenever the watcher is on the session bus.
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus, the tray is taken to report double-clicks.
  if (!bus.isConnected() || !bus.interface()) return true;
  // A failed query yields a default false value, which also counts as reporting double-clicks.
  return !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

void TrayIcon::SetToolTip(const QString& tip) {
  icon_.setToolTip(tip);
}

QString TrayIcon::ToolTip() const {
  return icon_.toolTip();
}

}  // namespace zq
