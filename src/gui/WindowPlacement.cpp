/*
 * Positions top-level widgets in one of three ways: centred on a visible owner or on the primary
 * screen's work area, pinned to the work area's lower right, or raised and activated where they
 * already are.
 */
#include "gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "ui/WindowLayout.h"

namespace zq {

void CentreWindow(QWidget* window, const QWidget* owner) {
  QRect area;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // With no visible owner and no primary screen, the area stays invalid and the window is not
  // moved.
  if (area.isValid()) window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void PlaceInLowerRightCorner(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The work area, so a panel at the screen's edge does not cover it.
  const QRect area = screen->availableGeometry();
  // The window's right edge touches the work area's right edge, and its bottom edge sits
  // TwipsToPixels(300) above the work area's bottom.
  window->move(area.x() + area.width() - window->width(),
               area.y() + area.height() - window->height() - TwipsToPixels(300));
}

void BringToFront(QWidget* window) {
  if (!window || !window->isVisible() || window->isMinimized()) return;
  window->raise();
  window->activateWindow();
}

}  // namespace zq
