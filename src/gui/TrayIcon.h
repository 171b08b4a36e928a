#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

namespace zq {

// The tray menu m_TrayMenu: 关于, 官方网站, 设置, 隔离区, 黑白名单, 升级, 退出
// with the rules between them. An item does something once the program gives
// it a command; until then it is shown disabled.
class TrayMenu : public QMenu {
  Q_OBJECT

 public:
  enum class Item { About, Homepage, Setting, Quarantine, BlackAndWhiteList, Update, Exit };

  explicit TrayMenu(QWidget* parent = nullptr);

  QAction* Action(Item item) const;
  void SetCommand(Item item, std::function<void()> command);
  // The exit item is disabled for the length of every scan run.
  void EnableExit(bool enabled);

 private:
  QAction* actions_[7] = {};
  bool exitAllowed_ = true;
  bool exitWired_ = false;
};

// The notification-area icon: zq.ico with the tip "澄岳杀毒软件". A double-click
// (or the single activation of a tray that cannot report double-clicks)
// asks for the main window; the right button opens the tray menu. When no
// tray is there at start-up, the icon is added as soon as one appears.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(TrayMenu* menu, QObject* parent = nullptr);

  // Shows the icon now if a tray is there, else as soon as one appears.
  void Add();
  // Takes the icon away for good (the program is ending).
  void Remove();
  // True while the icon is in a tray.
  bool Shown() const;
  // The tip shown over the icon.
  void SetToolTip(const QString& tip);
  QString ToolTip() const;

  // Reacts to an activation as the icon would (also used by the tests).
  void Activate(QSystemTrayIcon::ActivationReason reason);

  // Whether the desktop's tray reports double-clicks: trays that speak the
  // StatusNotifierItem protocol do not.
  static bool TrayReportsDoubleClicks();

 signals:
  void RestoreRequested();
  // The icon became visible: at Add, or when a tray appeared later.
  void Appeared();

 private:
  void TryShow();

  TrayMenu* menu_;
  QSystemTrayIcon icon_;
  QTimer retry_;
  bool wanted_ = false;
};

}  // namespace zq
