#include "gui/FileIcons.h"

#include <QCache>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "engine/PeIcon.h"
#include "platform/FileStatus.h"

namespace zq {
namespace {

QPixmap Fitted(const QImage& image, int pixels) {
  if (image.isNull()) return {};
  if (image.width() == pixels && image.height() == pixels) return QPixmap::fromImage(image);
  return QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap ReadIcon(const std::string& path, const FileStatus& status, int pixels) {
  if (status.regular) {
    const std::string ico = ReadPeIcon(path, pixels);
    if (!ico.empty()) {
      QImage image;
      if (image.loadFromData(reinterpret_cast<const uchar*>(ico.data()), static_cast<int>(ico.size()),
                             "ICO")) {
        return Fitted(image, pixels);
      }
    }
  }
  // Only files and folders go to the desktop's provider: it may look into a
  // file for its type, and reading a FIFO or device could wait for ever.
  if (!status.regular && !status.directory) return {};
  static QFileIconProvider* provider = [] {
    auto* p = new QFileIconProvider;
    p->setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
    return p;
  }();
  const QIcon icon = provider->icon(QFileInfo(QString::fromStdString(path)));
  if (icon.isNull()) return {};
  return Fitted(icon.pixmap(pixels, pixels).toImage(), pixels);
}

}  // namespace

QPixmap FileIconPicture(const std::string& path, int pixels) {
  const auto status = StatusOfPath(path);
  if (!status) return {};
  // Every program start asks for its icon: the common ones come from here.
  static QCache<QString, QPixmap> cache(512);
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(QString::fromStdString(path))
                          .arg(pixels)
                          .arg(status->device)
                          .arg(status->inode)
                          .arg(status->size)
                          .arg(status->mtimeNs);
  // Shared until one side changes it, so a full shield log holds one picture per program.
  if (const QPixmap* cached = cache.object(key)) return *cached;
  QPixmap picture = ReadIcon(path, *status, pixels);
  cache.insert(key, new QPixmap(picture));
  return picture;
}

const QPixmap& DefaultSmallProgramIcon() {
  // A small program window: title bar and frame, painted so it looks the same everywhere.
  static const QPixmap picture = [] {
    QImage image(kSmallIconPixels, kSmallIconPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(1, 2, 14, 12, QColor(255, 255, 255));
    p.fillRect(1, 2, 14, 3, QColor(10, 36, 106));
    p.setPen(QColor(64, 64, 64));
    p.drawRect(1, 2, 13, 11);
    p.fillRect(3, 7, 6, 1, QColor(128, 128, 128));
    p.fillRect(3, 9, 8, 1, QColor(128, 128, 128));
    p.fillRect(3, 11, 5, 1, QColor(128, 128, 128));
    p.end();
    return QPixmap::fromImage(image);
  }();
  return picture;
}

}  // namespace zq
