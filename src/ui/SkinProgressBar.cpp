#include "ui/SkinProgressBar.h"

#include <QHideEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zq {
namespace {

// The busy block moves at 25 frames a second: smooth to the eye, and light
// on a window thread that is showing a run.
constexpr int kBusyFrameMs = 40;
constexpr int kBusySteps = 50;  // frames for one pass across the bar
const QColor kFallbackFill(0x2a, 0x80, 0xe0);

// The colour of a skin picture: the mean of a short column near its right
// edge, where a button picture holds its plain face, clear of icon and text
// (the scan buttons carry their caption on the left).
QColor PictureColour(const QPixmap& picture) {
  if (picture.isNull()) return kFallbackFill;
  const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
  const int x = std::max(0, image.width() - 8);
  const int top = image.height() / 4;
  const int bottom = std::max(top + 1, image.height() * 3 / 4);
  long red = 0, green = 0, blue = 0, count = 0;
  for (int y = top; y < bottom && y < image.height(); ++y) {
    const QRgb pixel = image.pixel(x, y);
    red += qRed(pixel);
    green += qGreen(pixel);
    blue += qBlue(pixel);
    ++count;
  }
  if (count == 0) return kFallbackFill;
  return QColor(static_cast<int>(red / count), static_cast<int>(green / count),
                static_cast<int>(blue / count));
}

}  // namespace

SkinProgressBar::SkinProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 1000);
  setValue(0);
  setTextVisible(true);
  busyTimer_.setInterval(kBusyFrameMs);
  connect(&busyTimer_, &QTimer::timeout, this, [this] {
    busyStep_ = (busyStep_ + 1) % kBusySteps;
    update();
  });
}

QColor SkinProgressBar::FillColour() const {
  const QPixmap picture = source_ ? source_() : QPixmap();
  if (picture.isNull()) return kFallbackFill;
  if (picture.cacheKey() != sourceKey_ || !sourceColour_.isValid()) {
    sourceKey_ = picture.cacheKey();
    sourceColour_ = PictureColour(picture);
  }
  return sourceColour_;
}

void SkinProgressBar::hideEvent(QHideEvent* event) {
  QProgressBar::hideEvent(event);
  busyTimer_.stop();
}

void SkinProgressBar::paintEvent(QPaintEvent*) {
  // The block moves only while someone can see it.
  if (Busy() && !busyTimer_.isActive()) busyTimer_.start();
  if (!Busy()) busyTimer_.stop();

  const QColor fill = FillColour();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath groove;
  groove.addRoundedRect(frame, 3, 3);
  p.fillPath(groove, Qt::white);

  const QRectF inner = frame.adjusted(1.5, 1.5, -1.5, -1.5);
  QRectF done;
  if (Busy()) {
    // A quarter of the bar, entering on the left and leaving on the right.
    const double block = inner.width() / 4;
    const double left = inner.left() - block + (inner.width() + block) * busyStep_ / (kBusySteps - 1);
    done = QRectF(left, inner.top(), block, inner.height()).intersected(inner);
  } else if (maximum() > minimum()) {
    const double share = double(value() - minimum()) / double(maximum() - minimum());
    done = QRectF(inner.left(), inner.top(), inner.width() * std::clamp(share, 0.0, 1.0), inner.height());
  }
  if (done.width() > 0) {
    // The skin's face with the glass of its buttons: lighter above.
    QLinearGradient face(0, inner.top(), 0, inner.bottom());
    face.setColorAt(0, fill.lighter(125));
    face.setColorAt(0.5, fill);
    face.setColorAt(1, fill.darker(115));
    QPainterPath chunk;
    chunk.addRoundedRect(done, 2, 2);
    p.fillPath(chunk, face);
  }
  p.setPen(QPen(fill.darker(130), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(groove);

  const QString label = text();
  if (label.isEmpty() || !isTextVisible()) return;
  // Dark on the groove, white on the fill, so the figure reads over both.
  p.setFont(font());
  p.setClipRect(rect());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect(), Qt::AlignCenter, label);
  p.setClipRect(done.toAlignedRect());
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, label);
}

}  // namespace zq
