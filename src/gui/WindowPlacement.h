#pragma once

class QWidget;

namespace zq {

// Puts a dialog in the middle of its owner, or of the screen without one.
void CentreWindow(QWidget* window, const QWidget* owner);

// Puts a notice or prompt in the lower right corner of the screen's work
// area, 300 twips above its bottom edge.
void PlaceInLowerRightCorner(QWidget* window);

// Brings a window in view to the front, where it is. One in the tray or
// minimised stays there: a notice or prompt says what happened instead.
void BringToFront(QWidget* window);

}  // namespace zq
