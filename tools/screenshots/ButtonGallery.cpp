/*
 * Draws a contact sheet of skinned buttons. Each Row gives a button type, color scheme, xp type,
 * caption and width. Snapshot builds one detached SkinButton for a row and a look, and drives it
 * into that look by sending it an event or calling its own methods. It then copies the button's
 * surface, clipped to the button's region, onto white. RenderButtonGallery lays out five looks
 * across and one line per row, with a text label on the left, and draws each snapshot at twice its
 * size.
 */
#include "ButtonGallery.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <vector>

#include "ui/SkinButton.h"
#include "ui/UiFont.h"
#include "ui/WindowLayout.h"

namespace {

// One line of the sheet; the three numbers go straight to the button's setters, and width is the
// button's width in pixels before scaling.
struct Row {
  int buttonType;
  int colorScheme;
  int xpType;
  QString caption;
  int width;
};

// The order matters: RenderButtonGallery casts column index 0..4 to Look and labels the columns
// from its looks array in the same order.
enum class Look { Normal, Hover, Focused, Pressed, Disabled };

// Each call makes a fresh button with no parent, so no state from an earlier look carries over;
// only the returned image outlives it.
QImage Snapshot(const Row& row, Look look) {
  zq::SkinButton button(row.caption, nullptr);
  button.SetButtonType(row.buttonType);
  button.SetColorScheme(row.colorScheme);
  button.SetXpType(row.xpType);
  // Scheme 2 alone gets a fixed light-blue back color before drawing.
  if (row.colorScheme == 2) button.SetBackColor(zq::Rgb(150, 190, 235));
  button.resize(row.width, zq::kButtonHeight);
  switch (look) {
    case Look::Normal:
      break;
    case Look::Hover: {
      // A mouse move at (10,10), inside the button, with no mouse button held.
      QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(&button, &move);
      break;
    }
    case Look::Focused: {
      QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
      QApplication::sendEvent(&button, &in);
      break;
    }
    case Look::Pressed:
      // The pressed look comes from calling DrawButton directly with 2 and true, with no mouse
      // event sent.
      button.DrawButton(2, true);
      break;
    case Look::Disabled:
      button.SetEnabled(false);
      break;
  }
  // Outside the button's region the background shows.
  QImage shot(button.Surface().Image().size(), QImage::Format_RGB32);
  shot.fill(QColor(255, 255, 255));
  QPainter p(&shot);
  p.setClipRegion(zq::MakeButtonRegion(row.buttonType, row.width, zq::kButtonHeight));
  p.drawImage(0, 0, button.Surface().Image());
  return shot;
}

}  // namespace

QImage RenderButtonGallery() {
  std::vector<Row> rows;
  // Rows, 24 in all: nine of type 1 covering every scheme and xp type 1..3; twelve of types 2..5,
  // each scheme at xp type 3; then a mnemonic caption, a long caption in a narrow 57-pixel button,
  // and a wider type 4.
  for (int scheme = 1; scheme <= 3; ++scheme) {
    for (int xp = 1; xp <= 3; ++xp) rows.push_back({1, scheme, xp, QStringLiteral("确定"), 65});
  }
  for (int type = 2; type <= 5; ++type) {
    for (int scheme = 1; scheme <= 3; ++scheme) rows.push_back({type, scheme, 3, QStringLiteral("取消"), 65});
  }
  rows.push_back({1, 1, 3, QStringLiteral("&Ok"), 65});
  rows.push_back({1, 1, 3, QStringLiteral("检测病毒库更新"), 57});
  rows.push_back({4, 1, 3, QStringLiteral("隔离"), 73});

  const int scale = 2;
  const int labelWidth = 230;
  // A cell holds an 89-pixel button at scale 2 (178) plus a 24-pixel gap, so 202 wide; a row is
  // 25*2+16 = 66 high.
  const int cellWidth = 89 * scale + 24;
  const int rowHeight = 25 * scale + 16;
  const char* looks[] = {"normal", "hover", "focused", "pressed", "disabled"};
  // For 24 rows the sheet is 230 + 5*202 + 10 = 1250 wide and 40 + 24*66 + 10 = 1634 high; the top
  // 40 pixels hold the column titles.
  QImage sheet(labelWidth + 5 * cellWidth + 10, 40 + static_cast<int>(rows.size()) * rowHeight + 10,
               QImage::Format_RGB32);
  sheet.fill(QColor(250, 250, 250));
  QPainter p(&sheet);
  QFont font = zq::ProgramFont();
  p.setFont(font);
  p.setPen(QColor(40, 40, 40));
  for (int c = 0; c < 5; ++c)
    p.drawText(QRect(labelWidth + c * cellWidth, 8, cellWidth, 24), Qt::AlignLeft, looks[c]);
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const int y = 40 + static_cast<int>(r) * rowHeight;
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(10, y, labelWidth - 10, 25 * scale), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("ButtonType %1  ColorScheme %2  XpType %3")
                   .arg(row.buttonType)
                   .arg(row.colorScheme)
                   .arg(row.xpType));
    for (int c = 0; c < 5; ++c) {
      // Each shot is drawn into a rectangle twice its own size, so QPainter scales it up.
      const QImage shot = Snapshot(row, static_cast<Look>(c));
      p.drawImage(QRect(labelWidth + c * cellWidth, y, shot.width() * scale, shot.height() * scale), shot);
    }
  }
  return sheet;
}
