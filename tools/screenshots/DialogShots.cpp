/*
 * Produces named screenshots of dialogs: four kinds of message box, the open-file dialog in two
 * states, the settings dialog over the main window, and the main window with its title-strip menu
 * open. Each function shows a window, captures it with grab(), then hides it. Where Qt must do
 * work first, the code either pumps events or queues the capture on the event loop.
 */
#include "DialogShots.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "gui/FormScan.h"
#include "gui/TrayIcon.h"
#include "ui/FileDialog.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/SkinnedMessageBox.h"

std::vector<std::pair<QString, QImage>> RenderMessageBoxShots() {
  using zq::MessageButtons;
  using zq::MessageIcon;
  const struct {
    const char* kind;
    MessageButtons buttons;
    MessageIcon icon;
    QString text;
  } boxes[] = {
      {"information", MessageButtons::Ok, MessageIcon::Information, QStringLiteral("设置已保存。")},
      {"question", MessageButtons::YesNo, MessageIcon::Question,
       QStringLiteral("确定要恢复：/home/user/下载/setup 安装程序.exe吗？")},
      {"warning", MessageButtons::Ok, MessageIcon::Warning,
       QStringLiteral("病毒库不完整：有病毒库文件无法读取，部分病毒将无法查出。")},
      {"critical", MessageButtons::Ok, MessageIcon::Critical,
       QStringLiteral("无法把文件复制回原位置，文件仍在隔离区：/home/user/文档/项目资料/二〇二六年/第四季度/"
                      "汇总/宏病毒样本.doc.exe（文件或文件夹不存在）")},
  };
  // Each box is shown only long enough to be grabbed; the dialog object ends with each pass of the
  // loop.
  std::vector<std::pair<QString, QImage>> shots;
  for (const auto& box : boxes) {
    zq::SkinnedMessageBox dialog(nullptr, box.text, box.buttons, box.icon);
    dialog.show();
    shots.emplace_back(QStringLiteral("MessageBox-") + QString::fromUtf8(box.kind), dialog.grab().toImage());
    dialog.hide();
  }
  return shots;
}

std::vector<std::pair<QString, QImage>> RenderFileDialogShots(const QString& folder) {
  std::vector<std::pair<QString, QImage>> shots;
  std::unique_ptr<QFileDialog> dialog(zq::MakeOpenFileDialog(
      nullptr, QString(), QStringLiteral("所有文件 (*);;可执行文件 (*.exe *.com *.scr *.dll)")));
  dialog->setDirectory(folder);
  dialog->resize(640, 420);
  dialog->show();
  // The folder is listed by a worker thread: give it a moment.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  shots.emplace_back(QStringLiteral("FileDialog-open"), dialog->grab().toImage());
  // Its context menu of the file name box, and the filter list.
  if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    types->setCurrentIndex(1);
    shots.emplace_back(QStringLiteral("FileDialog-executables"), dialog->grab().toImage());
  }
  dialog->hide();
  return shots;
}

QImage RenderSettingFromMainWindow() {
  auto* main = dynamic_cast<zq::FormScan*>(zq::LoadForm("FormScan"));
  if (!main) return {};
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  main->move(screen.x() + 40, screen.y() + 30);
  main->show();
  QImage shot;
  // singleShot(0) runs the lambda at the next event-loop pass, after the click below has been
  // sent. It grabs every visible FormSetting together with the main window, then hides it. shot is
  // captured by reference and stays null unless the lambda runs before return.
  QTimer::singleShot(0, [main, &shot] {
    for (zq::SkinnedWindow* setting : zq::LiveForms("FormSetting")) {
      if (!setting->isVisible()) continue;
      // The two windows as they stand on the screen.
      const QRect area = main->geometry().united(setting->geometry()).adjusted(-20, -20, 20, 20);
      shot = QImage(area.size(), QImage::Format_RGB32);
      shot.fill(QColor(58, 68, 84));
      QPainter p(&shot);
      p.drawImage(main->geometry().topLeft() - area.topLeft(), main->grab().toImage());
      p.drawImage(setting->geometry().topLeft() - area.topLeft(), setting->grab().toImage());
      setting->hide();
    }
  });
  // Clicking image 0 of the ImageSetting link is what opens the settings window; without that
  // image, nothing is clicked.
  if (zq::ImageArray* link = main->Image("ImageSetting")) emit link->Click(0);
  main->hide();
  return shot;
}

QImage RenderMainWindowWithoutTray() {
  auto* main = dynamic_cast<zq::FormScan*>(zq::LoadForm("FormScan"));
  if (!main) return {};
  // The menu lives on the stack; ShowTrayMenuButton(nullptr) near the end detaches it from the
  // main window before it is destroyed.
  zq::TrayMenu menu;
  // Wired, as the program has them, so the items show enabled.
  for (const auto item :
       {zq::TrayMenu::Item::About, zq::TrayMenu::Item::Homepage, zq::TrayMenu::Item::Setting,
        zq::TrayMenu::Item::Quarantine, zq::TrayMenu::Item::BlackAndWhiteList, zq::TrayMenu::Item::Update,
        zq::TrayMenu::Item::Exit}) {
    menu.SetCommand(item, [] {});
  }
  main->ShowTrayMenuButton(&menu);
  main->show();
  QImage shot(main->size(), QImage::Format_RGB32);
  shot.fill(QColor(58, 68, 84));
  QPainter p(&shot);
  p.drawImage(0, 0, main->grab().toImage());
  // The menu as the button opens it, below the button.
  menu.ensurePolished();
  menu.adjustSize();
  // One pixel below the button's bottom-left corner in main-window coordinates, which match the
  // shot because the main window is drawn at (0,0).
  const QPoint below = main->TrayMenuButton()->geometry().bottomLeft() + QPoint(0, 1);
  p.drawImage(below, menu.grab().toImage());
  main->ShowTrayMenuButton(nullptr);
  main->hide();
  return shot;
}
