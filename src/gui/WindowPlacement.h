#pragma once

class QWidget;

namespace zq {

// Puts a dialog in the middle of its owner, or of the screen without one.
void CentreWindow(QWidget* window, const QWidget* owner);

// Puts a notice or prompt in the lower right corner of the screen's work
// area, 300 twips above its bottom edge.
void PlaceInLowerRightCorner(QWidget* window);

}  // namespace zq
