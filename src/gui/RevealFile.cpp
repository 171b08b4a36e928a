/*
 * Reveals a file by sending an asynchronous ShowItems call over D-Bus. It falls back to opening
 * the containing folder when there is no bus, or when the call fails or times out. The folder is
 * opened through a replaceable opener kept in a function-local static, so tests can intercept it.
 */
#include "gui/RevealFile.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace zq {
namespace {

// A file manager that is not running may be started by the bus first.
constexpr int kShowItemsTimeoutMs = 10000;

FolderOpener& Opener() {
  static FolderOpener opener;
  return opener;
}

void OpenFolderOf(const QString& path) {
  // The folder is the absolute parent path of the given file, opened as a local-file URL. The
  // opener's bool result is not used.
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
  if (Opener()) {
    Opener()(folder);
  } else {
    QDesktopServices::openUrl(folder);
  }
}

}  // namespace

FolderOpener SetFolderOpener(FolderOpener opener) {
  FolderOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

RevealRequest RevealFile(const QString& path, const QDBusConnection& bus) {
  // A folder, a device or a path that is gone is not shown.
  const QFileInfo info(path);
  // An empty path is refused up front, before any bus traffic or folder opening.
  if (path.isEmpty() || !info.isFile()) return RevealRequest::NotAFile;
  const QString absolute = info.absoluteFilePath();
  if (!bus.isConnected()) {
    OpenFolderOf(absolute);
    return RevealRequest::OpenedFolder;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // The call's arguments are a list holding one fully encoded file URL, followed by an empty
  // startup id.
  call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
  // The watcher has no parent, so the finished handler deletes it. The lambda keeps its own copy
  // of the path because this function returns long before the reply arrives.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [absolute](QDBusPendingCallWatcher* w) {
                     if (w->isError()) OpenFolderOf(absolute);
                     w->deleteLater();
                   });
  return RevealRequest::AskedManager;
}

}  // namespace zq
