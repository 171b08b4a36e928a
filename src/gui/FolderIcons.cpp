/*
 * Paints the folder dialog's small pictures with QPainter instead of loading image files, and
 * keeps one QIcon per kind for the rest of the run. FolderIconPicture looks the kind up in a
 * function-local map; on a miss it calls Render at scale 1 and 2. Each Render clears a transparent
 * pixmap, scales the painter and hands it to Draw, which picks the one drawing routine for the
 * kind. Every routine works in 16-unit grid coordinates, so the same code fills a 16 or a 32 pixel
 * image; the fixed and network drive pictures share DrawDriveBox for their body.
 */
#include "gui/FolderIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace zq {
namespace {

// Every picture is drawn on a 16 by 16 grid and rendered at 1x and 2x.
constexpr int kGrid = 16;

void DrawComputer(QPainter& p) {
  // Screen with a blue glass and a stand.
  p.setPen(QPen(QColor(70, 76, 86), 1));
  p.setBrush(QColor(214, 219, 226));
  // Coordinates on .5 put a 1-pixel pen's stroke over whole pixels at scale 1, so outlines stay
  // sharp instead of being smeared across two pixel rows.
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 10), 1, 1);
  QLinearGradient glass(0, 3, 0, 10);
  glass.setColorAt(0, QColor(120, 180, 240));
  glass.setColorAt(1, QColor(40, 100, 190));
  p.setPen(Qt::NoPen);
  p.setBrush(glass);
  p.drawRect(QRectF(3, 3, 10, 7));
  p.setBrush(QColor(90, 96, 106));
  p.drawRect(QRectF(7, 11.5, 2, 2));
  p.drawRoundedRect(QRectF(4, 13.5, 8, 1.5), 0.5, 0.5);
}

// A drive box: the body shared by the fixed, network and RAM pictures.
void DrawDriveBox(QPainter& p, const QRectF& box, const QColor& led) {
  // The gradient runs from the top to the bottom of the given box, so the shading follows the box
  // wherever the caller places it.
  QLinearGradient body(0, box.top(), 0, box.bottom());
  body.setColorAt(0, QColor(232, 234, 238));
  body.setColorAt(1, QColor(160, 166, 176));
  p.setPen(QPen(QColor(70, 76, 86), 1));
  p.setBrush(body);
  p.drawRoundedRect(box, 1.2, 1.2);
  p.setPen(Qt::NoPen);
  p.setBrush(led);
  // The LED sits 2.5 units in from the right edge and is centred vertically. For the fixed disk
  // box (1.5, 5.5, 13, 6) that is the point (12.5, 8.5), with radius 1.
  p.drawEllipse(QPointF(box.right() - 2.5, box.center().y()), 1, 1);
  p.setBrush(QColor(110, 116, 126));
  // The slot starts 2 units in from the left and is 7 shorter than the box, which leaves room for
  // the LED. For a 13-wide box at x 1.5 it runs from x 3.5 to 9.5.
  p.drawRect(QRectF(box.left() + 2, box.center().y() - 0.5, box.width() - 7, 1));
}

void DrawFixedDisk(QPainter& p) {
  DrawDriveBox(p, QRectF(1.5, 5.5, 13, 6), QColor(60, 200, 80));
}

void DrawNetworkDrive(QPainter& p) {
  // This box sits 3 units higher than the fixed disk's so that the cable fits beneath it; its
  // bottom edge at 8.5 is where the cable starts.
  DrawDriveBox(p, QRectF(1.5, 2.5, 13, 6), QColor(60, 200, 80));
  // The cable to the network below the box.
  p.setPen(QPen(QColor(40, 90, 170), 1.4));
  p.drawLine(QPointF(8, 8.5), QPointF(8, 12.5));
  p.drawLine(QPointF(2, 12.5), QPointF(14, 12.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 90, 170));
  p.drawRect(QRectF(6.5, 11, 3, 3));
}

void DrawCdRom(QPainter& p) {
  QRadialGradient disc(QPointF(8, 8), 7, QPointF(5, 5));
  disc.setColorAt(0, QColor(250, 250, 255));
  disc.setColorAt(0.5, QColor(200, 215, 245));
  disc.setColorAt(0.8, QColor(235, 210, 240));
  disc.setColorAt(1, QColor(170, 180, 200));
  p.setPen(QPen(QColor(90, 96, 110), 1));
  p.setBrush(disc);
  p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  p.setBrush(QColor(235, 238, 242));
  p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
}

