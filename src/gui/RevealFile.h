#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <functional>

namespace zq {

// What RevealFile did at once; the file manager's answer comes later.
enum class RevealRequest {
  NotAFile,      // the path names no regular file: nothing is done
  AskedManager,  // ShowItems was sent; the folder opens if no file manager answers
  OpenedFolder,  // no session bus: the containing folder was opened at once
};

// Asks the desktop's file manager to show `path` selected
// (org.freedesktop.FileManager1.ShowItems on `bus`, without waiting for the
// reply) and opens the containing folder when the call fails or no file
// manager answers. Only a regular file is shown.
RevealRequest RevealFile(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus());

// What opens a folder; QDesktopServices::openUrl unless a test puts its own
// here. An empty function restores the real one; the previous one is returned.
using FolderOpener = std::function<bool(const QUrl& folder)>;
FolderOpener SetFolderOpener(FolderOpener opener);

}  // namespace zq
