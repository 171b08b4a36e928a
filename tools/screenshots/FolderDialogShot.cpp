/*
 * Builds a mount table over a temporary folder with five drives, one of each DriveType, loads it
 * into a FolderTree, and opens the folder-selection dialog on it. A hook set beforehand makes the
 * dialog's next showing expand home and its 文档 folder and untick 下载. Both the folder and the tree
 * are static, so once the tree is loaded, later calls do nothing.
 */
#include "FolderDialogShot.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "gui/FormSelectFolders.h"
#include "scan/FolderTree.h"

void FillFolderDialogWithSmallTree() {
  // Both live to the end of the run: the dialog keeps showing this tree.
  static QTemporaryDir disks(QDir::tempPath() + QStringLiteral("/zq-XXXXXX"));
  static zq::FolderTree tree;
  // Returns early when the temporary folder could not be made, or when an earlier call already
  // loaded the tree.
  if (!disks.isValid() || tree.IsLoaded()) return;
  const QString folders[] = {QStringLiteral("home/文档/合同"), QStringLiteral("home/文档/照片"),
                             QStringLiteral("home/下载"),      QStringLiteral("home/项目"),
                             QStringLiteral("nas/共享"),       QStringLiteral("usb/备份"),
                             QStringLiteral("cdrom"),          QStringLiteral("ramdisk")};
  for (const QString& folder : folders) QDir(disks.path()).mkpath(folder);
  const std::pair<const char*, zq::DriveType> drives[] = {{"home", zq::DriveType::Fixed},
                                                          {"nas", zq::DriveType::Network},
                                                          {"usb", zq::DriveType::Removable},
                                                          {"cdrom", zq::DriveType::CdRom},
                                                          {"ramdisk", zq::DriveType::RamDisk}};
  zq::MountTable mounts;
  for (const auto& [name, type] : drives) {
    // Each drive's path is the temporary folder joined with the drive's name; the same path serves
    // as both the drive and its mount point.
    const std::string path = QDir(disks.path()).filePath(QString::fromUtf8(name)).toStdString();
    mounts.drives.push_back({path, type});
    mounts.mountPoints.push_back(path);
  }
  tree.Load(mounts);
  zq::SelectFoldersHook::SetNextAnswer([](zq::FormSelectFolders& dialog) {
    QTreeWidget* view = dialog.TreeViewScanTarget();
    // The first child of the first top-level item is taken to be home, the first drive in the
    // table.
    QTreeWidgetItem* home = view->topLevelItem(0)->child(0);
    view->expandItem(home);
    for (int i = 0; i < home->childCount(); ++i) {
      QTreeWidgetItem* folder = home->child(i);
      if (folder->text(0) == QStringLiteral("文档")) view->expandItem(folder);
      if (folder->text(0) == QStringLiteral("下载")) folder->setCheckState(0, Qt::Unchecked);
    }
    return false;
  });
  zq::FormSelectFolders::Instance()->Choose(tree);
}