void DrawRemovable(QPainter& p) {
  // A memory stick: a plug at the top, a coloured body.
  p.setPen(QPen(QColor(90, 96, 106), 1));
  p.setBrush(QColor(220, 222, 226));
  p.drawRect(QRectF(5.5, 1.5, 5, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 96, 106));
  p.drawRect(QRectF(6.5, 2.5, 1, 1));
  p.drawRect(QRectF(8.5, 2.5, 1, 1));
  QLinearGradient body(4, 0, 12, 0);
  body.setColorAt(0, QColor(240, 150, 40));
  body.setColorAt(1, QColor(200, 100, 20));
  p.setPen(QPen(QColor(130, 70, 20), 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(4.5, 5.5, 7, 9), 1.2, 1.2);
}

void DrawRamDisk(QPainter& p) {
  // A memory module: a green board with black chips and gold contacts.
  p.setPen(QPen(QColor(20, 90, 40), 1));
  p.setBrush(QColor(50, 150, 80));
  p.drawRect(QRectF(0.5, 4.5, 15, 6));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 32, 36));
  // Three chips at x 2, 6.5 and 11, each 3 wide, inside the 15-wide board.
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(2 + i * 4.5, 5.5, 3, 3));
  p.setBrush(QColor(220, 180, 60));
  // Seven contacts at x 1.5, 3.5 and so on up to 13.5, hanging below the board's bottom edge at
  // 10.5.
  for (int i = 0; i < 7; ++i) p.drawRect(QRectF(1.5 + i * 2, 10.5, 1, 2));
}

void DrawFolder(QPainter& p) {
  p.setPen(QPen(QColor(180, 130, 30), 1));
  p.setBrush(QColor(240, 200, 90));
  QPainterPath back;
  back.moveTo(1.5, 13.5);
  back.lineTo(1.5, 3.5);
  back.lineTo(6, 3.5);
  back.lineTo(7.5, 5);
  back.lineTo(14.5, 5);
  back.lineTo(14.5, 13.5);
  back.closeSubpath();
  p.drawPath(back);
  QLinearGradient front(0, 6, 0, 14);
  front.setColorAt(0, QColor(255, 226, 130));
  front.setColorAt(1, QColor(245, 195, 70));
  p.setBrush(front);
  p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

// Each kind returns from its own case. A value matching no case draws nothing, and Render then
// returns a fully transparent picture.
void Draw(FolderIcon icon, QPainter& p) {
  switch (icon) {
    case FolderIcon::Computer:
      return DrawComputer(p);
    case FolderIcon::NetworkDrive:
      return DrawNetworkDrive(p);
    case FolderIcon::FixedDrive:
      return DrawFixedDisk(p);
    case FolderIcon::CdRom:
      return DrawCdRom(p);
    case FolderIcon::RemovableDrive:
      return DrawRemovable(p);
    case FolderIcon::RamDisk:
      return DrawRamDisk(p);
    case FolderIcon::Folder:
      return DrawFolder(p);
  }
}

QPixmap Render(FolderIcon icon, int scale) {
  // At scale 2 the pixmap is 32 by 32, and painter.scale makes one grid unit two pixels, so the
  // drawing code is the same at both sizes.
  QPixmap pixmap(kGrid * scale, kGrid * scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  Draw(icon, painter);
  return pixmap;
}

}  // namespace

const QIcon& FolderIconPicture(FolderIcon icon) {
  // Built on first use and never pruned; std::map nodes do not move on insertion, so every
  // reference handed out stays valid.
  static std::map<FolderIcon, QIcon> cache;
  auto it = cache.find(icon);
  if (it == cache.end()) {
    QIcon picture;
    // The icon holds both sizes, so a 32-pixel request gets the drawing made at that size rather
    // than an enlarged 16-pixel one.
    picture.addPixmap(Render(icon, 1));
    picture.addPixmap(Render(icon, 2));
    it = cache.emplace(icon, picture).first;
  }
  return it->second;
}

}  // namespace zq
