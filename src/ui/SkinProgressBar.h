#pragma once

#include <QColor>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <functional>

namespace zq {

// A progress bar in the colours of the current skin. The fill takes the
// colour of a picture of the skin (the window names which), read at every
// painting, so a new skin shows at once; the groove is white like the panels
// it sits on. The range 0..0 makes it a busy bar: a block runs across it.
class SkinProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit SkinProgressBar(QWidget* parent = nullptr);

  // The picture whose colour the fill takes; a null picture gives the
  // shipped skin's blue.
  void SetColourSource(std::function<QPixmap()> source) { source_ = std::move(source); }
  // The fill colour the bar paints with now.
  QColor FillColour() const;

  // Whether the busy block is moving (only while busy and shown).
  bool Animating() const { return busyTimer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool Busy() const { return minimum() == 0 && maximum() == 0; }

  std::function<QPixmap()> source_;
  // The colour of the picture last read, so painting reads each picture once.
  mutable qint64 sourceKey_ = 0;
  mutable QColor sourceColour_;
  QTimer busyTimer_;
  int busyStep_ = 0;
};

}  // namespace zq
