/*
 * Renders named images of the settings dialog on four of its pages, the quarantine manager filled
 * with three sample rows, and the scan-result and shield-log menus. The settings form comes from
 * the form registry and is skipped unless that lookup yields a FormSetting. The quarantine form
 * and the menus are built locally and live only until the function returns. Each image is grabbed
 * right after the state it shows is set, so the order of steps matters.
 */
#include "SettingQuarantineShots.h"

#include <QMenu>
#include <QTreeWidget>
#include <QWidget>

#include "gui/FormQuarantine.h"
#include "gui/FormSetting.h"
#include "gui/ListMenus.h"
#include "ui/FormRegistry.h"

std::vector<std::pair<QString, QImage>> RenderSettingQuarantineShots() {
  std::vector<std::pair<QString, QImage>> shots;
  // The cast gives null when the registry returns nothing or a different form; the settings shots
  // are then skipped and the list starts with the quarantine shot.
  if (auto* setting = dynamic_cast<zq::FormSetting*>(zq::LoadForm("FormSetting"))) {
    // Re-skinned before any grab, so the pages show the skin the caller made current.
    setting->ReSkinMe();
    const std::pair<zq::FormSetting::Page, const char*> pages[] = {
        {zq::FormSetting::Page::General, "general"},
        {zq::FormSetting::Page::Scan, "scan"},
        {zq::FormSetting::Page::Shield, "shield"},
        {zq::FormSetting::Page::Update, "update"}};
    for (const auto& [page, name] : pages) {
      setting->ShowPage(page);
      // Names come out as "FormSetting-general" and so on; the caller appends the skin tag.
      shots.emplace_back(QStringLiteral("FormSetting-") + QString::fromUtf8(name), setting->grab().toImage());
    }
    // The registry's form is left on the Scan page, not on Update, the last page grabbed.
    setting->ShowPage(zq::FormSetting::Page::Scan);
  }

  // Rows as a scan leaves them; the program folder's own index is not touched.
  zq::FormQuarantine quarantine;
  quarantine.Load();
  // Whatever Load put into the list is dropped, so only the sample rows below appear.
  quarantine.List()->clear();
  const char* rows[][2] = {{"00001", "/home/user/下载/setup 安装程序.exe"},
                           {"00003", "/home/user/文档/宏病毒样本.doc.exe"},
                           {"00004", "/media/usb/autorun.exe"}};
  for (const auto& row : rows) {
    // Giving the tree as parent appends the item as a top-level row that the tree then owns.
    auto* item = new QTreeWidgetItem(quarantine.List());
    item->setText(0, QString::fromUtf8(row[0]));
    item->setText(1, QString::fromUtf8(row[1]));
  }
  // Index 1 is the second row, "00003", so the shot shows a selected row.
  quarantine.List()->setCurrentItem(quarantine.List()->topLevelItem(1));
  shots.emplace_back(QStringLiteral("FormQuarantine-rows"), quarantine.grab().toImage());

  QWidget owner;
  zq::ListMenus menus(&owner);
  for (QMenu* menu : {menus.ScanResultMenu(), menus.ShieldLogMenu()}) {
    // Polishing and resizing a menu that was never shown makes the grab use its styled,
    // content-fitted size.
    menu->ensurePolished();
    menu->adjustSize();
    shots.emplace_back(menu->objectName(), menu->grab().toImage());
  }
  return shots;
}
